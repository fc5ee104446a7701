#pragma once

#include <mutex>

namespace tovarin {

// SnmpSynchronized is the re-entrant lock of the session, the event sources
// and the USM tables: a thread that holds it may take it again (callbacks
// and v3 report sending re-enter the session on the same thread). Every
// lock is matched by one unlock; std::lock_guard<SnmpSynchronized> works.
class SnmpSynchronized {
 public:
  SnmpSynchronized() = default;
  virtual ~SnmpSynchronized() = default;
  SnmpSynchronized(const SnmpSynchronized&) = delete;
  SnmpSynchronized& operator=(const SnmpSynchronized&) = delete;

  // lock waits until this thread holds the lock.
  void lock() { mutex_.lock(); }

  // unlock gives back one hold of the lock.
  void unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

// SnmpUnlocked releases a held SnmpSynchronized for its lifetime and takes
// it again at its end: used where a callback or a send must run without the
// queue lock.
class SnmpUnlocked {
 public:
  explicit SnmpUnlocked(SnmpSynchronized& lock) : lock_(lock) { lock_.unlock(); }
  ~SnmpUnlocked() { lock_.lock(); }
  SnmpUnlocked(const SnmpUnlocked&) = delete;
  SnmpUnlocked& operator=(const SnmpUnlocked&) = delete;

 private:
  SnmpSynchronized& lock_;
};

}  // namespace tovarin
