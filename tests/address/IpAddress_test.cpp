/*
 * IpAddress is tested as a parsed IPv4 or IPv6 address with an optional IPv6 scope. Literals
 * become network-order bytes plus a canonical text (dotted decimal, or eight four-digit lowercase
 * hex groups followed by "%scope"), and any other text goes to the resolver. The byte length is 4,
 * 16, or 20 with a scope, the encoded length is two more, and scopeId is -1 when no scope is set.
 * The default state and the reset state are an invalid IPv4 address of four zero bytes.
 */
#include "address/IpAddress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FakeResolver.h"
#include "RawValue.h"
#include "address/UdpAddress.h"

using namespace tovarin;

namespace {

std::vector<uint8_t> bytesOf(const SnmpSyntax& value) {
  return std::vector<uint8_t>(value.octets().begin(), value.octets().end());
}

struct TextCase {
  const char* text;
  const char* expectedText;  // "" when the text does not parse
  IpFamily family;
  uint32_t length;
  int32_t scope;
};

TEST(IpAddress, ParsesLiteralsIntoTextFamilyLengthAndScope) {
  FakeResolver resolver;
  const std::vector<TextCase> cases = {
      {"10.0.0.1", "10.0.0.1", IpFamily::V4, 4, -1},
      {"010.000.000.001", "10.0.0.1", IpFamily::V4, 4, -1},
      {"  192.168.1.20  x", "192.168.1.20", IpFamily::V4, 4, -1},
      {"::1", "0000:0000:0000:0000:0000:0000:0000:0001", IpFamily::V6, 16, -1},
      {"::", "0000:0000:0000:0000:0000:0000:0000:0000", IpFamily::V6, 16, -1},
      {"2001:DB8::aB:1", "2001:0db8:0000:0000:0000:0000:00ab:0001", IpFamily::V6, 16, -1},
      {"fe80::1%12", "fe80:0000:0000:0000:0000:0000:0000:0001%12", IpFamily::V6, 20, 12},
      {"fe80::1%0", "fe80:0000:0000:0000:0000:0000:0000:0001%0", IpFamily::V6, 20, 0},
      {"::ffff:10.0.0.1", "0000:0000:0000:0000:0000:ffff:0a00:0001", IpFamily::V6, 16, -1},
      {"router", "192.0.2.7", IpFamily::V4, 4, -1},  // host names give IPv4
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    IpAddress address(c.text);
    ASSERT_TRUE(address.isValid());
    EXPECT_STREQ(address.toText(), c.expectedText);
    EXPECT_STREQ(address.textPtr(), c.expectedText);
    EXPECT_EQ(address.ipFamily(), c.family);
    EXPECT_EQ(address.byteLength(), c.length);
    EXPECT_EQ(address.octets().size(), c.length);
    EXPECT_EQ(address.encodedLength(), c.length + 2);
    EXPECT_EQ(address.scopeId(), c.scope);
    EXPECT_EQ(address.syntaxCode(), 64u);
    EXPECT_EQ(address.kind(), AddressKind::Ip);
    EXPECT_FALSE(address.isGeneric());
  }
}

// The scope follows the 16 address bytes as four big-endian bytes: 258 = 1 × 256 + 2 gives 0, 0,
// 1, 2.
TEST(IpAddress, ByteFormsAreNetworkOrderWithTheScopeBigEndian) {
  EXPECT_EQ(bytesOf(IpAddress("10.1.2.3")), (std::vector<uint8_t>{10, 1, 2, 3}));
  EXPECT_EQ(bytesOf(IpAddress("::ffff:10.0.0.1")),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 1}));
  EXPECT_EQ(
      bytesOf(IpAddress("fe80::1%258")),
      (std::vector<uint8_t>{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 2}));
}

// Every text that is neither a dotted literal nor an IPv6 literal, the empty text included, must
// reach the resolver exactly twice before failing. The static counter is zeroed for each case. A
// null text fails without any lookup.
TEST(IpAddress, TextsThatAreNoAddressAreLookedUpTwiceAndFail) {
  FakeResolver resolver;
  const std::vector<const char*> cases = {
      "10.0.0.256", "10.0.0",           "10.0.0.1.",       ".10.0.0.1",    "10..0.1",
      "1234.0.0.1", "::ffff:10.0.00.1", "1:2:3:4:5:6:7::", "no-such-host", "",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    FakeResolver::lookups = 0;
    IpAddress address(text);
    EXPECT_FALSE(address.isValid());
    EXPECT_STREQ(address.toText(), "");
    EXPECT_EQ(FakeResolver::lookups, 2);
  }
  FakeResolver::lookups = 0;
  IpAddress missing(nullptr);
  EXPECT_FALSE(missing.isValid());
  EXPECT_EQ(FakeResolver::lookups, 0);
}

// Both literal forms are parsed locally, so the lookup counter stays at 0.
TEST(IpAddress, LiteralsNeverReachTheResolver) {
  FakeResolver resolver;
  IpAddress v4("10.0.0.1");
  IpAddress v6("fe80::1%3");
  EXPECT_TRUE(v4.isValid());
  EXPECT_TRUE(v6.isValid());
  EXPECT_EQ(FakeResolver::lookups, 0);
}

TEST(IpAddress, LongTextIsNoDottedAddressButMayStillBeIpv6) {
  FakeResolver resolver;
  std::string blanks(23, ' ');
  IpAddress dotted((blanks + "10.0.0.1").c_str());  // 31 characters
  EXPECT_FALSE(dotted.isValid());
  IpAddress ipv6((blanks + "::1").c_str());
  EXPECT_TRUE(ipv6.isValid());
}

TEST(IpAddress, LocalhostResolvesThroughTheSystem) {
  IpAddress address("localhost");
  ASSERT_TRUE(address.isValid());
  EXPECT_EQ(address.ipFamily(), IpFamily::V4);
  EXPECT_STREQ(address.toText(), "127.0.0.1");
}

TEST(IpAddress, EmptyAndResetAreInvalidIpv4OfLengthFour) {
  IpAddress empty;
  EXPECT_FALSE(empty.isValid());
  EXPECT_EQ(empty.ipFamily(), IpFamily::V4);
  EXPECT_EQ(empty.byteLength(), 4u);
  EXPECT_STREQ(empty.toText(), "");

  IpAddress address("fe80::1%5");
  ASSERT_TRUE(address.isValid());
  // reset clears the IPv6 family, the scope and the bytes, not just the validity flag.
  address.reset();
  EXPECT_FALSE(address.isValid());
  EXPECT_STREQ(address.toText(), "");
  EXPECT_EQ(address.ipFamily(), IpFamily::V4);
  EXPECT_EQ(address.byteLength(), 4u);
  EXPECT_EQ(address.scopeId(), -1);
  EXPECT_EQ(bytesOf(address), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// toText returns a cached text, so the test checks that each successful parse replaces that text
// along with the byte length.
TEST(IpAddress, ReparsingRebuildsTheCachedText) {
  IpAddress address("10.0.0.1");
  EXPECT_STREQ(address.toText(), "10.0.0.1");
  EXPECT_TRUE(address.parseAddressText("::2"));
  EXPECT_STREQ(address.toText(), "0000:0000:0000:0000:0000:0000:0000:0002");
  EXPECT_EQ(address.byteLength(), 16u);
  EXPECT_TRUE(address.parseAddressText("10.9.8.7"));
  EXPECT_STREQ(address.toText(), "10.9.8.7");
  EXPECT_EQ(address.byteLength(), 4u);
}

// Mapping puts ten zero bytes and two 0xFF bytes in front of the four IPv4 bytes. It is refused
// for an address that is already IPv6 or not valid, and the family stays as it was.
TEST(IpAddress, MapToIpv6OnlyChangesValidIpv4) {
  IpAddress address("10.0.0.1");
  ASSERT_TRUE(address.mapToIpv6());
  EXPECT_EQ(address.ipFamily(), IpFamily::V6);
  EXPECT_EQ(address.byteLength(), 16u);
  EXPECT_STREQ(address.toText(), "0000:0000:0000:0000:0000:ffff:0a00:0001");
  EXPECT_FALSE(address.mapToIpv6()) << "already IPv6";

  IpAddress invalid;
  EXPECT_FALSE(invalid.mapToIpv6());
  EXPECT_EQ(invalid.ipFamily(), IpFamily::V4);
}

TEST(IpAddress, ScopeIdOnlyForValidIpv6) {
  IpAddress v4("10.0.0.1");
  EXPECT_EQ(v4.scopeId(), -1);
  // setScopeId on an IPv4 address fails and does not grow the address.
  EXPECT_FALSE(v4.setScopeId(3));
  EXPECT_EQ(v4.byteLength(), 4u);

  IpAddress v6("fe80::1");
  EXPECT_EQ(v6.scopeId(), -1);
  ASSERT_TRUE(v6.setScopeId(7));
  EXPECT_EQ(v6.scopeId(), 7);
  EXPECT_EQ(v6.byteLength(), 20u);
  EXPECT_STREQ(v6.toText(), "fe80:0000:0000:0000:0000:0000:0000:0001%7");

  IpAddress invalid;
  EXPECT_FALSE(invalid.setScopeId(1));
}

// 4000000000 is above 2147483647, so the round trip through toText and reparsing is checked on the
// bytes rather than on scopeId().
TEST(IpAddress, LargeScopeTextParsesBackToTheSameScope) {
  IpAddress address("fe80::1");
  ASSERT_TRUE(address.setScopeId(4000000000u));
  IpAddress reparsed(address.toText());
  ASSERT_TRUE(reparsed.isValid());
  EXPECT_EQ(bytesOf(reparsed), bytesOf(address));
}

TEST(IpAddress, CopiesAndAssignmentsTakeTheIpPartOnly) {
  IpAddress original("fe80::1%9");
  IpAddress copied(original);
  EXPECT_STREQ(copied.toText(), original.toText());
  EXPECT_EQ(copied.scopeId(), 9);

  IpAddress assigned;
  assigned = original;
  EXPECT_EQ(bytesOf(assigned), bytesOf(original));

  // Seen through its IpAddress base, a UdpAddress copies into a 20-byte IpAddress, address plus
  // scope.
  UdpAddress udp("[fe80::1%9]/161");
  IpAddress fromUdp(static_cast<const IpAddress&>(udp));
  EXPECT_EQ(fromUdp.byteLength(), 20u) << "the port is not part of an IpAddress";
  EXPECT_STREQ(fromUdp.toText(), "fe80:0000:0000:0000:0000:0000:0000:0001%9");

  std::unique_ptr<SnmpSyntax> heapCopy = original.copy();
  ASSERT_NE(heapCopy, nullptr);
  EXPECT_EQ(heapCopy->syntaxCode(), 64u);
  EXPECT_STREQ(heapCopy->toText(), original.toText());
}

struct AssignCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool valid;
  const char* text;
};

// Octet syntax and IpAddress syntax accept the same lengths. With 6, 18 or 22 bytes the two
// trailing port bytes are dropped, and a 20-byte value reads bytes 17 to 20 as a big-endian scope.
// Lengths 3, 5 and 0 empty the target.
TEST(IpAddress, AssignFromOctetsTakesTheByteFormByLength) {
  const std::vector<AssignCase> cases = {
      {"4 bytes", {10, 0, 0, 1}, true, "10.0.0.1"},
      {"6 bytes drop the port", {10, 0, 0, 1, 0, 161}, true, "10.0.0.1"},
      {"16 bytes", std::vector<uint8_t>(16, 0x11), true, "1111:1111:1111:1111:1111:1111:1111:1111"},
      {"18 bytes", std::vector<uint8_t>(18, 0x22), true, "2222:2222:2222:2222:2222:2222:2222:2222"},
      {"20 bytes carry a scope",
       {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5},
       true,
       "fe80:0000:0000:0000:0000:0000:0000:0001%5"},
      {"22 bytes",
       {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 6, 0, 161},
       true,
       "fe80:0000:0000:0000:0000:0000:0000:0001%6"},
      {"3 bytes", {10, 0, 0}, false, ""},
      {"5 bytes", {10, 0, 0, 1, 2}, false, ""},
      {"empty", {}, false, ""},
  };
  for (const AssignCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t syntax : {kSyntaxOctets, kSyntaxIpAddress}) {
      IpAddress address("192.168.0.1");
      address.assignFrom(RawValue(syntax, c.bytes));
      EXPECT_EQ(address.isValid(), c.valid);
      EXPECT_STREQ(address.toText(), c.text);
    }
  }
}

// A syntax other than octets or IpAddress empties the target, and so does a RawValue built with
// false as its third argument.
TEST(IpAddress, AssignFromRefusesOtherSyntaxesAndInvalidSources) {
  IpAddress target("192.168.0.1");
  target.assignFrom(RawValue(kSyntaxOpaque, {10, 0, 0, 1}));
  EXPECT_FALSE(target.isValid());
  target = IpAddress("192.168.0.1");
  target.assignFrom(RawValue(kSyntaxOctets, {10, 0, 0, 1}, false));
  EXPECT_FALSE(target.isValid());
  EXPECT_STREQ(target.toText(), "");
}

TEST(IpAddress, AssignFromOtherAddresses) {
  IpAddress target("192.168.0.1");
  target.assignFrom(IpAddress("fe80::2%3"));
  EXPECT_STREQ(target.toText(), "fe80:0000:0000:0000:0000:0000:0000:0002%3");

  target.assignFrom(UdpAddress("10.0.0.9/162"));
  EXPECT_STREQ(target.toText(), "10.0.0.9") << "a UDP address gives its IP part";

  target.assignFrom(IpAddress());
  EXPECT_FALSE(target.isValid()) << "an invalid source empties the target";

  target = IpAddress("10.0.0.1");
  target.assignFrom(target);
  EXPECT_STREQ(target.toText(), "10.0.0.1") << "assigning itself keeps the value";
}

// Equality compares canonical texts, so different spellings of one address match, two invalid
// addresses match through their empty texts, and a null text matches the invalid address but not
// 10.0.0.1.
TEST(IpAddress, EqualityComparesTextForms) {
  EXPECT_TRUE(IpAddress("::1") == IpAddress("0:0:0:0:0:0:0:1"));
  EXPECT_TRUE(IpAddress("10.0.0.1") == IpAddress("010.0.0.1"));
  EXPECT_FALSE(IpAddress("10.0.0.1") == IpAddress("10.0.0.2"));
  EXPECT_TRUE(IpAddress() == IpAddress()) << "both have the empty text";
  EXPECT_TRUE(IpAddress("0.0.0.0") == "0.0.0.0");
  EXPECT_FALSE(IpAddress("10.0.0.1") == "0.0.0.0");
  EXPECT_TRUE(IpAddress() == static_cast<const char*>(nullptr));
  EXPECT_FALSE(IpAddress("10.0.0.1") == static_cast<const char*>(nullptr));
  EXPECT_TRUE(IpAddress("10.0.0.1") != IpAddress("10.0.0.2"));
}

}  // namespace
