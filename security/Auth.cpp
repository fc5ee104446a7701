/*
 * Turns a password into a hash-sized key by hashing it repeated over 1,048,576 bytes, localizes
 * that key for an engine ID by hashing it between two copies of itself, and signs or checks
 * messages with an HMAC built on the protocol's LibTomCrypt hash descriptor. makeLocalizedKey
 * chains passwordToKey into localizeKey. signMessage and verifyMessage both pass keyUsable and
 * then call hmac, which reads the MAC field as zeros. Key buffers and hash states sit under
 * ScopedWipe guards or a WipingAllocator. The MD5 and SHA classes only choose the descriptor and
 * id, and SHA also offers hardware hashing of the repeated stream.
 */
#include "security/Auth.h"

#include <tomcrypt.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "security/CryptoSupport.h"
#include "security/HardwareSha.h"
#include "security/SecurityIds.h"
#include "base/StatusCode.h"
#include "smi/WipingAllocator.h"

namespace tovarin {

namespace {

// RFC 3414 A.2: the password is repeated over one megabyte.
constexpr size_t kPasswordStreamLength = 1048576;
// A run of this many password periods is a whole number of hash blocks.
constexpr uint32_t kPeriodsPerRun = 64;

// RFC 2104 pad bytes.
constexpr uint8_t kInnerPad = 0x36;
constexpr uint8_t kOuterPad = 0x5c;

}  // namespace

// Builds one run of the periodic password stream and then hashes the full megabyte: through
// hashStreamInHardware if the subclass accepts, otherwise by feeding the run to hash() again and
// again. For an 8-byte password the run is 512 bytes and the loop makes 2048 process calls. For a
// 20000-byte password the run would be 1,280,000 bytes, so it is capped at 1,048,576 and hashed in
// one call.
int32_t Auth::passwordToKey(const uint8_t* password, uint32_t passwordLength, uint8_t* passwordKey,
                            uint32_t& passwordKeyLength) {
  if (password == nullptr || passwordLength == 0) {
    return UsmFailure;
  }
  // Checked before the stream is built so that a too-small output buffer does not cost a megabyte
  // of hashing.
  if (passwordKey == nullptr || passwordKeyLength < digestLength()) {
    return UsmFailure;
  }
  // The stream is periodic with period passwordLength, and a run of 64
  // periods is also a whole number of 64-byte blocks: hashing that run over
  // and over (then a prefix of it) hands the hash long inputs instead of one
  // call per block. Very long passwords just spell out the whole stream.
  const size_t run =
      std::min<size_t>(size_t{passwordLength} * kPeriodsPerRun, kPasswordStreamLength);
  std::vector<uint8_t, WipingAllocator<uint8_t>> stream(run);
  for (size_t i = 0; i < run; ++i) {
    stream[i] = password[i % passwordLength];
  }
  // The run is at most 1,048,576 bytes, so the cast to uint32_t cannot truncate. When this returns
  // false, the software path below hashes the same stream.
  if (hashStreamInHardware(stream.data(), static_cast<uint32_t>(run), kPasswordStreamLength,
                           passwordKey)) {
    passwordKeyLength = digestLength();
    return UsmSuccess;
  }
  hash_state state;
  ScopedWipe wipeState(state);
  const ltc_hash_descriptor& h = hash();
  if (h.init(&state) != CRYPT_OK) {
    return UsmFailure;
  }
  for (size_t done = 0; done < kPasswordStreamLength; done += run) {
    // Because run is a multiple of passwordLength, every pass starts again at password[0], so a
    // shortened last pass still continues the period. With a 10-byte password the run is 640
    // bytes: 1638 full passes cover 1,048,320 bytes and the last pass takes 256.
    const size_t length = std::min(run, kPasswordStreamLength - done);
    if (h.process(&state, stream.data(), static_cast<unsigned long>(length)) != CRYPT_OK) {
      return UsmFailure;
    }
  }
  if (h.done(&state, passwordKey) != CRYPT_OK) {
    return UsmFailure;
  }
  passwordKeyLength = digestLength();
  return UsmSuccess;
}

// The n > maxDigestLength check keeps 2n + engineIdLength within the stack buffer. For SHA-1 (n =
// 20) and a 12-byte engine ID, 52 bytes are hashed: the password key in bytes 0–19, the ID in
// bytes 20–31 and the password key again in bytes 32–51. A null engine ID is accepted only with
// length 0.
int32_t Auth::localizeKey(const uint8_t* passwordKey, uint32_t passwordKeyLength,
                          const uint8_t* engineId, uint32_t engineIdLength, uint8_t* key,
                          uint32_t& keyLength) {
  const uint32_t n = digestLength();
  if (n > maxDigestLength || passwordKey == nullptr || passwordKeyLength != n) {
    return UsmFailure;
  }
  if (engineIdLength > maxEngineIdLength || (engineId == nullptr && engineIdLength != 0)) {
    return UsmFailure;
  }
  if (key == nullptr || keyLength < n) {
    return UsmFailure;
  }
  // Ku || engine ID || Ku
  uint8_t buffer[2 * maxDigestLength + maxEngineIdLength];
  ScopedWipe wipeBuffer(buffer);
  std::memcpy(buffer, passwordKey, n);
  if (engineIdLength != 0) {
    std::memcpy(buffer + n, engineId, engineIdLength);
  }
  std::memcpy(buffer + n + engineIdLength, passwordKey, n);
  // keyLength goes in as the capacity, and it is replaced by n only on success, so a failure
  // leaves the caller's value unchanged.
  const int32_t result = digest(buffer, 2 * n + engineIdLength, key, keyLength);
  if (result == UsmSuccess) {
    keyLength = n;
  }
  return result;
}

// Only the cheap checks are made here. A null engine ID with a nonzero length is refused later by
// localizeKey, after the password has been hashed.
int32_t Auth::makeLocalizedKey(const uint8_t* password, uint32_t passwordLength,
                               const uint8_t* engineId, uint32_t engineIdLength, uint8_t* key,
                               uint32_t& keyLength) {
  // Refuse bad arguments before the megabyte of hashing.
  if (engineIdLength > maxEngineIdLength || key == nullptr || keyLength < digestLength()) {
    return UsmFailure;
  }
  uint8_t passwordKey[maxDigestLength];
  ScopedWipe wipePasswordKey(passwordKey);
  uint32_t passwordKeyLength = sizeof passwordKey;
  const int32_t result = passwordToKey(password, passwordLength, passwordKey, passwordKeyLength);
  if (result != UsmSuccess) {
    return result;
  }
  return localizeKey(passwordKey, passwordKeyLength, engineId, engineIdLength, key, keyLength);
}

// Empty input skips process and yields the hash of zero bytes. outCapacity is only checked and
// never updated.
int32_t Auth::digest(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outCapacity) {
  if (out == nullptr || outCapacity < digestLength() || (data == nullptr && length != 0)) {
    return UsmFailure;
  }
  hash_state state;
  ScopedWipe wipeState(state);
  const ltc_hash_descriptor& h = hash();
  if (h.init(&state) != CRYPT_OK) {
    return UsmFailure;
  }
  if (length != 0 && h.process(&state, data, length) != CRYPT_OK) {
    return UsmFailure;
  }
  if (h.done(&state, out) != CRYPT_OK) {
    return UsmFailure;
  }
  return UsmSuccess;
}

// The key must be exactly digestLength() bytes and no longer than one block, so hmac can XOR it
// straight into the pads without hashing it first. The limits against the max constants keep every
// length within the fixed arrays of hmac and its callers.
bool Auth::keyUsable(const uint8_t* key, uint32_t keyLength) const {
  return key != nullptr && keyLength == digestLength() && digestLength() <= maxDigestLength &&
         blockLength() <= maxBlockLength && keyLength <= blockLength() &&
         macLength() <= digestLength() && macLength() <= maxMacLength;
}

// Callers must have passed keyUsable and checked that the MAC lies inside the message. Example: a
// 100-byte message with a 12-byte MAC at 40 is hashed as the inner pad, bytes 0–39, 12 zeros, then
// bytes 52–99. The outer hash covers the outer pad and the inner digest.
void Auth::hmac(const uint8_t* key, uint32_t keyLength, const uint8_t* message,
                uint32_t messageLength, uint32_t macPosition, uint8_t* mac) {
  // The key is never longer than one hash block here (at most 64 bytes).
  static constexpr uint8_t kZeros[maxMacLength] = {};
  const uint32_t block = blockLength();
  const uint32_t macEnd = macPosition + macLength();
  uint8_t innerPad[maxBlockLength];
  uint8_t outerPad[maxBlockLength];
  uint8_t innerDigest[maxDigestLength];
  hash_state state;
  ScopedWipe wipeInner(innerPad);
  ScopedWipe wipeOuter(outerPad);
  ScopedWipe wipeDigest(innerDigest);
  ScopedWipe wipeState(state);
  std::memset(innerPad, kInnerPad, sizeof innerPad);
  std::memset(outerPad, kOuterPad, sizeof outerPad);
  // Pad bytes beyond keyLength keep the plain pad value, which is the same as XOR with a
  // zero-padded key.
  for (uint32_t i = 0; i < keyLength; ++i) {
    innerPad[i] ^= key[i];
    outerPad[i] ^= key[i];
  }
  const ltc_hash_descriptor& h = hash();
  // With valid arguments the LibTomCrypt hash calls cannot fail. The
  // message goes in as three slices, the MAC field as zeros: the received
  // bytes are never written.
  h.init(&state);
  h.process(&state, innerPad, block);
  // A MAC at offset 0 has no leading slice, and a MAC that ends the message has no trailing slice.
  if (macPosition != 0) {
    h.process(&state, message, macPosition);
  }
  h.process(&state, kZeros, macLength());
  if (messageLength > macEnd) {
    h.process(&state, message + macEnd, messageLength - macEnd);
  }
  h.done(&state, innerDigest);
  h.init(&state);
  h.process(&state, outerPad, block);
  h.process(&state, innerDigest, digestLength());
  h.done(&state, mac);
}

// The position test comes before the subtraction, so messageLength - macPosition cannot wrap. A
// 100-byte message with the MAC at 95 leaves 5 bytes, fewer than 12, and fails. Only the first
// macBytes of the full HMAC are written into the message.
int32_t Auth::signMessage(const uint8_t* key, uint32_t keyLength, uint8_t* message,
                          uint32_t messageLength, uint32_t macPosition) {
  const uint32_t macBytes = macLength();
  if (!keyUsable(key, keyLength) || message == nullptr) {
    return UsmFailure;
  }
  // The MAC must lie wholly inside the message.
  if (macPosition > messageLength || messageLength - macPosition < macBytes) {
    return UsmFailure;
  }
  uint8_t mac[maxDigestLength];
  ScopedWipe wipeMac(mac);
  hmac(key, keyLength, message, messageLength, macPosition, mac);
  std::memcpy(message + macPosition, mac, macBytes);
  return UsmSuccess;
}

// The parameter macLength hides the member function, so this->macLength() is needed. Problems with
// the MAC's size or place give the authentication-failure code, while an unusable key gives
// UsmFailure.
int32_t Auth::verifyMessage(const uint8_t* key, uint32_t keyLength, const uint8_t* message,
                            uint32_t messageLength, uint32_t macPosition, uint32_t macLength) {
  if (macLength != this->macLength() || macLength > maxMacLength || message == nullptr) {
    return UsmAuthenticationFailure;
  }
  if (macPosition > messageLength || messageLength - macPosition < macLength) {
    return UsmAuthenticationFailure;
  }
  if (!keyUsable(key, keyLength)) {
    return UsmFailure;
  }
  uint8_t mac[maxDigestLength];
  ScopedWipe wipeMac(mac);
  hmac(key, keyLength, message, messageLength, macPosition, mac);
  // Constant time: every byte is looked at whatever the earlier ones were.
  uint8_t difference = 0;
  // Every received MAC byte is compared with the start of the full HMAC, and any differing bit
  // leaves difference nonzero.
  for (uint32_t i = 0; i < macLength; ++i) {
    difference |= static_cast<uint8_t>(message[macPosition + i] ^ mac[i]);
  }
  return difference == 0 ? UsmSuccess : UsmAuthenticationFailure;
}

// The base class never uses hardware, so passwordToKey always takes the software path unless a
// subclass overrides this.
bool Auth::hashStreamInHardware(const uint8_t*, uint32_t, uint32_t, uint8_t*) const {
  return false;
}

int32_t AuthMD5::protocolId() const { return authMD5; }

const ltc_hash_descriptor& AuthMD5::hash() const { return md5_desc; }

int32_t AuthSHA::protocolId() const { return authSHA; }

const ltc_hash_descriptor& AuthSHA::hash() const { return sha1_desc; }

// Whether the key comes from here is decided only by the return value of HardwareSha::hashRepeated
// for SHA-1.
bool AuthSHA::hashStreamInHardware(const uint8_t* run, uint32_t runLength, uint32_t total,
                                   uint8_t* out) const {
  return HardwareSha::hashRepeated(HardwareSha::Kind::sha1, run, runLength, total, out);
}

}  // namespace tovarin
