/*
 * Checks the IDEA primitives against a vector file and then the PrivIDEA wrapper built on them.
 * The tests cover subkeys, block encryption and decryption through an inverted schedule, edge keys
 * and blocks, and CFB with a short last block. For PrivIDEA they cover salt and register setup,
 * round trip, differing ciphertexts across calls, and the refused key extension. loadIdeaVectors
 * parses the file again in each test, so no state is shared.
 */
#include "security/Idea.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "VectorFile.h"
#include "base/StatusCode.h"
#include "security/Auth.h"
#include "security/PrivIDEA.h"

using namespace tovarin;

namespace {

// Block halves are kept as big-endian 32-bit words, the form encryptBlock takes.
struct IdeaVectors {
  std::array<uint8_t, 16> key{};
  std::vector<uint16_t> subkeys;
  uint32_t plainLeft = 0, plainRight = 0, cipherLeft = 0, cipherRight = 0;
};

// Reads four bytes big-endian from at, so 01 02 03 04 gives 0x01020304. b must hold at least at +
// 4 bytes.
uint32_t word(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Dispatches on each record's first field and ignores unknown tags. A repeated key or block record
// overwrites the earlier one, while subkeys records append.
IdeaVectors loadIdeaVectors() {
  IdeaVectors v;
  for (const Record& r : readVectorFile("idea_vectors.txt")) {
    if (r[0] == "key") {
      const Bytes key = fromHex(r[1]);
      // The key record must decode to at least 16 bytes.
      std::copy_n(key.begin(), 16, v.key.begin());
    } else if (r[0] == "subkeys") {
      for (size_t i = 1; i < r.size(); ++i) {
        v.subkeys.push_back(static_cast<uint16_t>(std::stoul(r[i], nullptr, 16)));
      }
    } else if (r[0] == "plaintext") {
      const Bytes b = fromHex(r[1]);
      v.plainLeft = word(b, 0);
      v.plainRight = word(b, 4);
    } else if (r[0] == "ciphertext") {
      const Bytes b = fromHex(r[1]);
      v.cipherLeft = word(b, 0);
      v.cipherRight = word(b, 4);
    }
  }
  return v;
}

TEST(Idea, KeyScheduleMatchesPublishedSubkeys) {
  const IdeaVectors v = loadIdeaVectors();
  // 52 is 8 rounds of 6 subkeys plus 4 for the output transformation.
  ASSERT_EQ(v.subkeys.size(), 52u);
  IdeaKeySchedule schedule{};
  idea::expandKey(schedule, v.key);
  for (size_t i = 0; i < 52; ++i) {
    EXPECT_EQ(schedule.subkeys[i], v.subkeys[i]) << "subkey " << i;
  }
}

TEST(Idea, BlockMatchesPublishedVectorBothWays) {
  const IdeaVectors v = loadIdeaVectors();
  IdeaKeySchedule schedule{};
  idea::expandKey(schedule, v.key);
  uint32_t left = 0, right = 0;
  idea::encryptBlock(schedule, v.plainLeft, v.plainRight, left, right);
  EXPECT_EQ(left, v.cipherLeft);
  EXPECT_EQ(right, v.cipherRight);

  IdeaKeySchedule inverse{};
  idea::invertKey(inverse, schedule);
  // First decryption subkeys: inverse of 0x0080, negations of 0x00c0, 0x0100.
  EXPECT_EQ(inverse.subkeys[0], 0xfe01);
  EXPECT_EQ(inverse.subkeys[1], 0xff40);
  EXPECT_EQ(inverse.subkeys[2], 0xff00);
  // Decryption is the same encryptBlock run with the inverted schedule.
  idea::encryptBlock(inverse, v.cipherLeft, v.cipherRight, left, right);
  EXPECT_EQ(left, v.plainLeft);
  EXPECT_EQ(right, v.plainRight);
}

// Multiplication by the 0 subkey (standing for 65536) and with 0 operands
// round-trips for random-looking keys and blocks, including all-zero ones.
TEST(Idea, BlockInvertsForEdgeKeysAndBlocks) {
  const std::array<uint8_t, 16> keys[] = {
      {},
      {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
       0xff},
      {0x2b, 0xd6, 0x45, 0x9f, 0x82, 0xc5, 0xb3, 0x00, 0x95, 0x2c, 0x49, 0x10, 0x48, 0x81, 0xff,
       0x48},
  };
  // The third block splits into 16-bit words 0x0001, 0x0000, 0x0000, 0xffff, mixing one, zero and
  // maximum operands.
  const uint32_t blocks[][2] = {{0, 0}, {0xffffffff, 0xffffffff}, {0x00010000, 0x0000ffff}};
  for (const auto& key : keys) {
    IdeaKeySchedule schedule{}, inverse{};
    idea::expandKey(schedule, key);
    idea::invertKey(inverse, schedule);
    for (const auto& block : blocks) {
      uint32_t l = 0, r = 0, l2 = 0, r2 = 0;
      idea::encryptBlock(schedule, block[0], block[1], l, r);
      idea::encryptBlock(inverse, l, r, l2, r2);
      EXPECT_EQ(l2, block[0]);
      EXPECT_EQ(r2, block[1]);
    }
  }
}

TEST(Idea, CfbRoundTripWithPartialLastBlock) {
  const IdeaVectors v = loadIdeaVectors();
  IdeaKeySchedule schedule{};
  idea::expandKey(schedule, v.key);
  const IdeaRegister iv = {1, 2, 3, 4, 5, 6, 7, 8};
  // 21 bytes make two whole 8-byte blocks and a 5-byte tail.
  Bytes plaintext(21);
  for (size_t i = 0; i < plaintext.size(); ++i) {
    plaintext[i] = static_cast<uint8_t>(i * 11);
  }
  Bytes cipher(plaintext.size());
  IdeaRegister reg = iv;
  idea::cfbEncrypt(schedule, reg, cipher.data(), plaintext.data(), plaintext.size());
  // The register holds the last whole ciphertext block.
  EXPECT_TRUE(std::equal(reg.begin(), reg.end(), cipher.begin() + 8));

  // The first block is plaintext XOR E(IV); the second uses the first
  // ciphertext block as feedback.
  uint32_t l = 0, r = 0;
  // These two words are the IV register {1..8} read big-endian.
  idea::encryptBlock(schedule, 0x01020304, 0x05060708, l, r);
  EXPECT_EQ(word(cipher, 0), word(plaintext, 0) ^ l);
  EXPECT_EQ(word(cipher, 4), word(plaintext, 4) ^ r);
  idea::encryptBlock(schedule, word(cipher, 0), word(cipher, 4), l, r);
  EXPECT_EQ(word(cipher, 8), word(plaintext, 8) ^ l);

  Bytes back(plaintext.size());
  // The register is in-out state, so it must be reset to the IV before every pass.
  reg = iv;
  idea::cfbDecrypt(schedule, reg, back.data(), cipher.data(), cipher.size());
  EXPECT_EQ(back, plaintext);
  // In place.
  reg = iv;
  // Source and destination may be the same buffer.
  idea::cfbDecrypt(schedule, reg, cipher.data(), cipher.data(), cipher.size());
  EXPECT_EQ(cipher, plaintext);
}

// Its 16-bit key words are 0x0001 through 0x0008.
const Bytes kKey = fromHex("00010002000300040005000600070008");

TEST(PrivIDEA, ThirteenBytesRoundTripWithoutPadding) {
  PrivIDEA idea;
  SaltCounter counter{0x0000000100000002u};
  idea.bindSaltCounter(&counter);
  const Bytes plaintext = bytesOf("thirteen byte");
  uint8_t cipher[13];
  // CFB needs no padding, so 13 bytes in give 13 bytes out.
  uint32_t cipherLength = sizeof cipher;  // exactly enough
  uint8_t salt[8];
  uint32_t saltLength = sizeof salt;
  ASSERT_EQ(idea.encryptScopedPdu(kKey.data(), 16, plaintext.data(), 13, cipher, cipherLength, salt,
                                  saltLength, 0x0a0b0c0d, 99),
            UsmSuccess);
  EXPECT_EQ(cipherLength, 13u);
  // The salt is the 0x0a0b0c0d argument followed by 00000002.
  EXPECT_EQ(toHex(salt, 8), "0a0b0c0d00000002");
  EXPECT_NE(Bytes(cipher, cipher + 13), plaintext);

  // The register is pre-IV (key bytes 8-15) XOR salt.
  IdeaKeySchedule schedule{};
  std::array<uint8_t, 16> key{};
  std::copy_n(kKey.begin(), 16, key.begin());
  idea::expandKey(schedule, key);
  uint32_t l = 0, r = 0;
  // The key bytes 8-15 are 0x00050006 and 0x00070008, so the register is 0x0a0e0c0b and
  // 0x0007000a.
  idea::encryptBlock(schedule, 0x00050006 ^ 0x0a0b0c0d, 0x00070008 ^ 0x00000002, l, r);
  EXPECT_EQ(word(Bytes(cipher, cipher + 13), 0), word(plaintext, 0) ^ l);

  uint8_t back[32];
  // Filled with 0x55 so the check on back[13] shows a byte that decryption wrote.
  std::fill(std::begin(back), std::end(back), 0x55);
  uint32_t backLength = sizeof back;
  // Decryption is given the salt and zeros for the last two arguments.
  ASSERT_EQ(idea.decryptScopedPdu(kKey.data(), 16, cipher, 13, back, backLength, salt, 8, 0, 0),
            UsmSuccess);
  EXPECT_EQ(backLength, 13u);
  EXPECT_EQ(Bytes(back, back + 13), plaintext);
  EXPECT_EQ(back[13], 0);
}

TEST(PrivIDEA, SamePlaintextTwiceGivesDifferentCiphertexts) {
  PrivIDEA idea;
  SaltCounter counter{7};
  idea.bindSaltCounter(&counter);
  const Bytes plaintext(20, 0x33);
  Bytes c1(20), c2(20);
  uint32_t l1 = 20, l2 = 20;
  uint8_t s1[8], s2[8];
  uint32_t sl1 = 8, sl2 = 8;
  ASSERT_EQ(
      idea.encryptScopedPdu(kKey.data(), 16, plaintext.data(), 20, c1.data(), l1, s1, sl1, 1, 0),
      UsmSuccess);
  ASSERT_EQ(
      idea.encryptScopedPdu(kKey.data(), 16, plaintext.data(), 20, c2.data(), l2, s2, sl2, 1, 0),
      UsmSuccess);
  EXPECT_NE(c1, c2);
  // Both calls share one bound counter, yet the salts differ, so the ciphertexts of equal
  // plaintexts differ too.
  EXPECT_NE(Bytes(s1, s1 + 8), Bytes(s2, s2 + 8));
}

TEST(PrivIDEA, HasNoKeyExtension) {
  PrivIDEA idea;
  uint8_t key[32] = {};
  uint32_t keyLength = 8;
  AuthMD5 md5;
  // Refusal leaves keyLength at its value from before the call.
  EXPECT_EQ(idea.lengthenKey(nullptr, 0, nullptr, 0, key, keyLength, sizeof key, md5), UsmFailure);
  EXPECT_EQ(keyLength, 8u);
}

}  // namespace
