#include "security/Priv.h"

#include "session/StatusCode.h"

int32_t Priv::lengthenKey(const uint8_t*, uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t&,
                          uint32_t, Auth&) {
  return UsmFailure;
}

void Priv::trimKey(uint32_t& keyLength) const {
  keyLength = keyLength >= requiredKeyLength() ? requiredKeyLength() : 0;
}

bool Priv::takeSalt(uint64_t& value) {
  if (saltCounter_ == nullptr) {
    return false;
  }
  value = saltCounter_->fetch_add(1, std::memory_order_relaxed);
  return true;
}
