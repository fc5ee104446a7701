/*
 * Keeps discovery report values in an eight-slot ring guarded by one mutex.
 */
#include "security/DiscoveryTimes.h"

#include <algorithm>

namespace tovarin {

void DiscoveryTimes::remember(int32_t messageId, UsmSpan engineId, int32_t engineBoots,
                              int32_t engineTime) {
  // Empty or over-long engine IDs are dropped before locking, so no slot ever holds a truncated
  // ID.
  if (engineId.empty() || engineId.size() > Entry{}.engineId.size()) {
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  // A slot already holding messageId is reused; otherwise slot next_, the oldest write, is
  // overwritten and the ring advances (next_ 7 becomes 0).
  size_t slot = next_;
  for (size_t i = 0; i < kSlots; ++i) {
    if (used_[i] && slots_[i].messageId == messageId) {
      slot = i;
    }
  }
  if (slot == next_) {
    next_ = (next_ + 1) % kSlots;
  }
  Entry& entry = slots_[slot];
  entry.messageId = messageId;
  entry.engineIdLength = static_cast<uint32_t>(engineId.size());
  std::copy(engineId.begin(), engineId.end(), entry.engineId.begin());
  entry.engineBoots = engineBoots;
  entry.engineTime = engineTime;
  used_[slot] = true;
}

bool DiscoveryTimes::take(int32_t messageId, Entry& entry) {
  std::lock_guard<std::mutex> guard(lock_);
  for (size_t i = 0; i < kSlots; ++i) {
    if (used_[i] && slots_[i].messageId == messageId) {
      entry = slots_[i];
      // Clearing the flag lets each report be taken once.
      used_[i] = false;
      return true;
    }
  }
  return false;
}

}  // namespace tovarin
