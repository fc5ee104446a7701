/*
 * Keeps the session's event sources and runs each step of the event loop over them while holding
 * the list's own lock. Every step except add and destruction skips sources that have no entries.
 */
#include "session/CEventList.h"

#include <mutex>

namespace tovarin {

CEventList::~CEventList() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  sources_.clear();
}

void CEventList::add(std::unique_ptr<CEvents> source) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  sources_.push_front(std::move(source));
}

int32_t CEventList::nextTimeout(TimeValue& deadline) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  // Starting at infinite means that when no source reports a deadline the result stays infinite; a
  // source returning non-zero is ignored.
  deadline = TimeValue::infinite();
  for (const auto& source : sources_) {
    if (source->entryCount() == 0) {
      continue;
    }
    TimeValue candidate;
    if (source->nextTimeout(candidate) == 0 && candidate < deadline) {
      deadline = candidate;
    }
  }
  return 0;
}

void CEventList::fillSelectSets(int& maxSocketPlusOne, SocketSet& readSet, SocketSet& writeSet,
                                SocketSet& exceptSet) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  // Everything is reset first, so sockets from an earlier pass never carry over.
  maxSocketPlusOne = 0;
  readSet.clear();
  writeSet.clear();
  exceptSet.clear();
  for (const auto& source : sources_) {
    if (source->entryCount() != 0) {
      source->fillSelectSets(maxSocketPlusOne, readSet, writeSet, exceptSet);
    }
  }
}

int32_t CEventList::dispatchReady(int count, const SocketSet& readSet, const SocketSet& writeSet,
                                  const SocketSet& exceptSet) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const auto& source : sources_) {
    if (source->entryCount() == 0) {
      continue;
    }
    // The lock is dropped only for the handleReady call and is taken again when unlocked goes out
    // of scope at the end of each iteration.
    SnmpUnlocked unlocked(*this);
    source->handleReady(count, readSet, writeSet, exceptSet);
  }
  return 0;
}

int32_t CEventList::dispatchTimeouts(const TimeValue& now) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  int32_t result = 0;
  for (const auto& source : sources_) {
    if (source->entryCount() != 0) {
      // Each call overwrites result, so a failure from an earlier source is lost.
      result = source->handleTimeouts(now);
    }
  }
  return result;
}

}  // namespace tovarin
