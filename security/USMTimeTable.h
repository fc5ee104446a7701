#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "security/UsmBytes.h"
#include "base/SnmpSynchronized.h"

namespace tovarin {

// UsmClock returns the local clock: calendar time in whole seconds.
using UsmClock = int64_t (*)();

// calendarSeconds is the default UsmClock, the system's calendar time.
int64_t calendarSeconds();

// UsmTimeEntry is the boots and time of one authoritative engine. The
// engine's time now is local clock + timeOffset.
struct UsmTimeEntry {
  std::array<uint8_t, 32> engineId{};
  uint32_t engineIdLength = 0;
  int32_t engineBoots = 0;
  int64_t timeOffset = 0;
  int32_t latestReceivedTime = 0;
  // confirmed is false for a row seeded from an unauthenticated discovery
  // report until an authentic message from the engine sets its clock.
  bool confirmed = true;
};

// USMTimeTable keeps the boots and time of every authoritative engine the
// USM has dealt with. Row 0 is the local engine, whose time starts at 0 when
// the table is created. Only authentic messages and this engine's own
// requests add rows; at most maxRows are kept, the oldest remote row giving
// way (the engine is then learnt anew from its next authentic message).
// Engine IDs longer than 32 bytes are cut to 32 when stored. Every
// operation takes the table's lock. Results are USM codes (1400 success).
class USMTimeTable : public SnmpSynchronized {
 public:
  // timeWindow is the RFC 3414 time window in seconds.
  static constexpr int64_t timeWindow = 150;
  // maxEngineBoots marks an engine whose boots counter has run out.
  static constexpr int32_t maxEngineBoots = 2147483647;
  static constexpr uint32_t maxEngineIdLength = 32;
  static constexpr size_t maxRows = 1024;

  // USMTimeTable creates row 0 for the local engine with the given boots.
  // status is 1400.
  USMTimeTable(UsmSpan localEngineId, int32_t engineBoots, UsmClock clock, int32_t& status);

  // addEngine appends a row: engine ID (cut to 32 bytes), boots, latest
  // received time = engineTime and offset = engineTime - local clock. 1400.
  [[nodiscard]] int32_t addEngine(UsmSpan engineId, int32_t engineBoots, int32_t engineTime);

  // seedEngine adds an unconfirmed row for an engine that has none, with
  // the boots and time of its discovery report, so that the first
  // authenticated request is usually in time. The first authentic message
  // from the engine then sets the row whatever its values. An engine that
  // has a row keeps it untouched. 1400.
  [[nodiscard]] int32_t seedEngine(UsmSpan engineId, int32_t engineBoots, int32_t engineTime);

  // engineTimeFor gives the boots and current time of the first row with
  // this engine ID: 1400. No row: boots and time 0, 1410.
  [[nodiscard]] int32_t engineTimeFor(UsmSpan engineId, int32_t& engineBoots, int32_t& engineTime);

  // checkTime decides whether an authenticated message with these boots and
  // time lies in the time window of its engine: 1400 (a remote engine's row
  // then adopts newer values), 1411 outside the window, 1410 for a remote
  // engine that has no row.
  [[nodiscard]] int32_t checkTime(UsmSpan engineId, int32_t engineBoots, int32_t engineTime);

  // checkEngineId is 1400 when the engine has a row; otherwise, when
  // acceptUnknown is set, the engine is added with boots and time 0 (1400),
  // else 1401.
  [[nodiscard]] int32_t checkEngineId(UsmSpan engineId, bool acceptUnknown = true);

  // rowCount / capacity describe the row array (capacity 5, then x4).
  uint32_t rowCount();
  uint32_t capacity();

 private:
  static bool matches(const UsmTimeEntry& row, UsmSpan engineId);
  // findRow returns the first row from index first on with this engine ID.
  UsmTimeEntry* findRow(UsmSpan engineId, size_t first);
  // appendRow adds a row, growing the capacity first when full; the caller
  // holds the lock.
  void appendRow(const UsmTimeEntry& entry);
  int32_t checkLocalTime(const UsmTimeEntry& local, int32_t engineBoots, int32_t engineTime);
  int32_t checkRemoteTime(UsmTimeEntry& row, int32_t engineBoots, int32_t engineTime);
  int64_t now() const { return clock_(); }

  UsmClock clock_;
  std::vector<UsmTimeEntry> rows_;
  uint32_t capacity_ = 5;
};

}  // namespace tovarin
