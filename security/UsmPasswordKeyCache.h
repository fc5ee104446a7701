#pragma once

#include <cstdint>
#include <vector>

#include "security/UsmBytes.h"
#include "base/SnmpSynchronized.h"

namespace tovarin {

class AuthPrivSuite;

// UsmPasswordKeyCache remembers the password digest (Ku of RFC 3414 A.2,
// one megabyte of hashing) per authentication protocol and password. Ku
// depends on nothing else, so localizing a user's keys for another engine ID,
// or configuring the same password again, costs two short hashes instead of
// a megabyte each. Passwords and digests are wiped when the cache goes away.
// Lookups and insertions take the cache's lock; hashing runs outside it.
class UsmPasswordKeyCache : public SnmpSynchronized {
 public:
  // passwordKeyFor sets passwordKey to Ku of password under the hash of
  // authProtocol, computing it with the suite only when it is not cached:
  // 1400, or the suite's failure (1401 empty password, 1412 unregistered
  // protocol).
  [[nodiscard]] int32_t passwordKeyFor(AuthPrivSuite& suite, int32_t authProtocol, UsmSpan password,
                                       UsmBytes& passwordKey);

  // preparePair caches the digests of two different passwords under the
  // hash of authProtocol, computing them at the same time on two threads
  // when neither is cached yet (a user's authentication and privacy
  // passwords). Otherwise, and on any failure, it leaves the work to
  // passwordKeyFor, which then reports the failure.
  void preparePair(AuthPrivSuite& suite, int32_t authProtocol, UsmSpan first, UsmSpan second);

  // digestCount is how many digests were computed (not served from cache).
  uint64_t digestCount();

 private:
  bool findCached(int32_t authProtocol, UsmSpan password, UsmBytes& passwordKey);
  static int32_t computeDigest(AuthPrivSuite& suite, int32_t authProtocol, UsmSpan password,
                               UsmBytes& passwordKey);
  void store(int32_t authProtocol, UsmSpan password, const UsmBytes& passwordKey);

  struct Entry {
    int32_t authProtocol = 0;
    UsmBytes password;
    UsmBytes passwordKey;
  };

  // entryFor finds the entry of a password under a protocol; the caller
  // holds the lock.
  const Entry* entryFor(int32_t authProtocol, UsmSpan password) const;

  std::vector<Entry> entries_;
  uint64_t digestCount_ = 0;
};

}  // namespace tovarin
