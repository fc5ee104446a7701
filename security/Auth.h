#pragma once

#include <cstdint>

#include "security/Priv.h"

struct ltc_hash_descriptor;

namespace tovarin {

// Auth is an authentication protocol of the User-based Security Model: the
// password-to-key and key-localization algorithms of RFC 3414 (appendix A.2)
// and HMAC message authentication (RFC 3414, RFC 7860), all built on one
// hash function. AuthMD5, AuthSHA and AuthSHA2 are the protocols. Every
// operation returns a USM code (1400 success). Keys and intermediate digests
// are wiped before the operation returns. Objects are stateless and may be
// shared.
class Auth {
 public:
  // maxEngineIdLength bounds the engine IDs that keys are localized for.
  static constexpr uint32_t maxEngineIdLength = 32;
  // maxDigestLength is the largest digestLength() of any protocol.
  static constexpr uint32_t maxDigestLength = 64;
  // maxMacLength is the largest macLength() of any protocol.
  static constexpr uint32_t maxMacLength = 48;
  // maxBlockLength is the largest blockLength() of any protocol.
  static constexpr uint32_t maxBlockLength = 128;

  virtual ~Auth() = default;

  // makeLocalizedKey turns a password into the key localized for engineId:
  // passwordToKey followed by localizeKey. keyLength is the capacity of key
  // on entry and digestLength() on success. Fails with 1401 for an empty
  // password, an engine ID over 32 bytes or a key buffer that is too small.
  [[nodiscard]] virtual int32_t makeLocalizedKey(const uint8_t* password, uint32_t passwordLength,
                                                 const uint8_t* engineId, uint32_t engineIdLength,
                                                 uint8_t* key, uint32_t& keyLength);

  // digest hashes length bytes of data into out, which must have room for
  // digestLength() bytes (outCapacity). 1400, or 1401 when out is too small.
  [[nodiscard]] virtual int32_t digest(const uint8_t* data, uint32_t length, uint8_t* out,
                                       uint32_t outCapacity);

  // signMessage computes the HMAC over the whole message with the
  // macLength() bytes at macPosition zeroed, and writes the first
  // macLength() bytes of it there.
  // keyLength must be digestLength(); the MAC must lie inside the message.
  // 1400, or 1401 for a wrong key length or MAC position.
  [[nodiscard]] virtual int32_t signMessage(const uint8_t* key, uint32_t keyLength,
                                            uint8_t* message, uint32_t messageLength,
                                            uint32_t macPosition);

  // verifyMessage checks the received MAC at macPosition (constant-time
  // compare) without writing to the message: the HMAC runs over the bytes
  // before the MAC, as many zeros and the bytes after it. 1400 when it
  // matches; 1408 when it does not, when macLength is not macLength() or the
  // MAC lies outside the message; 1401 for a wrong key length.
  [[nodiscard]] virtual int32_t verifyMessage(const uint8_t* key, uint32_t keyLength,
                                              const uint8_t* message, uint32_t messageLength,
                                              uint32_t macPosition, uint32_t macLength);

  // protocolId is the AuthProtocolId of the protocol.
  virtual int32_t protocolId() const = 0;
  // protocolName is e.g. "HMAC-MD5", "HMAC-SHA" or "HMAC-SHA-256".
  virtual const char* protocolName() const = 0;

  // bindSaltCounter gives the suite's salt counter; authentication does not
  // use it.
  void bindSaltCounter(SaltCounter* counter) { saltCounter_ = counter; }

  // macLength is the length of the authentication parameters: 12 for MD5
  // and SHA-1, 16 to 48 for the SHA-2 protocols.
  virtual uint32_t macLength() const { return 12; }
  // blockLength is the hash's block length, which HMAC pads the key to.
  virtual uint32_t blockLength() const { return 64; }
  // digestLength is the hash output length, also the localized key length.
  virtual uint32_t digestLength() const = 0;

  // passwordToKey hashes the password repeated over 1,048,576 bytes (Ku of
  // RFC 3414). The result depends only on the password and the hash, so a
  // caller may compute it once and localize it for many engine IDs.
  // passwordKeyLength is the capacity on entry and digestLength() on
  // success. 1401 for an empty password or a buffer that is too small.
  // The caller must wipe passwordKey when done with it.
  [[nodiscard]] int32_t passwordToKey(const uint8_t* password, uint32_t passwordLength,
                                      uint8_t* passwordKey, uint32_t& passwordKeyLength);

  // localizeKey derives the localized key H(Ku || engineId || Ku) from a
  // passwordToKey result of digestLength() bytes. keyLength is the capacity
  // on entry and digestLength() on success. 1401 for a password key of the
  // wrong length, an engine ID over 32 bytes or a key buffer too small.
  [[nodiscard]] int32_t localizeKey(const uint8_t* passwordKey, uint32_t passwordKeyLength,
                                    const uint8_t* engineId, uint32_t engineIdLength, uint8_t* key,
                                    uint32_t& keyLength);

 protected:
  // hash is the LibTomCrypt descriptor of the protocol's hash function.
  virtual const ltc_hash_descriptor& hash() const = 0;

  // hashStreamInHardware may hash the first total bytes of run repeated
  // (both whole 64-byte blocks) into out with CPU instructions; false when
  // it did not, and passwordToKey then uses hash().
  virtual bool hashStreamInHardware(const uint8_t* run, uint32_t runLength, uint32_t total,
                                    uint8_t* out) const;

 private:
  // keyUsable is true for a key of digestLength() bytes that HMAC can pad.
  bool keyUsable(const uint8_t* key, uint32_t keyLength) const;

  // hmac writes the full HMAC (digestLength() bytes) to mac of the message
  // with its macLength() bytes at macPosition taken as zeros.
  void hmac(const uint8_t* key, uint32_t keyLength, const uint8_t* message, uint32_t messageLength,
            uint32_t macPosition, uint8_t* mac);

  SaltCounter* saltCounter_ = nullptr;
};

// AuthMD5 is HMAC-MD5-96 (RFC 3414 section 6): 16-byte keys.
class AuthMD5 : public Auth {
 public:
  int32_t protocolId() const override;
  const char* protocolName() const override { return "HMAC-MD5"; }
  uint32_t digestLength() const override { return 16; }

 protected:
  const ltc_hash_descriptor& hash() const override;
};

// AuthSHA is HMAC-SHA-96 (RFC 3414 section 7): 20-byte keys.
class AuthSHA : public Auth {
 public:
  int32_t protocolId() const override;
  const char* protocolName() const override { return "HMAC-SHA"; }
  uint32_t digestLength() const override { return 20; }

 protected:
  const ltc_hash_descriptor& hash() const override;
  bool hashStreamInHardware(const uint8_t* run, uint32_t runLength, uint32_t total,
                            uint8_t* out) const override;
};

}  // namespace tovarin
