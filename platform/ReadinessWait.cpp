/*
 * Implements a select-like read wait on top of ppoll. The socket set is copied into a pollfd
 * array, the wait is repeated after EINTR against one steady-clock deadline, and the sockets
 * reported ready are written back over the caller's set. Every system call goes through a
 * PollSyscall, which tests can replace.
 */
#include "platform/ReadinessWait.h"

#include <array>
#include <cerrno>
#include <chrono>

namespace tovarin {

int PollSyscall::poll(pollfd* fds, size_t count, const timespec* timeout) {
  return ::ppoll(fds, static_cast<nfds_t>(count), timeout, nullptr);
}

PollSyscall& systemPollSyscall() {
  static PollSyscall syscall;
  return syscall;
}

namespace {

using Clock = std::chrono::steady_clock;

// A deadline already passed gives a negative remainder, which becomes zero so ppoll returns at
// once. For example, 1500000000 ns becomes tv_sec 1 and tv_nsec 500000000.
timespec toTimespec(std::chrono::nanoseconds duration) {
  if (duration.count() < 0) {
    duration = std::chrono::nanoseconds(0);
  }
  timespec result{};
  result.tv_sec = static_cast<time_t>(duration.count() / 1000000000);
  result.tv_nsec = static_cast<long>(duration.count() % 1000000000);
  return result;
}

}  // namespace

int waitReadable(PollSyscall& syscall, SocketSet& readSet, int64_t seconds, int64_t microseconds) {
  std::array<pollfd, SocketSet::kCapacity> fds{};
  const size_t count = readSet.count();
  for (size_t i = 0; i < count; ++i) {
    fds[i].fd = readSet.at(i);
    fds[i].events = POLLIN;
  }
  const std::chrono::nanoseconds wanted =
      std::chrono::seconds(seconds < 0 ? 0 : seconds) +
      std::chrono::microseconds(microseconds < 0 ? 0 : microseconds);
  // The deadline is fixed once, so each retry after EINTR waits only for the time that remains,
  // not the full timeout again.
  const Clock::time_point deadline = Clock::now() + wanted;

  int result;
  for (;;) {
    timespec timeout = toTimespec(deadline - Clock::now());
    result = syscall.poll(fds.data(), count, &timeout);
    if (result >= 0 || errno != EINTR) {
      break;
    }
  }
  SocketSet ready;
  if (result > 0) {
    for (size_t i = 0; i < count; ++i) {
      // An error or hang-up on the socket is reported as readable, as
      // select would: the receive then fails and the caller drops it.
      if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        ready.add(fds[i].fd);
      }
    }
  }
  // The set is replaced even on timeout or failure, and in those cases it is left empty.
  readSet = ready;
  return result < 0 ? -1 : static_cast<int>(ready.count());
}

}  // namespace tovarin
