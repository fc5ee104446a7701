#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "security/UsmSecurityState.h"
#include "session/SnmpSynchronized.h"
#include "smi/OctetStr.h"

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

// OutstandingMessageCache matches answers to the messages they answer. Rows
// keep their insertion order, so a lookup finds the oldest match. Requests
// that are never answered (cancelled ones, received requests nobody
// responds to, forged traffic) would otherwise pile up: the cache holds at
// most kMaxEntries rows and drops the oldest one to make room.
class OutstandingMessageCache {
 public:
  static constexpr size_t kMaxEntries = 1024;

  // add appends entry: -1401 (MpSuccess), or -1404 (MpDuplicateEntry) when a
  // row equals it in message ID, request ID, origin, security engine ID,
  // model, security name, level, context engine ID and context name; the
  // entry (and its security state) is then dropped.
  [[nodiscard]] int32_t add(OutstandingMessage entry);

  // take removes the first row with messageId and origin into entry: false
  // when there is none.
  [[nodiscard]] bool take(int32_t messageId, int32_t origin, OutstandingMessage& entry);

  // peek copies the first row with messageId and origin into entry, all but
  // its security state (which stays with the row): false when there is none.
  [[nodiscard]] bool peek(int32_t messageId, int32_t origin, OutstandingMessage& entry);

  // dropRequest removes the first row with requestId and origin: false when
  // there is none.
  bool dropRequest(int32_t requestId, int32_t origin);

  // count is the number of rows.
  size_t count();

 private:
  SnmpSynchronized lock_;
  std::vector<OutstandingMessage> rows_;
};
