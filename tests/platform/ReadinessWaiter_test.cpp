#include "platform/ReadinessWaiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/SocketAddress.h"
#include "platform/UdpSocket.h"

using namespace tovarin;

namespace {

using Clock = std::chrono::steady_clock;

// A loopback socket bound to a port the system chose; closed with the
// object unless taken.
struct LoopbackSocket {
  LoopbackSocket() {
    handle = openUdpSocket(false);
    SocketAddress any;
    ok = handle != kNoSocket && any.setIpv4("127.0.0.1", 0) && bindUdpSocket(handle, any);
    port = ok ? localPort(handle) : 0;
  }
  ~LoopbackSocket() { closeUdpSocket(handle); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool sendTo(const LoopbackSocket& receiver) const {
    SocketAddress to;
    const uint8_t byte = 7;
    return to.setIpv4("127.0.0.1", receiver.port) && sendDatagramTo(handle, &byte, 1, to);
  }
  bool drain() const {
    uint8_t buffer[16];
    SocketAddress from;
    return receiveDatagramFrom(handle, buffer, sizeof buffer, &from) > 0;
  }

  SocketHandle handle = kNoSocket;
  bool ok = false;
  uint16_t port = 0;
};

SocketSet setOf(std::initializer_list<SocketHandle> sockets) {
  SocketSet set;
  for (SocketHandle socket : sockets) {
    (void)set.add(socket);
  }
  return set;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(ReadinessWaiter, ReportsOnlyTheWatchedSocketsThatCanBeRead) {
  LoopbackSocket quiet;
  LoopbackSocket busy;
  LoopbackSocket unwatched;
  LoopbackSocket sender;
  ASSERT_TRUE(quiet.ok && busy.ok && unwatched.ok && sender.ok);
  ReadinessWaiter waiter;
  waiter.watch(setOf({quiet.handle, busy.handle}));
  ASSERT_TRUE(sender.sendTo(busy));
  ASSERT_TRUE(sender.sendTo(unwatched));

  SocketSet ready;
  ASSERT_EQ(waiter.wait(ready, 5, 0), 1);
  EXPECT_TRUE(ready.contains(busy.handle));
  EXPECT_FALSE(ready.contains(quiet.handle));
  EXPECT_TRUE(waiter.usesEpoll());

  // Still unread, so still ready: the same registration serves the next wait.
  ASSERT_EQ(waiter.wait(ready, 5, 0), 1);
  ASSERT_TRUE(busy.drain());
  EXPECT_EQ(waiter.wait(ready, 0, 0), 0);
  EXPECT_TRUE(ready.empty());

  // A socket leaving the set is no longer reported, though it has data.
  ASSERT_TRUE(sender.sendTo(busy));
  waiter.watch(setOf({quiet.handle}));
  EXPECT_EQ(waiter.wait(ready, 0, 20000), 0);
  waiter.watch(setOf({quiet.handle, busy.handle, unwatched.handle}));
  EXPECT_EQ(waiter.wait(ready, 5, 0), 2);
  EXPECT_TRUE(ready.contains(busy.handle) && ready.contains(unwatched.handle));
}

TEST(ReadinessWaiter, TimeoutIsWaitedInFullAndNeverFarExceeded) {
  struct Case {
    int64_t seconds;
    int64_t microseconds;
    double atLeastMs;
  };
  const Case cases[] = {{0, 0, 0}, {0, 30000, 30}, {0, 1500, 1.5}, {-3, -5, 0}};
  LoopbackSocket quiet;
  ASSERT_TRUE(quiet.ok);
  for (const Case& c : cases) {
    for (bool empty : {false, true}) {
      ReadinessWaiter waiter;
      waiter.watch(empty ? SocketSet() : setOf({quiet.handle}));
      SocketSet ready;
      const Clock::time_point start = Clock::now();
      EXPECT_EQ(waiter.wait(ready, c.seconds, c.microseconds), 0);
      const double waited = millisecondsSince(start);
      EXPECT_GE(waited, c.atLeastMs) << c.microseconds;
      EXPECT_LT(waited, c.atLeastMs + 1000) << c.microseconds;
      EXPECT_TRUE(ready.empty());
    }
  }
}

// The system forgets a closed socket by itself; a new socket that gets the
// same handle and is watched must still wake the wait.
TEST(ReadinessWaiter, HandleReusedByANewSocketIsWatchedAgain) {
  LoopbackSocket sender;
  ASSERT_TRUE(sender.ok);
  ReadinessWaiter waiter;
  auto first = std::make_unique<LoopbackSocket>();
  ASSERT_TRUE(first->ok);
  const SocketHandle handle = first->handle;
  waiter.watch(setOf({handle}));
  SocketSet ready;
  EXPECT_EQ(waiter.wait(ready, 0, 0), 0);  // registered now

  first.reset();
  auto second = std::make_unique<LoopbackSocket>();
  ASSERT_TRUE(second->ok);
  ASSERT_EQ(second->handle, handle);  // the lowest free handle comes back
  waiter.watch(setOf({handle}));     // the same set, as far as handles go
  ASSERT_TRUE(sender.sendTo(*second));
  ASSERT_EQ(waiter.wait(ready, 5, 0), 1);
  EXPECT_TRUE(ready.contains(handle));
}

// A wait on a socket closed behind the waiter's back neither fails nor
// reports it; the live sockets are still waited on.
TEST(ReadinessWaiter, ClosedSocketInTheSetIsSkipped) {
  LoopbackSocket live;
  LoopbackSocket sender;
  ASSERT_TRUE(live.ok && sender.ok);
  SocketHandle closed = openUdpSocket(false);
  ASSERT_NE(closed, kNoSocket);
  closeUdpSocket(closed);
  ReadinessWaiter waiter;
  waiter.watch(setOf({closed, live.handle}));
  ASSERT_TRUE(sender.sendTo(live));
  SocketSet ready;
  ASSERT_EQ(waiter.wait(ready, 5, 0), 1);
  EXPECT_TRUE(ready.contains(live.handle));
}

// Counts the waits and answers from the system: a replaced readiness call
// takes every wait, and removing it brings the system's back.
class CountingPoll : public PollSyscall {
 public:
  int poll(pollfd* fds, size_t count, const timespec* timeout) override {
    ++calls;
    return PollSyscall::poll(fds, count, timeout);
  }
  int calls = 0;
};

TEST(ReadinessWaiter, ReplacedPollSyscallTakesTheWaits) {
  LoopbackSocket socket;
  LoopbackSocket sender;
  ASSERT_TRUE(socket.ok && sender.ok);
  CountingPoll counting;
  ReadinessWaiter waiter;
  waiter.watch(setOf({socket.handle}));
  waiter.setPollSyscall(&counting);
  ASSERT_TRUE(sender.sendTo(socket));
  SocketSet ready;
  ASSERT_EQ(waiter.wait(ready, 5, 0), 1);
  EXPECT_TRUE(ready.contains(socket.handle));
  EXPECT_EQ(counting.calls, 1);
  EXPECT_FALSE(waiter.usesEpoll());

  waiter.setPollSyscall(nullptr);
  ASSERT_EQ(waiter.wait(ready, 5, 0), 1);
  EXPECT_EQ(counting.calls, 1);
  EXPECT_EQ(&waiter.pollSyscall(), &systemPollSyscall());
}

}  // namespace
