/*
 * Checks that runInParallel runs its first callable on another thread and its second on the
 * caller's, returning only after both have run.
 */
#include "platform/ParallelPair.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tovarin;

namespace {

TEST(ParallelPairTest, RunsFirstOnAnotherThreadAndReturnsAfterBoth) {
  std::thread::id firstThread;
  std::thread::id secondThread;
  int firstResult = 0;
  int secondResult = 0;
  runInParallel(
      [&] {
        firstThread = std::this_thread::get_id();
        firstResult = 1;
      },
      [&] {
        secondThread = std::this_thread::get_id();
        secondResult = 2;
      });
  // Reading the results straight after the call relies on runInParallel having finished the first
  // callable before it returns.
  EXPECT_EQ(firstResult, 1);
  EXPECT_EQ(secondResult, 2);
  EXPECT_EQ(secondThread, std::this_thread::get_id());
  EXPECT_NE(firstThread, std::this_thread::get_id());
}

}  // namespace
