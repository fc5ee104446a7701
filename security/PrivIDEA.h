#pragma once

#include <cstdint>

#include "security/Priv.h"

namespace tovarin {

// PrivIDEA is IDEA in CFB-64 mode. The whole 16-byte localized key is the
// IDEA key and its bytes 8-15 are also the pre-IV; salt and register are
// formed as for DES (boots, then the low 32 bits of the salt counter; the
// register is pre-IV XOR salt). No padding: ciphertext and plaintext have
// the same length.
class PrivIDEA : public Priv {
 public:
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
  const char* protocolName() const override { return "IDEA"; }
  uint32_t requiredKeyLength() const override { return 16; }
};

}  // namespace tovarin
