#pragma once

#include <poll.h>
#include <time.h>

#include <cstddef>
#include <cstdint>

#include "platform/SocketSet.h"

namespace tovarin {

// PollSyscall is the one seam between the event loop and the operating
// system's readiness call. Tests replace it to inject EINTR or fake
// readiness without real sockets or sleeping.
class PollSyscall {
 public:
  virtual ~PollSyscall() = default;

  // poll behaves like ppoll(2) without a signal mask: the number of entries
  // with events, 0 on timeout, -1 with errno on failure. A null timeout
  // waits without limit.
  virtual int poll(pollfd* fds, size_t count, const timespec* timeout);
};

// systemPollSyscall returns the process-wide seam that calls the system.
PollSyscall& systemPollSyscall();

// waitReadable waits until a socket of readSet can be read or the timeout
// (seconds and microseconds, negative parts count as 0) has passed, like
// select on a read set: afterwards readSet holds only the ready sockets.
// An empty set simply waits the timeout. An interrupted wait is resumed
// with the time that remains. Returns the number of ready sockets, 0 on
// timeout, -1 when the wait failed (readSet is then empty).
int waitReadable(PollSyscall& syscall, SocketSet& readSet, int64_t seconds, int64_t microseconds);

}  // namespace tovarin
