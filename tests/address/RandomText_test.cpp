#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "FakeResolver.h"
#include "address/AddressParsers.h"
#include "address/GenAddress.h"
#include "address/IpAddress.h"
#include "address/UdpAddress.h"

using namespace tovarin;

namespace {

// Random texts made mostly of the grammar's own characters, so that they get
// deep into the parsers. Must never crash or trip the sanitizers; every
// valid result must print a text that parses back to the same bytes.
TEST(RandomText, ParsersNeverCrashAndValidResultsRoundTrip) {
  FakeResolver resolver;  // no random name reaches the network
  const std::string alphabet = "0123456789abcdefABCDEF:.%[]/ xg-";
  std::mt19937 random(20240611);
  for (int round = 0; round < 20000; ++round) {
    size_t length = random() % 90;
    std::string text;
    for (size_t i = 0; i < length; ++i) {
      text += alphabet[random() % alphabet.size()];
    }
    SCOPED_TRACE(text);

    IpAddress ip(text.c_str());
    if (ip.isValid()) {
      IpAddress again(ip.toText());
      ASSERT_TRUE(again.isValid());
      ASSERT_TRUE(again == ip);
    } else {
      ASSERT_STREQ(ip.toText(), "");
    }

    UdpAddress udp(text.c_str());
    if (udp.isValid()) {
      UdpAddress again(udp.toText());
      ASSERT_TRUE(again.isValid());
      ASSERT_TRUE(again == udp);
      ASSERT_EQ(udp.byteLength(), udp.octets().size());
    }

    GenAddress generic;
    generic.parseAs(text.c_str(), AddressKind::Any);
    ASSERT_EQ(generic.isValid(), generic.kind() != AddressKind::Any);
  }
}

}  // namespace
