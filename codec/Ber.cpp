#include "codec/Ber.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "codec/BerTags.h"
#include "codec/ByteCursor.h"

namespace tovarin {
namespace ber {

namespace {

// Tags each value reader accepts. The sets differ on purpose: a Gauge32 is
// not read as a signed number, and only INTEGER and Counter64 as 64-bit.
constexpr std::array<uint8_t, 3> kInt32Tags = {kBerInteger, kBerCounter32, kBerTimeTicks};
constexpr std::array<uint8_t, 5> kUInt32Tags = {kBerInteger, kBerCounter32, kBerGauge32,
                                                kBerTimeTicks, kBerUInteger32};
constexpr std::array<uint8_t, 2> kUInt64Tags = {kBerInteger, kBerCounter64};
constexpr std::array<uint8_t, 5> kOctetTags = {kBerOctetString, kBerConstructedOctetString,
                                               kBerIpAddress, kBerOpaque, kBerNsapAddress};
constexpr std::array<uint8_t, 1> kOidTags = {kBerOid};

// Largest length a reader accepts; exactly this value is then refused by the
// bounds check of whoever reads the content.
constexpr uint32_t kMaxLength = 0x80000000u;

// ---------------------------------------------------------------- writing

// writeLength writes the shortest definite length field (X.690 8.1.3), all
// or nothing.
bool writeLength(ByteWriter& writer, uint32_t length) {
  if (length < 0x80) {
    return writer.putByte(static_cast<uint8_t>(length));
  }
  uint32_t octets = length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : length <= 0xFFFFFF ? 3 : 4;
  std::array<uint8_t, 5> field{};
  field[0] = static_cast<uint8_t>(0x80 | octets);
  for (uint32_t i = 0; i < octets; ++i) {
    field[1 + i] = static_cast<uint8_t>(length >> (8 * (octets - 1 - i)));
  }
  return writer.putBytes(field.data(), 1 + octets);
}

// charge decreases the caller's room count by what the writer wrote.
void charge(int32_t& room, const ByteWriter& writer) {
  room -= static_cast<int32_t>(writer.written());
}

// subIdentifierLength is the number of base-128 groups of value.
uint32_t subIdentifierLength(uint64_t value) {
  uint32_t groups = 1;
  for (uint64_t rest = value >> 7; rest != 0; rest >>= 7) {
    ++groups;
  }
  return groups;
}

// putSubIdentifier writes value in base 128, most significant group first,
// bit 8 set on every octet but the last (X.690 8.19.2).
bool putSubIdentifier(ByteWriter& writer, uint64_t value) {
  for (uint32_t i = subIdentifierLength(value); i-- > 0;) {
    uint8_t octet = static_cast<uint8_t>((value >> (7 * i)) & 0x7F);
    if (i != 0) {
      octet |= 0x80;
    }
    if (!writer.putByte(octet)) {
      return false;
    }
  }
  return true;
}

// firstSubIdentifier is the sub-identifier the first two arcs share,
// computed in 64 bits: first * 40 + second overflows 32 bits for large
// second arcs under 2 (X.690 8.19.4).
uint64_t firstSubIdentifier(const uint32_t* arcs) { return uint64_t{arcs[0]} * 40 + arcs[1]; }

// oidContentLength is the number of content octets of arcCount (two or
// more) arcs.
uint64_t oidContentLength(const uint32_t* arcs, uint32_t arcCount) {
  uint64_t length = subIdentifierLength(firstSubIdentifier(arcs));
  for (uint32_t i = 2; i < arcCount; ++i) {
    length += arcs[i] < 0x80 ? 1 : subIdentifierLength(arcs[i]);
  }
  return length;
}

// bigEndian stores the eight octets of high:low at out[0..7].
void bigEndian(uint32_t high, uint32_t low, uint8_t* out) {
  uint64_t value = (uint64_t{high} << 32) | low;
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

// lengthFieldSize is the number of octets of the shortest length field.
uint32_t lengthFieldSize(uint32_t length) {
  return length < 0x80 ? 1 : length <= 0xFF ? 2 : length <= 0xFFFF ? 3 : length <= 0xFFFFFF ? 4 : 5;
}

// fitsRoom is true when total octets fit a writer's output: the fast paths
// below write a whole element after this one check.
bool fitsRoom(const uint8_t* out, int32_t room, uint64_t total) {
  return out != nullptr && room > 0 && total <= static_cast<uint64_t>(room);
}

// writeHeaderUnchecked writes tag and length where fitsRoom has made room.
uint8_t* writeHeaderUnchecked(uint8_t* out, uint8_t tag, uint32_t length) {
  *out++ = tag;
  if (length < 0x80) {
    *out++ = static_cast<uint8_t>(length);
    return out;
  }
  uint32_t octets = lengthFieldSize(length) - 1;
  *out++ = static_cast<uint8_t>(0x80 | octets);
  for (uint32_t i = octets; i-- > 0;) {
    *out++ = static_cast<uint8_t>(length >> (8 * i));
  }
  return out;
}

// writeSubIdentifierUnchecked writes value in base 128 where room was made.
uint8_t* writeSubIdentifierUnchecked(uint8_t* out, uint64_t value) {
  if (value < 0x80) {
    *out++ = static_cast<uint8_t>(value);
    return out;
  }
  for (uint32_t i = subIdentifierLength(value); i-- > 0;) {
    uint8_t octet = static_cast<uint8_t>((value >> (7 * i)) & 0x7F);
    *out++ = i != 0 ? static_cast<uint8_t>(octet | 0x80) : octet;
  }
  return out;
}

// putElement writes tag, length and content. The room count is charged with
// what was written even when a later part does not fit.
uint8_t* putElement(uint8_t* out, int32_t& room, uint8_t tag, const uint8_t* content,
                    uint32_t length) {
  uint64_t total = 1 + uint64_t{lengthFieldSize(length)} + length;
  if (fitsRoom(out, room, total) && (content != nullptr || length == 0)) {
    uint8_t* next = writeHeaderUnchecked(out, tag, length);
    if (length != 0) {
      std::memcpy(next, content, length);
    }
    room -= static_cast<int32_t>(total);
    return next + length;
  }
  ByteWriter writer(out, room);
  bool ok = writer.putByte(tag) && writeLength(writer, length) && writer.putBytes(content, length);
  charge(room, writer);
  return ok ? writer.position() : nullptr;
}

// putSmallElement writes an element of at most 9 content octets (the
// integers): directly when it fits, else through putElement.
uint8_t* putSmallElement(uint8_t* out, int32_t& room, uint8_t tag, const uint8_t* content,
                         uint32_t length) {
  if (!fitsRoom(out, room, 2 + length)) {
    return putElement(out, room, tag, content, length);
  }
  out[0] = tag;
  out[1] = static_cast<uint8_t>(length);
  for (uint32_t i = 0; i < length; ++i) {
    out[2 + i] = content[i];
  }
  room -= static_cast<int32_t>(2 + length);
  return out + 2 + length;
}

// Int32Octets is the minimal two's complement content of a 32-bit value
// (X.690 8.3.2): bytes from start on.
struct Int32Octets {
  explicit Int32Octets(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    bytes = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
             static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    // Drop a top octet while it only repeats the sign bit of the next one.
    while (start < 3 && ((bytes[start] == 0x00 && (bytes[start + 1] & 0x80) == 0) ||
                         (bytes[start] == 0xFF && (bytes[start + 1] & 0x80) != 0))) {
      ++start;
    }
  }
  std::array<uint8_t, 4> bytes{};
  uint32_t start = 0;
};

// UInt32Octets is the unsigned content of a 32-bit value, with a leading 00
// when the top bit of its most significant octet is set.
struct UInt32Octets {
  explicit UInt32Octets(uint32_t value) {
    // bytes[0] stays 00 to serve as the leading zero.
    bytes = {0, static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
             static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    uint32_t significant = value >= (1u << 24)   ? 4
                           : value >= (1u << 16) ? 3
                           : value >= (1u << 8)  ? 2
                                                 : 1;
    start = 5 - significant;
    // A set top bit would read back as negative: put a 00 octet in front.
    if ((bytes[start] & 0x80) != 0) {
      --start;
    }
  }
  std::array<uint8_t, 5> bytes{};
  uint32_t start = 0;
};

// UInt64Octets is the content of high:low (Counter64).
struct UInt64Octets {
  UInt64Octets(uint32_t high, uint32_t low) {
    bigEndian(high, low, bytes.data() + 1);
    if ((high & 0x80000000u) == 0) {
      // Drop top octets while the nine most significant bits are zero.
      start = 1;
      while (start < 8 && bytes[start] == 0 && (bytes[start + 1] & 0x80) == 0) {
        ++start;
      }
    }
  }
  std::array<uint8_t, 9> bytes{};
  uint32_t start = 0;
};

// ---------------------------------------------------------------- reading

// One element read by a value reader: its tag and a reader over its content.
struct Element {
  uint8_t tag = 0;
  ByteReader content{nullptr, 0};
};

// readLength reads a definite length field (X.690 8.1.3).
bool readLength(ByteReader& reader, uint32_t& length) {
  uint8_t first = 0;
  if (!reader.readByte(first)) {
    return false;
  }
  if (first < 0x80) {
    length = first;
    return true;
  }
  uint32_t octets = first & 0x7F;
  // 80 is the indefinite form, which SNMP never uses; more than four length
  // octets is too large to represent.
  if (octets == 0 || octets > 4) {
    return false;
  }
  uint32_t value = 0;
  for (uint32_t i = 0; i < octets; ++i) {
    uint8_t octet = 0;
    if (!reader.readByte(octet)) {
      return false;
    }
    value = (value << 8) | octet;
  }
  if (value > kMaxLength) {
    return false;
  }
  length = value;
  return true;
}

// readElement reads tag, length and content of one element whose tag must be
// one of accepted. The content must lie within the reader's range.
bool readElement(ByteReader& reader, std::span<const uint8_t> accepted, Element& element) {
  uint32_t length = 0;
  return reader.readByte(element.tag) &&
         std::find(accepted.begin(), accepted.end(), element.tag) != accepted.end() &&
         readLength(reader, length) && reader.readReader(length, element.content);
}

// commit hands a successfully read element to the caller.
const uint8_t* commit(const ByteReader& reader, uint32_t& available, uint8_t& tag,
                      const Element& element) {
  tag = element.tag;
  available = reader.remaining();
  return reader.position();
}

// accumulate shifts every content octet into a 64-bit number from the right.
// With signExtend, a first octet with its top bit set starts from all ones.
uint64_t accumulate(ByteReader content, bool signExtend) {
  uint64_t value = 0;
  bool first = true;
  uint8_t octet = 0;
  while (content.remaining() > 0 && content.readByte(octet)) {
    if (first && signExtend && (octet & 0x80) != 0) {
      value = ~uint64_t{0};
    }
    first = false;
    value = (value << 8) | octet;
  }
  return value;
}

// readSubIdentifier reads one base-128 sub-identifier (X.690 8.19.2) from
// the octets between in and end. Groups beyond 64 bits are shifted out.
bool readSubIdentifier(const uint8_t*& in, const uint8_t* end, uint64_t& value) {
  value = 0;
  uint8_t octet = 0;
  do {
    // The last octet has bit 8 clear; running out before it means the
    // sub-identifier was cut short.
    if (in == end) {
      return false;
    }
    octet = *in++;
    value = (value << 7) | (octet & 0x7F);
  } while ((octet & 0x80) != 0);
  return true;
}

// readArcs decodes the length octets of OID content at in into arcs.
// capacity is the array's size on entry and the arc count on success.
bool readArcs(const uint8_t* in, uint32_t length, uint32_t* arcs, uint32_t& capacity) {
  if (arcs == nullptr || capacity == 0) {
    return false;
  }
  if (length == 0) {
    arcs[0] = 0;
    capacity = 1;
    return true;
  }
  const uint8_t* end = in + length;
  uint64_t first = 0;
  // The first sub-identifier yields two arcs (X.690 8.19.4).
  if (!readSubIdentifier(in, end, first) || capacity < 2) {
    return false;
  }
  if (first < 80) {
    arcs[0] = static_cast<uint32_t>(first / 40);
    arcs[1] = static_cast<uint32_t>(first % 40);
  } else {
    arcs[0] = 2;
    arcs[1] = static_cast<uint32_t>(first - 80);
  }
  uint32_t count = 2;
  while (in != end) {
    // Single-octet arcs are the common case.
    if (*in < 0x80 && count < capacity) {
      arcs[count++] = *in++;
      continue;
    }
    uint64_t arc = 0;
    // More arcs than the caller can hold are refused rather than cut off.
    if (!readSubIdentifier(in, end, arc) || count == capacity) {
      return false;
    }
    arcs[count++] = static_cast<uint32_t>(arc);
  }
  capacity = count;
  return true;
}

// shortElement reads the usual element header, a tag and a one-octet length
// whose content lies within available, and returns the content. Null for
// any other form, which the general readers then judge.
const uint8_t* shortElement(const uint8_t* in, uint32_t available, uint8_t& tag, uint32_t& length) {
  if (in == nullptr || available < 2 || in[1] >= 0x80 || in[1] > available - 2) {
    return nullptr;
  }
  tag = in[0];
  length = in[1];
  return in + 2;
}

template <size_t N>
bool isAccepted(const std::array<uint8_t, N>& accepted, uint8_t tag) {
  return std::find(accepted.begin(), accepted.end(), tag) != accepted.end();
}

// signedValue is the two's complement number of length (at most 8) octets.
uint64_t signedValue(const uint8_t* content, uint32_t length) {
  uint64_t value = length != 0 && (content[0] & 0x80) != 0 ? ~uint64_t{0} : 0;
  for (uint32_t i = 0; i < length; ++i) {
    value = (value << 8) | content[i];
  }
  return value;
}

// getHeaderSlow is getHeader for the element forms its fast path leaves out.
[[gnu::noinline]] const uint8_t* getHeaderSlow(const uint8_t* in, uint32_t& available,
                                               uint8_t& tag) {
  ByteReader reader(in, available);
  uint8_t read = 0;
  uint32_t length = 0;
  if (!reader.readByte(read)) {
    return nullptr;
  }
  // Low five bits all ones announce a multi-octet tag (X.690 8.1.2.4); no
  // SNMP tag uses that form.
  if ((read & 0x1F) == 0x1F) {
    return nullptr;
  }
  // The content must lie within the available octets.
  if (!readLength(reader, length) || length > reader.remaining()) {
    return nullptr;
  }
  tag = read;
  available = length;
  return reader.position();
}

// getInt32Slow is getInt32 for the element forms its fast path leaves out.
[[gnu::noinline]] const uint8_t* getInt32Slow(const uint8_t* in, uint32_t& available, uint8_t& tag,
                                              int32_t& value, size_t width) {
  ByteReader reader(in, available);
  Element element;
  // More than four content octets is too large for 32 bits.
  if (width != sizeof(int32_t) || !readElement(reader, kInt32Tags, element) ||
      element.content.remaining() > 4) {
    return nullptr;
  }
  value = static_cast<int32_t>(static_cast<uint32_t>(accumulate(element.content, true)));
  return commit(reader, available, tag, element);
}

// getUInt32Slow is getUInt32 for the element forms its fast path leaves out.
[[gnu::noinline]] const uint8_t* getUInt32Slow(const uint8_t* in, uint32_t& available, uint8_t& tag,
                                               uint32_t& value, size_t width) {
  ByteReader reader(in, available);
  Element element;
  if (width != sizeof(uint32_t) || !readElement(reader, kUInt32Tags, element) ||
      element.content.remaining() > 5) {
    return nullptr;
  }
  uint64_t number = accumulate(element.content, false);
  // Five octets are only allowed as 00 in front of four: anything else is
  // too large for 32 bits.
  if (number > UINT32_MAX) {
    return nullptr;
  }
  value = static_cast<uint32_t>(number);
  return commit(reader, available, tag, element);
}

// getOctetsSlow is getOctets for the element forms its fast path leaves out.
[[gnu::noinline]] const uint8_t* getOctetsSlow(const uint8_t* in, uint32_t& available, uint8_t& tag,
                                               uint8_t* buffer, uint32_t& capacity) {
  ByteReader reader(in, available);
  Element element;
  if (!readElement(reader, kOctetTags, element)) {
    return nullptr;
  }
  uint32_t length = element.content.remaining();
  // The content must fit the caller's buffer.
  if (length > capacity || (buffer == nullptr && length != 0)) {
    return nullptr;
  }
  const uint8_t* bytes = nullptr;
  if (length != 0 && element.content.readBytes(length, bytes)) {
    std::memcpy(buffer, bytes, length);
  }
  capacity = length;
  return commit(reader, available, tag, element);
}

// getOidSlow is getOid for the element forms its fast path leaves out.
[[gnu::noinline]] const uint8_t* getOidSlow(const uint8_t* in, uint32_t& available, uint8_t& tag,
                                            uint32_t* arcs, uint32_t& capacity) {
  uint32_t count = capacity;
  ByteReader reader(in, available);
  Element element;
  if (!readElement(reader, kOidTags, element) ||
      !readArcs(element.content.position(), element.content.remaining(), arcs, count)) {
    return nullptr;
  }
  capacity = count;
  return commit(reader, available, tag, element);
}

}  // namespace

uint8_t* putLength(uint8_t* out, int32_t& room, uint32_t length) {
  ByteWriter writer(out, room);
  bool ok = writeLength(writer, length);
  charge(room, writer);
  return ok ? writer.position() : nullptr;
}

uint8_t* putHeader(uint8_t* out, int32_t& room, uint8_t tag, uint32_t length) {
  uint32_t total = 1 + lengthFieldSize(length);
  if (fitsRoom(out, room, total)) {
    room -= static_cast<int32_t>(total);
    return writeHeaderUnchecked(out, tag, length);
  }
  ByteWriter writer(out, room);
  bool ok = writer.putByte(tag) && writeLength(writer, length);
  charge(room, writer);
  return ok ? writer.position() : nullptr;
}

uint8_t* putSequenceHeader(uint8_t* out, int32_t& room, uint8_t tag, uint32_t length) {
  if (room < 2) {
    return nullptr;
  }
  uint32_t total = 1 + lengthFieldSize(length);
  if (fitsRoom(out, room, total)) {
    room -= static_cast<int32_t>(total);
    return writeHeaderUnchecked(out, tag, length);
  }
  ByteWriter writer(out, room);
  if (!writer.putByte(tag) || !writeLength(writer, length)) {
    return nullptr;
  }
  charge(room, writer);
  return writer.position();
}

uint8_t* putInt32(uint8_t* out, int32_t& room, uint8_t tag, int32_t value, size_t width) {
  if (width != sizeof(int32_t)) {
    return nullptr;
  }
  const Int32Octets octets(value);
  return putSmallElement(out, room, tag, octets.bytes.data() + octets.start, 4 - octets.start);
}

uint8_t* putUInt32(uint8_t* out, int32_t& room, uint8_t tag, uint32_t value, size_t width) {
  if (width != sizeof(uint32_t)) {
    return nullptr;
  }
  const UInt32Octets octets(value);
  return putSmallElement(out, room, tag, octets.bytes.data() + octets.start, 5 - octets.start);
}

uint8_t* putUInt64(uint8_t* out, int32_t& room, uint8_t tag, uint32_t high, uint32_t low,
                   size_t width) {
  if (width != sizeof(uint64_t)) {
    return nullptr;
  }
  const UInt64Octets octets(high, low);
  return putElement(out, room, tag, octets.bytes.data() + octets.start, 9 - octets.start);
}

uint8_t* putOctets(uint8_t* out, int32_t& room, uint8_t tag, const uint8_t* bytes, uint32_t count) {
  return putElement(out, room, tag, bytes, count);
}

bool oidEncodable(const uint32_t* arcs, uint32_t arcCount) {
  if (arcs == nullptr || arcCount < 2 || arcs[0] > 2) {
    return false;
  }
  return arcs[0] == 2 || arcs[1] <= 39;
}

uint8_t* putOid(uint8_t* out, int32_t& room, uint8_t tag, const uint32_t* arcs, uint32_t arcCount) {
  if (!oidEncodable(arcs, arcCount)) {
    return nullptr;
  }
  // The content length goes in front of the content, so count it first.
  uint64_t length = oidContentLength(arcs, arcCount);
  if (length > kOidWorkArea) {
    return nullptr;
  }
  uint32_t total =
      1 + lengthFieldSize(static_cast<uint32_t>(length)) + static_cast<uint32_t>(length);
  if (fitsRoom(out, room, total)) {
    uint8_t* next = writeHeaderUnchecked(out, tag, static_cast<uint32_t>(length));
    next = writeSubIdentifierUnchecked(next, firstSubIdentifier(arcs));
    for (uint32_t i = 2; i < arcCount; ++i) {
      next = writeSubIdentifierUnchecked(next, arcs[i]);
    }
    room -= static_cast<int32_t>(total);
    return next;
  }
  ByteWriter writer(out, room);
  bool ok = writer.putByte(tag) && writeLength(writer, static_cast<uint32_t>(length));
  // Like any other content, all of it fits or none is written.
  ok = ok && length <= writer.room() && putSubIdentifier(writer, firstSubIdentifier(arcs));
  for (uint32_t i = 2; i < arcCount && ok; ++i) {
    ok = putSubIdentifier(writer, arcs[i]);
  }
  charge(room, writer);
  return ok ? writer.position() : nullptr;
}

uint64_t elementLength(uint64_t contentLength) {
  if (contentLength > UINT32_MAX) {
    return 0;
  }
  return 1 + lengthFieldSize(static_cast<uint32_t>(contentLength)) + contentLength;
}

uint32_t int32Length(int32_t value) { return 2 + 4 - Int32Octets(value).start; }

uint32_t uInt32Length(uint32_t value) { return 2 + 5 - UInt32Octets(value).start; }

uint32_t uInt64Length(uint32_t high, uint32_t low) { return 2 + 9 - UInt64Octets(high, low).start; }

uint32_t oidLength(const uint32_t* arcs, uint32_t arcCount) {
  if (!oidEncodable(arcs, arcCount)) {
    return 0;
  }
  const uint64_t length = oidContentLength(arcs, arcCount);
  return length > kOidWorkArea
             ? 0
             : 1 + lengthFieldSize(static_cast<uint32_t>(length)) + static_cast<uint32_t>(length);
}

uint8_t* putNull(uint8_t* out, int32_t& room, uint8_t tag) { return putHeader(out, room, tag, 0); }

const uint8_t* getLength(const uint8_t* in, uint32_t& available, uint32_t& length) {
  ByteReader reader(in, available);
  uint32_t value = 0;
  if (!readLength(reader, value)) {
    return nullptr;
  }
  length = value;
  available = reader.remaining();
  return reader.position();
}

const uint8_t* getHeader(const uint8_t* in, uint32_t& available, uint8_t& tag) {
  uint8_t shortTag = 0;
  uint32_t shortLength = 0;
  const uint8_t* content = shortElement(in, available, shortTag, shortLength);
  if (content != nullptr && (shortTag & 0x1F) != 0x1F) {
    tag = shortTag;
    available = shortLength;
    return content;
  }
  return getHeaderSlow(in, available, tag);
}

const uint8_t* getInt32(const uint8_t* in, uint32_t& available, uint8_t& tag, int32_t& value,
                        size_t width) {
  uint8_t shortTag = 0;
  uint32_t length = 0;
  const uint8_t* content = shortElement(in, available, shortTag, length);
  if (width == sizeof(int32_t) && content != nullptr && length <= 4 &&
      isAccepted(kInt32Tags, shortTag)) {
    value = static_cast<int32_t>(static_cast<uint32_t>(signedValue(content, length)));
    tag = shortTag;
    available -= 2 + length;
    return content + length;
  }
  return getInt32Slow(in, available, tag, value, width);
}

const uint8_t* getUInt32(const uint8_t* in, uint32_t& available, uint8_t& tag, uint32_t& value,
                         size_t width) {
  uint8_t shortTag = 0;
  uint32_t length = 0;
  const uint8_t* content = shortElement(in, available, shortTag, length);
  if (width == sizeof(uint32_t) && content != nullptr && length <= 4 &&
      isAccepted(kUInt32Tags, shortTag)) {
    uint32_t number = 0;
    for (uint32_t i = 0; i < length; ++i) {
      number = (number << 8) | content[i];
    }
    value = number;
    tag = shortTag;
    available -= 2 + length;
    return content + length;
  }
  return getUInt32Slow(in, available, tag, value, width);
}

const uint8_t* getUInt64(const uint8_t* in, uint32_t& available, uint8_t& tag, uint32_t& high,
                         uint32_t& low, size_t width) {
  ByteReader reader(in, available);
  Element element;
  if (width != sizeof(uint64_t) || !readElement(reader, kUInt64Tags, element) ||
      element.content.remaining() > 9) {
    return nullptr;
  }
  if (element.content.remaining() == 9) {
    ByteReader probe = element.content;
    uint8_t lead = 0;
    // Nine octets are only allowed as 00 in front of eight: too large for 64
    // bits otherwise.
    if (!probe.readByte(lead) || lead != 0) {
      return nullptr;
    }
  }
  uint64_t number = accumulate(element.content, true);
  high = static_cast<uint32_t>(number >> 32);
  low = static_cast<uint32_t>(number);
  return commit(reader, available, tag, element);
}

const uint8_t* getOctets(const uint8_t* in, uint32_t& available, uint8_t& tag, uint8_t* buffer,
                         uint32_t& capacity) {
  uint8_t shortTag = 0;
  uint32_t length = 0;
  const uint8_t* content = shortElement(in, available, shortTag, length);
  if (content != nullptr && length <= capacity && (buffer != nullptr || length == 0) &&
      isAccepted(kOctetTags, shortTag)) {
    if (length != 0) {
      std::memcpy(buffer, content, length);
    }
    capacity = length;
    tag = shortTag;
    available -= 2 + length;
    return content + length;
  }
  return getOctetsSlow(in, available, tag, buffer, capacity);
}

const uint8_t* getOctetsView(const uint8_t* in, uint32_t& available, uint8_t& tag,
                             const uint8_t*& content, uint32_t& length, uint32_t capacity) {
  ByteReader reader(in, available);
  Element element;
  if (!readElement(reader, kOctetTags, element) || element.content.remaining() > capacity) {
    return nullptr;
  }
  content = element.content.position();
  length = element.content.remaining();
  return commit(reader, available, tag, element);
}

const uint8_t* getOid(const uint8_t* in, uint32_t& available, uint8_t& tag, uint32_t* arcs,
                      uint32_t& capacity) {
  uint32_t count = capacity;
  uint8_t shortTag = 0;
  uint32_t length = 0;
  const uint8_t* content = shortElement(in, available, shortTag, length);
  if (content != nullptr && shortTag == kBerOid) {
    if (!readArcs(content, length, arcs, count)) {
      return nullptr;
    }
    capacity = count;
    tag = shortTag;
    available -= 2 + length;
    return content + length;
  }
  return getOidSlow(in, available, tag, arcs, capacity);
}

}  // namespace ber
}  // namespace tovarin
