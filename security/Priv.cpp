/*
 * Gives privacy protocols their shared defaults: refusing key extension, trimming a key to the
 * protocol's length, drawing salts from the bound counter, and a helper that lengthens a short
 * localized key by repeated localization through an Auth protocol.
 */
#include "security/Priv.h"

#include <algorithm>
#include <cstring>

#include "security/Auth.h"
#include "security/CryptoSupport.h"
#include "base/StatusCode.h"

namespace tovarin {

int32_t Priv::lengthenKey(const uint8_t*, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t&,
                          uint32_t, Auth&) {
  return UsmFailure;
}

void Priv::trimKey(uint32_t& keyLength) const {
  // With requiredKeyLength() 16, a length of 20 becomes 16 and a length of 10 becomes 0.
  keyLength = keyLength >= requiredKeyLength() ? requiredKeyLength() : 0;
}

bool Priv::takeSalt(uint64_t& value) {
  if (saltCounter_ == nullptr) {
    return false;
  }
  value = saltCounter_->fetch_add(1, std::memory_order_relaxed);
  return true;
}

int32_t Priv::lengthenByPasswordChaining(const uint8_t* engineId, uint32_t engineIdLength,
                                         uint8_t* key, uint32_t& keyLength, uint32_t keyCapacity,
                                         Auth& auth) const {
  if (key == nullptr || keyCapacity < requiredKeyLength() || keyLength > keyCapacity) {
    return UsmFailure;
  }
  while (keyLength < requiredKeyLength()) {
    uint8_t extra[Auth::maxDigestLength];
    ScopedWipe wipeExtra(extra);
    uint32_t extraLength = sizeof extra;
    const int32_t result =
        auth.makeLocalizedKey(key, keyLength, engineId, engineIdLength, extra, extraLength);
    if (result != UsmSuccess) {
      return result;
    }
    // With 32 bytes required, a 20-byte key and a 20-byte digest, the first round copies 12 bytes
    // and the loop ends. A zero count, as when auth yields no bytes, returns 1401 instead of
    // looping forever.
    const uint32_t count =
        std::min({requiredKeyLength() - keyLength, extraLength, keyCapacity - keyLength});
    if (count == 0) {
      return UsmFailure;
    }
    std::memcpy(key + keyLength, extra, count);
    keyLength += count;
  }
  return UsmSuccess;
}

}  // namespace tovarin
