/*
 * Keeps the outstanding v3 messages of each origin in a list in insertion order, with two hash
 * multimaps that point at list positions so rows can be found by message ID or by request ID. add
 * appends each row with a stamp from one counter shared by both origins, so stamps ascend along
 * each list and its front is the oldest row. Lookups walk the equal_range of the wanted key and
 * keep the row with the smallest stamp. Removal goes through Rows::erase, so the indexes and the
 * list change together, and each public method holds lock_ for its whole run.
 */
#include "security/OutstandingMessageCache.h"

#include <mutex>
#include <utility>

#include "base/StatusCode.h"

namespace tovarin {

namespace {

// Compares every field except securityState and status, so two rows that differ only in their keys
// or report code still count as duplicates in add.
bool sameMessage(const OutstandingMessage& a, const OutstandingMessage& b) {
  return a.messageId == b.messageId && a.requestId == b.requestId && a.origin == b.origin &&
         a.securityEngineId == b.securityEngineId && a.securityModel == b.securityModel &&
         a.securityName == b.securityName && a.securityLevel == b.securityLevel &&
         a.contextEngineId == b.contextEngineId && a.contextName == b.contextName;
}

}  // namespace

namespace {

// A multimap key can point at several rows, so only the one index entry whose iterator is this row
// is removed; rows sharing its message ID or request ID stay findable.
template <typename Index, typename Iterator>
void unindex(Index& index, int32_t key, Iterator row) {
  auto [first, last] = index.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second == row) {
      index.erase(it);
      return;
    }
  }
}

}  // namespace

// The IDs are read before entry is moved into the list. std::list iterators stay valid while other
// rows are added or erased, which lets the indexes keep them.
void OutstandingMessageCache::Rows::append(uint64_t stamp, OutstandingMessage entry) {
  const int32_t messageId = entry.messageId;
  const int32_t requestId = entry.requestId;
  order.push_back(Row{stamp, std::move(entry)});
  byMessageId.emplace(messageId, std::prev(order.end()));
  byRequestId.emplace(requestId, std::prev(order.end()));
}

// Both indexes are cleared first, while row->message can still be read; once order.erase runs, the
// iterator is dead.
void OutstandingMessageCache::Rows::erase(Order::iterator row) {
  unindex(byMessageId, row->message.messageId, row);
  unindex(byRequestId, row->message.requestId, row);
  order.erase(row);
}

bool OutstandingMessageCache::Rows::contains(const OutstandingMessage& entry) const {
  auto [first, last] = byMessageId.equal_range(entry.messageId);
  for (auto it = first; it != last; ++it) {
    if (sameMessage(it->second->message, entry)) {
      return true;
    }
  }
  return false;
}

// Among rows with messageId that accepts takes, the smallest stamp wins. For example, rows for ID
// 42 stamped 3 and 7 both accepted give the row stamped 3.
template <typename Accepts>
OutstandingMessageCache::Rows::Order::iterator OutstandingMessageCache::Rows::oldest(
    int32_t messageId, Accepts accepts) {
  Order::iterator found = order.end();
  auto [first, last] = byMessageId.equal_range(messageId);
  for (auto it = first; it != last; ++it) {
    if (accepts(it->second->message) &&
        (found == order.end() || it->second->stamp < found->stamp)) {
      found = it->second;
    }
  }
  return found;
}

OutstandingMessageCache::Rows::Order::iterator
OutstandingMessageCache::Rows::oldestWithRequestId(int32_t requestId) {
  Order::iterator found = order.end();
  auto [first, last] = byRequestId.equal_range(requestId);
  for (auto it = first; it != last; ++it) {
    if (found == order.end() || it->second->stamp < found->stamp) {
      found = it->second;
    }
  }
  return found;
}

int32_t OutstandingMessageCache::add(OutstandingMessage entry) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  Rows& rows = rowsOf(entry.origin);
  // The duplicate check comes before the capacity check, so a duplicate is reported as -1404 even
  // when the rows are full.
  if (rows.contains(entry)) {
    return MpDuplicateEntry;
  }
  if (entry.origin == kOriginSent) {
    if (rows.order.size() >= kMaxSentEntries) {
      return MpFailure;
    }
  } else if (rows.order.size() >= kMaxReceivedEntries) {
    rows.erase(rows.order.begin());
  }
  rows.append(nextStamp_++, std::move(entry));
  return MpSuccess;
}

bool OutstandingMessageCache::takeFrom(Rows& rows, Rows::Order::iterator row,
                                       OutstandingMessage& entry) {
  if (row == rows.order.end()) {
    return false;
  }
  // The message is moved out before erase destroys the row, so its security state goes to the
  // caller.
  entry = std::move(row->message);
  rows.erase(row);
  return true;
}

bool OutstandingMessageCache::take(int32_t messageId, int32_t origin, OutstandingMessage& entry) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  Rows& rows = rowsOf(origin);
  return takeFrom(rows, rows.oldest(messageId, [](const OutstandingMessage&) { return true; }),
                  entry);
}

bool OutstandingMessageCache::takeReceived(int32_t messageId, const OctetStr& securityEngineId,
                                           int32_t securityModel, const OctetStr& securityName,
                                           int32_t securityLevel, OutstandingMessage& entry) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  auto sender = [&](const OutstandingMessage& row) {
    return row.securityEngineId == securityEngineId && row.securityModel == securityModel &&
           row.securityName == securityName && row.securityLevel == securityLevel;
  };
  return takeFrom(received_, received_.oldest(messageId, sender), entry);
}

bool OutstandingMessageCache::peek(int32_t messageId, int32_t origin, OutstandingMessage& entry) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  Rows& rows = rowsOf(origin);
  auto found = rows.oldest(messageId, [](const OutstandingMessage&) { return true; });
  if (found == rows.order.end()) {
    return false;
  }
  // Fields are copied one by one because securityState is a unique_ptr that stays with the row.
  // Resetting it keeps the caller's entry from holding an earlier state.
  const OutstandingMessage& row = found->message;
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

bool OutstandingMessageCache::hasSent(int32_t messageId) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  // Only sent rows are consulted; a received row with the same ID does not count.
  return sent_.byMessageId.count(messageId) != 0;
}

bool OutstandingMessageCache::dropRequest(int32_t requestId, int32_t origin) {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  Rows& rows = rowsOf(origin);
  auto row = rows.oldestWithRequestId(requestId);
  if (row == rows.order.end()) {
    return false;
  }
  rows.erase(row);
  return true;
}

size_t OutstandingMessageCache::count() {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  return sent_.order.size() + received_.order.size();
}

size_t OutstandingMessageCache::sentCount() {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  return sent_.order.size();
}

size_t OutstandingMessageCache::receivedCount() {
  std::lock_guard<SnmpSynchronized> guard(lock_);
  return received_.order.size();
}

}  // namespace tovarin
