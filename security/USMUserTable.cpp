/*
 * Caches keys localized to one engine ID, one row per user name and engine ID, in insertion order.
 * addLocalized removes any matching row and appends the new one at the end, so the front is always
 * the least recently stored row and is the one evicted at maxRows. Lookups match the security
 * name, optionally with the engine ID, and either copy the row or return a pointer into the
 * vector. Every method takes the SnmpSynchronized lock.
 */
#include "security/USMUserTable.h"

#include <mutex>

#include "base/StatusCode.h"

namespace tovarin {

namespace {

constexpr uint32_t kInitialCapacity = 10;
constexpr uint32_t kGrowthFactor = 4;

}  // namespace

USMUserTable::USMUserTable() : capacity_(kInitialCapacity) { rows_.reserve(capacity_); }

int32_t USMUserTable::addLocalized(UsmSpan engineId, UsmSpan userName, UsmSpan securityName,
                                   int32_t authProtocol, UsmSpan authKey, int32_t privProtocol,
                                   UsmSpan privKey) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  // The check runs before the replacement erase, so capacity can grow even when the row count ends
  // up unchanged.
  if (rows_.size() >= capacity_) {
    capacity_ *= kGrowthFactor;
    rows_.reserve(capacity_);
  }
  // Removing the old row rather than overwriting it moves a re-localized user to the end, which
  // keeps it away from eviction.
  for (auto row = rows_.begin(); row != rows_.end(); ++row) {
    if (usm::equal(usm::spanOf(row->userName), userName) &&
        usm::equal(usm::spanOf(row->engineId), engineId)) {
      rows_.erase(row);
      break;
    }
  }
  // Only reached when the user and engine pair was new, since a replacement has already freed one
  // slot.
  if (rows_.size() >= maxRows) {
    rows_.erase(rows_.begin());  // the oldest keys are localized again when needed
  }
  UsmLocalizedUser& row = rows_.emplace_back();
  row.engineId = usm::bytesOf(engineId);
  row.userName = usm::bytesOf(userName);
  row.securityName = usm::bytesOf(securityName);
  row.authProtocol = authProtocol;
  row.authKey = usm::bytesOf(authKey);
  row.privProtocol = privProtocol;
  row.privKey = usm::bytesOf(privKey);
  return UsmSuccess;
}

std::unique_ptr<UsmLocalizedUser> USMUserTable::copyLocalized(UsmSpan engineId,
                                                              UsmSpan securityName) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const UsmLocalizedUser& row : rows_) {
    if (usm::equal(usm::spanOf(row.securityName), securityName) &&
        usm::equal(usm::spanOf(row.engineId), engineId)) {
      // The copy owns its own key buffers, so later eviction or removal of the row does not affect
      // it.
      return std::make_unique<UsmLocalizedUser>(row);
    }
  }
  return nullptr;
}

const UsmLocalizedUser* USMUserTable::findBySecurityName(UsmSpan securityName) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const UsmLocalizedUser& row : rows_) {
    if (usm::equal(usm::spanOf(row.securityName), securityName)) {
      // The pointer goes into rows_, and any append or erase can move or destroy that row.
      return &row;
    }
  }
  return nullptr;
}

int32_t USMUserTable::removeUser(UsmSpan userName) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  // Removes every engine ID's row for this user, since each engine has its own localized keys.
  std::erase_if(rows_, [userName](const UsmLocalizedUser& row) {
    return usm::equal(usm::spanOf(row.userName), userName);
  });
  return UsmSuccess;
}

int32_t USMUserTable::securityNameFor(UsmSpan userName, OctetStr& out) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const UsmLocalizedUser& row : rows_) {
    if (usm::equal(usm::spanOf(row.userName), userName)) {
      out.assignBytes(row.securityName.data(), static_cast<uint32_t>(row.securityName.size()));
      return UsmSuccess;
    }
  }
  return UsmFailure;
}

int32_t USMUserTable::userNameFor(UsmSpan securityName, uint32_t capacity, OctetStr& out) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const UsmLocalizedUser& row : rows_) {
    if (usm::equal(usm::spanOf(row.securityName), securityName)) {
      // Same rule as in USMUserNameTable: a user name too long for capacity gives UsmFailure and
      // leaves out unchanged.
      if (row.userName.size() > capacity) {
        return UsmFailure;
      }
      out.assignBytes(row.userName.data(), static_cast<uint32_t>(row.userName.size()));
      return UsmSuccess;
    }
  }
  return UsmFailure;
}

uint32_t USMUserTable::rowCount() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return static_cast<uint32_t>(rows_.size());
}

uint32_t USMUserTable::capacity() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return capacity_;
}

}  // namespace tovarin
