#pragma once

#include <cstdint>

namespace tovarin {

// WallTime is a point of the system clock: seconds since the Unix epoch and
// the milliseconds of the current second (0 ... 999).
struct WallTime {
  int64_t seconds = 0;
  int32_t milliseconds = 0;
};

// currentTime returns the system clock's current time.
WallTime currentTime();

// sleepMilliseconds / sleepMicroseconds pause the calling thread.
void sleepMilliseconds(int64_t milliseconds);
void sleepMicroseconds(int64_t microseconds);

}  // namespace tovarin
