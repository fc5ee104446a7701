#pragma once

#include <cstdint>

#include "security/Auth.h"

namespace tovarin {

// AuthSHA2 is one of the HMAC-SHA-2 authentication protocols of RFC 7860:
//   id 4  SHA-224, 28-byte keys, 16-byte MAC (usmHMAC128SHA224AuthProtocol)
//   id 5  SHA-256, 32-byte keys, 24-byte MAC (usmHMAC192SHA256AuthProtocol)
//   id 6  SHA-384, 48-byte keys, 32-byte MAC (usmHMAC256SHA384AuthProtocol)
//   id 7  SHA-512, 64-byte keys, 48-byte MAC (usmHMAC384SHA512AuthProtocol)
// Password-to-key and localization are those of RFC 3414 with the same
// hash. Stateless; may be shared.
class AuthSHA2 : public Auth {
 public:
  // AuthSHA2 for protocol id 4 to 7; any other id makes a broken object
  // (protocol id -1, name "error") that cannot be registered.
  explicit AuthSHA2(int32_t protocolId);

  int32_t protocolId() const override { return protocolId_; }
  const char* protocolName() const override { return name_; }
  uint32_t digestLength() const override { return digestLength_; }
  uint32_t macLength() const override { return macLength_; }
  uint32_t blockLength() const override { return blockLength_; }

 protected:
  const ltc_hash_descriptor& hash() const override;
  bool hashStreamInHardware(const uint8_t* run, uint32_t runLength, uint32_t total,
                            uint8_t* out) const override;

 private:
  int32_t protocolId_ = -1;
  const char* name_ = "error";
  // A broken object keeps the figures of SHA-256, the hash it falls back on.
  uint32_t digestLength_ = 32;
  uint32_t macLength_ = 24;
  uint32_t blockLength_ = 64;
  const ltc_hash_descriptor* hash_;
};

}  // namespace tovarin
