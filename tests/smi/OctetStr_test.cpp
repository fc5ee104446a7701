/*
 * Tests OctetStr and its OpaqueStr variant. The tests cover how toText chooses between the plain
 * bytes and a fixed-width hex dump, hex-text parsing, prefix comparison, which SnmpSyntax sources
 * assignFrom accepts, validity after copy and move, length changes, encoded length, and zeroing of
 * released memory. Small helpers build strings from raw bytes and read them back as vectors. The
 * wipe tests install a hook through setWipeHook that records each released range in file-level
 * state. That state is cleared at the start of the test, and the hook is removed before the
 * recorded ranges are checked.
 */
#include "smi/OctetStr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/SecureWipe.h"
#include "smi/Oid.h"
#include "smi/SnmpInt32.h"
#include "smi/SnmpUInt32.h"

using namespace tovarin;

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Passes the byte pointer and size, so zero bytes inside s stay part of the value.
OctetStr fromString(const std::string& s) {
  return OctetStr(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
}

// Copies exactly byteCount bytes, so the result does not depend on any terminator.
std::vector<uint8_t> bytesOf(const OctetStr& s) {
  return std::vector<uint8_t>(s.bytes(), s.bytes() + s.byteCount());
}

// A value of another class that exposes its byte form, as addresses do.
class ForeignValue : public SnmpSyntax {
 public:
  // The test chooses the syntax code, the bytes returned by octets() and the isValid result. The
  // remaining overrides return fixed values.
  ForeignValue(uint32_t code, std::vector<uint8_t> bytes, bool valid = true)
      : code_(code), bytes_(std::move(bytes)), valid_(valid) {}
  const char* toText() override { return ""; }
  uint32_t syntaxCode() const override { return code_; }
  std::unique_ptr<SnmpSyntax> copy() const override {
    return std::make_unique<ForeignValue>(*this);
  }
  bool isValid() const override { return valid_; }
  uint32_t encodedLength() const override { return 0; }
  void reset() override {}
  std::span<const uint8_t> octets() const override { return bytes_; }

 private:
  uint32_t code_;
  std::vector<uint8_t> bytes_;
  bool valid_;
};

TEST(OctetStrText, PrintableBytesPrintAsThemselves) {
  const char* const cases[] = {"sysName", "word\r\nother", " ~", ""};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    OctetStr s(text);
    EXPECT_STREQ(s.toText(), text);
  }
}

// Each dump line has these parts: two blanks, 16 columns of "XX " (48 characters, blank-filled
// when the line is short), three blanks, one character per byte with non-printable bytes shown as
// dots, then CR LF. A full line is 2 + 48 + 3 + 16 + 2 = 71 characters. Three bytes leave 13 empty
// columns, which is 39 blanks of padding.
TEST(OctetStrText, OtherBytesGiveAHexDump) {
  struct DumpCase {
    std::string bytes;
    std::string dump;
  };
  const std::string sixteen("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
  const std::string sixteenLine =
      "  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F    ................\r\n";
  // A 17th byte opens a second line with 15 empty columns, so that line has 45 blanks of padding.
  const DumpCase cases[] = {
      {"AB\x01", "  41 42 01 " + std::string(39, ' ') + "   AB.\r\n"},
      {"a\tb", "  61 09 62 " + std::string(39, ' ') + "   a.b\r\n"},
      {std::string("\x00", 1), "  00 " + std::string(45, ' ') + "   .\r\n"},
      // CR and LF are dots in the character column; 0x7F and 0x80 are not printable.
      {"\x80\r\n\x7f~ ", "  80 0D 0A 7F 7E 20 " + std::string(30, ' ') + "   ....~ \r\n"},
      {sixteen, sixteenLine},
      {sixteen + "\x10", sixteenLine + "  10 " + std::string(45, ' ') + "   .\r\n"},
      {sixteen + sixteen, sixteenLine + sixteenLine},
  };
  for (const DumpCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    OctetStr s = fromString(c.bytes);
    EXPECT_EQ(std::string(s.toText()), c.dump);
  }
  EXPECT_EQ(sixteenLine.size(), 71u);
}

TEST(OctetStrText, TextFollowsChanges) {
  OctetStr s("AB");
  EXPECT_EQ(std::string(s.hexDump()), "  41 42 " + std::string(42, ' ') + "   AB\r\n");
  // hexDump builds the dump even for printable bytes, yet toText still chooses the plain form for
  // them.
  EXPECT_STREQ(s.toText(), "AB");  // printable: the plain form, not the cached dump
  // Appending a non-printable byte must switch the next toText to the dump, and shortening back to
  // "AB" must switch it back.
  s.appendByte(0x01);
  EXPECT_EQ(std::string(s.toText()), "  41 42 01 " + std::string(39, ' ') + "   AB.\r\n");
  ASSERT_TRUE(s.setLength(2));
  EXPECT_STREQ(s.toText(), "AB");
  s.assignText("sysName");
  EXPECT_STREQ(s.toText(), "sysName");
  // An empty string gives an empty dump, with no line at all.
  EXPECT_STREQ(OctetStr().hexDump(), "");
}

struct HexCase {
  const char* text;
  std::vector<uint8_t> bytes;
};

// Example: "G0 9" loses its blank to become "G09". The odd leading G stands alone as 0x00, and
// "09" gives 0x09. Every input shown here, including empty ones, gives a valid result.
TEST(OctetStrFromHexText, Conversions) {
  const HexCase cases[] = {
      {"80001F88", {0x80, 0x00, 0x1F, 0x88}},
      {"8 0 0 0", {0x80, 0x00}},  // blanks are dropped first
      {"ABC", {0x0A, 0xBC}},      // odd count: the first digit stands alone
      {"abcdef", {0xAB, 0xCD, 0xEF}},
      {"0x1F", {0x00, 0x1F}},  // x counts as the digit 0
      {"8", {0x08}},
      {"zz", {0x00}},
      {"  ", {}},
      {"", {}},
      {"\t1", {0x01}},  // only blanks are dropped, a tab is a 0 digit
      {"G0 9", {0x00, 0x09}},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.text);
    OctetStr converted = OctetStr::fromHexText(OctetStr(c.text));
    EXPECT_TRUE(converted.isValid());
    EXPECT_THAT(bytesOf(converted), ElementsAreArray(c.bytes));
  }
}

struct CompareCase {
  std::string left;
  std::string right;
  uint32_t n;
  int expected;
};

// Only the first n bytes count, and if one string ends within them the shorter one is smaller. For
// example, "abc" against "ab" with n 100 finds two equal bytes and then gives 1. Every result here
// is -1, 0 or 1.
TEST(OctetStrCompare, CompareFirst) {
  const CompareCase cases[] = {
      {"abc", "abd", 2, 0},
      {"abc", "abd", 3, -1},
      {"abd", "abc", 3, 1},
      {"ab", "abc", 3, -1},  // a proper prefix within n is smaller
      {"abc", "ab", 3, 1},
      {"abc", "ab", 100, 1},
      {"ab", "abc", 2, 0},
      {"abc", "abc", 100, 0},
      {"abc", "abd", 0, 0},
      {"", "", 5, 0},
      {"", "a", 1, -1},
      {"a", "", 1, 1},
      {"\x80", "\x01", 1, 1},  // bytes compare unsigned
      {std::string("a\0b", 3), std::string("a\0c", 3), 3, -1},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.left) + " vs " + ::testing::PrintToString(c.right) +
                 " n=" + std::to_string(c.n));
    EXPECT_EQ(fromString(c.left).compareFirst(c.n, fromString(c.right)), c.expected);
  }
}

TEST(OctetStrCompare, Equals) {
  EXPECT_TRUE(OctetStr("public") == OctetStr("public"));
  EXPECT_TRUE(OctetStr("public") != OctetStr("publi"));
  EXPECT_TRUE(OctetStr("publi") != OctetStr("public"));
  EXPECT_TRUE(fromString(std::string("\0\1", 2)) != fromString(std::string("\0\2", 2)));
  // A default OctetStr and one built from empty text compare equal.
  EXPECT_TRUE(OctetStr() == OctetStr(""));
}

// assignFrom copies bytes from OctetStr, from OpaqueStr, and through octets() from foreign codes
// 64 and 3. An invalid source, or any other class or code, leaves the target empty and not valid.
// The target keeps code 4 in every case.
TEST(OctetStrAssign, AssignFromCompatibility) {
  struct AssignCase {
    const char* name;
    std::unique_ptr<SnmpSyntax> source;
    bool valid;
    std::vector<uint8_t> bytes;
  };
  std::vector<AssignCase> cases;
  cases.push_back({"OpaqueStr", std::make_unique<OpaqueStr>("xy"), true, {'x', 'y'}});
  cases.push_back({"OctetStr", std::make_unique<OctetStr>("ab"), true, {'a', 'b'}});
  cases.push_back({"empty OctetStr", std::make_unique<OctetStr>(), true, {}});
  cases.push_back({"IpAddress form",
                   std::make_unique<ForeignValue>(64, std::vector<uint8_t>{127, 0, 0, 1}),
                   true,
                   {127, 0, 0, 1}});
  cases.push_back(
      {"BITS", std::make_unique<ForeignValue>(3, std::vector<uint8_t>{0xA0}), true, {0xA0}});
  cases.push_back({"invalid IpAddress",
                   std::make_unique<ForeignValue>(64, std::vector<uint8_t>{1, 2}, false),
                   false,
                   {}});
  cases.push_back({"Counter32", std::make_unique<Counter32>(7), false, {}});
  cases.push_back({"Oid", std::make_unique<Oid>("1.3"), false, {}});
  cases.push_back(
      {"Null-like", std::make_unique<ForeignValue>(5, std::vector<uint8_t>{1}), false, {}});
  for (const AssignCase& c : cases) {
    SCOPED_TRACE(c.name);
    OctetStr target("old");
    target.assignFrom(*c.source);
    EXPECT_EQ(target.isValid(), c.valid);
    EXPECT_THAT(bytesOf(target), ElementsAreArray(c.bytes));
    EXPECT_EQ(target.syntaxCode(), 4u);
  }

  OctetStr self("keep");
  // Assigning a string to itself must keep its bytes and its validity.
  self.assignFrom(self);
  EXPECT_STREQ(self.toText(), "keep");
  EXPECT_TRUE(self.isValid());
}

TEST(OctetStrAssign, AssignmentsAndCopies) {
  OctetStr s("abcdef");
  // The source points into the string's own storage, so the copy must survive that storage being
  // replaced.
  s.assignBytes(s.bytes() + 2, 3);  // a source inside the string itself
  EXPECT_STREQ(s.toText(), "cde");
  // A null pointer with a non-zero count gives an empty, valid string.
  s.assignBytes(nullptr, 5);
  EXPECT_EQ(s.byteCount(), 0u);
  EXPECT_TRUE(s.isValid());

  OctetStr invalid("x");
  invalid.assignFrom(Counter32(1));
  s.assignText("kept");
  s.assignOctetStr(invalid);  // an invalid source changes nothing
  EXPECT_STREQ(s.toText(), "kept");
  s.assignOctetStr(OctetStr("new"));
  EXPECT_STREQ(s.toText(), "new");
  // Null text empties the string as well.
  s.assignText(nullptr);
  EXPECT_EQ(s.byteCount(), 0u);

  // A string that holds bytes but is not valid copies as not valid.
  invalid.appendByte('z');
  EXPECT_FALSE(OctetStr(invalid).isValid());
  std::unique_ptr<SnmpSyntax> copied = invalid.copy();
  ASSERT_NE(copied, nullptr);
  EXPECT_FALSE(copied->isValid());
  const OctetStr fine("ok");
  EXPECT_TRUE(OctetStr(fine).isValid());

  OpaqueStr opaque("op");
  std::unique_ptr<SnmpSyntax> opaqueCopy = opaque.copy();
  ASSERT_NE(opaqueCopy, nullptr);
  // A copy of an OpaqueStr keeps the OpaqueStr code, not the OctetStr code 4.
  EXPECT_EQ(opaqueCopy->syntaxCode(), 68u);
  EXPECT_STREQ(opaqueCopy->toText(), "op");
  EXPECT_EQ(OctetStr("x").copy()->syntaxCode(), 4u);
}

TEST(OctetStrAssign, MoveTakesTheBytesAndKeepsCopyValidity) {
  OctetStr source = fromString("moved bytes");
  (void)source.toText();
  // After the move the source holds no bytes, and the text it cached before the move is gone as
  // well.
  OctetStr moved(std::move(source));
  EXPECT_EQ(std::string(moved.toText()), "moved bytes");
  EXPECT_TRUE(moved.isValid());
  EXPECT_EQ(source.byteCount(), 0u);  // NOLINT: the moved-from state is specified
  EXPECT_STREQ(source.toText(), "");

  // As for a copy: a non-empty string that is not valid stays not valid, an
  // empty one becomes valid.
  OctetStr broken = fromString("ab");
  broken.assignFrom(SnmpInt32(1));
  broken.appendByte('x');
  ASSERT_FALSE(broken.isValid());
  EXPECT_FALSE(OctetStr(std::move(broken)).isValid());
  OctetStr emptyBroken;
  emptyBroken.assignFrom(SnmpInt32(1));
  ASSERT_FALSE(emptyBroken.isValid());
  EXPECT_TRUE(OctetStr(std::move(emptyBroken)).isValid());

  OpaqueStr opaque(reinterpret_cast<const uint8_t*>("\x01\x02"), 2);
  // The moved OpaqueStr keeps its class code and both bytes, even though neither byte is
  // printable.
  OpaqueStr movedOpaque(std::move(opaque));
  EXPECT_EQ(movedOpaque.syntaxCode(), 68u);
  EXPECT_THAT(bytesOf(movedOpaque), ElementsAre(1, 2));
}

TEST(OctetStrAssign, MoveAssignmentReplacesTheBytesAndKeepsCopyValidity) {
  OctetStr target = fromString("old bytes");
  (void)target.toText();
  OctetStr source = fromString("new bytes");
  target = std::move(source);
  EXPECT_EQ(std::string(target.toText()), "new bytes");
  EXPECT_TRUE(target.isValid());
  EXPECT_EQ(source.byteCount(), 0u);  // NOLINT: the moved-from state is specified
  EXPECT_STREQ(source.toText(), "");

  OctetStr broken = fromString("ab");
  broken.assignFrom(SnmpInt32(1));
  broken.appendByte('x');
  ASSERT_FALSE(broken.isValid());
  target = std::move(broken);
  EXPECT_FALSE(target.isValid());
  OctetStr emptyBroken;
  emptyBroken.assignFrom(SnmpInt32(1));
  target = std::move(emptyBroken);
  EXPECT_TRUE(target.isValid());
  EXPECT_EQ(target.byteCount(), 0u);

  OctetStr& self = target;
  target = fromString("kept");
  // self names the same object as target, so this is a self move-assignment, and it must keep the
  // bytes.
  target = std::move(self);
  EXPECT_EQ(std::string(target.toText()), "kept");
}

TEST(OctetStrLength, SetLengthAndAppend) {
  OctetStr s("abc");
  // Growing pads with zero bytes, and shrinking keeps the leading bytes.
  ASSERT_TRUE(s.setLength(5));
  EXPECT_THAT(bytesOf(s), ElementsAre('a', 'b', 'c', 0, 0));
  ASSERT_TRUE(s.setLength(2));
  EXPECT_THAT(bytesOf(s), ElementsAre('a', 'b'));
  ASSERT_TRUE(s.setLength(0));
  EXPECT_EQ(s.byteCount(), 0u);
  s.appendByte(0);
  s.appendByte(0xFF);
  EXPECT_THAT(bytesOf(s), ElementsAre(0x00, 0xFF));

  int requested = 300;  // arrives as an 8-bit number
  // The cast wraps 300 to 300 - 256 = 44, so setLength receives 44.
  ASSERT_TRUE(s.setLength(static_cast<uint8_t>(requested)));
  EXPECT_EQ(s.byteCount(), 44u);
}

// The total is a tag octet, then the length octets, then the content. Up to 127 bytes use one
// length octet, so 127 gives 1 + 1 + 127 = 129. From 128 a prefix octet is followed by 1 to 4
// count octets, so 128 gives 1 + 2 + 128 = 131, 256 gives 1 + 3 + 256 = 260, and 16777216 gives 1
// + 5 + 16777216.
TEST(OctetStrLength, EncodedLengthBoundaries) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 2},         {127, 129},     {128, 131},           {255, 258},           {256, 260},
      {65535, 65539}, {65536, 65541}, {16777215, 16777220}, {16777216, 16777222},
  };
  for (const auto& [count, expected] : cases) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> bytes(count, 'a');
    EXPECT_EQ(OctetStr(bytes.data(), count).encodedLength(), expected);
  }
}

TEST(OctetStrReset, ResetEmptiesButKeepsValidity) {
  OctetStr s("secret");
  (void)s.toText();
  // reset empties the bytes and the cached text but leaves validity as it was, so a not-valid
  // string stays not valid.
  s.reset();
  EXPECT_EQ(s.byteCount(), 0u);
  EXPECT_STREQ(s.toText(), "");
  EXPECT_TRUE(s.isValid());

  OctetStr invalid("x");
  invalid.assignFrom(Oid("1.3"));
  invalid.reset();
  EXPECT_FALSE(invalid.isValid());
}

// Records every wiped range and checks that it was zero when released.
std::vector<std::pair<uintptr_t, size_t>> wipedRanges;
// Set once any byte handed to the hook is non-zero, meaning memory reached the hook before it was
// cleared.
bool wipedNonZero = false;
// Called through setWipeHook with each range being released. It reads the bytes and records their
// address and size.
void recordWipe(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    wipedNonZero = wipedNonZero || bytes[i] != 0;
  }
  wipedRanges.emplace_back(reinterpret_cast<uintptr_t>(data), size);
}

// True when the range lies inside a single recorded range. It compares addresses only and never
// reads the memory, which may already be freed.
bool wasWiped(const void* data, size_t size) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  for (const auto& [wipedStart, wipedSize] : wipedRanges) {
    if (wipedStart <= start && start + size <= wipedStart + wipedSize) {
      return true;
    }
  }
  return false;
}

TEST(OctetStrWipe, ReleasedBytesAndTextsAreWiped) {
  wipedRanges.clear();
  wipedNonZero = false;
  // The hook stays installed until after the block ends, so the releases done by the destructor
  // are recorded too.
  setWipeHook(recordWipe);
  const uint8_t* oldBytes = nullptr;
  const uint8_t* lastBytes = nullptr;
  const char* lastText = nullptr;
  {
    OctetStr password("maplesyrup-password");
    oldBytes = password.bytes();
    password.assignText("another-secret-here");  // replaces the old bytes
    // Checks the old storage by address alone; 19 is the length of the text that was replaced.
    EXPECT_TRUE(wasWiped(oldBytes, 19));
    lastBytes = password.bytes();
    lastText = password.toText();
  }
  setWipeHook(nullptr);
  EXPECT_TRUE(wasWiped(lastBytes, 19));
  // 20 covers the 19 characters plus the terminating zero byte.
  EXPECT_TRUE(wasWiped(lastText, 20));
  // No range may have held a non-zero byte when the hook saw it.
  EXPECT_FALSE(wipedNonZero);
}

TEST(OctetStrWipe, ShorteningAndResetClearTheDroppedBytes) {
  OctetStr key("0123456789");
  const uint8_t* storage = key.bytes();
  ASSERT_TRUE(key.setLength(4));
  // The storage is kept; what lies beyond the new length must be zero.
  for (int i = 4; i < 10; ++i) {
    EXPECT_EQ(storage[i], 0) << i;
  }
  // reset must zero the four kept bytes in the same storage that the old pointer still addresses.
  key.reset();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(storage[i], 0) << i;
  }
}

}  // namespace
