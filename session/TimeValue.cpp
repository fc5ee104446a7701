/*
 * Reads the platform clock into a seconds and milliseconds pair, moves such points forward with a
 * carry from milliseconds into seconds, and turns the gap to a deadline into a seconds and
 * microseconds wait. The ordering operators rank the infinite value above every finite one, and
 * remainingUntil relies on operator> for its zero case.
 */
#include "session/TimeValue.h"

#include "platform/Clock.h"

namespace tovarin {

namespace {
constexpr int64_t kInfiniteWaitSeconds = 1000000000;
}

TimeValue::TimeValue(int64_t seconds, int32_t milliseconds)
    : seconds_(seconds), milliseconds_(milliseconds), valid_(true) {}

TimeValue TimeValue::now() {
  TimeValue value;
  value.setNow();
  return value;
}

void TimeValue::setNow() {
  const WallTime wall = currentTime();
  seconds_ = wall.seconds;
  milliseconds_ = wall.milliseconds;
  valid_ = true;
}

void TimeValue::addMilliseconds(int64_t milliseconds) {
  valid_ = true;
  // Every call marks the value valid, even when nothing is added; a zero or negative count leaves
  // the time unchanged.
  if (isInfinite() || milliseconds <= 0) {
    return;
  }
  // Example: 800 ms stored plus 450 gives a total of 1250, so seconds_ grows by 1 and
  // milliseconds_ becomes 250.
  const int64_t total = milliseconds_ + milliseconds;
  seconds_ += total / 1000;
  milliseconds_ = static_cast<int32_t>(total % 1000);
}

void TimeValue::add(int64_t seconds, int64_t microseconds) {
  valid_ = true;
  if (isInfinite()) {
    return;
  }
  // Sub-millisecond microseconds are truncated and negative microseconds are ignored, but seconds
  // is added whatever its sign; 900 ms plus 250000 µs gives 1150, a carry of 1 s.
  const int64_t total = milliseconds_ + (microseconds > 0 ? microseconds / 1000 : 0);
  seconds_ += total / 1000 + seconds;
  milliseconds_ = static_cast<int32_t>(total % 1000);
}

TimeValue::Remaining TimeValue::remainingUntil(const TimeValue& deadline) const {
  Remaining remaining;
  if (deadline.isInfinite()) {
    remaining.seconds = kInfiniteWaitSeconds;
    return remaining;
  }
  // An equal or earlier deadline gives the zero duration, and so does an infinite this against a
  // finite deadline, because operator> is then false.
  if (!(deadline > *this)) {
    return remaining;
  }
  int64_t seconds = deadline.seconds_ - seconds_;
  int32_t milliseconds = deadline.milliseconds_ - milliseconds_;
  // Borrow: deadline (10 s, 100 ms) minus now (8 s, 900 ms) gives 2 s and -800 ms, corrected to 1
  // s and 200 ms and returned as 200000 µs.
  if (milliseconds < 0) {
    milliseconds += 1000;
    seconds -= 1;
  }
  remaining.seconds = seconds;
  remaining.microseconds = static_cast<int64_t>(milliseconds) * 1000;
  return remaining;
}

bool operator<(const TimeValue& a, const TimeValue& b) {
  // An infinite a is never less, not even than another infinite value, so two infinite values are
  // neither less nor greater.
  if (a.isInfinite()) {
    return false;
  }
  if (b.isInfinite()) {
    return true;
  }
  if (a.seconds_ != b.seconds_) {
    return a.seconds_ < b.seconds_;
  }
  return a.milliseconds_ < b.milliseconds_;
}

bool operator>(const TimeValue& a, const TimeValue& b) {
  if (b.isInfinite()) {
    return false;
  }
  if (a.isInfinite()) {
    return true;
  }
  if (a.seconds_ != b.seconds_) {
    return a.seconds_ > b.seconds_;
  }
  return a.milliseconds_ > b.milliseconds_;
}

}  // namespace tovarin
