#include "security/Idea.h"

#include <algorithm>

#include "security/CryptoSupport.h"

namespace tovarin {
namespace idea {

namespace {

constexpr int kRounds = 8;
constexpr int kSubkeysPerRound = 6;
constexpr uint32_t kBlockLength = 8;

// multiply is multiplication modulo 65537 where the operand 0 stands for
// 65536 (2^16 = -1 modulo 65537).
uint16_t multiply(uint16_t a, uint16_t b) {
  if (a == 0) {
    return static_cast<uint16_t>(1 - b);
  }
  if (b == 0) {
    return static_cast<uint16_t>(1 - a);
  }
  const uint32_t product = static_cast<uint32_t>(a) * b;
  const uint16_t low = static_cast<uint16_t>(product);
  const uint16_t high = static_cast<uint16_t>(product >> 16);
  return static_cast<uint16_t>(low - high + (low < high ? 1 : 0));
}

// inverse is the multiplicative inverse modulo 65537 (0 stands for 65536,
// its own inverse): x^65535 by square-and-multiply.
uint16_t inverse(uint16_t x) {
  uint16_t result = 1;
  uint16_t base = x;
  for (uint32_t exponent = 65535; exponent != 0; exponent >>= 1) {
    if ((exponent & 1) != 0) {
      result = multiply(result, base);
    }
    base = multiply(base, base);
  }
  return result;
}

uint16_t negate(uint16_t x) { return static_cast<uint16_t>(0 - x); }

uint32_t readBigEndian32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) << 24 | static_cast<uint32_t>(in[1]) << 16 |
         static_cast<uint32_t>(in[2]) << 8 | in[3];
}

// keystreamBlock encrypts the register into eight keystream bytes.
void keystreamBlock(const IdeaKeySchedule& schedule, const IdeaRegister& feedback,
                    uint8_t* keystream) {
  uint32_t left = 0;
  uint32_t right = 0;
  encryptBlock(schedule, readBigEndian32(feedback.data()), readBigEndian32(feedback.data() + 4),
               left, right);
  putBigEndian32(keystream, left);
  putBigEndian32(keystream + 4, right);
}

}  // namespace

void expandKey(IdeaKeySchedule& schedule, const std::array<uint8_t, 16>& key) {
  // The 128-bit key as two 64-bit halves, rotated left by 25 bits between
  // groups of eight subkeys.
  uint64_t high = 0;
  uint64_t low = 0;
  for (int i = 0; i < 8; ++i) {
    high = high << 8 | key[i];
    low = low << 8 | key[i + 8];
  }
  size_t index = 0;
  while (true) {
    for (int word = 0; word < 8 && index < schedule.subkeys.size(); ++word, ++index) {
      const uint64_t half = word < 4 ? high : low;
      schedule.subkeys[index] = static_cast<uint16_t>(half >> (48 - 16 * (word % 4)));
    }
    if (index == schedule.subkeys.size()) {
      break;
    }
    const uint64_t newHigh = high << 25 | low >> 39;
    low = low << 25 | high >> 39;
    high = newHigh;
  }
  secureWipe(&high, sizeof high);
  secureWipe(&low, sizeof low);
}

void encryptBlock(const IdeaKeySchedule& schedule, uint32_t left, uint32_t right, uint32_t& outLeft,
                  uint32_t& outRight) {
  uint16_t x1 = static_cast<uint16_t>(left >> 16);
  uint16_t x2 = static_cast<uint16_t>(left);
  uint16_t x3 = static_cast<uint16_t>(right >> 16);
  uint16_t x4 = static_cast<uint16_t>(right);
  const uint16_t* k = schedule.subkeys.data();
  for (int round = 0; round < kRounds; ++round, k += kSubkeysPerRound) {
    x1 = multiply(x1, k[0]);
    x2 = static_cast<uint16_t>(x2 + k[1]);
    x3 = static_cast<uint16_t>(x3 + k[2]);
    x4 = multiply(x4, k[3]);
    // The multiplication-addition structure.
    const uint16_t t1 = multiply(static_cast<uint16_t>(x1 ^ x3), k[4]);
    const uint16_t t2 = multiply(static_cast<uint16_t>((x2 ^ x4) + t1), k[5]);
    const uint16_t t3 = static_cast<uint16_t>(t1 + t2);
    x1 ^= t2;
    x4 ^= t3;
    // The inner halves change places.
    const uint16_t newX2 = static_cast<uint16_t>(x3 ^ t2);
    x3 = static_cast<uint16_t>(x2 ^ t3);
    x2 = newX2;
  }
  // The output transformation undoes the last exchange.
  const uint16_t y1 = multiply(x1, k[0]);
  const uint16_t y2 = static_cast<uint16_t>(x3 + k[1]);
  const uint16_t y3 = static_cast<uint16_t>(x2 + k[2]);
  const uint16_t y4 = multiply(x4, k[3]);
  outLeft = static_cast<uint32_t>(y1) << 16 | y2;
  outRight = static_cast<uint32_t>(y3) << 16 | y4;
}

void invertKey(IdeaKeySchedule& decryption, const IdeaKeySchedule& encryption) {
  const auto& e = encryption.subkeys;
  auto& d = decryption.subkeys;
  // Decryption round r undoes encryption round 7 - r; the additive subkeys
  // change places except next to the output transformation.
  for (int r = 0; r <= kRounds; ++r) {
    const int base = 48 - kSubkeysPerRound * r;
    const bool outer = r == 0 || r == kRounds;
    d[6 * r] = inverse(e[base]);
    d[6 * r + 1] = negate(e[base + (outer ? 1 : 2)]);
    d[6 * r + 2] = negate(e[base + (outer ? 2 : 1)]);
    d[6 * r + 3] = inverse(e[base + 3]);
    if (r < kRounds) {
      d[6 * r + 4] = e[base - 2];
      d[6 * r + 5] = e[base - 1];
    }
  }
}

void cfbEncrypt(const IdeaKeySchedule& schedule, IdeaRegister& feedback, uint8_t* output,
                const uint8_t* input, uint32_t length) {
  uint8_t keystream[kBlockLength];
  ScopedWipe wipeKeystream(keystream);
  for (uint32_t done = 0; done < length; done += kBlockLength) {
    const uint32_t count = std::min(kBlockLength, length - done);
    keystreamBlock(schedule, feedback, keystream);
    for (uint32_t i = 0; i < count; ++i) {
      output[done + i] = input[done + i] ^ keystream[i];
    }
    // Only a whole ciphertext block is fed back; a short one ends the data.
    if (count == kBlockLength) {
      std::copy_n(output + done, kBlockLength, feedback.begin());
    }
  }
}

void cfbDecrypt(const IdeaKeySchedule& schedule, IdeaRegister& feedback, uint8_t* output,
                const uint8_t* input, uint32_t length) {
  uint8_t keystream[kBlockLength];
  ScopedWipe wipeKeystream(keystream);
  for (uint32_t done = 0; done < length; done += kBlockLength) {
    const uint32_t count = std::min(kBlockLength, length - done);
    keystreamBlock(schedule, feedback, keystream);
    // The ciphertext is read into the register before the output is
    // written, so input and output may be the same buffer.
    if (count == kBlockLength) {
      std::copy_n(input + done, kBlockLength, feedback.begin());
    }
    for (uint32_t i = 0; i < count; ++i) {
      output[done + i] = input[done + i] ^ keystream[i];
    }
  }
}

}  // namespace idea
}  // namespace tovarin
