#include "platform/ReadinessWaiter.h"

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/UdpSocket.h"

#if defined(__linux__)
#include <sys/epoll.h>
#include <unistd.h>
#define TOVARIN_HAVE_EPOLL 1
#else
#define TOVARIN_HAVE_EPOLL 0
#endif

namespace tovarin {

namespace {

#if TOVARIN_HAVE_EPOLL
using Clock = std::chrono::steady_clock;

Clock::duration timeoutOf(int64_t seconds, int64_t microseconds) {
  return std::chrono::seconds(seconds < 0 ? 0 : seconds) +
         std::chrono::microseconds(microseconds < 0 ? 0 : microseconds);
}

// Whole milliseconds, rounded up: waking before the deadline would only
// bring the loop back for the rest.
int millisecondsUntil(Clock::time_point deadline) {
  const Clock::duration left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) {
    return 0;
  }
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
  const int64_t millis = (micros + 999) / 1000;
  return millis > INT32_MAX ? INT32_MAX : static_cast<int>(millis);
}

bool addToEpoll(int epoll, SocketHandle socket) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = socket;
  return ::epoll_ctl(epoll, EPOLL_CTL_ADD, socket, &event) == 0 || errno == EEXIST;
}

void removeFromEpoll(int epoll, SocketHandle socket) {
  epoll_event unused{};
  (void)::epoll_ctl(epoll, EPOLL_CTL_DEL, socket, &unused);  // already gone with its socket: fine
}
#endif

}  // namespace

ReadinessWaiter::ReadinessWaiter() : pollSyscall_(&systemPollSyscall()) {}

ReadinessWaiter::~ReadinessWaiter() {
#if TOVARIN_HAVE_EPOLL
  if (epoll_ >= 0) {
    ::close(epoll_);
  }
#endif
}

void ReadinessWaiter::setPollSyscall(PollSyscall* syscall) {
  pollSyscall_ = syscall != nullptr ? syscall : &systemPollSyscall();
}

void ReadinessWaiter::watch(const SocketSet& sockets) {
  watched_ = sockets;
}

bool ReadinessWaiter::epollWanted() {
#if TOVARIN_HAVE_EPOLL
  if (pollSyscall_ != &systemPollSyscall() || epollFailed_) {
    return false;
  }
  if (epoll_ < 0) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) {
      epollFailed_ = true;  // out of descriptors, say: poll does the job
      return false;
    }
    registered_.clear();
    closesSeen_ = udpSocketCloseCount();
  }
  return true;
#else
  return false;
#endif
}

int ReadinessWaiter::wait(SocketSet& ready, int64_t seconds, int64_t microseconds) {
  if (!epollWanted()) {
    ready = watched_;
    return waitReadable(*pollSyscall_, ready, seconds, microseconds);
  }
  return waitEpoll(ready, seconds, microseconds);
}

// checkRegistrations re-registers every kept socket after a socket was
// closed anywhere: the system drops a closed socket from epoll by itself,
// and its handle may since belong to a new socket that is being watched.
void ReadinessWaiter::checkRegistrations() {
#if TOVARIN_HAVE_EPOLL
  const uint64_t closes = udpSocketCloseCount();
  if (closes == closesSeen_) {
    return;
  }
  closesSeen_ = closes;
  for (SocketHandle socket : registered_) {
    removeFromEpoll(epoll_, socket);
  }
  registered_.clear();
#endif
}

// registerWatched brings epoll's set in line with the watched one, touching
// only the sockets that differ.
void ReadinessWaiter::registerWatched() {
#if TOVARIN_HAVE_EPOLL
  checkRegistrations();
  SocketSet kept;
  for (SocketHandle socket : registered_) {
    if (watched_.contains(socket)) {
      (void)kept.add(socket);
    } else {
      removeFromEpoll(epoll_, socket);
    }
  }
  for (SocketHandle socket : watched_) {
    // A socket that cannot be registered (closed already) is tried again
    // on the next wait.
    if (!kept.contains(socket) && addToEpoll(epoll_, socket)) {
      (void)kept.add(socket);
    }
  }
  registered_ = kept;
#endif
}

int ReadinessWaiter::waitEpoll(SocketSet& ready, int64_t seconds, int64_t microseconds) {
  ready.clear();
#if TOVARIN_HAVE_EPOLL
  registerWatched();
  const Clock::time_point deadline = Clock::now() + timeoutOf(seconds, microseconds);
  epoll_event events[SocketSet::kCapacity];
  int result;
  for (;;) {
    result = ::epoll_wait(epoll_, events, static_cast<int>(SocketSet::kCapacity),
                          millisecondsUntil(deadline));
    if (result >= 0 || errno != EINTR) {
      break;
    }
  }
  if (result < 0) {
    return -1;
  }
  for (int i = 0; i < result; ++i) {
    // An error or hang-up counts as readable, as with poll: the receive
    // then fails and the caller drops it.
    if ((events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0 &&
        watched_.contains(events[i].data.fd)) {
      (void)ready.add(events[i].data.fd);
    }
  }
  return static_cast<int>(ready.count());
#else
  (void)seconds;
  (void)microseconds;
  return -1;
#endif
}

}  // namespace tovarin
