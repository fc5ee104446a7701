/*
 * Tests TimeValue, a seconds-plus-milliseconds time that has an infinite value sorting above every
 * finite one. The tests check that addMilliseconds and add(seconds, microseconds) agree and carry
 * milliseconds into seconds. They check that remainingUntil reports the gap as seconds and
 * microseconds, and gives zero when the deadline is not later. They also check that a default
 * value is not valid until setNow stores the clock.
 */
#include "session/TimeValue.h"

#include <gtest/gtest.h>

using namespace tovarin;

namespace {

// Example: 12.900 plus 150 ms gives 900 + 150 = 1050 ms, which carries one second to make 13.050.
// The infinite start reports seconds -1 and milliseconds 0, and stays that way after any addition.
TEST(TimeValue, AddCarriesMilliseconds) {
  struct Case {
    TimeValue start;
    int64_t addMs;
    int64_t seconds;
    int32_t milliseconds;
  };
  const Case cases[] = {
      {TimeValue(12, 900), 150, 13, 50},    {TimeValue(12, 900), 100, 13, 0},
      {TimeValue(12, 900), 0, 12, 900},     {TimeValue(12, 0), 2500, 14, 500},
      {TimeValue::infinite(), 5000, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.start.seconds() << "." << c.start.milliseconds() << " + " << c.addMs);
    TimeValue viaMs = c.start;
    viaMs.addMilliseconds(c.addMs);
    EXPECT_EQ(viaMs.seconds(), c.seconds);
    EXPECT_EQ(viaMs.milliseconds(), c.milliseconds);
    // The (seconds, microseconds) form gives the same result.
    TimeValue viaAdd = c.start;
    // Splits the milliseconds for add(): 2500 ms becomes add(2, 500000) and 150 ms becomes add(0,
    // 150000), so both paths must land on the same value.
    viaAdd.add(c.addMs / 1000, (c.addMs % 1000) * 1000);
    EXPECT_EQ(viaAdd, viaMs);
  }
}

// Example: 10.500 to 12.200 is 12.200 - 10.500 = 1 s 700 ms, reported as 700000 microseconds. An
// infinite deadline yields a fixed 1000000000 seconds, and an infinite start yields zero.
TEST(TimeValue, RemainingUntil) {
  struct Case {
    TimeValue from;
    TimeValue deadline;
    int64_t seconds;
    int64_t microseconds;
  };
  const Case cases[] = {
      {TimeValue(10, 0), TimeValue::infinite(), 1000000000, 0},
      {TimeValue(10, 500), TimeValue(12, 200), 1, 700000},  // borrow a second
      {TimeValue(10, 200), TimeValue(12, 500), 2, 300000},
      {TimeValue(12, 500), TimeValue(12, 500), 0, 0},  // now is not later
      {TimeValue(13, 0), TimeValue(12, 999), 0, 0},    // past deadline
      {TimeValue::infinite(), TimeValue(12, 0), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.seconds() << "." << c.from.milliseconds() << " -> "
                                    << c.deadline.seconds() << "." << c.deadline.milliseconds());
    TimeValue::Remaining r = c.from.remainingUntil(c.deadline);
    EXPECT_EQ(r.seconds, c.seconds);
    EXPECT_EQ(r.microseconds, c.microseconds);
  }
}

TEST(TimeValue, InfiniteComparesGreaterThanEverything) {
  const TimeValue inf = TimeValue::infinite();
  const TimeValue a(100, 5);
  const TimeValue b(100, 6);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(a < inf);
  EXPECT_TRUE(inf > a);
  EXPECT_FALSE(inf < a);
  EXPECT_FALSE(a > inf);
  EXPECT_FALSE(inf < inf);
  EXPECT_FALSE(inf > inf);
  EXPECT_TRUE(inf == TimeValue::infinite());
  EXPECT_TRUE(TimeValue(99, 999) < a);
}

TEST(TimeValue, ValidOnceStored) {
  TimeValue t;
  EXPECT_FALSE(t.isValid());
  t.setNow();
  EXPECT_TRUE(t.isValid());
  EXPECT_GE(t.milliseconds(), 0);
  EXPECT_LE(t.milliseconds(), 999);
  EXPECT_GT(t.seconds(), 1600000000);
}

}  // namespace
