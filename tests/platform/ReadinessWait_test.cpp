/*
 * Checks SocketSet limits and waitReadable against a scripted poll replacement. Each scripted step
 * supplies one poll result and errno and marks descriptors readable, while the replacement records
 * every timeout it is given. waitReadable resumes after EINTR, prunes the set to the ready sockets
 * and empties it on timeout or failure.
 */
#include "platform/ReadinessWait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/SocketSet.h"

using namespace tovarin;

namespace {

TEST(SocketSet, HoldsAtMost64DistinctSockets) {
  SocketSet set;
  EXPECT_FALSE(set.add(kNoSocket));
  EXPECT_TRUE(set.add(5));
  EXPECT_FALSE(set.add(5));  // no duplicate
  EXPECT_EQ(set.count(), 1u);
  // The 63 sockets 100 to 162 plus 5 fill the set to 64.
  for (int s = 100; s < 163; ++s) {
    EXPECT_TRUE(set.add(s));
  }
  EXPECT_EQ(set.count(), 64u);
  EXPECT_FALSE(set.add(1000));  // the 65th is not added
  EXPECT_FALSE(set.contains(1000));
  EXPECT_TRUE(set.contains(162));
  set.clear();
  EXPECT_TRUE(set.empty());
}

// Scripted readiness: each call pops one step, records the timeout it was
// given and marks the listed descriptors readable.
class ScriptedPoll : public PollSyscall {
 public:
  struct Step {
    int result;
    int error;
    std::vector<int> readable;
  };
  std::vector<Step> steps;
  std::vector<timespec> timeouts;

  // The timeout list doubles as the call counter, so the nth call plays step n.
  int poll(pollfd* fds, size_t count, const timespec* timeout) override {
    timeouts.push_back(*timeout);
    // at() throws if waitReadable polls more times than the script has steps.
    Step step = steps.at(timeouts.size() - 1);
    for (size_t i = 0; i < count; ++i) {
      fds[i].revents = 0;
      for (int fd : step.readable) {
        if (fds[i].fd == fd) {
          fds[i].revents = POLLIN;
        }
      }
    }
    errno = step.error;
    return step.result;
  }
};

TEST(ReadinessWait, InterruptedWaitIsResumed) {
  ScriptedPoll poll;
  // Two interrupted polls, then success with descriptor 8 readable.
  poll.steps = {{-1, EINTR, {}}, {-1, EINTR, {}}, {1, 0, {8}}};
  SocketSet set;
  set.add(7);
  set.add(8);
  EXPECT_EQ(waitReadable(poll, set, 2, 0), 1);
  EXPECT_EQ(poll.timeouts.size(), 3u);
  // After the wait the set holds only the ready socket; 7 is removed.
  EXPECT_EQ(set.count(), 1u);
  EXPECT_TRUE(set.contains(8));
  // The resumed waits never ask for more than what was left.
  for (const timespec& t : poll.timeouts) {
    EXPECT_LE(t.tv_sec, 2);
  }
}

TEST(ReadinessWait, OtherFailureEmptiesTheSet) {
  ScriptedPoll poll;
  poll.steps = {{-1, EBADF, {}}};
  SocketSet set;
  set.add(7);
  // Any error other than EINTR ends the wait with -1 at once.
  EXPECT_EQ(waitReadable(poll, set, 0, 10), -1);
  EXPECT_TRUE(set.empty());
}

TEST(ReadinessWait, TimeoutLeavesNothingReady) {
  ScriptedPoll poll;
  poll.steps = {{0, 0, {}}};
  SocketSet set;
  set.add(7);
  EXPECT_EQ(waitReadable(poll, set, 0, 10), 0);
  EXPECT_TRUE(set.empty());
  // Arguments are seconds then microseconds, so 10 microseconds must stay within 10000
  // nanoseconds.
  EXPECT_EQ(poll.timeouts[0].tv_sec, 0);
  EXPECT_LE(poll.timeouts[0].tv_nsec, 10000);
}

TEST(ReadinessWait, HighDescriptorNumbersDoNotOverflow) {
  // A select-based set would index a fixed bitmap by descriptor number.
  ScriptedPoll poll;
  poll.steps = {{1, 0, {70000}}};
  SocketSet set;
  set.add(70000);
  EXPECT_EQ(waitReadable(poll, set, 1, 0), 1);
  EXPECT_TRUE(set.contains(70000));
}

TEST(ReadinessWait, EmptySetWaitsTheTimeoutOnTheSystem) {
  SocketSet set;
  // With no sockets the real poll only sleeps the 1000 microseconds and reports none ready.
  EXPECT_EQ(waitReadable(systemPollSyscall(), set, 0, 1000), 0);
}

}  // namespace
