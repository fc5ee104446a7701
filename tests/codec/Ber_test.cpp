/*
 * Checks the ber readers and writers in three ways. Golden tables give each value's exact
 * encoding, marked for both directions, writing only or reading only; the write is compared byte
 * for byte. The read runs over the encoding with a trailing sentinel octet and then over its short
 * prefixes. Tables of invalid inputs, room and capacity limits check that a failed call returns
 * nullptr and leaves counts and outputs as they were. Randomized rounds feed garbage to each
 * reader in exact-size buffers and round-trip random values through the writers and readers in
 * sequence.
 */
#include "codec/Ber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "BerTestUtil.h"
#include "codec/BerTags.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

// kBoth writes the value and reads the encoding. kEncodeOnly skips the read, as for a length the
// reader refuses. kDecodeOnly skips the write, for forms the writer never produces.
enum class Way { kBoth, kEncodeOnly, kDecodeOnly };

using Put = std::function<uint8_t*(uint8_t* out, int32_t& room)>;
using Get = std::function<const uint8_t*(const uint8_t* in, uint32_t& available)>;

// Far above any encoding encode is asked to write, so a failing writer there is a real failure and
// not a lack of room.
constexpr int32_t kAmpleRoom = 4096;

// encode runs a writer with ample room and returns what it wrote, checking
// that the room count went down by exactly that.
Bytes encode(const Put& put) {
  // Filling with 0xEE makes unwritten octets visible; room must drop by exactly the octets
  // written, for example by 3 for 02 01 7F.
  Bytes buffer(kAmpleRoom, 0xEE);
  int32_t room = kAmpleRoom;
  uint8_t* end = put(buffer.data(), room);
  if (end == nullptr) {
    ADD_FAILURE() << "writer failed";
    return {};
  }
  auto written = static_cast<int32_t>(end - buffer.data());
  EXPECT_EQ(room, kAmpleRoom - written);
  buffer.resize(static_cast<size_t>(written));
  return buffer;
}

// expectReadsExactly runs a value reader over the encoding followed by one
// octet it must leave alone, and checks the position and count it returns.
void expectReadsExactly(const Get& get, const Bytes& encoding) {
  // The trailing 0xEE lies outside the element; a reader that consumed it would end one octet late
  // and leave available at 0 instead of 1.
  Bytes input = concat(encoding, {0xEE});
  auto available = static_cast<uint32_t>(input.size());
  const uint8_t* end = get(input.data(), available);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end - input.data(), static_cast<ptrdiff_t>(encoding.size()));
  EXPECT_EQ(available, 1u);
}

// expectPrefixesFail feeds proper prefixes of a valid encoding to the reader,
// each in a buffer of exactly its size so that the sanitizer sees any read
// past it: every prefix that cuts the tag and length octets or the first
// content octets, and the last few (content one to four octets short). The
// ones in between fail for the same reason as their neighbours, and testing
// every prefix of a 64 KiB element would copy gigabytes.
void expectPrefixesFail(const Get& get, const Bytes& encoding) {
  // Every prefix shorter than kEdge is tried, then the loop jumps to the last kEdge / 2. For a
  // 20-octet encoding n runs 0 to 7, then 16 to 19. Encodings of 12 octets or fewer get every
  // prefix.
  constexpr size_t kEdge = 8;
  for (size_t n = 0; n < encoding.size(); ++n) {
    if (n >= kEdge && n + kEdge / 2 < encoding.size()) {
      n = encoding.size() - kEdge / 2;  // jump to the last few
    }
    SCOPED_TRACE("prefix of " + std::to_string(n) + " octets");
    Bytes prefix(encoding.begin(), encoding.begin() + static_cast<ptrdiff_t>(n));
    // The prefix buffer holds exactly n octets, so a read past it shows under the sanitizer; a
    // failed read must leave available at n.
    auto available = static_cast<uint32_t>(n);
    EXPECT_EQ(get(prefix.data(), available), nullptr);
    EXPECT_EQ(available, n);
  }
}

// ------------------------------------------------------------ golden tables

// IntegerCase is one row of an integer type's golden table.
template <typename T>
struct IntegerCase {
  T value;
  const char* encoding;
  Way way = Way::kBoth;
};

// Content is the shortest two's complement: 128 needs a leading 00 so its top bit is not read as a
// sign (00 80), and -129 becomes FF 7F. The read-only rows show that the reader takes empty
// content as 0, redundant leading octets, and Counter32 and TimeTicks tags read as signed, so 43
// 01 FE gives -2.
const IntegerCase<int32_t> kInt32Cases[] = {
    {0, "02 01 00"},
    {1, "02 01 01"},
    {127, "02 01 7F"},
    {128, "02 02 00 80"},
    {255, "02 02 00 FF"},
    {256, "02 02 01 00"},
    {32767, "02 02 7F FF"},
    {32768, "02 03 00 80 00"},
    {8388607, "02 03 7F FF FF"},
    {8388608, "02 04 00 80 00 00"},
    {INT32_MAX, "02 04 7F FF FF FF"},
    {-1, "02 01 FF"},
    {-128, "02 01 80"},
    {-129, "02 02 FF 7F"},
    {-32768, "02 02 80 00"},
    {-32769, "02 03 FF 7F FF"},
    {-8388608, "02 03 80 00 00"},
    {-8388609, "02 04 FF 7F FF FF"},
    {INT32_MIN, "02 04 80 00 00 00"},
    {1000, "43 02 03 E8"},  // written with any tag the caller gives
    // Read only: forms the writer never produces.
    {0, "02 00", Way::kDecodeOnly},              // empty content
    {1, "02 04 00 00 00 01", Way::kDecodeOnly},  // non-minimal
    {-1, "02 03 FF FF FF", Way::kDecodeOnly},    // non-minimal negative
    {5, "41 01 05", Way::kDecodeOnly},           // Counter32 accepted
    {-2, "43 01 FE", Way::kDecodeOnly},          // TimeTicks read signed
    {-2147483647, "41 04 80 00 00 01", Way::kDecodeOnly},
};

// Unsigned values still get a leading 00 when the first content octet has its top bit set, so 0x80
// is 00 80 and 0xFFFFFFFF takes five octets. INTEGER and UInteger32 tags are accepted, and 02 01
// FF reads as 255 with no sign extension.
const IntegerCase<uint32_t> kUInt32Cases[] = {
    {0, "41 01 00"},
    {0x7F, "42 01 7F"},
    {0x80, "43 02 00 80"},
    {0xFF, "41 02 00 FF"},
    {0x100, "41 02 01 00"},
    {0x7FFF, "41 02 7F FF"},
    {0x8000, "41 03 00 80 00"},
    {0xFFFF, "41 03 00 FF FF"},
    {0x10000, "41 03 01 00 00"},
    {0x7FFFFF, "42 03 7F FF FF"},
    {0x800000, "42 04 00 80 00 00"},
    {0xFFFFFF, "42 04 00 FF FF FF"},
    {0x1000000, "43 04 01 00 00 00"},
    {0x7FFFFFFF, "43 04 7F FF FF FF"},
    {0x80000000, "43 05 00 80 00 00 00"},
    {0xFFFFFFFF, "41 05 00 FF FF FF FF"},
    {5, "47 01 05"},  // UInteger32
    {7, "02 01 07"},  // INTEGER
    // Read only.
    {255, "02 01 FF", Way::kDecodeOnly},            // no sign extension
    {0, "42 00", Way::kDecodeOnly},                 // empty content
    {1, "41 05 00 00 00 00 01", Way::kDecodeOnly},  // 00 in front of four
    {0x01020304, "47 04 01 02 03 04", Way::kDecodeOnly},
};

// Counter64 values travel as two 32-bit words; the table shows them joined.
const IntegerCase<uint64_t> kUInt64Cases[] = {
    {0, "46 01 00"},
    {127, "46 01 7F"},
    {128, "46 02 00 80"},
    {0xFFFFFFFF, "46 05 00 FF FF FF FF"},
    {0x100000000, "46 05 01 00 00 00 00"},
    {0x7FFFFFFFFF, "46 05 7F FF FF FF FF"},
    {0x8000000000, "46 06 00 80 00 00 00 00"},
    {0x80000000000000, "46 08 00 80 00 00 00 00 00 00"},
    {0x7FFFFFFFFFFFFFFF, "46 08 7F FF FF FF FF FF FF FF"},
    {0x8000000000000000, "46 09 00 80 00 00 00 00 00 00 00"},  // 2^63
    {0xFFFFFFFFFFFFFFFF, "46 09 00 FF FF FF FF FF FF FF FF"},
    {5, "02 01 05"},  // INTEGER
    // Read only.
    {0xFFFFFFFFFFFFFF80, "46 01 80", Way::kDecodeOnly},  // sign-extended
    {0, "46 00", Way::kDecodeOnly},
    {1, "46 09 00 00 00 00 00 00 00 00 01", Way::kDecodeOnly},
};

// checkIntegerGolden writes each row's value with its encoding's tag (unless
// the row is read-only) and reads the encoding back (unless write-only),
// through the type's writer and reader.
template <typename T, size_t N, typename Write, typename Read>
void checkIntegerGolden(const IntegerCase<T> (&cases)[N], Write write, Read read) {
  for (const IntegerCase<T>& c : cases) {
    SCOPED_TRACE(c.encoding);
    Bytes encoding = hex(c.encoding);
    if (c.way != Way::kDecodeOnly) {
      // The first octet of each row's encoding is its tag, handed to the writer, so one table
      // covers every tag a type accepts.
      Bytes written = encode(
          [&](uint8_t* out, int32_t& room) { return write(out, room, encoding[0], c.value); });
      EXPECT_EQ(toHex(written), toHex(encoding));
    }
    if (c.way != Way::kEncodeOnly) {
      // The output starts at a sentinel that no row expects, so a reader that never stores the
      // value fails the comparison.
      auto value = static_cast<T>(0x5A5A5A5A5A5A5A5AULL);
      uint8_t tag = 0;
      Get get = [&](const uint8_t* in, uint32_t& available) {
        return read(in, available, tag, value);
      };
      expectReadsExactly(get, encoding);
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(tag, encoding[0]);
      expectPrefixesFail(get, encoding);
    }
  }
}

TEST(BerGolden, Int32) {
  checkIntegerGolden(
      kInt32Cases,
      [](uint8_t* out, int32_t& room, uint8_t tag, int32_t value) {
        // The width argument is the size of the caller's variable; IntegerWidthMustMatch shows
        // that any other width is refused.
        return ber::putInt32(out, room, tag, value, sizeof(int32_t));
      },
      [](const uint8_t* in, uint32_t& available, uint8_t& tag, int32_t& value) {
        return ber::getInt32(in, available, tag, value, sizeof(int32_t));
      });
}

TEST(BerGolden, UInt32) {
  checkIntegerGolden(
      kUInt32Cases,
      [](uint8_t* out, int32_t& room, uint8_t tag, uint32_t value) {
        return ber::putUInt32(out, room, tag, value, sizeof(uint32_t));
      },
      [](const uint8_t* in, uint32_t& available, uint8_t& tag, uint32_t& value) {
        return ber::getUInt32(in, available, tag, value, sizeof(uint32_t));
      });
}

TEST(BerGolden, UInt64) {
  checkIntegerGolden(
      kUInt64Cases,
      [](uint8_t* out, int32_t& room, uint8_t tag, uint64_t value) {
        // The 64-bit value travels as high and low 32-bit words and is joined again after reading.
        // The read-only 46 01 80 row shows that a one-octet 80 is sign-extended to
        // 0xFFFFFFFFFFFFFF80.
        return ber::putUInt64(out, room, tag, static_cast<uint32_t>(value >> 32),
                              static_cast<uint32_t>(value), sizeof(uint64_t));
      },
      [](const uint8_t* in, uint32_t& available, uint8_t& tag, uint64_t& value) {
        // Both words start from the sentinel, so a read that skips one of them shows as a
        // mismatch.
        uint32_t high = static_cast<uint32_t>(value >> 32);
        uint32_t low = static_cast<uint32_t>(value);
        const uint8_t* end = ber::getUInt64(in, available, tag, high, low, sizeof(uint64_t));
        value = (uint64_t{high} << 32) | low;
        return end;
      });
}

struct LengthCase {
  uint32_t length;
  const char* encoding;
  Way way = Way::kBoth;
};

// Up to 127 a length takes one octet. Above that comes 0x80 plus n, then n big-endian octets, so
// 256 is 82 01 00. 0xFFFFFFFF is written but not read back, since the reader takes at most
// 0x80000000.
const LengthCase kLengthCases[] = {
    {0, "00"},
    {1, "01"},
    {127, "7F"},
    {128, "81 80"},
    {255, "81 FF"},
    {256, "82 01 00"},
    {65535, "82 FF FF"},
    {65536, "83 01 00 00"},
    {16777215, "83 FF FF FF"},
    {16777216, "84 01 00 00 00"},
    {0x80000000, "84 80 00 00 00"},  // the largest a reader takes
    {0xFFFFFFFF, "84 FF FF FF FF", Way::kEncodeOnly},
    // Read only: BER allows long forms that are not the shortest.
    {5, "81 05", Way::kDecodeOnly},
    {127, "84 00 00 00 7F", Way::kDecodeOnly},
};

TEST(BerGolden, Length) {
  for (const LengthCase& c : kLengthCases) {
    SCOPED_TRACE(c.encoding);
    Bytes encoding = hex(c.encoding);
    if (c.way != Way::kDecodeOnly) {
      Bytes written =
          encode([&](uint8_t* out, int32_t& room) { return ber::putLength(out, room, c.length); });
      EXPECT_EQ(toHex(written), toHex(encoding));
    }
    if (c.way != Way::kEncodeOnly) {
      uint32_t length = 0x5A5A5A5A;
      Get get = [&](const uint8_t* in, uint32_t& available) {
        return ber::getLength(in, available, length);
      };
      expectReadsExactly(get, encoding);
      EXPECT_EQ(length, c.length);
      expectPrefixesFail(get, encoding);
    }
  }
}

struct OidCase {
  std::vector<uint32_t> arcs;
  const char* encoding;
  Way way = Way::kBoth;
};

// Worked case: 2.999 gives 2 * 40 + 999 = 1079 = 8 * 128 + 55, so the groups are 88 and 37. The
// read-only rows show that 06 00 reads as the single arc 0, a 33-bit sub-identifier keeps its low
// 32 bits, and a leading 80 group is accepted.
const OidCase kOidCases[] = {
    {{1, 3, 6, 1, 2, 1, 1, 1, 0}, "06 08 2B 06 01 02 01 01 01 00"},
    // The first two arcs share one sub-identifier: first * 40 + second.
    {{0, 0}, "06 01 00"},
    {{0, 39}, "06 01 27"},
    {{1, 0}, "06 01 28"},
    {{1, 39}, "06 01 4F"},
    {{2, 0}, "06 01 50"},
    {{2, 47}, "06 01 7F"},
    {{2, 48}, "06 02 81 00"},
    {{2, 999}, "06 02 88 37"},
    // Base-128 groups at every boundary.
    {{1, 3, 127}, "06 02 2B 7F"},
    {{1, 3, 128}, "06 03 2B 81 00"},
    {{1, 3, 16383}, "06 03 2B FF 7F"},
    {{1, 3, 16384}, "06 04 2B 81 80 00"},
    {{1, 3, 2097151}, "06 04 2B FF FF 7F"},
    {{1, 3, 2097152}, "06 05 2B 81 80 80 00"},
    {{1, 3, 268435455}, "06 05 2B FF FF FF 7F"},
    {{1, 3, 268435456}, "06 06 2B 81 80 80 80 00"},
    {{1, 3, 4294967295}, "06 06 2B 8F FF FF FF 7F"},
    // 2 * 40 + 4294967295 needs 33 bits.
    {{2, 4294967295}, "06 05 90 80 80 80 4F"},
    // (Fewer than two arcs are not written: BerOid.IdentifiersTheWireCannotCarry.)
    // Read only.
    {{0}, "06 00", Way::kDecodeOnly},                          // empty content
    {{1, 3, 5}, "06 06 2B 90 80 80 80 05", Way::kDecodeOnly},  // 33 bits: low 32 kept
    {{1, 3, 5}, "06 03 2B 80 05", Way::kDecodeOnly},           // leading 80 group
};

TEST(BerGolden, Oid) {
  for (const OidCase& c : kOidCases) {
    SCOPED_TRACE(c.encoding);
    Bytes encoding = hex(c.encoding);
    if (c.way != Way::kDecodeOnly) {
      Bytes written = encode([&](uint8_t* out, int32_t& room) {
        return ber::putOid(out, room, kBerOid, c.arcs.data(), static_cast<uint32_t>(c.arcs.size()));
      });
      EXPECT_EQ(toHex(written), toHex(encoding));
    }
    if (c.way != Way::kEncodeOnly) {
      std::vector<uint32_t> arcs(128, 0x5A5A5A5A);
      uint32_t count = 0;
      uint8_t tag = 0;
      Get get = [&](const uint8_t* in, uint32_t& available) {
        // count is capacity going in and arc count coming out, so it is reset before each call;
        // otherwise the prefix calls after the full read would get the previous arc count as
        // capacity.
        count = static_cast<uint32_t>(arcs.size());
        return ber::getOid(in, available, tag, arcs.data(), count);
      };
      expectReadsExactly(get, encoding);
      arcs.resize(count);
      EXPECT_EQ(arcs, c.arcs);
      EXPECT_EQ(tag, kBerOid);
      expectPrefixesFail(get, encoding);
    }
  }
}

struct OctetsCase {
  const char* header;
  Bytes content;
  Way way = Way::kBoth;
};

// i * 7 wraps within a byte, so content differs from the 0x5A fill and varies octet by octet.
Bytes filled(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7);
  }
  return bytes;
}

// The header's tag is used for writing, so IpAddress, Opaque and NsapAddress tags go through the
// same writer as OCTET STRING. The constructed 24 row is read back as five plain bytes.
const OctetsCase kOctetsCases[] = {
    {"04 00", {}},
    {"04 03", {'a', 'b', 'c'}},
    {"04 02", {0x00, 0xFF}},  // bytes carry no terminator
    {"04 7F", filled(127)},
    {"04 81 80", filled(128)},
    {"04 81 FF", filled(255)},
    {"04 82 01 00", filled(256)},
    {"40 04", {127, 0, 0, 1}},  // IpAddress
    {"40 10", filled(16)},      // IpAddress, IPv6
    {"44 02", {0x9F, 0x78}},    // Opaque
    {"45 01", {0x09}},          // NsapAddress
    // Read only: the constructed form is copied unparsed.
    {"24 05", {0x04, 0x03, 'a', 'b', 'c'}, Way::kDecodeOnly},
};

TEST(BerGolden, Octets) {
  for (const OctetsCase& c : kOctetsCases) {
    SCOPED_TRACE(c.header);
    Bytes encoding = concat(hex(c.header), c.content);
    if (c.way != Way::kDecodeOnly) {
      Bytes written = encode([&](uint8_t* out, int32_t& room) {
        return ber::putOctets(out, room, encoding[0], c.content.data(),
                              static_cast<uint32_t>(c.content.size()));
      });
      EXPECT_EQ(toHex(written), toHex(encoding));
    }
    if (c.way != Way::kEncodeOnly) {
      // 300 octets cover the largest content, 256; as with getOid, count is capacity in and length
      // out, so it is reset before each call.
      Bytes buffer(300, 0x5A);
      uint32_t count = 0;
      uint8_t tag = 0;
      Get get = [&](const uint8_t* in, uint32_t& available) {
        count = static_cast<uint32_t>(buffer.size());
        return ber::getOctets(in, available, tag, buffer.data(), count);
      };
      expectReadsExactly(get, encoding);
      buffer.resize(count);
      EXPECT_EQ(toHex(buffer), toHex(c.content));
      EXPECT_EQ(tag, encoding[0]);
      expectPrefixesFail(get, encoding);
    }
  }
}

TEST(BerGolden, NullAndExceptions) {
  for (uint8_t tag : {kBerNull, kBerNoSuchObject, kBerNoSuchInstance, kBerEndOfMibView}) {
    SCOPED_TRACE(static_cast<int>(tag));
    Bytes written =
        encode([&](uint8_t* out, int32_t& room) { return ber::putNull(out, room, tag); });
    // NULL and each of the three exception tags are written as the tag and a zero length.
    EXPECT_EQ(toHex(written), toHex(Bytes{tag, 0x00}));
  }
}

struct HeaderCase {
  uint8_t tag;
  uint32_t length;
  const char* encoding;
};

// Each header is written through both putHeader and putSequenceHeader, which must give the same
// bytes.
const HeaderCase kHeaderCases[] = {
    {kBerSequence, 0, "30 00"},
    {kBerSequence, 127, "30 7F"},
    {kGetRequestPdu, 128, "A0 81 80"},
    {kResponsePdu, 255, "A2 81 FF"},
    {kReportPdu, 256, "A8 82 01 00"},
    {kBerSequence, 65535, "30 82 FF FF"},
    {kBerSequence, 65536, "30 83 01 00 00"},
    {kV1TrapPdu, 16777216, "A4 84 01 00 00 00"},
    {kBerNull, 0, "05 00"},  // the header reader takes any single-octet tag
};

TEST(BerGolden, Headers) {
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(c.encoding);
    Bytes encoding = hex(c.encoding);
    EXPECT_EQ(toHex(encode([&](uint8_t* out, int32_t& room) {
                return ber::putHeader(out, room, c.tag, c.length);
              })),
              toHex(encoding));
    EXPECT_EQ(toHex(encode([&](uint8_t* out, int32_t& room) {
                return ber::putSequenceHeader(out, room, c.tag, c.length);
              })),
              toHex(encoding));
    if (c.length > 65536) {
      // The 16777216 row is only written; the 65536 row is the largest one read.
      continue;  // reading needs the content in memory too
    }
    // The content is there, followed by one octet outside the element.
    Bytes input = concat(encoding, Bytes(c.length + 1, 0xEE));
    auto available = static_cast<uint32_t>(input.size());
    uint8_t tag = 0;
    Get get = [&](const uint8_t* in, uint32_t& count) { return ber::getHeader(in, count, tag); };
    const uint8_t* content = get(input.data(), available);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content - input.data(), static_cast<ptrdiff_t>(encoding.size()));
    // getHeader returns the content position and sets available to the content length, not to the
    // rest of the input, so the trailing octet is not counted.
    EXPECT_EQ(available, c.length);
    EXPECT_EQ(tag, c.tag);
    // Every shorter input cuts the element short.
    expectPrefixesFail(get, Bytes(input.begin(), input.end() - 1));
  }
}

// ------------------------------------------------------- invalid encodings

enum class Reader { kLength, kHeader, kInt32, kUInt32, kUInt64, kOctets, kOid };

// read runs one reader over input with the given array capacity.
const uint8_t* read(Reader reader, const uint8_t* in, uint32_t& available, uint32_t capacity) {
  // Each call gets fresh outputs of the given capacity; only the returned position and the count
  // are examined.
  uint8_t tag = 0;
  uint32_t u32 = 0;
  uint32_t low = 0;
  int32_t i32 = 0;
  std::vector<uint8_t> octets(capacity);
  std::vector<uint32_t> arcs(capacity);
  switch (reader) {
    case Reader::kLength:
      return ber::getLength(in, available, u32);
    case Reader::kHeader:
      return ber::getHeader(in, available, tag);
    case Reader::kInt32:
      return ber::getInt32(in, available, tag, i32, sizeof(i32));
    case Reader::kUInt32:
      return ber::getUInt32(in, available, tag, u32, sizeof(u32));
    case Reader::kUInt64:
      return ber::getUInt64(in, available, tag, u32, low, sizeof(uint64_t));
    case Reader::kOctets:
      return ber::getOctets(in, available, tag, octets.data(), capacity);
    case Reader::kOid:
      return ber::getOid(in, available, tag, arcs.data(), capacity);
  }
  return nullptr;
}

struct InvalidCase {
  Reader reader;
  const char* input;
  const char* why;
  uint32_t capacity = 128;
};

// A row names the reader, its hex input and the reason, plus a capacity for getOctets and getOid,
// 128 by default. Note 84 80 00 00 00: getLength accepts it as the largest length, but getHeader
// refuses it because the content would run past the input.
const InvalidCase kInvalidCases[] = {
    {Reader::kLength, "", "nothing to read"},
    {Reader::kLength, "80", "indefinite form"},
    {Reader::kLength, "85 00 00 00 00 01", "five length octets"},
    {Reader::kLength, "FF", "127 length octets announced"},
    {Reader::kLength, "84 80 00 00 01", "above 0x80000000"},
    {Reader::kLength, "82 01", "long form cut short"},

    {Reader::kHeader, "", "empty input"},
    {Reader::kHeader, "30", "tag without length"},
    {Reader::kHeader, "1F 01 00", "high-tag-number form, universal"},
    {Reader::kHeader, "3F 01 00", "high-tag-number form, constructed"},
    {Reader::kHeader, "BF 01 00", "high-tag-number form, context"},
    {Reader::kHeader, "30 80 00 00", "indefinite length"},
    {Reader::kHeader, "30 03 02 01", "content runs past the input"},
    {Reader::kHeader, "30 84 80 00 00 00", "0x80000000 passes the length, not the bounds"},
    {Reader::kHeader, "30 84 7F FF FF FF 00", "length far beyond the input"},

    {Reader::kInt32, "02 05 00 00 00 00 80", "five content octets"},
    {Reader::kInt32, "02 05 FF FF FF FF FF", "five content octets, negative"},
    {Reader::kInt32, "02 02 01", "content cut short"},
    {Reader::kInt32, "02", "no length"},
    {Reader::kInt32, "02 80 01 00 00", "indefinite length"},
    {Reader::kInt32, "42 01 05", "Gauge32 is not read as signed"},
    {Reader::kInt32, "04 01 05", "OCTET STRING"},
    {Reader::kInt32, "46 01 05", "Counter64"},
    {Reader::kInt32, "47 01 05", "UInteger32"},

    {Reader::kUInt32, "41 05 01 00 00 00 00", "five octets not led by 00"},
    {Reader::kUInt32, "41 06 00 00 00 00 00 01", "six octets"},
    {Reader::kUInt32, "41 04 01 02 03", "content cut short"},
    {Reader::kUInt32, "46 01 05", "Counter64"},
    {Reader::kUInt32, "40 04 7F 00 00 01", "IpAddress"},

    {Reader::kUInt64, "46 09 01 00 00 00 00 00 00 00 00", "nine octets not led by 00"},
    {Reader::kUInt64, "46 0A 00 00 00 00 00 00 00 00 00 01", "ten octets"},
    {Reader::kUInt64, "46 08 00 00", "content cut short"},
    {Reader::kUInt64, "41 01 05", "Counter32"},
    {Reader::kUInt64, "43 01 05", "TimeTicks"},

    {Reader::kOctets, "04 03 61 62 63", "longer than the buffer", 2},
    {Reader::kOctets, "04 01 61", "no buffer at all", 0},
    {Reader::kOctets, "04 03 61 62", "content cut short"},
    {Reader::kOctets, "04 81", "long length cut short"},
    {Reader::kOctets, "06 01 00", "OBJECT IDENTIFIER"},
    {Reader::kOctets, "02 01 00", "INTEGER"},
    {Reader::kOctets, "41 01 00", "Counter32"},

    {Reader::kOid, "04 01 2B", "OCTET STRING"},
    {Reader::kOid, "06 02 2B 86", "last sub-identifier keeps bit 8 set"},
    {Reader::kOid, "06 01 81", "first sub-identifier cut short"},
    {Reader::kOid, "06 03 2B 06", "content cut short"},
    {Reader::kOid, "06 03 2B 06 01", "four arcs, room for three", 3},
    {Reader::kOid, "06 01 2B", "two arcs, room for one", 1},
    {Reader::kOid, "06 00", "no room even for the single arc", 0},
};

TEST(BerInvalid, EveryRowFailsAndLeavesTheCountAlone) {
  for (const InvalidCase& c : kInvalidCases) {
    SCOPED_TRACE(std::string(c.input) + " (" + c.why + ")");
    Bytes input = hex(c.input);
    auto available = static_cast<uint32_t>(input.size());
    // Each row must fail and leave available at the input's size.
    EXPECT_EQ(read(c.reader, input.data(), available, c.capacity), nullptr);
    EXPECT_EQ(available, input.size());
  }
}

// Widths other than 4 for the 32-bit calls and 8 for the 64-bit ones fail without consuming input
// or writing output; available stays 3, room 16 and the buffer 0xEE.
TEST(BerInvalid, IntegerWidthMustMatch) {
  Bytes input = hex("02 01 05");
  auto available = static_cast<uint32_t>(input.size());
  uint8_t tag = 0;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  uint32_t low = 0;
  EXPECT_EQ(ber::getInt32(input.data(), available, tag, i32, 8), nullptr);
  EXPECT_EQ(ber::getUInt32(input.data(), available, tag, u32, 2), nullptr);
  EXPECT_EQ(ber::getUInt64(input.data(), available, tag, u32, low, 4), nullptr);
  EXPECT_EQ(available, 3u);

  Bytes out(16, 0xEE);
  int32_t room = 16;
  EXPECT_EQ(ber::putInt32(out.data(), room, kBerInteger, 5, 8), nullptr);
  EXPECT_EQ(ber::putUInt32(out.data(), room, kBerGauge32, 5, 2), nullptr);
  EXPECT_EQ(ber::putUInt64(out.data(), room, kBerCounter64, 0, 5, 4), nullptr);
  EXPECT_EQ(room, 16);
  EXPECT_EQ(out, Bytes(16, 0xEE));
}

// A five-octet Counter32 must start with 00, so 41 05 01 ... fails and tag and value keep 0x77 and
// 42. In the four-arc OID with room for three, the capacity parameter also keeps 3.
TEST(BerInvalid, FailedReadLeavesOutputsAlone) {
  Bytes input = hex("41 05 01 00 00 00 00");
  auto available = static_cast<uint32_t>(input.size());
  uint8_t tag = 0x77;
  uint32_t value = 42;
  EXPECT_EQ(ber::getUInt32(input.data(), available, tag, value, sizeof(value)), nullptr);
  EXPECT_EQ(tag, 0x77);
  EXPECT_EQ(value, 42u);

  Bytes oid = hex("06 03 2B 06 01");
  uint32_t arcs[3] = {};
  uint32_t capacity = 3;
  available = static_cast<uint32_t>(oid.size());
  EXPECT_EQ(ber::getOid(oid.data(), available, tag, arcs, capacity), nullptr);
  EXPECT_EQ(capacity, 3u);
}

// ---------------------------------------------------------- arc limits

TEST(BerOid, ReadsAsManyArcsAsTheCapacityAndNoMore) {
  // 2B and 126 further sub-identifiers: 128 arcs.
  Bytes content = concat({0x2B}, Bytes(126, 0x01));
  // The 127 content octets, 2B and 126 ones, make 128 arcs because 2B expands to 1.3, exactly the
  // capacity; 0x7F fits the short length form.
  Bytes encoding = concat({kBerOid, 0x7F}, content);
  std::vector<uint32_t> arcs(128);
  uint32_t capacity = 128;
  uint8_t tag = 0;
  auto available = static_cast<uint32_t>(encoding.size());
  ASSERT_NE(ber::getOid(encoding.data(), available, tag, arcs.data(), capacity), nullptr);
  EXPECT_EQ(capacity, 128u);
  EXPECT_EQ(arcs[127], 1u);

  // One sub-identifier more is refused rather than cut off.
  encoding = concat({kBerOid, 0x81, 0x80}, concat(content, {0x01}));
  capacity = 128;
  available = static_cast<uint32_t>(encoding.size());
  EXPECT_EQ(ber::getOid(encoding.data(), available, tag, arcs.data(), capacity), nullptr);
}

// putOid builds content in a 644-octet work area. 1.3 as one octet plus 642 one-octet arcs gives
// 643 octets, header 06 82 02 83 (643 = 0x283). 644 octets make a 648-octet element, and 645 fail
// with room untouched. 128 arcs of 0xFFFFFFFF take 5 octets each: 1 + 126 * 5 = 631.
TEST(BerOid, ContentIsLimitedByTheWorkArea) {
  // 1.3 plus 642 one-octet arcs: 643 octets of content.
  std::vector<uint32_t> arcs(644, 1);
  arcs[1] = 3;
  std::vector<uint8_t> out(1024);
  int32_t room = 1024;
  ASSERT_NE(ber::putOid(out.data(), room, kBerOid, arcs.data(), 644), nullptr);
  EXPECT_EQ(toHex(Bytes(out.begin(), out.begin() + 4)), "06 82 02 83");

  arcs.push_back(1);  // 644 octets: exactly the work area
  room = 1024;
  ASSERT_NE(ber::putOid(out.data(), room, kBerOid, arcs.data(), 645), nullptr);
  EXPECT_EQ(room, 1024 - 648);

  arcs.push_back(1);  // 645 octets
  room = 1024;
  EXPECT_EQ(ber::putOid(out.data(), room, kBerOid, arcs.data(), 646), nullptr);
  EXPECT_EQ(room, 1024);

  // 128 arcs of the largest value fit: 1 + 126 * 5 octets.
  std::vector<uint32_t> large(128, 0xFFFFFFFF);
  large[0] = 1;
  large[1] = 3;
  room = 1024;
  EXPECT_NE(ber::putOid(out.data(), room, kBerOid, large.data(), 128), nullptr);
  EXPECT_EQ(room, 1024 - (4 + 631));
}

TEST(BerOid, IdentifiersTheWireCannotCarryAreRefused) {
  // Each would be read back as another identifier (7 as 0.0, 1.40.1 as
  // 2.0.1, 3.1.1 as 2.41.1), so none is written.
  const std::vector<std::vector<uint32_t>> refused = {
      {}, {0}, {7}, {1, 40}, {0, 52, 7}, {1, 40, 1}, {3, 1, 1}, {4294967295u, 0},
  };
  for (const std::vector<uint32_t>& arcs : refused) {
    SCOPED_TRACE(::testing::PrintToString(arcs));
    const auto count = static_cast<uint32_t>(arcs.size());
    // Refused are fewer than two arcs, a first arc above 2, and a second arc of 40 or more under a
    // first arc of 0 or 1. putOid refuses the same lists without touching room or buffer, and a
    // null array is refused too.
    EXPECT_FALSE(ber::oidEncodable(arcs.data(), count));
    Bytes out(16, 0xEE);
    int32_t room = 16;
    EXPECT_EQ(ber::putOid(out.data(), room, kBerOid, arcs.data(), count), nullptr);
    EXPECT_EQ(room, 16);
    EXPECT_EQ(out, Bytes(16, 0xEE));
  }
  EXPECT_FALSE(ber::oidEncodable(nullptr, 2));
  // The largest second arcs that still fit their first arc.
  for (const std::vector<uint32_t>& arcs :
       std::vector<std::vector<uint32_t>>{{0, 39}, {1, 39, 1}, {2, 999, 1}, {2, 4294967295u}}) {
    EXPECT_TRUE(ber::oidEncodable(arcs.data(), static_cast<uint32_t>(arcs.size())));
  }
}

// ------------------------------------------------------------- writers

struct WriterCase {
  const char* name;
  Put put;
};

const uint32_t kArcs[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
const uint8_t kOctets[] = {'p', 'u', 'b', 'l', 'i', 'c'};

// One call per writer with fixed input, so the room tests cover every writer; lengths of 300 need
// the three-octet long form 82 01 2C.
std::vector<WriterCase> writerCases() {
  return {
      {"length", [](uint8_t* o, int32_t& r) { return ber::putLength(o, r, 300); }},
      {"header", [](uint8_t* o, int32_t& r) { return ber::putHeader(o, r, kBerSequence, 300); }},
      {"sequence header",
       [](uint8_t* o, int32_t& r) { return ber::putSequenceHeader(o, r, kBerSequence, 300); }},
      {"int32", [](uint8_t* o, int32_t& r) { return ber::putInt32(o, r, kBerInteger, -129, 4); }},
      {"uint32",
       [](uint8_t* o, int32_t& r) { return ber::putUInt32(o, r, kBerGauge32, 0xFFFFFFFF, 4); }},
      {"uint64",
       [](uint8_t* o, int32_t& r) { return ber::putUInt64(o, r, kBerCounter64, 1, 2, 8); }},
      {"octets",
       [](uint8_t* o, int32_t& r) { return ber::putOctets(o, r, kBerOctetString, kOctets, 6); }},
      {"oid", [](uint8_t* o, int32_t& r) { return ber::putOid(o, r, kBerOid, kArcs, 9); }},
      {"null", [](uint8_t* o, int32_t& r) { return ber::putNull(o, r, kBerNull); }},
  };
}

// Zero or negative room, down to INT32_MIN, must fail with nothing written and room unchanged.
TEST(BerWriters, NoRoomWritesNothing) {
  for (const WriterCase& c : writerCases()) {
    SCOPED_TRACE(c.name);
    for (int32_t start : {0, -1, INT32_MIN}) {
      Bytes out(16, 0xEE);
      int32_t room = start;
      EXPECT_EQ(c.put(out.data(), room), nullptr);
      EXPECT_EQ(room, start);
      EXPECT_EQ(out, Bytes(16, 0xEE));
    }
  }
}

// With room equal to the encoding's size the writer must fill it and leave 0. One octet less must
// fail; room may drop on the way, as putHeader keeps the tag counted, but must not go negative.
TEST(BerWriters, ExactRoomFitsAndOneOctetLessFails) {
  for (const WriterCase& c : writerCases()) {
    SCOPED_TRACE(c.name);
    Bytes expected = encode(c.put);
    auto size = static_cast<int32_t>(expected.size());

    Bytes exact(expected.size());
    int32_t room = size;
    uint8_t* end = c.put(exact.data(), room);
    EXPECT_EQ(end, exact.data() + size);
    EXPECT_EQ(room, 0);
    EXPECT_EQ(exact, expected);

    Bytes shorter(expected.size() - 1);
    room = size - 1;
    EXPECT_EQ(c.put(shorter.data(), room), nullptr);
    EXPECT_GE(room, 0);
  }
}

// The measures agree with the writers on every value near a boundary of
// the shortest form.
TEST(BerMeasures, LengthsAreWhatTheWritersWrite) {
  // Returns the number of octets written, or 0 when the writer fails, which is what a measure
  // returns for input it cannot write.
  const auto written = [](const std::function<uint8_t*(uint8_t*, int32_t&)>& put) -> uint64_t {
    Bytes out(70000);
    int32_t room = static_cast<int32_t>(out.size());
    uint8_t* end = put(out.data(), room);
    return end == nullptr ? 0 : static_cast<uint64_t>(end - out.data());
  };
  for (int64_t edge :
       {0LL, 0x7FLL, 0x80LL, 0xFFLL, 0x100LL, 0x7FFFLL, 0x8000LL, 0xFFFFLL, 0x10000LL, 0x7FFFFFLL,
        0x800000LL, 0x7FFFFFFFLL, 0x80000000LL, 0xFFFFFFFFLL}) {
    for (int64_t delta : {-1LL, 0LL, 1LL}) {
      const int64_t value = edge + delta;
      SCOPED_TRACE(value);
      // The value is taken as an int32 by its bit pattern, as a uint32, and negated, so both signs
      // near each boundary are measured; the 64-bit case pairs the value with its complement as
      // the low word.
      const auto asInt = static_cast<int32_t>(static_cast<uint32_t>(value));
      const auto asUInt = static_cast<uint32_t>(value);
      const auto negated = static_cast<int32_t>(0u - asUInt);
      EXPECT_EQ(ber::int32Length(asInt), written([&](uint8_t* out, int32_t& room) {
                  return ber::putInt32(out, room, kBerInteger, asInt, 4);
                }));
      EXPECT_EQ(ber::int32Length(negated), written([&](uint8_t* out, int32_t& room) {
                  return ber::putInt32(out, room, kBerInteger, negated, 4);
                }));
      EXPECT_EQ(ber::uInt32Length(asUInt), written([&](uint8_t* out, int32_t& room) {
                  return ber::putUInt32(out, room, kBerGauge32, asUInt, 4);
                }));
      EXPECT_EQ(ber::uInt64Length(asUInt, ~asUInt), written([&](uint8_t* out, int32_t& room) {
                  return ber::putUInt64(out, room, kBerCounter64, asUInt, ~asUInt, 8);
                }));
      const std::vector<uint32_t> arcs = {1, 3, 6, asUInt, asUInt / 3};
      EXPECT_EQ(ber::oidLength(arcs.data(), 5), written([&](uint8_t* out, int32_t& room) {
                  return ber::putOid(out, room, kBerOid, arcs.data(), 5);
                }));
      // Octet strings are measured only up to 0x10001 octets, so the content fits the 70000-octet
      // buffer.
      if (value >= 0 && value <= 0x10001) {
        const Bytes content(static_cast<size_t>(value), 0x33);
        EXPECT_EQ(ber::elementLength(content.size()), written([&](uint8_t* out, int32_t& room) {
                    return ber::putOctets(out, room, kBerOctetString, content.data(),
                                          static_cast<uint32_t>(content.size()));
                  }));
      }
    }
  }
  // Where the writer fails the measure is 0.
  const uint32_t badFirst[] = {3, 1};
  std::vector<uint32_t> tooLong(132, 0xFFFFFFFFu);  // 650 content octets
  tooLong[0] = 1;
  tooLong[1] = 3;
  // {3, 1} has a first arc above 2 and a count of 1 has too few arcs; tooLong exceeds the
  // 644-octet work area; 2^32 content octets also measure 0.
  EXPECT_EQ(ber::oidLength(badFirst, 2), 0u);
  EXPECT_EQ(ber::oidLength(badFirst, 1), 0u);
  EXPECT_EQ(ber::oidLength(tooLong.data(), static_cast<uint32_t>(tooLong.size())), 0u);
  EXPECT_EQ(ber::elementLength(uint64_t{1} << 32), 0u);
}

TEST(BerReaders, OctetsViewPointsIntoTheInput) {
  const Bytes bytes = hex("04 03 61 62 63 FF");
  uint32_t available = static_cast<uint32_t>(bytes.size());
  uint8_t tag = 0;
  const uint8_t* content = nullptr;
  uint32_t length = 0;
  // The content is not copied: content points into the input two octets in, and the returned
  // position is five octets in with FF still counted in available. The last argument is the
  // longest content accepted.
  EXPECT_EQ(ber::getOctetsView(bytes.data(), available, tag, content, length, 3), bytes.data() + 5);
  EXPECT_EQ(content, bytes.data() + 2);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(available, 1u);
  EXPECT_EQ(tag, kBerOctetString);
  // Longer than allowed, cut short, or not a string: refused, counts alone.
  available = static_cast<uint32_t>(bytes.size());
  EXPECT_EQ(ber::getOctetsView(bytes.data(), available, tag, content, length, 2), nullptr);
  available = 4;
  EXPECT_EQ(ber::getOctetsView(bytes.data(), available, tag, content, length, 3), nullptr);
  const Bytes integer = hex("02 01 05");
  available = 3;
  EXPECT_EQ(ber::getOctetsView(integer.data(), available, tag, content, length, 3), nullptr);
  EXPECT_EQ(available, 3u);
}

// putHeader writes and counts the tag before checking the length field, so with room 2 the tag is
// written and room drops to 1.
TEST(BerWriters, HeaderKeepsTheTagCountedWhenTheLengthDoesNotFit) {
  Bytes out(4, 0xEE);
  int32_t room = 2;  // 300 needs 82 01 2C behind the tag
  EXPECT_EQ(ber::putHeader(out.data(), room, kBerSequence, 300), nullptr);
  EXPECT_EQ(room, 1);
  EXPECT_EQ(out[0], kBerSequence);
  EXPECT_EQ(out[1], 0xEE);  // the length field is written whole or not at all
}

// Unlike putHeader, putSequenceHeader puts room back on failure. With room 1 it writes nothing,
// not even the tag.
TEST(BerWriters, SequenceHeaderRestoresTheRoomWhenTheLengthDoesNotFit) {
  Bytes out(4, 0xEE);
  int32_t room = 3;
  EXPECT_EQ(ber::putSequenceHeader(out.data(), room, kBerSequence, 300), nullptr);
  EXPECT_EQ(room, 3);

  out.assign(4, 0xEE);
  room = 1;  // even a short length needs two octets
  EXPECT_EQ(ber::putSequenceHeader(out.data(), room, kBerSequence, 0), nullptr);
  EXPECT_EQ(room, 1);
  EXPECT_EQ(out[0], 0xEE);
}

TEST(BerWriters, ContentThatDoesNotFitFails) {
  Bytes out(8, 0xEE);
  // 0x01000000 needs 02 04 and four content octets, 6 in all; the six octets of public need 8 with
  // their header; a null content pointer with length 1 fails even with room to spare.
  int32_t room = 3;  // header fits, four content octets do not
  EXPECT_EQ(ber::putInt32(out.data(), room, kBerInteger, 0x01000000, 4), nullptr);
  room = 5;
  EXPECT_EQ(ber::putOctets(out.data(), room, kBerOctetString, kOctets, 6), nullptr);
  room = 8;
  EXPECT_EQ(ber::putOctets(out.data(), room, kBerOctetString, nullptr, 1), nullptr);
}

// ------------------------------------------------------- randomized

const uint8_t kInterestingTags[] = {0x02, 0x04, 0x05, 0x06, 0x24, 0x30, 0x40, 0x41,
                                    0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x80, 0xA2};

// Random inputs of up to 23 octets. On failure available must be unchanged. On success the end
// must lie in the buffer, and for every reader but getHeader end + available must be the buffer's
// end, so the reported count matches what was consumed. getHeader sets available to the content
// length and is only bounded.
TEST(BerRandom, ReadersOnlyFailOnGarbage) {
  std::mt19937 rng(20240611);
  const Reader readers[] = {Reader::kLength, Reader::kHeader, Reader::kInt32, Reader::kUInt32,
                            Reader::kUInt64, Reader::kOctets, Reader::kOid};
  for (int round = 0; round < 20000; ++round) {
    Bytes input(rng() % 24);
    for (uint8_t& b : input) {
      b = static_cast<uint8_t>(rng());
    }
    // Plausible tags and lengths reach deeper into the readers.
    if (input.size() > 0 && rng() % 2 == 0) {
      input[0] = kInterestingTags[rng() % sizeof(kInterestingTags)];
    }
    if (input.size() > 1 && rng() % 2 == 0) {
      // The drawn length lies between 0 and size + 1, so content that just fits and content that
      // just overruns both occur.
      input[1] = static_cast<uint8_t>(rng() % (input.size() + 2));
    }
    for (Reader reader : readers) {
      // A buffer of exactly the input's size, so that any overread is seen.
      Bytes exact(input);
      auto available = static_cast<uint32_t>(exact.size());
      // Capacities 0 to 11 make the octet and arc limits trip often.
      const uint8_t* end = read(reader, exact.data(), available, rng() % 12);
      if (end == nullptr) {
        ASSERT_EQ(available, exact.size());
        continue;
      }
      ASSERT_GE(end, exact.data());
      ASSERT_LE(end + available, exact.data() + exact.size());
      if (reader != Reader::kHeader) {
        ASSERT_EQ(end + available, exact.data() + exact.size());
      }
    }
  }
}

// Each round writes an int32, a Counter32, a Counter64 and an OID back to back and reads them in
// the same order; the readers must stop where the writers did, with available 0. Shifting random
// words right by 0 to 31 bits gives both small and large magnitudes.
TEST(BerRandom, ValuesRoundTrip) {
  std::mt19937 engine(7);
  auto rng = [&] { return static_cast<uint32_t>(engine()); };
  Bytes out(1024);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    uint32_t bits = rng() >> (rng() % 32);
    uint32_t high = rng() >> (rng() % 32);
    int32_t room = 1024;
    uint8_t* p = ber::putInt32(out.data(), room, kBerInteger, static_cast<int32_t>(bits), 4);
    p = p ? ber::putUInt32(p, room, kBerCounter32, bits, 4) : nullptr;
    p = p ? ber::putUInt64(p, room, kBerCounter64, high, bits, 8) : nullptr;
    std::vector<uint32_t> arcs = {rng() % 3, 0};
    // The first arc is 0 to 2 and the second stays below 40 unless the first is 2, so each OID is
    // encodable; with at most 21 arcs it fits the 128-arc read.
    arcs[1] = arcs[0] < 2 ? rng() % 40 : rng();
    for (uint32_t n = rng() % 20; n > 0; --n) {
      arcs.push_back(rng() >> (rng() % 32));
    }
    p = p ? ber::putOid(p, room, kBerOid, arcs.data(), static_cast<uint32_t>(arcs.size()))
          : nullptr;
    ASSERT_NE(p, nullptr);

    auto available = static_cast<uint32_t>(p - out.data());
    uint8_t tag = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    uint32_t h = 0;
    uint32_t l = 0;
    std::vector<uint32_t> back(128);
    uint32_t count = 128;
    const uint8_t* q = ber::getInt32(out.data(), available, tag, i32, 4);
    q = q ? ber::getUInt32(q, available, tag, u32, 4) : nullptr;
    q = q ? ber::getUInt64(q, available, tag, h, l, 8) : nullptr;
    q = q ? ber::getOid(q, available, tag, back.data(), count) : nullptr;
    ASSERT_EQ(q, p);
    EXPECT_EQ(available, 0u);
    // The int32 is compared by its bit pattern, since bits may exceed INT32_MAX.
    EXPECT_EQ(static_cast<uint32_t>(i32), bits);
    EXPECT_EQ(u32, bits);
    EXPECT_EQ(h, high);
    EXPECT_EQ(l, bits);
    back.resize(count);
    EXPECT_EQ(back, arcs);
  }
}

}  // namespace
