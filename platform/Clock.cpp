/*
 * Reads the system clock as seconds plus milliseconds, and pauses the calling thread through
 * std::this_thread.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace tovarin {

WallTime currentTime() {
  using namespace std::chrono;
  const int64_t sinceEpoch =
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  WallTime now;
  // The milliseconds since the epoch are split by 1000, e.g. 5123 gives 5 seconds and 123
  // milliseconds.
  now.seconds = sinceEpoch / 1000;
  now.milliseconds = static_cast<int32_t>(sinceEpoch % 1000);
  return now;
}

void sleepMilliseconds(int64_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void sleepMicroseconds(int64_t microseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

}  // namespace tovarin
