#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "security/UsmBytes.h"

namespace tovarin {

// DiscoveryTimes holds the engine ID, boots and time that discovery reports
// carried, per message ID, until the session decides whether the report
// came from where its request went. Only then (take) may the values seed
// the time table. It keeps the last few reports; an older one, or a second
// report for the same message ID, is replaced. Any thread may call it.
class DiscoveryTimes {
 public:
  struct Entry {
    int32_t messageId = 0;
    std::array<uint8_t, 32> engineId{};
    uint32_t engineIdLength = 0;
    int32_t engineBoots = 0;
    int32_t engineTime = 0;
  };

  // remember keeps the values of a report answering messageId; engine IDs
  // longer than 32 bytes are not kept.
  void remember(int32_t messageId, UsmSpan engineId, int32_t engineBoots, int32_t engineTime);

  // take moves the values kept for messageId into entry: false when there
  // are none.
  [[nodiscard]] bool take(int32_t messageId, Entry& entry);

 private:
  static constexpr size_t kSlots = 8;
  std::mutex lock_;
  std::array<Entry, kSlots> slots_{};
  std::array<bool, kSlots> used_{};
  size_t next_ = 0;
};

}  // namespace tovarin
