#pragma once

#include <cstdint>

#include "security/Priv.h"

namespace tovarin {

// PrivAES is AES in CFB-128 mode (RFC 3826) with a 128, 192 or 256-bit key
// taken from the start of the localized key. The IV is engine boots, engine
// time, then the low and the high 32 bits of the salt counter, each
// big-endian; the salt sent is IV bytes 8-15. Keys shorter than needed are
// extended with the digest of the whole current key (ids 20 and 21, the
// scheme of the common AES-192/256 extensions) or, for ids 22 and 23, with
// the key localized from the whole current key as a password (the scheme
// of 3DES, which much network gear also uses for AES-192/256).
class PrivAES : public Priv {
 public:
  // PrivAES for protocol id 4, 20, 21, 22 or 23; any other id makes a broken object
  // (protocol id -1, key length 0, name "error") that cannot be registered.
  explicit PrivAES(int32_t protocolId);

  [[nodiscard]] int32_t encryptScopedPdu(const uint8_t* key, uint32_t keyLength,
                                         const uint8_t* plaintext, uint32_t plaintextLength,
                                         uint8_t* out, uint32_t& outLength, uint8_t* salt,
                                         uint32_t& saltLength, int32_t engineBoots,
                                         int32_t engineTime) override;
  [[nodiscard]] int32_t decryptScopedPdu(const uint8_t* key, uint32_t keyLength,
                                         const uint8_t* ciphertext, uint32_t ciphertextLength,
                                         uint8_t* out, uint32_t& outLength, const uint8_t* salt,
                                         uint32_t saltLength, int32_t engineBoots,
                                         int32_t engineTime) override;
  [[nodiscard]] int32_t lengthenKey(const uint8_t* password, uint32_t passwordLength,
                                    const uint8_t* engineId, uint32_t engineIdLength, uint8_t* key,
                                    uint32_t& keyLength, uint32_t keyCapacity, Auth& auth) override;

  int32_t protocolId() const override { return protocolId_; }
  const char* protocolName() const override;
  uint32_t requiredKeyLength() const override { return keyLength_; }
  // rounds is the number of AES rounds: 10, 12 or 14 (0 when broken).
  int rounds() const { return rounds_; }

 private:
  // runCfb encrypts or decrypts length bytes from in to out in CFB-128 with
  // the IV of the boots, time and salt: 1400 or 1401.
  int32_t runCfb(bool encrypt, const uint8_t* key, const uint8_t* salt, int32_t engineBoots,
                 int32_t engineTime, const uint8_t* in, uint8_t* out, uint32_t length) const;

  int32_t protocolId_;
  bool passwordChaining_;
  uint32_t keyLength_;
  int rounds_;
  int cipherIndex_;
};

}  // namespace tovarin
