#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "security/Auth.h"
#include "security/Priv.h"
#include "security/SecurityIds.h"

namespace tovarin {

// AuthPrivSuite is the registry of the authentication and privacy protocols
// of the USM. It owns one object per protocol id and dispatches every request
// by numeric id (SecurityIds.h); the id 1 (none) is answered by the suite
// itself. Results are USM codes (1400 success, see base/StatusCode.h).
// It also owns the 64-bit salt counter that every privacy object draws its
// salts from; the counter starts at a value from the OS random source so
// that no two suites (or runs) reuse an IV under the same key.
//
// Key buffers are borrowed: the caller owns them and wipes them when done.
// Not thread-safe; the USM serialises its calls. passwordToKey only reads
// the registered objects, so two threads may digest passwords at once.
class AuthPrivSuite {
 public:
  // AuthPrivSuite registers the LibTomCrypt descriptors and seeds the salt
  // counter. status is 1400, or 1401 when a registration or the random
  // source failed. No protocol is registered yet: see registerDefaults.
  explicit AuthPrivSuite(int32_t& status);
  ~AuthPrivSuite();
  AuthPrivSuite(const AuthPrivSuite&) = delete;
  AuthPrivSuite& operator=(const AuthPrivSuite&) = delete;

  // registerDefaults registers AuthSHA, AuthMD5, AuthSHA2(4..7), PrivDES,
  // PrivIDEA, PrivAES(4), PrivAES(20), PrivAES(21), PrivAES(22),
  // PrivAES(23) and Priv3DES_EDE. 0, or -1 when any registration failed.
  [[nodiscard]] int registerDefaults();

  // registerAuth takes ownership of auth and files it under its protocol
  // id, destroying any object already there. 0, or -1 for no object or a
  // negative id (the object is then destroyed).
  [[nodiscard]] int registerAuth(std::unique_ptr<Auth> auth);
  // registerPriv is registerAuth for privacy objects.
  [[nodiscard]] int registerPriv(std::unique_ptr<Priv> priv);

  // findAuth returns the object registered under id, or null.
  Auth* findAuth(int32_t id) const;
  // findPriv returns the object registered under id, or null.
  Priv* findPriv(int32_t id) const;

  // localizeAuthKey derives the authentication key for engineId from a
  // password (RFC 3414 A.2). keyLength is the capacity of key on entry and
  // the key length on return (0 for protocol none, which succeeds without
  // looking at the password). 1401 for an empty password, 1412 for an
  // unregistered protocol, else the protocol's result.
  [[nodiscard]] int32_t localizeAuthKey(int32_t authId, const uint8_t* password,
                                        uint32_t passwordLength, const uint8_t* engineId,
                                        uint32_t engineIdLength, uint8_t* key, uint32_t& keyLength);

  // localizePrivKey derives the privacy key for engineId: the password is
  // localized with the authentication protocol's hash, extended when the
  // privacy protocol needs more bytes, then trimmed to exactly
  // requiredKeyLength(). keyLength is the capacity on entry (at least the
  // required length, 32 suits every protocol) and the key length on return
  // (0 for privacy protocol none, which always succeeds). 1401 for an empty
  // password or a small buffer, 1413 / 1412 for unregistered protocols.
  [[nodiscard]] int32_t localizePrivKey(int32_t authId, int32_t privId, const uint8_t* password,
                                        uint32_t passwordLength, const uint8_t* engineId,
                                        uint32_t engineIdLength, uint8_t* key, uint32_t& keyLength);

  // passwordToKey computes the engine-independent password digest (Ku) of
  // the authentication protocol, the expensive step of localization; reuse
  // it with the ...FromPasswordKey functions for any number of engine IDs.
  // passwordKeyLength is the capacity on entry (Auth::maxDigestLength
  // suffices) and the digest length on return (0 for protocol none).
  // 1401 for an empty password or a small buffer, 1412 for an unregistered
  // protocol.
  [[nodiscard]] int32_t passwordToKey(int32_t authId, const uint8_t* password,
                                      uint32_t passwordLength, uint8_t* passwordKey,
                                      uint32_t& passwordKeyLength);

  // localizeAuthKeyFromPasswordKey is localizeAuthKey starting from the
  // passwordToKey result of the same protocol; same results.
  [[nodiscard]] int32_t localizeAuthKeyFromPasswordKey(int32_t authId, const uint8_t* passwordKey,
                                                       uint32_t passwordKeyLength,
                                                       const uint8_t* engineId,
                                                       uint32_t engineIdLength, uint8_t* key,
                                                       uint32_t& keyLength);

  // localizePrivKeyFromPasswordKey is localizePrivKey starting from the
  // passwordToKey result of the privacy password under the authentication
  // protocol's hash; same key, same results.
  [[nodiscard]] int32_t localizePrivKeyFromPasswordKey(
      int32_t authId, int32_t privId, const uint8_t* passwordKey, uint32_t passwordKeyLength,
      const uint8_t* engineId, uint32_t engineIdLength, uint8_t* key, uint32_t& keyLength);

  // encryptPdu is Priv::encryptScopedPdu of the protocol privId (out may be
  // the plaintext); 1413 when none is registered under it.
  [[nodiscard]] int32_t encryptPdu(int32_t privId, const uint8_t* key, uint32_t keyLength,
                                   const uint8_t* plaintext, uint32_t plaintextLength, uint8_t* out,
                                   uint32_t& outLength, uint8_t* salt, uint32_t& saltLength,
                                   int32_t engineBoots, int32_t engineTime);

  // decryptPdu is Priv::decryptScopedPdu of the protocol privId; 1413 when
  // none is registered under it.
  [[nodiscard]] int32_t decryptPdu(int32_t privId, const uint8_t* key, uint32_t keyLength,
                                   const uint8_t* ciphertext, uint32_t ciphertextLength,
                                   uint8_t* out, uint32_t& outLength, const uint8_t* salt,
                                   uint32_t saltLength, int32_t engineBoots, int32_t engineTime);

  // signMessage is Auth::signMessage of the protocol authId; 1403 for
  // protocol none, 1412 when none is registered.
  [[nodiscard]] int32_t signMessage(int32_t authId, const uint8_t* key, uint32_t keyLength,
                                    uint8_t* message, uint32_t messageLength, uint32_t macPosition);

  // verifyMessage is Auth::verifyMessage of the protocol authId; 1403 for
  // protocol none, 1412 when none is registered.
  [[nodiscard]] int32_t verifyMessage(int32_t authId, const uint8_t* key, uint32_t keyLength,
                                      const uint8_t* message, uint32_t messageLength,
                                      uint32_t macPosition, uint32_t macLength);

  // macLengthOf is the MAC length (12 to 48) of authId, or 0 when none is
  // registered.
  uint32_t macLengthOf(int32_t authId) const;
  // ciphertextLengthOf is the length encryptPdu makes of plaintextLength
  // bytes with privId, or 0 when none is registered.
  uint32_t ciphertextLengthOf(int32_t privId, uint32_t plaintextLength) const;
  // saltLengthOf is the salt length (8) of privId, or 0 when none is registered.
  uint32_t saltLengthOf(int32_t privId) const;

  // authSlotCount / privSlotCount are the sizes of the two id-indexed arrays.
  uint32_t authSlotCount() const { return static_cast<uint32_t>(auths_.size()); }
  uint32_t privSlotCount() const { return static_cast<uint32_t>(privs_.size()); }

  // saltCounter is the next salt counter value.
  uint64_t saltCounter() const { return saltCounter_.load(); }

 private:
  // makePrivKey localizes secret for engineId with the authentication hash
  // (secret is the password, or with secretIsPasswordKey its digest),
  // lengthens the key when the privacy protocol needs more and trims it to
  // the protocol's length in key (capacity keyLength).
  [[nodiscard]] int32_t makePrivKey(int32_t authId, int32_t privId, bool secretIsPasswordKey,
                                    const uint8_t* secret, uint32_t secretLength,
                                    const uint8_t* engineId, uint32_t engineIdLength, uint8_t* key,
                                    uint32_t& keyLength);

  std::vector<std::unique_ptr<Auth>> auths_;
  std::vector<std::unique_ptr<Priv>> privs_;
  SaltCounter saltCounter_{0};
};

}  // namespace tovarin
