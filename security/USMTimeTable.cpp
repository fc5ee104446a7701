/*
 * Keeps, for each authoritative engine ID, its boots counter and an offset from the local clock,
 * so an engine's current time is computed as clock plus offset rather than stored. The constructor
 * puts the local engine in row 0; addEngine, seedEngine and checkEngineId add remote rows through
 * appendRow, which evicts the oldest remote row once maxRows is reached. checkTime sends a message
 * to checkLocalTime when it names row 0, else to checkRemoteTime, which may also move the row
 * forward. Public methods after construction take the SnmpSynchronized lock, and private helpers
 * run under it.
 */
#include "security/USMTimeTable.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/Clock.h"
#include "base/StatusCode.h"

namespace tovarin {

namespace {

// The reserved size starts at 5 and grows 5, 20, 80, 320, 1280.
constexpr uint32_t kInitialCapacity = 5;
constexpr uint32_t kGrowthFactor = 4;

// Builds a confirmed row. An ID longer than maxEngineIdLength keeps only its first 32 bytes, so
// two IDs that share those bytes match the same row.
UsmTimeEntry makeEntry(UsmSpan engineId, int32_t engineBoots, int64_t timeOffset,
                       int32_t latestReceivedTime) {
  UsmTimeEntry entry;
  entry.engineIdLength =
      static_cast<uint32_t>(std::min<size_t>(engineId.size(), USMTimeTable::maxEngineIdLength));
  std::copy_n(engineId.begin(), entry.engineIdLength, entry.engineId.begin());
  entry.engineBoots = engineBoots;
  entry.timeOffset = timeOffset;
  entry.latestReceivedTime = latestReceivedTime;
  return entry;
}

}  // namespace

// Default clock when the constructor is given a null clock.
int64_t calendarSeconds() { return currentTime().seconds; }

USMTimeTable::USMTimeTable(UsmSpan localEngineId, int32_t engineBoots, UsmClock clock,
                           int32_t& status)
    : clock_(clock != nullptr ? clock : calendarSeconds), capacity_(kInitialCapacity) {
  rows_.reserve(capacity_);
  // The local engine's time counts from the creation of the table.
  rows_.push_back(makeEntry(localEngineId, engineBoots, -now(), 0));
  status = UsmSuccess;
}

int32_t USMTimeTable::addEngine(UsmSpan engineId, int32_t engineBoots, int32_t engineTime) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  // No search is made for an existing row, and lookups return the first match. Example: engineTime
  // 500 at clock 1000 gives offset -500, so at clock 1060 the engine time reads 560.
  appendRow(makeEntry(engineId, engineBoots, int64_t{engineTime} - now(), engineTime));
  return UsmSuccess;
}

int32_t USMTimeTable::seedEngine(UsmSpan engineId, int32_t engineBoots, int32_t engineTime) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  // An existing row, confirmed or not, is left as it is, so a discovery report cannot overwrite
  // values set by an authentic message.
  if (findRow(engineId, 0) != nullptr) {
    return UsmSuccess;
  }
  UsmTimeEntry entry = makeEntry(engineId, engineBoots, int64_t{engineTime} - now(), engineTime);
  entry.confirmed = false;
  appendRow(entry);
  return UsmSuccess;
}

void USMTimeTable::appendRow(const UsmTimeEntry& entry) {
  if (rows_.size() >= maxRows) {
    rows_.erase(rows_.begin() + 1);  // the oldest remote engine; row 0 is local
  }
  // Capacity only grows: at 5 rows it becomes 20, and reserve keeps later appends from
  // reallocating until 20.
  if (rows_.size() >= capacity_) {
    capacity_ *= kGrowthFactor;
    rows_.reserve(capacity_);
  }
  rows_.push_back(entry);
}

int32_t USMTimeTable::engineTimeFor(UsmSpan engineId, int32_t& engineBoots, int32_t& engineTime) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  const UsmTimeEntry* row = findRow(engineId, 0);
  if (row == nullptr) {
    engineBoots = 0;
    engineTime = 0;
    return UsmUnknownEngineId;
  }
  engineBoots = row->engineBoots;
  // The current time is derived, not stored. Local row: created at clock 1000 with offset -1000,
  // it reads 100 at clock 1100.
  engineTime = static_cast<int32_t>(now() + row->timeOffset);
  return UsmSuccess;
}

int32_t USMTimeTable::checkTime(UsmSpan engineId, int32_t engineBoots, int32_t engineTime) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  // The local engine is tested first, so the remote search starts at index 1 and a remote row can
  // never stand in for it.
  if (matches(rows_.front(), engineId)) {
    return checkLocalTime(rows_.front(), engineBoots, engineTime);
  }
  UsmTimeEntry* row = findRow(engineId, 1);
  if (row == nullptr) {
    return UsmUnknownEngineId;
  }
  return checkRemoteTime(*row, engineBoots, engineTime);
}

int32_t USMTimeTable::checkLocalTime(const UsmTimeEntry& local, int32_t engineBoots,
                                     int32_t engineTime) {
  // Example: offset -1000, clock 1100, message time 120 gives drift -20, which is inside the
  // 150-second window. A local boots value of maxEngineBoots rejects every message.
  const int64_t drift = now() + local.timeOffset - engineTime;
  const bool inWindow = local.engineBoots != maxEngineBoots && engineBoots == local.engineBoots &&
                        std::llabs(drift) <= timeWindow;
  return inWindow ? UsmSuccess : UsmNotInTimeWindow;
}

// RFC 3414 3.2.7 b: the receiver is not authoritative. Newer boots, or a
// newer time with the same boots, resynchronise the local notion of the
// engine's clock.
int32_t USMTimeTable::checkRemoteTime(UsmTimeEntry& row, int32_t engineBoots, int32_t engineTime) {
  // Example: boots 3, offset -500 and clock 1060 give engineNow 560. Message time 400 is outside
  // because 560 > 550; time 420 is inside.
  const int64_t engineNow = now() + row.timeOffset;
  // Unauthenticated seed values never hold an authentic message back.
  const bool outside =
      row.confirmed &&
      (engineBoots < row.engineBoots ||
       (engineBoots == row.engineBoots && engineNow > int64_t{engineTime} + timeWindow) ||
       row.engineBoots == maxEngineBoots);
  if (outside) {
    return UsmNotInTimeWindow;
  }
  // Only newer values move the row. With latestReceivedTime 500, message time 420 passes but
  // changes nothing, while time 600 at clock 1060 sets the offset to -460.
  if (!row.confirmed || engineBoots > row.engineBoots ||
      (engineBoots == row.engineBoots && engineTime > row.latestReceivedTime)) {
    row.confirmed = true;
    row.engineBoots = engineBoots;
    row.latestReceivedTime = engineTime;
    row.timeOffset = int64_t{engineTime} - now();
  }
  return UsmSuccess;
}

int32_t USMTimeTable::checkEngineId(UsmSpan engineId, bool acceptUnknown) {
  std::lock_guard<SnmpSynchronized> guard(*this);
  if (findRow(engineId, 0) != nullptr) {
    return UsmSuccess;
  }
  if (!acceptUnknown) {
    return UsmFailure;
  }
  // The new row gets boots and time 0 and is confirmed, so the first checkTime that follows
  // rejects older boots.
  return addEngine(engineId, 0, 0);
}

uint32_t USMTimeTable::rowCount() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return static_cast<uint32_t>(rows_.size());
}

uint32_t USMTimeTable::capacity() {
  std::lock_guard<SnmpSynchronized> guard(*this);
  return capacity_;
}

bool USMTimeTable::matches(const UsmTimeEntry& row, UsmSpan engineId) {
  return usm::equal(UsmSpan(row.engineId.data(), row.engineIdLength), engineId);
}

UsmTimeEntry* USMTimeTable::findRow(UsmSpan engineId, size_t first) {
  for (size_t i = first; i < rows_.size(); ++i) {
    if (matches(rows_[i], engineId)) {
      return &rows_[i];
    }
  }
  return nullptr;
}

}  // namespace tovarin
