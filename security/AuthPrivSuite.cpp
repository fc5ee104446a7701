/*
 * Holds the authentication and privacy protocol objects in two vectors of owned pointers, indexed
 * by protocol id, and routes key derivation, encryption, decryption, signing and verification to
 * the object for the requested id. The constructor seeds a shared 64-bit salt counter from the OS
 * random source and registers LibTomCrypt ciphers and hashes. registerDefaults then files the
 * built-in protocols, each bound to that counter. A privacy key is localized with the
 * authentication protocol, lengthened by the privacy object when it is too short, and trimmed.
 * Unregistered ids give the unsupported-protocol codes, and authNone or privNone give empty keys
 * in the key methods.
 */
#include "security/AuthPrivSuite.h"

#include <tomcrypt.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/OsRandom.h"
#include "security/AuthSHA2.h"
#include "security/CryptoSupport.h"
#include "security/PrivAES.h"
#include "security/PrivDES.h"
#include "security/PrivIDEA.h"
#include "base/StatusCode.h"

namespace tovarin {

namespace {

// Both vectors start with ten empty slots, so ids 0 to 9 are filed without growing.
constexpr size_t kInitialSlots = 10;
// A registration beyond the array grows it to id + kGrowthSlack slots.
constexpr size_t kGrowthSlack = 5;
// Room for any localized key and any extended privacy key.
constexpr uint32_t kWorkKeyCapacity = Auth::maxDigestLength;

// Returns null for a negative id, an id past the end, or a slot inside the vector that was never
// filled.
template <typename T>
T* findIn(const std::vector<std::unique_ptr<T>>& slots, int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= slots.size()) {
    return nullptr;
  }
  return slots[static_cast<size_t>(id)].get();
}

// Refuses a null object or a negative id with -1. Registering an id of 12 into ten slots resizes
// to 17, so ids up to 16 need no further growth. A second object with the same id replaces the
// first.
template <typename T>
int registerIn(std::vector<std::unique_ptr<T>>& slots, std::unique_ptr<T> object,
               SaltCounter* saltCounter) {
  if (!object || object->protocolId() < 0) {
    return -1;
  }
  const size_t id = static_cast<size_t>(object->protocolId());
  if (id >= slots.size()) {
    slots.resize(id + kGrowthSlack);
  }
  // The counter is bound before the object is filed, so every stored object already holds it.
  object->bindSaltCounter(saltCounter);
  // An object already filed under the id is destroyed here.
  slots[id] = std::move(object);
  return 0;
}

}  // namespace

// status starts as success and becomes UsmFailure on any failed step, but later steps still run.
// The counter is stored even when fillRandom fails, so status is the only sign of that failure.
AuthPrivSuite::AuthPrivSuite(int32_t& status) : auths_(kInitialSlots), privs_(kInitialSlots) {
  status = UsmSuccess;
  // The salt counter starts at an unpredictable value so that two runs (or
  // two suites) never reuse an IV under the same key.
  uint64_t start = 0;
  if (!fillRandom(&start, sizeof start)) {
    status = UsmFailure;
  }
  saltCounter_.store(start);
  // Every registration is made even when an earlier one failed.
  const ltc_cipher_descriptor* ciphers[] = {&rijndael_desc, &des_desc, &des3_desc};
  for (const ltc_cipher_descriptor* cipher : ciphers) {
    // A negative index from LibTomCrypt marks a failed registration.
    if (register_cipher(cipher) < 0) {
      status = UsmFailure;
    }
  }
  const ltc_hash_descriptor* hashes[] = {&sha1_desc,   &md5_desc,    &sha224_desc,
                                         &sha256_desc, &sha384_desc, &sha512_desc};
  for (const ltc_hash_descriptor* hash : hashes) {
    if (register_hash(hash) < 0) {
      status = UsmFailure;
    }
  }
}

AuthPrivSuite::~AuthPrivSuite() = default;

// Each registerIn returns 0 or -1, so the OR becomes nonzero after any failure. Every protocol is
// still tried, and the function reports only -1 overall.
int AuthPrivSuite::registerDefaults() {
  int result = 0;
  result |= registerAuth(std::make_unique<AuthSHA>());
  result |= registerAuth(std::make_unique<AuthMD5>());
  for (int32_t id : {authSHA224, authSHA256, authSHA384, authSHA512}) {
    result |= registerAuth(std::make_unique<AuthSHA2>(id));
  }
  result |= registerPriv(std::make_unique<PrivDES>());
  result |= registerPriv(std::make_unique<PrivIDEA>());
  result |= registerPriv(std::make_unique<PrivAES>(privAES128));
  result |= registerPriv(std::make_unique<PrivAES>(privAES192));
  result |= registerPriv(std::make_unique<PrivAES>(privAES256));
  result |= registerPriv(std::make_unique<PrivAES>(privAES192C));
  result |= registerPriv(std::make_unique<PrivAES>(privAES256C));
  result |= registerPriv(std::make_unique<Priv3DES_EDE>());
  return result == 0 ? 0 : -1;
}

int AuthPrivSuite::registerAuth(std::unique_ptr<Auth> auth) {
  return registerIn(auths_, std::move(auth), &saltCounter_);
}

int AuthPrivSuite::registerPriv(std::unique_ptr<Priv> priv) {
  return registerIn(privs_, std::move(priv), &saltCounter_);
}

Auth* AuthPrivSuite::findAuth(int32_t id) const { return findIn(auths_, id); }

Priv* AuthPrivSuite::findPriv(int32_t id) const { return findIn(privs_, id); }

// authNone returns success with keyLength 0 and leaves key untouched. A missing password is
// refused before the id is looked up.
int32_t AuthPrivSuite::localizeAuthKey(int32_t authId, const uint8_t* password,
                                       uint32_t passwordLength, const uint8_t* engineId,
                                       uint32_t engineIdLength, uint8_t* key, uint32_t& keyLength) {
  if (authId == authNone) {
    keyLength = 0;
    return UsmSuccess;
  }
  if (password == nullptr || passwordLength == 0) {
    return UsmFailure;
  }
  Auth* auth = findAuth(authId);
  if (auth == nullptr) {
    return UsmUnsupportedAuthProtocol;
  }
  return auth->makeLocalizedKey(password, passwordLength, engineId, engineIdLength, key, keyLength);
}

// The secret here is the password itself, so makePrivKey runs the full password hash.
int32_t AuthPrivSuite::localizePrivKey(int32_t authId, int32_t privId, const uint8_t* password,
                                       uint32_t passwordLength, const uint8_t* engineId,
                                       uint32_t engineIdLength, uint8_t* key, uint32_t& keyLength) {
  return makePrivKey(authId, privId, false, password, passwordLength, engineId, engineIdLength, key,
                     keyLength);
}

int32_t AuthPrivSuite::passwordToKey(int32_t authId, const uint8_t* password,
                                     uint32_t passwordLength, uint8_t* passwordKey,
                                     uint32_t& passwordKeyLength) {
  if (authId == authNone) {
    passwordKeyLength = 0;
    return UsmSuccess;
  }
  if (password == nullptr || passwordLength == 0) {
    return UsmFailure;
  }
  Auth* auth = findAuth(authId);
  if (auth == nullptr) {
    return UsmUnsupportedAuthProtocol;
  }
  return auth->passwordToKey(password, passwordLength, passwordKey, passwordKeyLength);
}

// Only null or zero length is refused here. localizeKey then requires the length to equal the
// protocol's digest length exactly.
int32_t AuthPrivSuite::localizeAuthKeyFromPasswordKey(int32_t authId, const uint8_t* passwordKey,
                                                      uint32_t passwordKeyLength,
                                                      const uint8_t* engineId,
                                                      uint32_t engineIdLength, uint8_t* key,
                                                      uint32_t& keyLength) {
  if (authId == authNone) {
    keyLength = 0;
    return UsmSuccess;
  }
  if (passwordKey == nullptr || passwordKeyLength == 0) {
    return UsmFailure;
  }
  Auth* auth = findAuth(authId);
  if (auth == nullptr) {
    return UsmUnsupportedAuthProtocol;
  }
  return auth->localizeKey(passwordKey, passwordKeyLength, engineId, engineIdLength, key,
                           keyLength);
}

// The secret is an already hashed password key, so only localization runs.
int32_t AuthPrivSuite::localizePrivKeyFromPasswordKey(
    int32_t authId, int32_t privId, const uint8_t* passwordKey, uint32_t passwordKeyLength,
    const uint8_t* engineId, uint32_t engineIdLength, uint8_t* key, uint32_t& keyLength) {
  return makePrivKey(authId, privId, true, passwordKey, passwordKeyLength, engineId, engineIdLength,
                     key, keyLength);
}

// privNone returns an empty key before either id is looked up, even when authId is unknown. The
// privacy id is looked up before the authentication id, so a bad privacy id is reported first. The
// capacity of key is checked before any hashing.
int32_t AuthPrivSuite::makePrivKey(int32_t authId, int32_t privId, bool secretIsPasswordKey,
                                   const uint8_t* secret, uint32_t secretLength,
                                   const uint8_t* engineId, uint32_t engineIdLength, uint8_t* key,
                                   uint32_t& keyLength) {
  if (privId == privNone) {
    keyLength = 0;
    return UsmSuccess;
  }
  if (secret == nullptr || secretLength == 0) {
    return UsmFailure;
  }
  Priv* priv = findPriv(privId);
  if (priv == nullptr) {
    return UsmUnsupportedPrivProtocol;
  }
  Auth* auth = findAuth(authId);
  if (auth == nullptr) {
    return UsmUnsupportedAuthProtocol;
  }
  if (key == nullptr || keyLength < priv->requiredKeyLength()) {
    return UsmFailure;
  }
  // The privacy password is localized with the authentication hash.
  uint8_t work[kWorkKeyCapacity];
  ScopedWipe wipeWork(work);
  uint32_t workLength = sizeof work;
  // With SHA-1 authentication the result is 20 bytes, so a privacy object that requires 32 bytes
  // goes on to lengthenKey below.
  int32_t result = secretIsPasswordKey ? auth->localizeKey(secret, secretLength, engineId,
                                                           engineIdLength, work, workLength)
                                       : auth->makeLocalizedKey(secret, secretLength, engineId,
                                                                engineIdLength, work, workLength);
  if (result != UsmSuccess) {
    return result;
  }
  if (workLength < priv->requiredKeyLength()) {
    // lengthenKey gets the original secret, the authentication object and the full 64-byte
    // capacity of work, so it can extend the localized key in place.
    result = priv->lengthenKey(secret, secretLength, engineId, engineIdLength, work, workLength,
                               sizeof work, *auth);
    if (result != UsmSuccess) {
      return result;
    }
  }
  priv->trimKey(workLength);
  // keyLength (the capacity) was checked against requiredKeyLength().
  std::memcpy(key, work, std::min(workLength, keyLength));
  // The copy and the reported length both use the same minimum: a 20-byte work key with a 64-byte
  // capacity copies 20 bytes and sets keyLength to 20.
  keyLength = std::min(workLength, keyLength);
  return UsmSuccess;
}

// Only the lookup happens here. Key length, salt and output size are checked by the Priv object.
int32_t AuthPrivSuite::encryptPdu(int32_t privId, const uint8_t* key, uint32_t keyLength,
                                  const uint8_t* plaintext, uint32_t plaintextLength, uint8_t* out,
                                  uint32_t& outLength, uint8_t* salt, uint32_t& saltLength,
                                  int32_t engineBoots, int32_t engineTime) {
  Priv* priv = findPriv(privId);
  if (priv == nullptr) {
    return UsmUnsupportedPrivProtocol;
  }
  return priv->encryptScopedPdu(key, keyLength, plaintext, plaintextLength, out, outLength, salt,
                                saltLength, engineBoots, engineTime);
}

int32_t AuthPrivSuite::decryptPdu(int32_t privId, const uint8_t* key, uint32_t keyLength,
                                  const uint8_t* ciphertext, uint32_t ciphertextLength,
                                  uint8_t* out, uint32_t& outLength, const uint8_t* salt,
                                  uint32_t saltLength, int32_t engineBoots, int32_t engineTime) {
  Priv* priv = findPriv(privId);
  if (priv == nullptr) {
    return UsmUnsupportedPrivProtocol;
  }
  return priv->decryptScopedPdu(key, keyLength, ciphertext, ciphertextLength, out, outLength, salt,
                                saltLength, engineBoots, engineTime);
}

// Unlike the key methods, authNone is an error here, since no MAC can be made without
// authentication.
int32_t AuthPrivSuite::signMessage(int32_t authId, const uint8_t* key, uint32_t keyLength,
                                   uint8_t* message, uint32_t messageLength, uint32_t macPosition) {
  if (authId == authNone) {
    return UsmUnsupportedSecurityLevel;
  }
  Auth* auth = findAuth(authId);
  if (auth == nullptr) {
    return UsmUnsupportedAuthProtocol;
  }
  return auth->signMessage(key, keyLength, message, messageLength, macPosition);
}

int32_t AuthPrivSuite::verifyMessage(int32_t authId, const uint8_t* key, uint32_t keyLength,
                                     const uint8_t* message, uint32_t messageLength,
                                     uint32_t macPosition, uint32_t macLength) {
  if (authId == authNone) {
    return UsmUnsupportedSecurityLevel;
  }
  Auth* auth = findAuth(authId);
  if (auth == nullptr) {
    return UsmUnsupportedAuthProtocol;
  }
  return auth->verifyMessage(key, keyLength, message, messageLength, macPosition, macLength);
}

// Returns 0 for an unregistered id, so callers cannot tell an unknown protocol apart from a
// zero-length MAC.
uint32_t AuthPrivSuite::macLengthOf(int32_t authId) const {
  const Auth* auth = findAuth(authId);
  return auth != nullptr ? auth->macLength() : 0;
}

// Returns 0 for an unregistered privacy id, and otherwise the protocol's own size for the given
// plaintext length.
uint32_t AuthPrivSuite::ciphertextLengthOf(int32_t privId, uint32_t plaintextLength) const {
  const Priv* priv = findPriv(privId);
  return priv != nullptr ? priv->ciphertextLength(plaintextLength) : 0;
}

uint32_t AuthPrivSuite::saltLengthOf(int32_t privId) const {
  const Priv* priv = findPriv(privId);
  return priv != nullptr ? priv->saltLength() : 0;
}

}  // namespace tovarin
