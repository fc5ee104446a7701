/*
 * Keeps learnt engine IDs in a bounded vector in insertion order; every method holds the same lock
 * for its whole body.
 */
#include "security/EngineIdTable.h"

#include <mutex>

#include "base/StatusCode.h"

namespace tovarin {

int32_t EngineIdTable::remember(const OctetStr& engineId, const OctetStr& host, int32_t port) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  for (EngineIdEntry& row : rows_) {
    // A match on address or on engine ID rewrites that row, so an agent answering from a new
    // address keeps a single row.
    if ((row.port == port && row.host == host) || row.engineId == engineId) {
      row.engineId = engineId;
      row.host = host;
      row.port = port;
      return MpSuccess;
    }
  }
  if (rows_.size() >= kMaxEntries) {
    // Erasing the front drops the oldest row and shifts the rest down one place.
    rows_.erase(rows_.begin());
  }
  rows_.push_back(EngineIdEntry{engineId, host, port});
  return MpSuccess;
}

int32_t EngineIdTable::lookup(OctetStr& engineId, const OctetStr& host, int32_t port) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  for (const EngineIdEntry& row : rows_) {
    if (row.port == port && row.host == host) {
      engineId = row.engineId;
      return MpSuccess;
    }
  }
  return MpFailure;
}

size_t EngineIdTable::count() {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  return rows_.size();
}

}  // namespace tovarin
