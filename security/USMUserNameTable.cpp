/*
 * Holds configured users in a vector searched linearly by user name or by security name.
 * addOrReplace keeps one row per user name, and the lookups return the first row whose security
 * name matches. Every method takes the SnmpSynchronized lock, and copies handed out carry their
 * own password buffers.
 */
#include "security/USMUserNameTable.h"

#include <mutex>

#include "base/StatusCode.h"

namespace tovarin {

namespace {

constexpr uint32_t kInitialCapacity = 10;
constexpr uint32_t kGrowthFactor = 4;

// Wraps the span's bytes in an OctetStr; the length is narrowed to 32 bits.
OctetStr octetsOf(UsmSpan bytes) {
  return OctetStr(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

USMUserNameTable::USMUserNameTable() : capacity_(kInitialCapacity) { rows_.reserve(capacity_); }

int32_t USMUserNameTable::addOrReplace(UsmSpan userName, UsmSpan securityName, int32_t authProtocol,
                                       int32_t privProtocol, UsmSpan authPassword,
                                       UsmSpan privPassword) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  UsmUserNameEntry* row = nullptr;
  // The user name is the key, so a second call with the same name updates this row instead of
  // adding one.
  for (UsmUserNameEntry& candidate : rows_) {
    if (usm::equal(candidate.userName.octets(), userName)) {
      row = &candidate;
      break;
    }
  }
  if (row == nullptr) {
    // Capacity grows 10, 40, 160 and so on before the append, so emplace_back does not reallocate
    // until the next limit.
    if (rows_.size() >= capacity_) {
      capacity_ *= kGrowthFactor;
      rows_.reserve(capacity_);
    }
    // The new row starts with protocols 0 and empty passwords; the steps below fill every field.
    row = &rows_.emplace_back();
    row->userName = octetsOf(userName);
  }
  row->securityName = octetsOf(securityName);
  row->authProtocol = authProtocol;
  row->privProtocol = privProtocol;
  // Assigning a fresh buffer releases (and so wipes) the old password.
  row->authPassword = usm::bytesOf(authPassword);
  row->privPassword = usm::bytesOf(privPassword);
  return UsmSuccess;
}

std::unique_ptr<UsmUserNameEntry> USMUserNameTable::copyBySecurityName(UsmSpan securityName) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const UsmUserNameEntry& row : rows_) {
    if (usm::equal(row.securityName.octets(), securityName)) {
      // A full copy made under the lock, passwords included, so the caller can use it after the
      // lock is released.
      return std::make_unique<UsmUserNameEntry>(row);
    }
  }
  return nullptr;
}

int32_t USMUserNameTable::securityNameFor(UsmSpan userName, OctetStr& out) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const UsmUserNameEntry& row : rows_) {
    if (usm::equal(row.userName.octets(), userName)) {
      out = row.securityName;
      return UsmSuccess;
    }
  }
  return UsmFailure;
}

int32_t USMUserNameTable::userNameFor(UsmSpan securityName, uint32_t capacity, OctetStr& out) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  for (const UsmUserNameEntry& row : rows_) {
    if (usm::equal(row.securityName.octets(), securityName)) {
      // A user name longer than capacity gives UsmFailure and leaves out unchanged, just as when
      // no row is found.
      if (row.userName.byteCount() > capacity) {
        return UsmFailure;
      }
      out = row.userName;
      return UsmSuccess;
    }
  }
  return UsmFailure;
}

uint32_t USMUserNameTable::rowCount() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return static_cast<uint32_t>(rows_.size());
}

uint32_t USMUserNameTable::capacity() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return capacity_;
}

}  // namespace tovarin
