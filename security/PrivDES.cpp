/*
 * Implements CBC privacy with libtomcrypt for single DES and, through a subclass, three-key
 * 3DES-EDE. Both use one encrypt and decrypt path that differs only in the cipher index and in how
 * many leading key bytes form the cipher key. The 8 bytes right after the cipher key are the
 * pre-IV, which is XORed with the salt to make the IV. Encryption pads with zero bytes to whole
 * 8-byte blocks, and decryption leaves that padding in its output. Only the subclass extends short
 * keys, by password chaining.
 */
#include "security/PrivDES.h"

#include <tomcrypt.h>

#include <algorithm>
#include <cstring>

#include "security/Auth.h"
#include "security/CryptoSupport.h"
#include "security/SecurityIds.h"
#include "base/StatusCode.h"

namespace tovarin {

namespace {

constexpr uint32_t kBlockLength = 8;
constexpr uint32_t kSaltLength = 8;
constexpr uint32_t kDesKeyLength = 8;
constexpr uint32_t k3DesKeyLength = 24;
// Both DES and 3DES are run with their standard 16 rounds.
constexpr int kRounds = 16;

// makeIv forms IV = pre-IV XOR salt (RFC 3414 8.1.1.1).
void makeIv(const uint8_t* preIv, const uint8_t* salt, uint8_t* iv) {
  for (uint32_t i = 0; i < kBlockLength; ++i) {
    iv[i] = preIv[i] ^ salt[i];
  }
}

}  // namespace

PrivDES::PrivDES() : PrivDES(cipherIndexOf(des_desc), kDesKeyLength) {}

PrivDES::PrivDES(int cipherIndex, uint32_t cipherKeyLength)
    : cipherIndex_(cipherIndex), cipherKeyLength_(cipherKeyLength) {}

int32_t PrivDES::protocolId() const { return privDES; }

int32_t PrivDES::encryptScopedPdu(const uint8_t* key, uint32_t keyLength, const uint8_t* plaintext,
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
  // requiredKeyLength is virtual, so this check covers the cipher key plus the pre-IV in both
  // classes: 8 + 8 = 16 for DES, 24 + 8 = 32 for 3DES.
  if (key == nullptr || keyLength < requiredKeyLength()) {
    return UsmEncryptionError;
  }
  // Too large to pad to a whole block.
  if (plaintextLength > UINT32_MAX - (kBlockLength - 1) ||
      (plaintext == nullptr && plaintextLength != 0)) {
    return UsmEncryptionError;
  }
  // For example, 21 bytes give wholeLength 16 and paddedLength 24; 16 bytes give 16 and 16, so no
  // partial block is written; 0 gives 0 and 0, so nothing is encrypted and outLength becomes 0.
  const uint32_t wholeLength = plaintextLength - plaintextLength % kBlockLength;
  const uint32_t paddedLength = (plaintextLength + kBlockLength - 1) / kBlockLength * kBlockLength;
  if ((out == nullptr && paddedLength != 0) || outLength < paddedLength) {
    return UsmEncryptionError;
  }

  saltLength = kSaltLength;
  // Only the low 32 bits of the counter go into the salt; engine time plays no part in this
  // protocol.
  putBigEndian32(salt, static_cast<uint32_t>(engineBoots));
  putBigEndian32(salt + 4, static_cast<uint32_t>(counter));
  uint8_t iv[kBlockLength];
  // It is zero-initialized so that the bytes after the copied tail are the padding.
  uint8_t lastBlock[kBlockLength] = {};
  symmetric_CBC cbc;
  ScopedWipe wipeIv(iv);
  ScopedWipe wipeLast(lastBlock);
  ScopedWipe wipeCbc(cbc);
  makeIv(key + cipherKeyLength_, salt, iv);
  if (cbc_start(cipherIndex_, iv, key, static_cast<int>(cipherKeyLength_), kRounds, &cbc) !=
      CRYPT_OK) {
    return UsmFailure;
  }
  int rc = CRYPT_OK;
  // The whole blocks and the padded last block go through the same cbc state, so chaining carries
  // over and the result equals one CBC pass over the padded plaintext.
  if (wholeLength != 0) {
    rc = cbc_encrypt(plaintext, out, wholeLength, &cbc);
  }
  if (rc == CRYPT_OK && paddedLength != wholeLength) {
    // The last partial block is padded with zero bytes.
    std::memcpy(lastBlock, plaintext + wholeLength, plaintextLength - wholeLength);
    rc = cbc_encrypt(lastBlock, out + wholeLength, kBlockLength, &cbc);
  }
  cbc_done(&cbc);
  if (rc != CRYPT_OK) {
    return UsmFailure;
  }
  outLength = paddedLength;
  return UsmSuccess;
}

int32_t PrivDES::decryptScopedPdu(const uint8_t* key, uint32_t keyLength, const uint8_t* ciphertext,
                                  uint32_t ciphertextLength, uint8_t* out, uint32_t& outLength,
                                  const uint8_t* salt, uint32_t saltLength, int32_t, int32_t) {
  // A ciphertext that is not a whole number of blocks is refused before any work.
  if (ciphertextLength % kBlockLength != 0 || salt == nullptr || saltLength != kSaltLength) {
    return UsmDecryptionError;
  }
  if (key == nullptr || keyLength < requiredKeyLength()) {
    return UsmDecryptionError;
  }
  if ((ciphertext == nullptr && ciphertextLength != 0) || (out == nullptr && outLength != 0) ||
      outLength < ciphertextLength) {
    return UsmDecryptionError;
  }
  uint8_t iv[kBlockLength];
  symmetric_CBC cbc;
  ScopedWipe wipeIv(iv);
  ScopedWipe wipeCbc(cbc);
  makeIv(key + cipherKeyLength_, salt, iv);
  int rc = cbc_start(cipherIndex_, iv, key, static_cast<int>(cipherKeyLength_), kRounds, &cbc);
  if (rc == CRYPT_OK && ciphertextLength != 0) {
    rc = cbc_decrypt(ciphertext, out, ciphertextLength, &cbc);
  }
  cbc_done(&cbc);
  if (rc != CRYPT_OK) {
    // On a cipher failure the whole output buffer is wiped, not only the part that was written.
    if (out != nullptr) {
      secureWipe(out, outLength);
    }
    return UsmFailure;
  }
  // The rest of the output buffer is cleared; the padding stays in place,
  // the BER length of the scoped PDU tells its real end.
  if (outLength > ciphertextLength) {
    std::memset(out + ciphertextLength, 0, outLength - ciphertextLength);
  }
  outLength = ciphertextLength;
  return UsmSuccess;
}

// 0 marks a length whose padding would overflow 32 bits; an empty plaintext also gives 0.
uint32_t PrivDES::ciphertextLength(uint32_t plaintextLength) const {
  return plaintextLength > UINT32_MAX - (kBlockLength - 1)
             ? 0
             : (plaintextLength + kBlockLength - 1) / kBlockLength * kBlockLength;
}

// 24 key bytes make key bytes 24-31 the pre-IV.
Priv3DES_EDE::Priv3DES_EDE() : PrivDES(cipherIndexOf(des3_desc), k3DesKeyLength) {}

int32_t Priv3DES_EDE::protocolId() const { return priv3DES; }

// The password arguments are unused; the missing bytes come from the engine ID and the hash.
int32_t Priv3DES_EDE::lengthenKey(const uint8_t*, uint32_t, const uint8_t* engineId,
                                  uint32_t engineIdLength, uint8_t* key, uint32_t& keyLength,
                                  uint32_t keyCapacity, Auth& auth) {
  return lengthenByPasswordChaining(engineId, engineIdLength, key, keyLength, keyCapacity, auth);
}

}  // namespace tovarin
