#pragma once

#include <cstdint>

#include "platform/ReadinessWait.h"
#include "platform/SocketSet.h"

namespace tovarin {

// ReadinessWaiter waits until a kept set of sockets has one to read. On
// Linux the sockets are registered with epoll when they join the set and
// leave it when they go, so a wait is one system call that does not hand
// the set to the kernel again. Elsewhere, when epoll cannot be had, or when
// a PollSyscall other than the system's is set (tests inject interrupts or
// fake readiness that way), every wait goes through waitReadable.
class ReadinessWaiter {
 public:
  ReadinessWaiter();
  ~ReadinessWaiter();
  ReadinessWaiter(const ReadinessWaiter&) = delete;
  ReadinessWaiter& operator=(const ReadinessWaiter&) = delete;

  // setPollSyscall routes the waits through syscall; null restores the
  // system's (and with it epoll where there is one).
  void setPollSyscall(PollSyscall* syscall);
  PollSyscall& pollSyscall() { return *pollSyscall_; }

  // watch makes sockets the set the next waits are on. Only the sockets
  // that came or went since the last call change registrations.
  void watch(const SocketSet& sockets);

  // wait behaves like waitReadable on the watched set: it waits up to the
  // timeout (negative parts count as 0) for a watched socket to be readable,
  // an interrupted wait resumed with the time that remains, and stores the
  // ready sockets in ready. Returns their number, 0 on timeout, -1 when the
  // wait failed (ready is then empty).
  int wait(SocketSet& ready, int64_t seconds, int64_t microseconds);

  // usesEpoll tells whether the waits go to epoll (false until the first
  // wait has set it up).
  bool usesEpoll() const { return epoll_ >= 0 && pollSyscall_ == &systemPollSyscall(); }

 private:
  bool epollWanted();
  void registerWatched();
  void checkRegistrations();
  int waitEpoll(SocketSet& ready, int64_t seconds, int64_t microseconds);

  PollSyscall* pollSyscall_;
  SocketSet watched_;
  SocketSet registered_;    // the sockets epoll knows about
  int epoll_ = -1;          // -1 until made, or for good when it could not be
  bool epollFailed_ = false;
  uint64_t closesSeen_ = 0;  // udpSocketCloseCount at the last check
};

}  // namespace tovarin
