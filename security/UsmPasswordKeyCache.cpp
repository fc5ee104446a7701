#include "security/UsmPasswordKeyCache.h"

#include <mutex>

#include "security/Auth.h"
#include "security/AuthPrivSuite.h"
#include "session/StatusCode.h"

int32_t UsmPasswordKeyCache::passwordKeyFor(AuthPrivSuite& suite, int32_t authProtocol,
                                            UsmSpan password, UsmBytes& passwordKey) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const Entry& entry : entries_) {
    if (entry.authProtocol == authProtocol && usmEqual(usmSpanOf(entry.password), password)) {
      passwordKey = entry.passwordKey;
      return UsmSuccess;
    }
  }
  UsmBytes digest(Auth::maxDigestLength);
  uint32_t digestLength = Auth::maxDigestLength;
  const int32_t result =
      suite.passwordToKey(authProtocol, password.data(), static_cast<uint32_t>(password.size()),
                          digest.data(), digestLength);
  if (result != UsmSuccess) {
    return result;
  }
  ++digestCount_;
  usmShrinkKey(digest, digestLength);
  entries_.push_back(Entry{authProtocol, usmBytesOf(password), digest});
  passwordKey = std::move(digest);
  return UsmSuccess;
}

uint64_t UsmPasswordKeyCache::digestCount() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return digestCount_;
}
