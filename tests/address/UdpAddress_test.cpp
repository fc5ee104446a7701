/*
 * Checks UdpAddress, an IP address plus a port, through its text parsing, printing, byte form and
 * conversions. One table lists accepted texts with the expected printed form, IP text, port, byte
 * length and scope. Other tests work through setPort, setScopeId, mapToIpv6, reset, assignFrom and
 * setIpAndPort. The byte form is the IP bytes, a four-byte scope for scoped IPv6, and then the
 * two-byte port, so byteLength is 6, 18 or 22. Tests that resolve names construct a FakeResolver
 * first.
 */
#include "address/UdpAddress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FakeResolver.h"
#include "RawValue.h"
#include "address/GenAddress.h"

using namespace tovarin;

namespace {

// Copies the octets into a vector so that whole byte forms can be compared with EXPECT_EQ and
// printed on failure.
std::vector<uint8_t> bytesOf(const SnmpSyntax& value) {
  return std::vector<uint8_t>(value.octets().begin(), value.octets().end());
}

const char* const kLoopbackV6 = "0000:0000:0000:0000:0000:0000:0000:0001";

// One accepted text with what it must print as a UDP address and as its IP part, the port, the
// byte length, and the scope id, which is -1 where there is none.
struct UdpCase {
  const char* text;
  const char* udpText;
  const char* ipText;
  uint16_t port;
  uint32_t length;
  int32_t scope;
};

TEST(UdpAddress, ParsesHostsAndPorts) {
  FakeResolver resolver;
  // Rows to note: router is answered by the FakeResolver with 192.0.2.7. An unbracketed ::1:161 is
  // read as an IPv6 address without a port, so 1:161 become its last two groups, yet after a %4
  // scope a trailing :161 is the port. Port 70000 is kept modulo 65536: 70000 - 65536 = 4464.
  // Leading blanks are skipped and text after the address is ignored.
  const std::vector<UdpCase> cases = {
      {"10.0.0.1/161", "10.0.0.1/161", "10.0.0.1", 161, 6, -1},
      {"10.0.0.1:161", "10.0.0.1/161", "10.0.0.1", 161, 6, -1},
      {"10.0.0.1", "10.0.0.1/0", "10.0.0.1", 0, 6, -1},
      {"router:1161", "192.0.2.7/1161", "192.0.2.7", 1161, 6, -1},
      {"[::1]:161", "[0000:0000:0000:0000:0000:0000:0000:0001]/161", kLoopbackV6, 161, 18, -1},
      {"[::1]/161", "[0000:0000:0000:0000:0000:0000:0000:0001]/161", kLoopbackV6, 161, 18, -1},
      {"[::1]", "[0000:0000:0000:0000:0000:0000:0000:0001]/0", kLoopbackV6, 0, 18, -1},
      {"::1", "[0000:0000:0000:0000:0000:0000:0000:0001]/0", kLoopbackV6, 0, 18, -1},
      {"::1:161", "[0000:0000:0000:0000:0000:0000:0001:0161]/0",
       "0000:0000:0000:0000:0000:0000:0001:0161", 0, 18, -1},
      {"[fe80::1%12]:161", "[fe80:0000:0000:0000:0000:0000:0000:0001%12]/161",
       "fe80:0000:0000:0000:0000:0000:0000:0001%12", 161, 22, 12},
      {"[fe80::1%4]/161", "[fe80:0000:0000:0000:0000:0000:0000:0001%4]/161",
       "fe80:0000:0000:0000:0000:0000:0000:0001%4", 161, 22, 4},
      {"fe80::1%4:161", "[fe80:0000:0000:0000:0000:0000:0000:0001%4]/161",
       "fe80:0000:0000:0000:0000:0000:0000:0001%4", 161, 22, 4},
      {"fe80::1%4", "[fe80:0000:0000:0000:0000:0000:0000:0001%4]/0",
       "fe80:0000:0000:0000:0000:0000:0000:0001%4", 0, 22, 4},
      {"10.0.0.1:70000", "10.0.0.1/4464", "10.0.0.1", 4464, 6, -1},
      {"  10.0.0.1/162  rest", "10.0.0.1/162", "10.0.0.1", 162, 6, -1},
  };
  for (const UdpCase& c : cases) {
    SCOPED_TRACE(c.text);
    UdpAddress address(c.text);
    ASSERT_TRUE(address.isValid());
    EXPECT_STREQ(address.toText(), c.udpText);
    EXPECT_STREQ(address.ipText(), c.ipText);
    EXPECT_EQ(address.port(), c.port);
    EXPECT_EQ(address.byteLength(), c.length);
    // encodedLength is the byte length plus two header octets, for example 6 + 2 = 8 for an IPv4
    // address.
    EXPECT_EQ(address.encodedLength(), c.length + 2);
    EXPECT_EQ(address.scopeId(), c.scope);
    // The syntax code is 4 and the kind Udp for IPv4 and IPv6 alike.
    EXPECT_EQ(address.syntaxCode(), 4u);
    EXPECT_EQ(address.kind(), AddressKind::Udp);
  }
}

TEST(UdpAddress, RejectsBadTexts) {
  FakeResolver resolver;
  // The text is 72 blanks followed by a valid IPv4 address, 80 characters in all; it is refused
  // for its length although the address in it would parse.
  std::string eighty(72, ' ');
  eighty += "10.0.0.1";
  ASSERT_EQ(eighty.size(), 80u);
  const std::vector<std::string> cases = {
      "",
      "   ",
      "10.0.0.256/161",
      "[::1",
      "[::g]:161",
      "10.0.0.1%4/161",
      "]:161",
      "no-such-host/161",
      ":161",
      eighty,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    UdpAddress address(text.c_str());
    EXPECT_FALSE(address.isValid());
    EXPECT_EQ(address.port(), 0);
    // A rejected text leaves port 0 and an empty printed form, whatever part of it failed.
    EXPECT_STREQ(address.toText(), "");
  }
}

// An 80-character text is refused before any name lookup: the FakeResolver's lookup counter stays
// at 0.
TEST(UdpAddress, EightyCharactersAreRejectedBeforeAnyLookup) {
  FakeResolver resolver;
  std::string text(80, 'a');
  UdpAddress address(text.c_str());
  EXPECT_FALSE(address.isValid());
  EXPECT_EQ(FakeResolver::lookups, 0);
}

// setFromText replaces family and port together: an IPv6 text without a port brings the port back
// to 0. A nullptr text leaves the address invalid with empty text.
TEST(UdpAddress, SetFromTextReplacesTheAddress) {
  UdpAddress remote;
  remote.setFromText("10.0.0.1:1161");
  ASSERT_TRUE(remote.isValid());
  EXPECT_EQ(remote.port(), 1161);
  remote.setFromText("[::1]");
  ASSERT_TRUE(remote.isValid());
  EXPECT_EQ(remote.ipFamily(), IpFamily::V6);
  EXPECT_EQ(remote.port(), 0);
  remote.setPort(161);
  EXPECT_STREQ(remote.toText(), "[0000:0000:0000:0000:0000:0000:0000:0001]/161");
  remote.setFromText(nullptr);
  EXPECT_FALSE(remote.isValid());
  EXPECT_STREQ(remote.toText(), "");
}

// No FakeResolver is constructed here, and localhost is expected to resolve to 127.0.0.1.
TEST(UdpAddress, LocalhostWithPort) {
  UdpAddress address("localhost:1161");
  ASSERT_TRUE(address.isValid());
  EXPECT_STREQ(address.toText(), "127.0.0.1/1161");
}

// The port follows the IP part big-endian: 258 = 0x0102 gives bytes 1, 2. In the scoped IPv6 form
// the four scope bytes come first, then 161 as 0, 161.
TEST(UdpAddress, ByteFormHasThePortBehindTheIpPart) {
  EXPECT_EQ(bytesOf(UdpAddress("10.0.0.1/258")), (std::vector<uint8_t>{10, 0, 0, 1, 1, 2}));
  EXPECT_EQ(bytesOf(UdpAddress("[fe80::1%3]/161")),
            (std::vector<uint8_t>{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0,    0,    0, 0, 1, 0, 0, 0, 3, 0, 161}));
}

// Adding a scope grows an 18-byte IPv6 address to 22 bytes, and the port moves from bytes 16 and
// 17 to bytes 20 and 21; port() still reports 0x1234, which prints as 4660.
TEST(UdpAddress, SetPortMovesWithFamilyAndScope) {
  UdpAddress address("fe80::1/161");
  EXPECT_EQ(address.byteLength(), 18u);
  address.setPort(0x1234);
  EXPECT_EQ(address.port(), 0x1234);
  EXPECT_EQ(address.octets()[16], 0x12);
  EXPECT_EQ(address.octets()[17], 0x34);

  ASSERT_TRUE(address.setScopeId(9));
  EXPECT_EQ(address.byteLength(), 22u);
  EXPECT_EQ(address.port(), 0x1234) << "the port moves behind the scope";
  EXPECT_STREQ(address.toText(), "[fe80:0000:0000:0000:0000:0000:0000:0001%9]/4660");
}

TEST(UdpAddress, MapToIpv6KeepsThePort) {
  UdpAddress address("10.0.0.1/161");
  ASSERT_TRUE(address.mapToIpv6());
  EXPECT_EQ(address.byteLength(), 18u);
  EXPECT_EQ(address.port(), 161);
  EXPECT_STREQ(address.toText(), "[0000:0000:0000:0000:0000:ffff:0a00:0001]/161");
  EXPECT_FALSE(address.mapToIpv6());
  EXPECT_EQ(address.port(), 161);
}

TEST(UdpAddress, ScopeOnIpv4IsRefused) {
  UdpAddress address("10.0.0.1/161");
  EXPECT_EQ(address.scopeId(), -1);
  EXPECT_FALSE(address.setScopeId(2));
  EXPECT_EQ(address.byteLength(), 6u);
  EXPECT_EQ(address.port(), 161);
}

// reset zeroes the bytes but keeps family and length, so a reset scoped IPv6 address is 22 zero
// bytes; a default UdpAddress is an IPv4 one of 6 bytes.
TEST(UdpAddress, ResetClearsBytesButKeepsFamilyAndLength) {
  UdpAddress empty;
  EXPECT_FALSE(empty.isValid());
  EXPECT_EQ(empty.port(), 0);
  EXPECT_EQ(empty.byteLength(), 6u);

  UdpAddress address("[fe80::1%2]/161");
  address.reset();
  EXPECT_FALSE(address.isValid());
  EXPECT_EQ(address.port(), 0);
  EXPECT_STREQ(address.toText(), "");
  EXPECT_EQ(address.ipFamily(), IpFamily::V6);
  EXPECT_EQ(address.byteLength(), 22u);
  EXPECT_EQ(bytesOf(address), std::vector<uint8_t>(22, 0));
}

// Built from an IpAddress, the port is 0. From a GenAddress the port survives only when the
// GenAddress holds a UDP address. Assigning a UdpAddress through an IpAddress reference still
// keeps its port, so assignment goes by what the source is and not by the reference type.
TEST(UdpAddress, ConversionsFromIpAndGenericAddresses) {
  UdpAddress fromIp(IpAddress("fe80::1%2"));
  ASSERT_TRUE(fromIp.isValid());
  EXPECT_EQ(fromIp.port(), 0);
  EXPECT_EQ(fromIp.byteLength(), 22u);

  UdpAddress fromGenericUdp(GenAddress(UdpAddress("10.0.0.1/162")));
  EXPECT_STREQ(fromGenericUdp.toText(), "10.0.0.1/162");

  UdpAddress fromGenericIp(GenAddress(IpAddress("10.0.0.1")));
  EXPECT_STREQ(fromGenericIp.toText(), "10.0.0.1/0");

  UdpAddress fromEmpty{GenAddress()};
  EXPECT_FALSE(fromEmpty.isValid());

  UdpAddress assigned("10.0.0.5/99");
  assigned = IpAddress("10.0.0.6");
  EXPECT_STREQ(assigned.toText(), "10.0.0.6/0");
  assigned = UdpAddress("10.0.0.7/7");
  EXPECT_STREQ(assigned.toText(), "10.0.0.7/7");
  const IpAddress& viaBase = UdpAddress("10.0.0.8/8");
  assigned = viaBase;
  EXPECT_STREQ(assigned.toText(), "10.0.0.8/8") << "a UDP source keeps its port";

  UdpAddress copied(assigned);
  EXPECT_STREQ(copied.toText(), "10.0.0.8/8");
  std::unique_ptr<SnmpSyntax> heapCopy = copied.copy();
  ASSERT_NE(heapCopy, nullptr);
  EXPECT_EQ(heapCopy->syntaxCode(), 4u);
  EXPECT_STREQ(heapCopy->toText(), "10.0.0.8/8");
}

// One assignFrom input, a RawValue of the given syntax code and bytes, and the text the UdpAddress
// must print afterwards.
struct AssignCase {
  const char* name;
  uint32_t syntax;
  std::vector<uint8_t> bytes;
  const char* text;  // "" when the target ends invalid
};

TEST(UdpAddress, AssignFromRules) {
  const std::vector<AssignCase> cases = {
      {"6 octets", kSyntaxOctets, {10, 0, 0, 1, 0, 161}, "10.0.0.1/161"},
      {"18 octets",
       kSyntaxOctets,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 162},
       "[0000:0000:0000:0000:0000:0000:0000:0001]/162"},
      {"22 octets",
       kSyntaxOctets,
       {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 163},
       "[fe80:0000:0000:0000:0000:0000:0000:0001%4]/163"},
      {"4 octets are no UDP address", kSyntaxOctets, {10, 0, 0, 1}, ""},
      {"16 octets are no UDP address", kSyntaxOctets, std::vector<uint8_t>(16, 1), ""},
      {"IpAddress value gets port 0", kSyntaxIpAddress, {10, 0, 0, 2}, "10.0.0.2/0"},
      {"scoped IpAddress value",
       kSyntaxIpAddress,
       {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4},
       "[fe80:0000:0000:0000:0000:0000:0000:0001%4]/0"},
      {"IpAddress value of a bad length", kSyntaxIpAddress, {10, 0, 0}, ""},
      {"other syntax", kSyntaxOpaque, {10, 0, 0, 1, 0, 161}, ""},
  };
  for (const AssignCase& c : cases) {
    SCOPED_TRACE(c.name);
    UdpAddress address("192.168.0.1/1");
    address.assignFrom(RawValue(c.syntax, c.bytes));
    EXPECT_EQ(address.isValid(), c.text[0] != '\0');
    EXPECT_STREQ(address.toText(), c.text);
  }
  // A RawValue flagged invalid makes the target invalid even though its bytes are a well-formed
  // UDP address.
  UdpAddress address("192.168.0.1/1");
  address.assignFrom(RawValue(kSyntaxOctets, {10, 0, 0, 1, 0, 161}, false));
  EXPECT_FALSE(address.isValid());
  // Assigning an address from itself must leave the value unchanged.
  address = UdpAddress("10.0.0.1/5");
  address.assignFrom(address);
  EXPECT_STREQ(address.toText(), "10.0.0.1/5") << "assigning itself keeps the value";
}

// Equality includes the port, and the short and full spellings of ::1 compare equal. A UdpAddress
// never equals a plain IpAddress, even with port 0.
TEST(UdpAddress, EqualityIncludesThePort) {
  EXPECT_FALSE(UdpAddress("10.0.0.1/161") == UdpAddress("10.0.0.1/162"));
  EXPECT_TRUE(UdpAddress("10.0.0.1:161") == UdpAddress("10.0.0.1/161"));
  EXPECT_TRUE(UdpAddress("[::1]/161") == UdpAddress("[0:0:0:0:0:0:0:1]:161"));
  EXPECT_FALSE(UdpAddress("10.0.0.1/0") == IpAddress("10.0.0.1"));
}

}  // namespace

// The receive path builds a sender from its octets, without text: the result
// equals the same address parsed from its text.
TEST(UdpAddressFromOctets, EqualsTheParsedText) {
  const uint8_t v4[] = {192, 0, 2, 7};
  const uint8_t v6[] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const uint8_t mapped[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
  // Each row gives raw IP bytes, their count, a port and a scope, and a text that must parse to
  // the same address. Scope 0 matches a text without %, and the 16-byte mapped address stays IPv6
  // like its text.
  const struct {
    const uint8_t* ip;
    size_t length;
    uint16_t port;
    uint32_t scope;
    const char* text;
  } cases[] = {
      {v4, 4, 161, 0, "192.0.2.7/161"},
      {v6, 16, 1161, 0, "[fe80::1]/1161"},
      {v6, 16, 162, 3, "[fe80::1%3]/162"},
      {mapped, 16, 65535, 0, "[::ffff:127.0.0.1]/65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    UdpAddress built;
    built.setIpAndPort(c.ip, c.length, c.port, c.scope);
    ASSERT_TRUE(built.isValid());
    UdpAddress parsed(c.text);
    ASSERT_TRUE(parsed.isValid());
    EXPECT_TRUE(built == parsed);
    EXPECT_STREQ(built.toText(), parsed.toText());
    EXPECT_EQ(built.port(), c.port);
  }
  // Three IP bytes fit neither the 4-byte nor the 16-byte form, so setIpAndPort leaves the address
  // invalid, even though it held a valid one before.
  UdpAddress refused("10.0.0.1/161");
  refused.setIpAndPort(v4, 3, 161, 0);
  EXPECT_FALSE(refused.isValid());
}
