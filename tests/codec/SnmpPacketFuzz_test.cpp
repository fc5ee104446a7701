/*
 * Robustness tests for SnmpPacket's v1/v2c parser. Valid seed messages covering many value tags
 * and PDU shapes must parse. Random bytes, every strict prefix of a seed and randomly mutated
 * seeds must end in one of the statuses in kParseResults. parseOnce loads each input into a fresh
 * packet and returns parseToPdu's status, or 8 when the load itself fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BerTestUtil.h"
#include "MessageFixture.h"
#include "codec/SnmpPacket.h"
#include "smi/OctetStr.h"
#include "pdu/Pdu.h"

using namespace tovarin;

namespace {

using namespace fixture;

// Valid messages of every shape the parser knows; the fuzzer mutates them.
std::vector<Bytes> seeds() {
  // The values use the tags 0x04, 0x06, 0x43, 0x40, 0x46, 0x41, 0x42, 0x44, 0x02, 0x81 and 0x47,
  // so each value reader in the parser gets a valid input to start from.
  Bytes values = bindingList({
      binding(oid("1.3.6.1.2.1.1.1.0"), octets("Linux host 6.1")),
      binding(oid("1.3.6.1.2.1.1.2.0"), oid("1.3.6.1.4.1.8072.3.2.10")),
      binding(oid("1.3.6.1.2.1.1.3.0"), integer(123456, 0x43)),
      binding(oid("1.3.6.1.2.1.4.20.1.1.10.0.0.1"), tlv(0x40, hex("0A 00 00 01"))),
      binding(oid("1.3.6.1.2.1.31.1.1.1.6.1"), hex("46 05 01 00 00 00 02")),
      binding(oid("1.3.6.1.2.1.2.2.1.10.1"), integer(4000000000, 0x41)),
      binding(oid("1.3.6.1.2.1.2.2.1.5.1"), integer(100000000, 0x42)),
      binding(oid("1.3.6.1.4.1.99.1"), tlv(0x44, hex("9F 78 01"))),
      binding(oid("1.3.6.1.4.1.99.2"), integer(-5)),
      binding(oid("1.3.6.1.4.1.99.3"), null(0x81)),
      binding(oid("1.3.6.1.4.1.99.4"), integer(7, 0x47)),
  });
  return {
      message(1, "public", pdu(0xA2, 1000, 0, 0, values)),
      message(0, "public", pdu(0xA0, 1, 0, 0, bindingList({binding(oid("1.3.6.1"), null())}))),
      message(0, "public", trapPdu("1.3.6.1.4.1.99", hex("0A 00 00 01"), 6, 17, 99, values)),
      message(1, "public",
              pdu(0xA7, 3, 0, 0,
                  bindingList({binding(oid("1.3.6.1.2.1.1.3.0"), integer(5, 0x43)),
                               binding(oid("1.3.6.1.6.3.1.1.4.1.0"), oid("1.3.6.1.6.3.1.1.5.4")),
                               binding(oid("1.3.6.1.2.1.1.1.0"), octets("x"))}))),
  };
}

// parseOnce parses bytes held in a buffer of exactly their size (so the
// sanitizer catches a read past the end) and returns the status.
int32_t parseOnce(const Bytes& bytes) {
  SnmpPacket packet;
  if (packet.loadBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) {
    // 8 is outside kParseResults, so a refused load fails the test instead of passing unnoticed.
    return 8;
  }
  Pdu pdu;
  OctetStr community;
  int32_t version = -1;
  return packet.parseToPdu(pdu, community, version);
}

// 0 is success, -50 an unsupported version and -51 malformed input.
const std::set<int32_t> kParseResults = {0, -50, -51};

TEST(SnmpPacketFuzz, SeedsParse) {
  for (const Bytes& seed : seeds()) {
    EXPECT_EQ(parseOnce(seed), 0) << toHex(seed);
  }
}

TEST(SnmpPacketFuzz, RandomBytesOnlyFail) {
  // A fixed seed makes every failing input reproducible; the hex is printed with the failure.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> octet(0, 255);
  for (int round = 0; round < 20000; ++round) {
    Bytes bytes(static_cast<size_t>(random() % 96));
    for (uint8_t& b : bytes) {
      b = static_cast<uint8_t>(octet(random));
    }
    // Half of them look like a message at first glance.
    if (round % 2 == 0 && bytes.size() > 4) {
      bytes[0] = 0x30;
      bytes[1] = static_cast<uint8_t>(bytes.size() - 2 < 0x80 ? bytes.size() - 2 : 0x7F);
      bytes[2] = 0x02;
      bytes[3] = 0x01;
      bytes[4] = static_cast<uint8_t>(random() % 2);
    }
    int32_t status = parseOnce(bytes);
    ASSERT_TRUE(kParseResults.count(status) == 1) << status << " for " << toHex(bytes);
  }
}

TEST(SnmpPacketFuzz, MutatedMessagesOnlyFail) {
  std::mt19937 random(4096);
  for (const Bytes& seed : seeds()) {
    for (size_t n = 0; n < seed.size(); ++n) {
      Bytes prefix(seed.begin(), seed.begin() + static_cast<ptrdiff_t>(n));
      // Every strict prefix, including the empty one, must be reported as malformed.
      ASSERT_EQ(parseOnce(prefix), -51) << "prefix of " << n << " octets";
    }
    for (int round = 0; round < 5000; ++round) {
      Bytes bytes = seed;
      // Between 1 and 4 mutations per round, each at a random position.
      int mutations = 1 + static_cast<int>(random() % 4);
      for (int m = 0; m < mutations; ++m) {
        size_t at = random() % bytes.size();
        switch (random() % 4) {
          case 0:  // flip bits
            bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
          case 1:  // any octet
            bytes[at] = static_cast<uint8_t>(random());
            break;
          case 2:  // a length-like extreme
            // Both 0x84 and 0xFF are long-form length initial octets, so a length field can claim
            // far more octets than the datagram has.
            bytes[at] = (random() % 2) != 0 ? 0x84 : 0xFF;
            break;
          default:  // cut the tail
            // Cutting keeps at + 1 octets, and at is below the size, so the message never becomes
            // empty.
            bytes.resize(at + 1);
            break;
        }
      }
      int32_t status = parseOnce(bytes);
      ASSERT_TRUE(kParseResults.count(status) == 1) << status << " for " << toHex(bytes);
    }
  }
}

}  // namespace
