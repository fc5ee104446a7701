#include "security/OutstandingMessageCache.h"

#include <mutex>
#include <utility>

#include "session/StatusCode.h"

namespace {

bool sameMessage(const OutstandingMessage& a, const OutstandingMessage& b) {
  return a.messageId == b.messageId && a.requestId == b.requestId && a.origin == b.origin &&
         a.securityEngineId == b.securityEngineId && a.securityModel == b.securityModel &&
         a.securityName == b.securityName && a.securityLevel == b.securityLevel &&
         a.contextEngineId == b.contextEngineId && a.contextName == b.contextName;
}

}  // namespace

int32_t OutstandingMessageCache::add(OutstandingMessage entry) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  for (const OutstandingMessage& row : rows_) {
    if (sameMessage(row, entry)) {
      return MpDuplicateEntry;
    }
  }
  if (rows_.size() >= kMaxEntries) {
    rows_.erase(rows_.begin());
  }
  rows_.push_back(std::move(entry));
  return MpSuccess;
}

bool OutstandingMessageCache::take(int32_t messageId, int32_t origin, OutstandingMessage& entry) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  for (auto row = rows_.begin(); row != rows_.end(); ++row) {
    if (row->messageId == messageId && row->origin == origin) {
      entry = std::move(*row);
      rows_.erase(row);
      return true;
    }
  }
  return false;
}

bool OutstandingMessageCache::peek(int32_t messageId, int32_t origin, OutstandingMessage& entry) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  for (const OutstandingMessage& row : rows_) {
    if (row.messageId == messageId && row.origin == origin) {
      entry.messageId = row.messageId;
      entry.requestId = row.requestId;
      entry.securityEngineId = row.securityEngineId;
      entry.securityModel = row.securityModel;
      entry.securityName = row.securityName;
      entry.securityLevel = row.securityLevel;
      entry.contextEngineId = row.contextEngineId;
      entry.contextName = row.contextName;
      entry.securityState.reset();
      entry.status = row.status;
      entry.origin = row.origin;
      return true;
    }
  }
  return false;
}

bool OutstandingMessageCache::dropRequest(int32_t requestId, int32_t origin) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  for (auto row = rows_.begin(); row != rows_.end(); ++row) {
    if (row->requestId == requestId && row->origin == origin) {
      rows_.erase(row);
      return true;
    }
  }
  return false;
}

size_t OutstandingMessageCache::count() {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  return rows_.size();
}
