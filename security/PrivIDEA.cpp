/*
 * Implements IDEA privacy in 64-bit CFB mode over the idea helpers, with no padding. Both
 * directions check their buffers, then call prepare. prepare expands the first 16 key bytes into a
 * schedule and builds the feedback register from key bytes 8-15 XOR the salt. The CFB routine then
 * runs over the whole input. Encryption makes the salt from engine boots and a counter value from
 * takeSalt; decryption reads the salt from the message and ignores boots and time.
 */
#include "security/PrivIDEA.h"

#include <algorithm>
#include <cstring>

#include "base/StatusCode.h"
#include "security/CryptoSupport.h"
#include "security/Idea.h"
#include "security/SecurityIds.h"

namespace tovarin {

namespace {

constexpr uint32_t kSaltLength = 8;
constexpr uint32_t kKeyLength = 16;
constexpr uint32_t kPreIvOffset = 8;

// prepare expands the key and forms the register = pre-IV XOR salt.
void prepare(const uint8_t* key, const uint8_t* salt, IdeaKeySchedule& schedule,
             IdeaRegister& feedback) {
  // The key bytes are copied into a fixed array for expandKey, and the copy is wiped right after;
  // the cipher works only from the schedule.
  std::array<uint8_t, kKeyLength> ideaKey;
  std::copy_n(key, kKeyLength, ideaKey.begin());
  idea::expandKey(schedule, ideaKey);
  secureWipe(ideaKey.data(), ideaKey.size());
  // Key bytes 8-15 serve both as the second half of the IDEA key and as the pre-IV.
  for (uint32_t i = 0; i < kSaltLength; ++i) {
    feedback[i] = key[kPreIvOffset + i] ^ salt[i];
  }
}

}  // namespace

int32_t PrivIDEA::protocolId() const { return privIDEA; }

int32_t PrivIDEA::encryptScopedPdu(const uint8_t* key, uint32_t keyLength, const uint8_t* plaintext,
                                   uint32_t plaintextLength, uint8_t* out, uint32_t& outLength,
                                   uint8_t* salt, uint32_t& saltLength, int32_t engineBoots,
                                   int32_t) {
  uint64_t counter = 0;
  if (!takeSalt(counter)) {
    return UsmEncryptionError;
  }
  if (salt == nullptr || saltLength < kSaltLength) {
    return UsmEncryptionError;
  }
  if (key == nullptr || keyLength < kKeyLength) {
    return UsmEncryptionError;
  }
  if ((plaintext == nullptr && plaintextLength != 0) || (out == nullptr && plaintextLength != 0) ||
      outLength < plaintextLength) {
    return UsmEncryptionError;
  }
  saltLength = kSaltLength;
  putBigEndian32(salt, static_cast<uint32_t>(engineBoots));
  putBigEndian32(salt + 4, static_cast<uint32_t>(counter));
  IdeaKeySchedule schedule;
  IdeaRegister feedback;
  ScopedWipe wipeSchedule(schedule);
  ScopedWipe wipeFeedback(feedback);
  prepare(key, salt, schedule, feedback);
  // No status is read from cfbEncrypt, so once the checks above pass the method reports success.
  idea::cfbEncrypt(schedule, feedback, out, plaintext, plaintextLength);
  outLength = plaintextLength;
  return UsmSuccess;
}

int32_t PrivIDEA::decryptScopedPdu(const uint8_t* key, uint32_t keyLength,
                                   const uint8_t* ciphertext, uint32_t ciphertextLength,
                                   uint8_t* out, uint32_t& outLength, const uint8_t* salt,
                                   uint32_t saltLength, int32_t, int32_t) {
  if (salt == nullptr || saltLength != kSaltLength) {
    return UsmDecryptionError;
  }
  if (key == nullptr || keyLength < kKeyLength) {
    return UsmDecryptionError;
  }
  if ((ciphertext == nullptr && ciphertextLength != 0) || (out == nullptr && outLength != 0) ||
      outLength < ciphertextLength) {
    return UsmDecryptionError;
  }
  IdeaKeySchedule schedule;
  IdeaRegister feedback;
  ScopedWipe wipeSchedule(schedule);
  ScopedWipe wipeFeedback(feedback);
  prepare(key, salt, schedule, feedback);
  // A wrong key or salt is not detected here; the output is then wrong bytes of the right length,
  // which USM::decryptIncoming checks by their first byte.
  idea::cfbDecrypt(schedule, feedback, out, ciphertext, ciphertextLength);
  // The rest of the output buffer is cleared, as block-cipher decryption does.
  if (outLength > ciphertextLength) {
    std::memset(out + ciphertextLength, 0, outLength - ciphertextLength);
  }
  outLength = ciphertextLength;
  return UsmSuccess;
}

}  // namespace tovarin
