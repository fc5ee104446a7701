#pragma once

#include <atomic>
#include <cstdint>

namespace tovarin {

class Auth;

// SaltCounter is the counter that salts are drawn from; threads encrypting at
// once each take a value of their own.
using SaltCounter = std::atomic<uint64_t>;

// Priv is a privacy protocol of the User-based Security Model: it encrypts
// and decrypts the scoped PDU of a v3 message with a localized privacy key
// and forms the salt (msgPrivacyParameters) and IV of each message. The
// protocols are PrivDES, Priv3DES_EDE, PrivAES (128/192/256) and PrivIDEA.
// Every operation returns a USM code (1400 success). Key material and
// cipher state are wiped before an operation returns.
//
// Each encryption takes the current value of the salt counter bound with
// bindSaltCounter and increments it, before any argument is checked; an
// object with no counter bound refuses to encrypt (1405). Taking a salt is
// one atomic step, so concurrent encryptions never share a salt.
class Priv {
 public:
  virtual ~Priv() = default;

  // encryptScopedPdu encrypts plaintextLength bytes into out, which may be
  // the plaintext itself (encryption in place). outLength is
  // the capacity of out on entry and the ciphertext length on success.
  // saltLength is the capacity of salt on entry and 8 on success; the salt
  // is what goes into msgPrivacyParameters. 1405 when the salt or output
  // buffer or the key is too short, 1401 when the cipher fails.
  [[nodiscard]] virtual int32_t encryptScopedPdu(const uint8_t* key, uint32_t keyLength,
                                                 const uint8_t* plaintext, uint32_t plaintextLength,
                                                 uint8_t* out, uint32_t& outLength, uint8_t* salt,
                                                 uint32_t& saltLength, int32_t engineBoots,
                                                 int32_t engineTime) = 0;

  // decryptScopedPdu decrypts ciphertextLength bytes into out with the
  // received salt, boots and time. outLength is the capacity of out on entry
  // and the plaintext length on success (block ciphers leave their padding
  // in place). 1406 for a salt that is not 8 bytes, a ciphertext length the
  // mode cannot take, an output buffer or key that is too short; 1401 when
  // the cipher fails.
  [[nodiscard]] virtual int32_t decryptScopedPdu(const uint8_t* key, uint32_t keyLength,
                                                 const uint8_t* ciphertext,
                                                 uint32_t ciphertextLength, uint8_t* out,
                                                 uint32_t& outLength, const uint8_t* salt,
                                                 uint32_t saltLength, int32_t engineBoots,
                                                 int32_t engineTime) = 0;

  // lengthenKey extends a localized key that is shorter than
  // requiredKeyLength() in place, using auth (the protocol whose hash
  // localized it) and the same engine ID. keyLength is updated; keyCapacity
  // is the room of key. 1401 when the protocol has no extension or the
  // capacity is below requiredKeyLength(); a failing auth call's result.
  [[nodiscard]] virtual int32_t lengthenKey(const uint8_t* password, uint32_t passwordLength,
                                            const uint8_t* engineId, uint32_t engineIdLength,
                                            uint8_t* key, uint32_t& keyLength, uint32_t keyCapacity,
                                            Auth& auth);

  // protocolId is the PrivProtocolId of the protocol (-1 for a broken one).
  virtual int32_t protocolId() const = 0;
  // protocolName is the protocol's name, e.g. "DES" or "AES128".
  virtual const char* protocolName() const = 0;

  // bindSaltCounter makes the object draw its salts from counter.
  void bindSaltCounter(SaltCounter* counter) { saltCounter_ = counter; }

  // ciphertextLength is the length encryptScopedPdu makes of plaintextLength
  // bytes: the same for the stream modes, whole blocks for block ciphers.
  virtual uint32_t ciphertextLength(uint32_t plaintextLength) const { return plaintextLength; }

  // saltLength is the length of the privacy parameters: 8.
  virtual uint32_t saltLength() const { return 8; }
  // requiredKeyLength is the number of localized key bytes the protocol uses.
  virtual uint32_t requiredKeyLength() const = 0;

  // trimKey sets keyLength to requiredKeyLength() when it is at least that
  // long, and to 0 otherwise.
  virtual void trimKey(uint32_t& keyLength) const;

 protected:
  // takeSalt stores the counter's current value in value and increments the
  // counter (wrapping at 2^64) in one atomic step. False when no counter is
  // bound.
  [[nodiscard]] bool takeSalt(uint64_t& value);

  // lengthenByPasswordChaining appends to key, until it holds
  // requiredKeyLength() bytes, the key that auth localizes for engineId from
  // the whole current key taken as a password. Arguments and results as
  // for lengthenKey.
  [[nodiscard]] int32_t lengthenByPasswordChaining(const uint8_t* engineId, uint32_t engineIdLength,
                                                   uint8_t* key, uint32_t& keyLength,
                                                   uint32_t keyCapacity, Auth& auth) const;

 private:
  SaltCounter* saltCounter_ = nullptr;
};

}  // namespace tovarin
