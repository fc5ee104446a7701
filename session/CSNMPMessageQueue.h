#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "session/CEvents.h"
#include "session/CSNMPMessage.h"

class CEventHub;

// CSNMPMessageQueue is the request source of the event loop: the pending
// requests of one session (newest first), matched to arriving datagrams by
// request ID and sender, retransmitted on expiry. Its lock also guards the
// session's request-ID counter. find, remove and earliest expect the caller
// to hold the lock.
class CSNMPMessageQueue : public CEvents {
 public:
  CSNMPMessageQueue(CEventHub* hub, Snmp* session);
  ~CSNMPMessageQueue() override;

  // add queues a new pending request (copies of everything given) and
  // returns it; takes the lock itself.
  CSNMPMessage* add(int32_t requestId, Snmp* session, SocketHandle socket, const SnmpTarget& target,
                    const Pdu& pdu, const uint8_t* message, size_t length,
                    const UdpAddress& destination, SnmpCallback callback, void* callbackData,
                    CallbackDataDeleter dataDeleter = nullptr);

  // find returns the first record with requestId, or null.
  CSNMPMessage* find(int32_t requestId);

  // remove destroys the record with requestId: 0, or -14 when there is none.
  int32_t remove(int32_t requestId);

  // earliest returns the record with the smallest deadline (on a tie the one
  // added last), or null when the queue is empty.
  CSNMPMessage* earliest();

  // isFinished is true when no record has requestId or its record is
  // answered.
  bool isFinished(int32_t requestId);

  // takeUndecodable returns, and forgets, the undecodable-datagram reason of
  // a synchronous request that timed out (CSNMPMessage::undecodable), or 0
  // when it had none. Takes the lock itself.
  int32_t takeUndecodable(int32_t requestId);

  // cancelSocket tells every request sent on socket that its session closed
  // (-8) and destroys it.
  void cancelSocket(SocketHandle socket);

  int32_t nextTimeout(TimeValue& deadline) override;
  void fillSelectSets(int& maxSocketPlusOne, SocketSet& readSet, SocketSet& writeSet,
                      SocketSet& exceptSet) override;
  int32_t entryCount() override;
  int32_t handleReady(int count, const SocketSet& readSet, const SocketSet& writeSet,
                      const SocketSet& exceptSet) override;
  int32_t handleTimeouts(const TimeValue& now) override;
  int32_t isDone() override;

 private:
  void receiveOne(SocketHandle socket);
  void noteUndecodable(const UdpAddress& from, int32_t reason);

  std::list<std::unique_ptr<CSNMPMessage>> messages_;
  // (request ID, reason) of timed-out synchronous requests whose waiter has
  // not taken them yet.
  std::vector<std::pair<int32_t, int32_t>> undecodableOfExpired_;
  std::vector<int32_t> doneIds_{0};
  CEventHub* hub_;
  Snmp* session_;
};
