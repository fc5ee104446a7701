/*
 * Implements the AES privacy protocols with libtomcrypt's CFB mode. Each object takes its key
 * length, round count and key-extension scheme from one row of a fixed table chosen by protocol
 * id. encryptScopedPdu and decryptScopedPdu check their buffers, then share runCfb, which builds
 * the IV from engine boots, engine time and the 8-byte salt. Encryption makes the salt from a
 * counter value got from takeSalt; decryption reads it from the message. lengthenKey grows a short
 * localized key before use, either by hash chaining or by handing off to password chaining.
 */
#include "security/PrivAES.h"

#include <tomcrypt.h>

#include <algorithm>
#include <cstring>

#include "security/Auth.h"
#include "security/CryptoSupport.h"
#include "security/SecurityIds.h"
#include "base/StatusCode.h"

namespace tovarin {

namespace {

constexpr uint32_t kIvLength = 16;
constexpr uint32_t kSaltLength = 8;

struct AesVariant {
  int32_t id;
  uint32_t keyLength;
  int rounds;
  const char* name;
  bool passwordChaining;
};

// These are the only ids the constructor accepts; only the two chaining variants set
// passwordChaining.
constexpr AesVariant kVariants[] = {
    {privAES128, 16, 10, "AES128", false},  {privAES192, 24, 12, "AES192", false},
    {privAES256, 32, 14, "AES256", false},  {privAES192C, 24, 12, "AES192C", true},
    {privAES256C, 32, 14, "AES256C", true},
};

const AesVariant* findVariant(int32_t id) {
  for (const AesVariant& variant : kVariants) {
    if (variant.id == id) {
      return &variant;
    }
  }
  return nullptr;
}

// makeIv forms boots || time || salt, boots and time big-endian (RFC 3826
// 3.1.2.1).
void makeIv(int32_t engineBoots, int32_t engineTime, const uint8_t* salt, uint8_t* iv) {
  putBigEndian32(iv, static_cast<uint32_t>(engineBoots));
  putBigEndian32(iv + 4, static_cast<uint32_t>(engineTime));
  std::memcpy(iv + 8, salt, kSaltLength);
}

}  // namespace

PrivAES::PrivAES(int32_t protocolId)
    : protocolId_(-1),
      passwordChaining_(false),
      keyLength_(0),
      rounds_(0),
      cipherIndex_(cipherIndexOf(rijndael_desc)) {
  if (const AesVariant* variant = findVariant(protocolId)) {
    protocolId_ = variant->id;
    passwordChaining_ = variant->passwordChaining;
    keyLength_ = variant->keyLength;
    rounds_ = variant->rounds;
  }
}

const char* PrivAES::protocolName() const {
  const AesVariant* variant = findVariant(protocolId_);
  // A broken object's id of -1 matches no row, so it reports "error".
  return variant != nullptr ? variant->name : "error";
}

int32_t PrivAES::encryptScopedPdu(const uint8_t* key, uint32_t keyLength, const uint8_t* plaintext,
                                  uint32_t plaintextLength, uint8_t* out, uint32_t& outLength,
                                  uint8_t* salt, uint32_t& saltLength, int32_t engineBoots,
                                  int32_t engineTime) {
  // takeSalt is called before any argument check, so a call refused below has still taken a
  // counter value; when takeSalt itself fails, nothing is written.
  uint64_t counter = 0;
  if (!takeSalt(counter)) {
    return UsmEncryptionError;
  }
  if (salt == nullptr || saltLength < kSaltLength) {
    return UsmEncryptionError;
  }
  // runCfb uses only the first keyLength_ bytes, so a longer localized key is accepted as it is;
  // for AES-256 a 20-byte key is refused here until lengthenKey has grown it to 32.
  if (key == nullptr || keyLength < keyLength_) {
    return UsmEncryptionError;
  }
  if ((plaintext == nullptr && plaintextLength != 0) || (out == nullptr && plaintextLength != 0) ||
      outLength < plaintextLength) {
    return UsmEncryptionError;
  }
  saltLength = kSaltLength;
  // Counter 0x0000000100000002 gives salt 00 00 00 02 00 00 00 01, which also becomes IV bytes
  // 8-15.
  putBigEndian32(salt, static_cast<uint32_t>(counter));
  putBigEndian32(salt + 4, static_cast<uint32_t>(counter >> 32));
  const int32_t result =
      runCfb(true, key, salt, engineBoots, engineTime, plaintext, out, plaintextLength);
  if (result == UsmSuccess) {
    outLength = plaintextLength;
  }
  return result;
}

int32_t PrivAES::decryptScopedPdu(const uint8_t* key, uint32_t keyLength, const uint8_t* ciphertext,
                                  uint32_t ciphertextLength, uint8_t* out, uint32_t& outLength,
                                  const uint8_t* salt, uint32_t saltLength, int32_t engineBoots,
                                  int32_t engineTime) {
  // Here the salt must be exactly 8 bytes, while encryption accepts any larger buffer and sets
  // saltLength to 8.
  if (salt == nullptr || saltLength != kSaltLength) {
    return UsmDecryptionError;
  }
  if (key == nullptr || keyLength < keyLength_) {
    return UsmDecryptionError;
  }
  if ((ciphertext == nullptr && ciphertextLength != 0) ||
      (out == nullptr && ciphertextLength != 0) || outLength < ciphertextLength) {
    return UsmDecryptionError;
  }
  const int32_t result =
      runCfb(false, key, salt, engineBoots, engineTime, ciphertext, out, ciphertextLength);
  if (result == UsmSuccess) {
    outLength = ciphertextLength;
  }
  return result;
}

// Both directions build the same IV, so a ciphertext decrypts only with the boots, time and salt
// it was made with. cfb_done runs on every path, and any libtomcrypt error is reported as
// UsmFailure, not as an encryption or decryption error.
int32_t PrivAES::runCfb(bool encrypt, const uint8_t* key, const uint8_t* salt, int32_t engineBoots,
                        int32_t engineTime, const uint8_t* in, uint8_t* out,
                        uint32_t length) const {
  uint8_t iv[kIvLength];
  symmetric_CFB cfb;
  ScopedWipe wipeIv(iv);
  ScopedWipe wipeCfb(cfb);
  makeIv(engineBoots, engineTime, salt, iv);
  int rc = cfb_start(cipherIndex_, iv, key, static_cast<int>(keyLength_), rounds_, &cfb);
  if (rc == CRYPT_OK && length != 0) {
    rc = encrypt ? cfb_encrypt(in, out, length, &cfb) : cfb_decrypt(in, out, length, &cfb);
  }
  cfb_done(&cfb);
  return rc == CRYPT_OK ? UsmSuccess : UsmFailure;
}

int32_t PrivAES::lengthenKey(const uint8_t*, uint32_t, const uint8_t* engineId,
                             uint32_t engineIdLength, uint8_t* key, uint32_t& keyLength,
                             uint32_t keyCapacity, Auth& auth) {
  // The password arguments are unused on both paths; password chaining skips the checks below.
  if (passwordChaining_) {
    return lengthenByPasswordChaining(engineId, engineIdLength, key, keyLength, keyCapacity, auth);
  }
  // A key that is already long enough passes through the loop untouched.
  if (key == nullptr || keyCapacity < requiredKeyLength() || keyLength > keyCapacity) {
    return UsmFailure;
  }
  while (keyLength < requiredKeyLength()) {
    // Hash chaining: append the digest of the whole current key.
    uint8_t extra[Auth::maxDigestLength];
    ScopedWipe wipeExtra(extra);
    const int32_t result = auth.digest(key, keyLength, extra, sizeof extra);
    if (result != UsmSuccess) {
      return result;
    }
    const uint32_t produced = std::min<uint32_t>(auth.digestLength(), sizeof extra);
    // For example, AES-256 needs 32 bytes. A 20-byte key with a 20-byte digest gets count =
    // min(12, 20, capacity - 20) = 12 and ends at 32 after one round.
    const uint32_t count =
        std::min({requiredKeyLength() - keyLength, produced, keyCapacity - keyLength});
    // The capacity check guarantees room, and the loop runs only while bytes are missing, so count
    // is 0 only when the hash reports a digest length of 0; returning here stops an endless loop.
    if (count == 0) {
      return UsmFailure;
    }
    std::memcpy(key + keyLength, extra, count);
    keyLength += count;
  }
  return UsmSuccess;
}

}  // namespace tovarin
