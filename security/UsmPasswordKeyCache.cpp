/*
 * Caches the password digest per authentication protocol and password, so the expensive
 * passwordToKey call runs at most once for each pair that succeeds. passwordKeyFor checks the
 * cache, computes on a miss and stores the result. preparePair computes two digests at once on
 * separate threads. The lock covers only the cache lookups and stores. Two threads that miss
 * together may both compute a digest, and store keeps the first.
 */
#include "security/UsmPasswordKeyCache.h"

#include <mutex>

#include "platform/ParallelPair.h"
#include "security/Auth.h"
#include "security/AuthPrivSuite.h"
#include "base/StatusCode.h"

namespace tovarin {

int32_t UsmPasswordKeyCache::passwordKeyFor(AuthPrivSuite& suite, int32_t authProtocol,
                                            UsmSpan password, UsmBytes& passwordKey) {
  // A hit copies the cached key into passwordKey; a miss leaves passwordKey untouched for
  // computeDigest to fill.
  if (findCached(authProtocol, password, passwordKey)) {
    return UsmSuccess;
  }
  const int32_t result = computeDigest(suite, authProtocol, password, passwordKey);
  if (result == UsmSuccess) {
    // Failures are not cached, so the same bad input fails again on each call.
    store(authProtocol, password, passwordKey);
  }
  return result;
}

void UsmPasswordKeyCache::preparePair(AuthPrivSuite& suite, int32_t authProtocol, UsmSpan first,
                                      UsmSpan second) {
  UsmBytes firstKey;
  UsmBytes secondKey;
  // It returns without doing anything when either password is empty, both are equal, or either is
  // already cached. findCached is evaluated left to right, so a first-password hit skips the
  // second lookup.
  if (first.empty() || second.empty() || usm::equal(first, second) ||
      findCached(authProtocol, first, firstKey) || findCached(authProtocol, second, secondKey)) {
    return;
  }
  int32_t firstResult = UsmFailure;
  int32_t secondResult = UsmFailure;
  // runInParallel must finish both tasks before the results are read. Each task writes only its
  // own result and key.
  runInParallel([&] { firstResult = computeDigest(suite, authProtocol, first, firstKey); },
                [&] { secondResult = computeDigest(suite, authProtocol, second, secondKey); });
  if (firstResult == UsmSuccess) {
    store(authProtocol, first, firstKey);
  }
  if (secondResult == UsmSuccess) {
    store(authProtocol, second, secondKey);
  }
}

uint64_t UsmPasswordKeyCache::digestCount() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return digestCount_;
}

bool UsmPasswordKeyCache::findCached(int32_t authProtocol, UsmSpan password,
                                     UsmBytes& passwordKey) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  const Entry* entry = entryFor(authProtocol, password);
  if (entry == nullptr) {
    return false;
  }
  passwordKey = entry->passwordKey;
  return true;
}

int32_t UsmPasswordKeyCache::computeDigest(AuthPrivSuite& suite, int32_t authProtocol,
                                           UsmSpan password, UsmBytes& passwordKey) {
  // Sized to the largest digest of any protocol. The suite lowers digestLength to the actual
  // digest size.
  UsmBytes digest(Auth::maxDigestLength);
  uint32_t digestLength = Auth::maxDigestLength;
  const int32_t result =
      suite.passwordToKey(authProtocol, password.data(), static_cast<uint32_t>(password.size()),
                          digest.data(), digestLength);
  if (result != UsmSuccess) {
    return result;
  }
  // Trims the buffer to the real digest length, wiping the unused tail bytes before they are
  // dropped.
  usm::shrinkKey(digest, digestLength);
  passwordKey = std::move(digest);
  return UsmSuccess;
}

void UsmPasswordKeyCache::store(int32_t authProtocol, UsmSpan password,
                                const UsmBytes& passwordKey) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  // The count goes up even when another thread already stored this entry, so it counts digests
  // computed, not entries.
  ++digestCount_;
  if (entryFor(authProtocol, password) == nullptr) {  // or another thread stored it meanwhile
    entries_.push_back(Entry{authProtocol, usm::bytesOf(password), passwordKey});
  }
}

const UsmPasswordKeyCache::Entry* UsmPasswordKeyCache::entryFor(int32_t authProtocol,
                                                                UsmSpan password) const {
  // A linear scan keyed by protocol and password bytes: the same password under two protocols
  // gives two entries.
  for (const Entry& entry : entries_) {
    if (entry.authProtocol == authProtocol && usm::equal(usm::spanOf(entry.password), password)) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace tovarin
