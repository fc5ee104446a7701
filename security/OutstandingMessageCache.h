#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "security/UsmSecurityState.h"
#include "base/SnmpSynchronized.h"
#include "smi/OctetStr.h"

namespace tovarin {

// Origin of an outstanding message: a request this engine sent, or a
// message it received and still has to answer.
inline constexpr int32_t kOriginReceived = 0;
inline constexpr int32_t kOriginSent = 1;

// OutstandingMessage is one v3 message whose answer is still to come (a sent
// request) or still to be built (a received request, or one that is owed a
// report). The security state of a received message carries its user and
// keys to the answer; it is wiped when the entry goes.
struct OutstandingMessage {
  int32_t messageId = 0;
  int32_t requestId = 0;
  OctetStr securityEngineId;
  int32_t securityModel = 0;
  OctetStr securityName;
  int32_t securityLevel = 0;
  OctetStr contextEngineId;
  OctetStr contextName;
  std::unique_ptr<UsmSecurityState> securityState;
  // -1401 for a normal entry, or the code a report is due for.
  int32_t status = 0;
  int32_t origin = kOriginReceived;
};

// OutstandingMessageCache matches answers to the messages they answer. The
// rows of the two origins are kept apart, so that traffic from others can
// never push out a request this engine sent:
// - sent rows live until their answer is accepted or dropRequest removes
//   them; at most kMaxSentEntries are pending at once (a further one is
//   refused, nothing is evicted);
// - received rows are made by whoever sends requests to this engine, and
//   requests nobody responds to would pile up: at most kMaxReceivedEntries
//   are kept, the oldest giving way to a new one.
// Rows are found through their message ID; among rows with the same ID the
// oldest match counts. Every operation takes the cache's lock.
class OutstandingMessageCache {
 public:
  static constexpr size_t kMaxSentEntries = 65536;
  static constexpr size_t kMaxReceivedEntries = 1024;

  // add stores entry: -1401 (MpSuccess); -1404 (MpDuplicateEntry) when a
  // row equals it in message ID, request ID, origin, security engine ID,
  // model, security name, level, context engine ID and context name; -1400
  // (MpFailure) for a sent row while kMaxSentEntries are pending. A refused
  // entry (and its security state) is dropped.
  [[nodiscard]] int32_t add(OutstandingMessage entry);

  // take removes the oldest row with messageId and origin into entry: false
  // when there is none.
  [[nodiscard]] bool take(int32_t messageId, int32_t origin, OutstandingMessage& entry);

  // takeReceived removes the oldest received row with messageId that came
  // from securityName at securityEngineId, securityModel and securityLevel
  // into entry: false when there is none. An answer thus only ever gets the
  // security state of the message it answers.
  [[nodiscard]] bool takeReceived(int32_t messageId, const OctetStr& securityEngineId,
                                  int32_t securityModel, const OctetStr& securityName,
                                  int32_t securityLevel, OutstandingMessage& entry);

  // peek copies the oldest row with messageId and origin into entry, all but
  // its security state (which stays with the row): false when there is none.
  [[nodiscard]] bool peek(int32_t messageId, int32_t origin, OutstandingMessage& entry);

  // hasSent tells whether a sent row with messageId is pending.
  bool hasSent(int32_t messageId);

  // dropRequest removes the oldest row with requestId and origin: false when
  // there is none.
  bool dropRequest(int32_t requestId, int32_t origin);

  // count is the number of rows; sentCount and receivedCount those of each
  // origin.
  size_t count();
  size_t sentCount();
  size_t receivedCount();

 private:
  // Rows of one origin in insertion order (stamp ascending), indexed by
  // message ID and by request ID.
  struct Row {
    uint64_t stamp = 0;
    OutstandingMessage message;
  };
  struct Rows {
    using Order = std::list<Row>;
    Order order;
    std::unordered_multimap<int32_t, Order::iterator> byMessageId;
    std::unordered_multimap<int32_t, Order::iterator> byRequestId;

    void append(uint64_t stamp, OutstandingMessage entry);
    void erase(Order::iterator row);
    bool contains(const OutstandingMessage& entry) const;
    // oldest returns the oldest row with messageId that accepts takes, or
    // order.end().
    template <typename Accepts>
    Order::iterator oldest(int32_t messageId, Accepts accepts);
    // oldestWithRequestId returns the oldest row with requestId, or
    // order.end().
    Order::iterator oldestWithRequestId(int32_t requestId);
  };

  Rows& rowsOf(int32_t origin) { return origin == kOriginSent ? sent_ : received_; }
  bool takeFrom(Rows& rows, Rows::Order::iterator row, OutstandingMessage& entry);

  SnmpSynchronized lock_;
  Rows sent_;
  Rows received_;
  uint64_t nextStamp_ = 0;
};

}  // namespace tovarin
