#pragma once

#include <cstdint>

namespace tovarin {

// TimeValue is a point of the system clock in seconds since the Unix epoch
// and milliseconds (0 ... 999). It carries every deadline of the event
// machinery. seconds -1 with milliseconds 0 is infinite (no deadline) and
// compares greater than every other value.
class TimeValue {
 public:
  // A zero time that is not yet valid.
  TimeValue() = default;
  TimeValue(int64_t seconds, int32_t milliseconds);

  // infinite returns the value that means "no deadline".
  static TimeValue infinite() { return TimeValue(-1, 0); }

  // now returns the current time.
  static TimeValue now();

  // setNow stores the current time of the system clock.
  void setNow();

  // addMilliseconds adds a non-negative count of milliseconds; an infinite
  // value stays infinite.
  void addMilliseconds(int64_t milliseconds);

  // add adds seconds and microseconds (microseconds / 1000 go to the
  // milliseconds, whole seconds are carried); an infinite value stays
  // infinite.
  void add(int64_t seconds, int64_t microseconds);

  // Remaining is a duration for the readiness wait.
  struct Remaining {
    int64_t seconds = 0;
    int64_t microseconds = 0;
  };

  // remainingUntil returns deadline - this: 1,000,000,000 s for an infinite
  // deadline, 0 when the deadline is not later than this value.
  Remaining remainingUntil(const TimeValue& deadline) const;

  bool isInfinite() const { return seconds_ == -1 && milliseconds_ == 0; }
  bool isValid() const { return valid_; }
  int64_t seconds() const { return seconds_; }
  int32_t milliseconds() const { return milliseconds_; }

  friend bool operator==(const TimeValue& a, const TimeValue& b) {
    return a.seconds_ == b.seconds_ && a.milliseconds_ == b.milliseconds_;
  }
  friend bool operator<(const TimeValue& a, const TimeValue& b);
  friend bool operator>(const TimeValue& a, const TimeValue& b);

 private:
  int64_t seconds_ = 0;
  int32_t milliseconds_ = 0;
  bool valid_ = false;
};

}  // namespace tovarin
