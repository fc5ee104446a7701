#pragma once

#include <cstdint>

#include "security/Priv.h"

namespace tovarin {

// PrivDES is CBC-DES (RFC 3414 section 8): key bytes 0-7 are the DES key,
// bytes 8-15 the pre-IV. The salt is engine boots then the low 32 bits of
// the salt counter, both big-endian; IV = pre-IV XOR salt. The plaintext is
// padded with zero bytes to a multiple of 8.
class PrivDES : public Priv {
 public:
  PrivDES();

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

  int32_t protocolId() const override;
  const char* protocolName() const override { return "DES"; }
  uint32_t requiredKeyLength() const override { return 16; }
  // ciphertextLength pads to whole 8-byte blocks.
  uint32_t ciphertextLength(uint32_t plaintextLength) const override;

 protected:
  // PrivDES with another CBC cipher: cipherKeyLength key bytes followed by
  // the 8-byte pre-IV.
  PrivDES(int cipherIndex, uint32_t cipherKeyLength);

 private:
  int cipherIndex_;
  uint32_t cipherKeyLength_;
};

// Priv3DES_EDE is three-key 3DES-EDE in CBC mode: key bytes 0-23 are the
// 3DES key, bytes 24-31 the pre-IV; salt, IV and padding as for DES. Keys
// are extended by password-to-key chaining: the missing bytes are the key
// localized (same hash, same engine ID) from the current key as password.
class Priv3DES_EDE : public PrivDES {
 public:
  Priv3DES_EDE();

  [[nodiscard]] int32_t lengthenKey(const uint8_t* password, uint32_t passwordLength,
                                    const uint8_t* engineId, uint32_t engineIdLength, uint8_t* key,
                                    uint32_t& keyLength, uint32_t keyCapacity, Auth& auth) override;

  int32_t protocolId() const override;
  const char* protocolName() const override { return "3DESEDE"; }
  uint32_t requiredKeyLength() const override { return 32; }
};

}  // namespace tovarin
