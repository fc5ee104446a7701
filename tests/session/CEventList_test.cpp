#include "session/CEventList.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tovarin;

namespace {

// A source with a fixed deadline, socket and entry count that records what
// the list asks of it.
class FakeSource : public CEvents {
 public:
  FakeSource(int32_t entries, TimeValue deadline, SocketHandle socket, int32_t timeoutResult)
      : entries_(entries), deadline_(deadline), socket_(socket), timeoutResult_(timeoutResult) {}

  int32_t nextTimeout(TimeValue& deadline) override {
    if (deadline_.isInfinite()) {
      return 1;
    }
    deadline = deadline_;
    return 0;
  }
  void fillSelectSets(int& maxSocketPlusOne, SocketSet& readSet, SocketSet&, SocketSet&) override {
    readSet.add(socket_);
    maxSocketPlusOne = std::max(maxSocketPlusOne, socket_ + 1);
  }
  int32_t entryCount() override { return entries_; }
  int32_t handleReady(int, const SocketSet&, const SocketSet&, const SocketSet&) override {
    ++readyCalls;
    return 0;
  }
  int32_t handleTimeouts(const TimeValue&) override {
    ++timeoutCalls;
    return timeoutResult_;
  }
  int32_t isDone() override { return 0; }

  int readyCalls = 0;
  int timeoutCalls = 0;

 private:
  int32_t entries_;
  TimeValue deadline_;
  SocketHandle socket_;
  int32_t timeoutResult_;
};

TEST(CEventList, PassesSkipSourcesWithoutEntries) {
  CEventList list;
  auto busy = std::make_unique<FakeSource>(2, TimeValue(100, 500), 7, -22);
  auto idle = std::make_unique<FakeSource>(0, TimeValue(50, 0), 9, 0);
  auto later = std::make_unique<FakeSource>(1, TimeValue(200, 0), 7, -5);
  FakeSource* busyPtr = busy.get();
  FakeSource* idlePtr = idle.get();
  FakeSource* laterPtr = later.get();
  list.add(std::move(busy));
  list.add(std::move(idle));
  list.add(std::move(later));  // front of the list, called first

  TimeValue next;
  EXPECT_EQ(list.nextTimeout(next), 0);
  EXPECT_EQ(next, TimeValue(100, 500));  // the idle source's earlier one is ignored

  int maxSocketPlusOne = -1;
  SocketSet read;
  SocketSet write;
  SocketSet except;
  read.add(99);  // emptied first
  list.fillSelectSets(maxSocketPlusOne, read, write, except);
  EXPECT_EQ(maxSocketPlusOne, 8);
  EXPECT_EQ(read.count(), 1u);  // socket 7 once, socket 9 not at all
  EXPECT_TRUE(read.contains(7));

  list.dispatchReady(1, read, write, except);
  EXPECT_EQ(busyPtr->readyCalls, 1);
  EXPECT_EQ(laterPtr->readyCalls, 1);
  EXPECT_EQ(idlePtr->readyCalls, 0);

  // The result is that of the last source called (the oldest).
  EXPECT_EQ(list.dispatchTimeouts(TimeValue(300, 0)), -22);
  EXPECT_EQ(idlePtr->timeoutCalls, 0);
}

TEST(CEventList, NoDeadlineIsInfinite) {
  CEventList list;
  list.add(std::make_unique<FakeSource>(1, TimeValue::infinite(), 3, 0));
  TimeValue next(1, 1);
  EXPECT_EQ(list.nextTimeout(next), 0);
  EXPECT_TRUE(next.isInfinite());
}

}  // namespace
