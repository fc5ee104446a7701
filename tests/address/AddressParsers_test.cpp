/*
 * These tests pin down the text parsers beneath the address classes: firstWord cuts the first
 * blank-delimited word, parseDottedIpv4 and parseIpv6Literal turn that word into bytes, and
 * splitUdpText separates a host from a port. Each parser is checked on what it accepts, on its
 * length limit and on leaving its output untouched when it fails. The interface-name test needs
 * the running system to have an interface named lo, because a scope may be written as a name and
 * is looked up through interfaceIndexOf.
 */
#include "address/AddressParsers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/InterfaceIndex.h"

using namespace tovarin;

namespace {

using Bytes16 = std::array<uint8_t, 16>;

// A null pointer is treated like an empty text, so callers can cut a word without first checking
// for null.
TEST(FirstWord, SkipsLeadingBlanksAndStopsAtTheNextBlank) {
  EXPECT_EQ(firstWord("  10.0.0.1 x"), "10.0.0.1");
  EXPECT_EQ(firstWord("abc"), "abc");
  EXPECT_EQ(firstWord("   "), "");
  EXPECT_EQ(firstWord(""), "");
  EXPECT_EQ(firstWord(nullptr), "");
}

struct DottedCase {
  const char* text;
  bool ok;
  std::array<uint8_t, 4> bytes;
};

// The length limit counts the whole text, blanks included: 30 characters pass and 31 fail even
// though the word inside is the same eight characters.
TEST(ParseDottedIpv4, AcceptsFourPartsAndRejectsEverythingElse) {
  const std::vector<DottedCase> cases = {
      {"10.0.0.1", true, {10, 0, 0, 1}},
      {"010.000.000.001", true, {10, 0, 0, 1}},  // leading zeros are decimal
      {"255.255.255.255", true, {255, 255, 255, 255}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"  10.0.0.1 x", true, {10, 0, 0, 1}},  // first word only
      {"10.0.0.256", false, {}},
      {"10.0.0", false, {}},
      {"10.0.0.1.", false, {}},
      {".10.0.0.1", false, {}},
      {"10..0.1", false, {}},
      {"1234.0.0.1", false, {}},
      {"0010.0.0.1", false, {}},  // four digits
      {"10.0.0.1.2", false, {}},
      {"10.0.0.a", false, {}},
      {"10.0.0.-1", false, {}},
      {"", false, {}},
      {"...", false, {}},
      {"10.0.0.1/161", false, {}},
      // 31 characters: rejected before trimming even though the word is fine.
      {"                       10.0.0.1", false, {}},
      // 30 characters: still accepted.
      {"                      10.0.0.1", true, {10, 0, 0, 1}},
      {"0000000010.0.0.1", false, {}},  // 16-character word
  };
  for (const DottedCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The 9s show whether a failing parse wrote any byte.
    std::array<uint8_t, 4> bytes{9, 9, 9, 9};
    ASSERT_EQ(parseDottedIpv4(c.text, bytes), c.ok);
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes);
    } else {
      EXPECT_EQ(bytes, (std::array<uint8_t, 4>{9, 9, 9, 9})) << "failure must not write";
    }
  }
  std::array<uint8_t, 4> bytes{};
  EXPECT_FALSE(parseDottedIpv4(nullptr, bytes));
}

Bytes16 mappedV4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, b, c, d};
}

struct Ipv6Case {
  const char* text;
  Bytes16 bytes;
  bool hasScope;
  uint32_t scope;
};

// Every text here must parse. hasScope records whether a "%" was present, so a bare "%" gives
// hasScope true and scope 0, and an overlong decimal scope such as 99999999999 is held at
// 4294967295 instead of wrapping around. "1::" sets only bytes 0 and 1; the braced initialiser
// zeroes the other fourteen.
TEST(ParseIpv6Literal, AcceptsTheLiteralForms) {
  const Bytes16 loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const Bytes16 linkLocal = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const std::vector<Ipv6Case> cases = {
      {"::", {}, false, 0},
      {"::1", loopback, false, 0},
      {"0:0:0:0:0:0:0:1", loopback, false, 0},
      {"0000:0000:0000:0000:0000:0000:0000:0001", loopback, false, 0},
      {"1:2:3:4:5:6:7:8", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}, false, 0},
      {"1::", {0, 1}, false, 0},
      {"abc::DEF", {0x0A, 0xBC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0xEF}, false, 0},
      {"fe80::1%12", linkLocal, true, 12},
      {"fe80::1%", linkLocal, true, 0},  // "%" without digits is scope 0
      {"fe80::1%4294967295", linkLocal, true, 4294967295u},
      {"fe80::1%99999999999", linkLocal, true, 4294967295u},  // stops at 32 bits
      {"::ffff:10.0.0.1", mappedV4(10, 0, 0, 1), false, 0},
      {"::ffff:010.0.0.1", mappedV4(10, 0, 0, 1), false, 0},
      {"::ffff:10.0.0.0", mappedV4(10, 0, 0, 0), false, 0},
      {"::10.0.0.1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 1}, false, 0},
      {"1:2:3:4:5:6:1.2.3.4", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 2, 3, 4}, false, 0},
      {"  ::1 trailing", loopback, false, 0},
  };
  for (const Ipv6Case& c : cases) {
    SCOPED_TRACE(c.text);
    Ipv6Literal result;
    ASSERT_TRUE(parseIpv6Literal(c.text, result));
    EXPECT_EQ(result.bytes, c.bytes);
    EXPECT_EQ(result.hasScope, c.hasScope);
    EXPECT_EQ(result.scope, c.scope);
  }
}

// A scope may be the name of a network interface; it stands for the
// interface's index, and a name the system does not know is refused.
TEST(ParseIpv6Literal, ScopeByInterfaceName) {
  // The expected index comes from the same system lookup that the parser uses, so the test works
  // whatever index lo has.
  uint32_t loIndex = 0;
  ASSERT_TRUE(interfaceIndexOf("lo", loIndex));
  EXPECT_NE(loIndex, 0u);
  const Bytes16 linkLocal = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (const char* text : {"fe80::1%lo", "  fe80::1%lo trailing"}) {
    SCOPED_TRACE(text);
    Ipv6Literal result;
    ASSERT_TRUE(parseIpv6Literal(text, result));
    EXPECT_EQ(result.bytes, linkLocal);
    EXPECT_TRUE(result.hasScope);
    EXPECT_EQ(result.scope, loIndex);
  }
  // The parser refuses an unknown name, a second "%", a name followed by other characters and an
  // overlong name, and scope keeps its prefilled 77 in each case.
  for (const char* text :
       {"fe80::1%nosuchif0", "fe80::1%lo%lo", "fe80::1%lo0x", "fe80::1%averyveryverylongname"}) {
    SCOPED_TRACE(text);
    Ipv6Literal result;
    result.scope = 77;
    EXPECT_FALSE(parseIpv6Literal(text, result));
    EXPECT_EQ(result.scope, 77u);
  }
  // splitUdpText accepts a scope name both in brackets and bare. In the bare form, the ":" after
  // the scope ends the literal and starts the port.
  UdpTextParts parts;
  ASSERT_TRUE(splitUdpText("[fe80::1%lo]:161", parts));
  EXPECT_EQ(parts.host, "fe80::1%lo");
  EXPECT_EQ(parts.port, 161);
  ASSERT_TRUE(splitUdpText("fe80::1%lo:162", parts));
  EXPECT_EQ(parts.host, "fe80::1%lo");
  EXPECT_EQ(parts.port, 162);
}

TEST(ParseIpv6Literal, RejectsMalformedLiterals) {
  const std::vector<const char*> cases = {
      "",
      "1:2",                                       // one colon
      "1:2:3:4:5:6:7::",                           // eight colons
      "1:2:3:4:5:6:7:8:9",                         // eight colons
      "1:2:3:4:5:6:7",                             // 14 bytes without a gap
      "1::2::3",                                   // two gaps
      ":::",                                       // two gaps
      "12345::1",                                  // five hex digits
      "g::1",                                      // not hex
      "fe80::1%x",                                 // no such interface
      "fe80::1%4x",                                // ditto
      "::ffff:10.0.00.1",                          // "00" is not a tail part
      "::ffff:10.0.0.256",                         // above 255
      "::ffff:10.0.0",                             // two dots
      "::ffff:1.2.3.4.5",                          // four dots
      "::ffff:1.2.3.4:1",                          // colon after a dot
      "::ffff:a.0.0.1",                            // hex in the tail
      "::ffff:10.0.0.1234",                        // four tail digits
      "::ffff:10..0.1",                            // empty tail part
      "1:2:3:4:5:6:7:1.2.3.4",                     // 18 bytes
      "10.0.0.1",                                  // no colons
      "[::1]",                                     // brackets are the UDP parser's business
      "0000:0000:0000:0000:0000:0000:0000:00001",  // 40 characters
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Ipv6Literal result;
    // The fill of 7 lets byte 0 show whether a failing parse wrote to the result.
    result.bytes.fill(7);
    EXPECT_FALSE(parseIpv6Literal(text, result));
    EXPECT_EQ(result.bytes[0], 7) << "failure must not write";
  }
  Ipv6Literal result;
  EXPECT_FALSE(parseIpv6Literal(nullptr, result));
}

// The limit here is 60 characters and is counted before blanks are skipped: 57 blanks plus "::1"
// make 60 and parse, and one more leading blank makes 61 and fails.
TEST(ParseIpv6Literal, SixtyCharactersParseAndSixtyOneDoNot) {
  std::string text(57, ' ');
  text += "::1";
  ASSERT_EQ(text.size(), 60u);
  Ipv6Literal result;
  EXPECT_TRUE(parseIpv6Literal(text.c_str(), result));
  text.insert(0, " ");
  EXPECT_FALSE(parseIpv6Literal(text.c_str(), result));
}

struct SplitCase {
  const char* text;
  const char* host;
  bool hasPort;
  uint16_t port;
};

TEST(SplitUdpText, KeepsIpv6ColonsApartFromThePort) {
  const std::vector<SplitCase> cases = {
      {"10.0.0.1/161", "10.0.0.1", true, 161},
      {"10.0.0.1:161", "10.0.0.1", true, 161},
      {"10.0.0.1", "10.0.0.1", false, 0},
      {"router:1161", "router", true, 1161},
      {"[::1]:161", "::1", true, 161},
      {"[::1]/161", "::1", true, 161},
      {"[::1]", "::1", false, 0},
      {"[fe80::1%4]/161", "fe80::1%4", true, 161},
      {"[fe80::1%4]:161", "fe80::1%4", true, 161},
      {"fe80::1%4:161", "fe80::1%4", true, 161},  // a scope ends the literal
      {"fe80::1%4", "fe80::1%4", false, 0},
      {"::1", "::1", false, 0},
      {"::1:161", "::1:161", false, 0},            // all colons belong to the literal
      {"::1/161", "::1", true, 161},               // "/" always separates
      {"10.0.0.1:70000", "10.0.0.1", true, 4464},  // low 16 bits
      {"10.0.0.1/99999999999999999999", "10.0.0.1", true, 65535},
      {"10.0.0.1/", "10.0.0.1", true, 0},
      {"10.0.0.1/16x1", "10.0.0.1", true, 16},  // non-digits end the port
      {"10.0.0.1/-5", "10.0.0.1", true, 0},
      {"  10.0.0.1/161 junk", "10.0.0.1", true, 161},
      {":161", "", true, 161},
      {"]/161", "", true, 161},
      {"]", "", false, 0},
      {"[::1]x", "::1", false, 0},  // what follows "]" is not part of the host
  };
  // Out-of-range ports are cut, not refused: 70000 gives 70000 − 65536 = 4464 and an overlong
  // digit run gives 65535. Digits stop at the first non-digit, so "16x1" gives 16, and a "/"
  // followed by nothing or by "-5" gives hasPort with port 0. An empty host before ":" or "]"
  // still counts as success.
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    UdpTextParts parts;
    ASSERT_TRUE(splitUdpText(c.text, parts));
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.hasPort, c.hasPort);
    EXPECT_EQ(parts.port, c.port);
  }
}

// A missing, empty or all-blank text fails. A text of 79 characters with a leading digit still
// splits, and padding it to 80 makes it fail.
TEST(SplitUdpText, RejectsMissingEmptyAndOverlongTexts) {
  UdpTextParts parts;
  EXPECT_FALSE(splitUdpText(nullptr, parts));
  EXPECT_FALSE(splitUdpText("", parts));
  EXPECT_FALSE(splitUdpText("    ", parts));
  std::string text(79, ' ');
  text[0] = '1';
  EXPECT_TRUE(splitUdpText(text.c_str(), parts));
  text += ' ';  // 80 characters
  EXPECT_FALSE(splitUdpText(text.c_str(), parts));
}

}  // namespace
