/*
 * GenAddress is tested as a holder for one IpAddress, one UdpAddress, or nothing. Its kind, syntax
 * code, lengths, bytes and text all mirror what it holds, and an empty holder reports kind Any
 * with syntax code 5. Parsing and assignFrom pick the kind from the text or the bytes, and when
 * they fail they leave the holder empty instead of keeping the old value. FakeResolver makes
 * "router" resolvable and every other name unknown, without touching the network.
 */
#include "address/GenAddress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FakeResolver.h"
#include "RawValue.h"
#include "address/IpAddress.h"
#include "address/UdpAddress.h"

using namespace tovarin;

namespace {

std::vector<uint8_t> bytesOf(const SnmpSyntax& value) {
  return std::vector<uint8_t>(value.octets().begin(), value.octets().end());
}

// An empty holder still has an encoded length of 2: its byte length of zero plus the 2 that every
// encoded length in these tests adds, as in 22 + 2 = 24 for a scoped UDP address.
void expectEmpty(const GenAddress& address) {
  EXPECT_FALSE(address.isValid());
  EXPECT_EQ(address.kind(), AddressKind::Any);
  EXPECT_EQ(address.syntaxCode(), 5u);
  EXPECT_STREQ(address.textPtr(), "");
  EXPECT_EQ(address.byteLength(), 0u);
  EXPECT_EQ(address.encodedLength(), 2u);
  EXPECT_TRUE(address.octets().empty());
}

TEST(GenAddress, EmptyHoldsNothing) {
  GenAddress address;
  expectEmpty(address);
  EXPECT_TRUE(address.isGeneric());
  EXPECT_STREQ(address.toText(), "");
}

struct ParseCase {
  const char* text;
  AddressKind requested;
  bool ok;
  AddressKind kind;
  const char* resultText;
};

// With kind Any, the presence of a port decides between Udp and Ip. A requested kind refuses the
// other form instead of converting it, and port 0 is refused when it comes from text.
TEST(GenAddress, ParseAsChoosesTheKind) {
  FakeResolver resolver;
  const std::vector<ParseCase> cases = {
      {"10.0.0.1/161", AddressKind::Any, true, AddressKind::Udp, "10.0.0.1/161"},
      {"10.0.0.1", AddressKind::Any, true, AddressKind::Ip, "10.0.0.1"},
      {"10.0.0.1/0", AddressKind::Any, false, AddressKind::Any, ""},
      {"[::1]:161", AddressKind::Any, true, AddressKind::Udp,
       "[0000:0000:0000:0000:0000:0000:0000:0001]/161"},
      {"::1", AddressKind::Any, true, AddressKind::Ip, "0000:0000:0000:0000:0000:0000:0000:0001"},
      {"router:1161", AddressKind::Any, true, AddressKind::Udp, "192.0.2.7/1161"},
      {"10.0.0.1/161", AddressKind::Udp, true, AddressKind::Udp, "10.0.0.1/161"},
      {"10.0.0.1", AddressKind::Udp, false, AddressKind::Any, ""},
      {"10.0.0.1/161", AddressKind::Ip, false, AddressKind::Any, ""},
      {"10.0.0.1", AddressKind::Ip, true, AddressKind::Ip, "10.0.0.1"},
      {"no-such-host", AddressKind::Any, false, AddressKind::Any, ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts from a valid IPv4 holder, so a failed parse has to show up as an invalid
    // holder of kind Any with empty text.
    GenAddress address(IpAddress("192.168.0.1"));
    EXPECT_EQ(address.parseAs(c.text, c.requested), c.ok);
    EXPECT_EQ(address.isValid(), c.ok);
    EXPECT_EQ(address.kind(), c.kind);
    EXPECT_STREQ(address.toText(), c.resultText);
  }
  GenAddress address;
  EXPECT_TRUE(address.parseAddressText("10.0.0.1/161"));
  EXPECT_EQ(address.kind(), AddressKind::Udp);
}

TEST(GenAddress, MirrorsTheHeldAddress) {
  // The scoped UDP form is 16 address bytes, 4 scope bytes and 2 port bytes, 22 in all.
  GenAddress udp(UdpAddress("[fe80::1%3]/161"));
  EXPECT_EQ(udp.syntaxCode(), 4u);
  EXPECT_EQ(udp.byteLength(), 22u);
  EXPECT_EQ(udp.encodedLength(), 24u);
  EXPECT_EQ(bytesOf(udp), bytesOf(UdpAddress("[fe80::1%3]/161")));

  GenAddress ip(IpAddress("10.0.0.1"));
  EXPECT_EQ(ip.syntaxCode(), 64u);
  EXPECT_EQ(ip.byteLength(), 4u);
  EXPECT_EQ(bytesOf(ip), (std::vector<uint8_t>{10, 0, 0, 1}));
}

TEST(GenAddress, ConstructionFromAddresses) {
  expectEmpty(GenAddress(IpAddress()));
  expectEmpty(GenAddress(UdpAddress()));

  GenAddress inner(UdpAddress("10.0.0.1/161"));
  // When the source Address is itself a GenAddress, the new holder takes the inner held address
  // instead of nesting one holder inside another.
  GenAddress outer(static_cast<const Address&>(inner));
  EXPECT_EQ(outer.kind(), AddressKind::Udp) << "a generic source gives its held address";
  EXPECT_STREQ(outer.toText(), "10.0.0.1/161");

  GenAddress copied(inner);
  EXPECT_STREQ(copied.toText(), "10.0.0.1/161");
  // Reparsing the source after the copy shows that the copy owns its own held address.
  ASSERT_TRUE(inner.parseAs("10.0.0.2", AddressKind::Ip));
  EXPECT_STREQ(copied.toText(), "10.0.0.1/161") << "copies are deep";

  // copy() reflects the source as it is after the reparse: IP text and the IP syntax code.
  std::unique_ptr<SnmpSyntax> heapCopy = inner.copy();
  ASSERT_NE(heapCopy, nullptr);
  EXPECT_STREQ(heapCopy->toText(), "10.0.0.2");
  EXPECT_EQ(heapCopy->syntaxCode(), 64u);
}

TEST(GenAddress, AssignmentsReplaceTheHeldAddress) {
  GenAddress address(UdpAddress("10.0.0.1/161"));
  address = IpAddress("10.0.0.2");
  EXPECT_EQ(address.kind(), AddressKind::Ip);
  address = UdpAddress();
  expectEmpty(address);
  address = GenAddress(UdpAddress("10.0.0.3/3"));
  EXPECT_STREQ(address.toText(), "10.0.0.3/3");
  // Self-assignment, both directly and through the Address base, must keep the value.
  address = address;
  EXPECT_STREQ(address.toText(), "10.0.0.3/3");
  address = static_cast<const Address&>(address);
  EXPECT_STREQ(address.toText(), "10.0.0.3/3");
}

TEST(GenAddress, ConversionsToConcreteAddresses) {
  GenAddress udp(UdpAddress("[fe80::1%3]/161"));
  // Converting to IpAddress drops the port and keeps the scope, which leaves 16 + 4 = 20 bytes.
  IpAddress ipPart(udp);
  EXPECT_STREQ(ipPart.toText(), "fe80:0000:0000:0000:0000:0000:0000:0001%3");
  EXPECT_EQ(ipPart.byteLength(), 20u);

  IpAddress fromEmpty{GenAddress()};
  EXPECT_FALSE(fromEmpty.isValid());
}

struct AssignCase {
  const char* name;
  uint32_t syntax;
  std::vector<uint8_t> bytes;
  AddressKind kind;
  const char* text;
};

// Raw octets are sorted by length: 4, 16 and 20 give an IP address, and 6, 18 and 22 give the same
// plus a big-endian two-byte port, so 0, 161 reads as 161. A length of 5, an IpAddress-syntax
// value of the wrong length, and any other syntax leave the holder empty.
TEST(GenAddress, AssignFromCreatesTheKindByLength) {
  const std::vector<AssignCase> cases = {
      {"4 octets", kSyntaxOctets, {10, 0, 0, 1}, AddressKind::Ip, "10.0.0.1"},
      {"6 octets", kSyntaxOctets, {10, 0, 0, 1, 0, 161}, AddressKind::Udp, "10.0.0.1/161"},
      {"16 octets", kSyntaxOctets, std::vector<uint8_t>(16, 0), AddressKind::Ip,
       "0000:0000:0000:0000:0000:0000:0000:0000"},
      {"18 octets", kSyntaxOctets, std::vector<uint8_t>(18, 0), AddressKind::Udp,
       "[0000:0000:0000:0000:0000:0000:0000:0000]/0"},
      {"20 octets", kSyntaxOctets, std::vector<uint8_t>(20, 0), AddressKind::Ip,
       "0000:0000:0000:0000:0000:0000:0000:0000%0"},
      {"22 octets", kSyntaxOctets, std::vector<uint8_t>(22, 0), AddressKind::Udp,
       "[0000:0000:0000:0000:0000:0000:0000:0000%0]/0"},
      {"5 octets", kSyntaxOctets, {1, 2, 3, 4, 5}, AddressKind::Any, ""},
      {"IpAddress value", kSyntaxIpAddress, {10, 0, 0, 9}, AddressKind::Ip, "10.0.0.9"},
      {"IpAddress value of a bad length", kSyntaxIpAddress, {10, 0}, AddressKind::Any, ""},
      {"other syntax", kSyntaxInt32, {10, 0, 0, 1}, AddressKind::Any, ""},
  };
  for (const AssignCase& c : cases) {
    SCOPED_TRACE(c.name);
    GenAddress address(UdpAddress("192.168.0.1/1"));
    address.assignFrom(RawValue(c.syntax, c.bytes));
    EXPECT_EQ(address.kind(), c.kind);
    EXPECT_STREQ(address.toText(), c.text);
    if (c.kind != AddressKind::Any) {
      EXPECT_EQ(address.byteLength(), c.bytes.size());
      EXPECT_EQ(bytesOf(address), c.bytes);
    }
  }
  GenAddress address(UdpAddress("192.168.0.1/1"));
  // A RawValue built with false as its third argument is refused, even though its four bytes would
  // otherwise make an IP address.
  address.assignFrom(RawValue(kSyntaxOctets, {10, 0, 0, 1}, false));
  expectEmpty(address);
  address.assignFrom(UdpAddress("10.0.0.1/2"));
  EXPECT_STREQ(address.toText(), "10.0.0.1/2");
  address.assignFrom(address);
  EXPECT_STREQ(address.toText(), "10.0.0.1/2");
}

TEST(GenAddress, ResetLeavesItInvalid) {
  GenAddress address(UdpAddress("10.0.0.1/161"));
  address.reset();
  EXPECT_FALSE(address.isValid());
  EXPECT_EQ(address.kind(), AddressKind::Any);
  EXPECT_STREQ(address.toText(), "");
  // A reset holder converts to an invalid IpAddress.
  IpAddress ip(address);
  EXPECT_FALSE(ip.isValid());
  GenAddress empty;
  empty.reset();
  expectEmpty(empty);
}

TEST(GenAddress, EqualityWithConcreteAddresses) {
  // Equality goes by text, so the ":" and "/" spellings of one UDP address match, a UDP holder and
  // an IP holder differ, and an empty holder equals a null text.
  EXPECT_TRUE(GenAddress(UdpAddress("10.0.0.1/161")) == UdpAddress("10.0.0.1:161"));
  EXPECT_FALSE(GenAddress(UdpAddress("10.0.0.1/161")) == GenAddress(IpAddress("10.0.0.1")));
  EXPECT_TRUE(GenAddress() == static_cast<const char*>(nullptr));
}

}  // namespace
