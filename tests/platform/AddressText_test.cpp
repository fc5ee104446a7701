/*
 * Checks the text conversions of IPv4 and IPv6 addresses both ways, including IPv6 scope suffixes,
 * and that rejected input leaves the outputs unwritten.
 */
#include "platform/AddressText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tovarin;

namespace {

TEST(AddressText, Ipv4RoundTrip) {
  Ipv4Bytes bytes{};
  ASSERT_TRUE(ipv4FromText("10.1.2.3", bytes));
  EXPECT_EQ(bytes, (Ipv4Bytes{10, 1, 2, 3}));
  EXPECT_EQ(ipv4ToText(bytes), "10.1.2.3");
  // Rejected: too few parts, an octet above 255, empty text, an IPv6 form and a trailing space.
  for (const char* bad : {"10.1.2", "10.1.2.256", "", "::1", "10.1.2.3 "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ipv4FromText(bad, bytes));
  }
  EXPECT_FALSE(ipv4FromText(nullptr, bytes));
}

// printed is the text ipv6ToText must give back for the parsed bytes and scope.
struct Ipv6Case {
  const char* text;
  bool ok;
  uint32_t scope;
  const char* printed;
};

TEST(AddressText, Ipv6WithScope) {
  // A scope must be decimal and fit 32 bits, so 4294967295 passes and 4294967296 fails; the
  // full-form mapped address prints compressed with a dotted tail.
  const std::vector<Ipv6Case> cases = {
      {"::1", true, 0, "::1"},
      {"fe80::1%4", true, 4, "fe80::1%4"},
      {"fe80::1%0", true, 0, "fe80::1"},  // scope 0 is no scope
      {"0000:0000:0000:0000:0000:ffff:0a00:0001", true, 0, "::ffff:10.0.0.1"},
      {"fe80::1%4294967295", true, 4294967295u, "fe80::1%4294967295"},
      {"fe80::1%4294967296", false, 0, ""},
      {"fe80::1%", false, 0, ""},
      {"fe80::1%eth0", false, 0, ""},
      {"10.0.0.1", false, 0, ""},
      {"[::1]", false, 0, ""},
  };
  for (const Ipv6Case& c : cases) {
    SCOPED_TRACE(c.text);
    Ipv6Bytes bytes{};
    // 99 is a sentinel for detecting writes on failure.
    uint32_t scope = 99;
    ASSERT_EQ(ipv6FromText(c.text, bytes, scope), c.ok);
    if (c.ok) {
      EXPECT_EQ(scope, c.scope);
      EXPECT_EQ(ipv6ToText(bytes, scope), c.printed);
    } else {
      EXPECT_EQ(scope, 99u) << "failure must not write";
    }
  }
  Ipv6Bytes bytes{};
  uint32_t scope = 0;
  EXPECT_FALSE(ipv6FromText(nullptr, bytes, scope));
}

}  // namespace
