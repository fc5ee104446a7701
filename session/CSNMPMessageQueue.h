#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/SocketAddress.h"
#include "session/CEvents.h"
#include "session/CSNMPMessage.h"
#include "smi/OctetStr.h"

namespace tovarin {

class CEventHub;

// CSNMPMessageQueue is the request source of the event loop: the pending
// requests of one session, matched to arriving datagrams by request ID and
// sender, retransmitted on expiry. Its lock also guards the session's
// request-ID counter. find, remove, detach and earliest expect the caller to
// hold the lock.
//
// The work per answer and per expiry does not grow with the number of
// pending requests: records are found by request ID in a hash table, the
// next deadline comes from a min-heap, and the sockets to wait on are
// counted as requests come and go.
class CSNMPMessageQueue : public CEvents {
 public:
  CSNMPMessageQueue(CEventHub* hub, Snmp* session);
  ~CSNMPMessageQueue() override;

  // add queues a new pending request (copies of everything given) and
  // returns it; takes the lock itself. The request ID must not be pending.
  CSNMPMessage* add(int32_t requestId, Snmp* session, SocketHandle socket, const SnmpTarget& target,
                    const Pdu& pdu, const uint8_t* message, size_t length,
                    const UdpAddress& destination, SnmpCallback callback, void* callbackData,
                    CallbackDataDeleter dataDeleter = nullptr);

  // find returns the record with requestId, or null.
  CSNMPMessage* find(int32_t requestId);

  // remove destroys the record with requestId: 0, or -14 when there is none.
  int32_t remove(int32_t requestId);

  // detach takes the record with requestId out of the queue and hands it to
  // the caller, or returns null when there is none.
  std::unique_ptr<CSNMPMessage> detach(int32_t requestId);

  // earliest returns the record with the smallest deadline (on a tie the one
  // armed last), or null when the queue is empty.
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

  // lastBatchFull tells whether the last pass over the ready sockets read a
  // full batch from one of them, which may have more waiting.
  bool lastBatchFull() const { return lastBatchFull_; }

  // droppedDatagrams counts the datagrams that answered no pending request:
  // undecodable, unauthenticated where authentication was asked for, from
  // another sender, of the wrong type, or for no request at all.
  uint64_t droppedDatagrams() const { return droppedDatagrams_.load(); }

  // DatagramWatch lets a discovery wait on the session's event loop like
  // every request does. While one is set its socket is waited on with the
  // requests'; the sender of every datagram that arrives there is listed
  // (senders, when given: broadcast discovery), and the first datagram no
  // request takes that comes from expected and decodes to 0 or -1415 (the
  // report that answers the discovery probe) ends the watch with the
  // sender's engine ID.
  struct DatagramWatch {
    SocketHandle socket = kNoSocket;
    const UdpAddress* expected = nullptr;
    std::vector<UdpAddress>* senders = nullptr;
    bool done = false;
    OctetStr engineId;
  };

  // setWatch makes watch the queue's one watch (null removes it) and
  // returns the one it replaces, to be set again when this one is done (a
  // discovery started from a callback during another). The caller keeps
  // the watch alive until it is replaced. Takes the lock itself.
  DatagramWatch* setWatch(DatagramWatch* watch);
  // watchDone tells whether watch has ended. Takes the lock itself.
  bool watchDone(const DatagramWatch& watch);

  int32_t nextTimeout(TimeValue& deadline) override;
  void fillSelectSets(int& maxSocketPlusOne, SocketSet& readSet, SocketSet& writeSet,
                      SocketSet& exceptSet) override;
  int32_t entryCount() override;
  int32_t handleReady(int count, const SocketSet& readSet, const SocketSet& writeSet,
                      const SocketSet& exceptSet) override;
  int32_t handleTimeouts(const TimeValue& now) override;
  int32_t isDone() override;

 private:
  // A deadline as it was when a record was armed; stale once the record is
  // gone or armed again.
  struct Deadline {
    TimeValue due;
    uint64_t order;
    int32_t requestId;
    uint32_t armCount;
  };
  struct LaterFirst {
    bool operator()(const Deadline& a, const Deadline& b) const {
      if (a.due < b.due || b.due < a.due) {
        return b.due < a.due;
      }
      return a.order < b.order;  // on a tie the one armed last comes first
    }
  };

  // receiveBatch reads what is waiting on socket, up to kBatchSize
  // datagrams in one call, and handles each; true when the batch was full.
  bool receiveBatch(SocketHandle socket);
  void handleDatagram(uint8_t* bytes, size_t length, const SocketAddress& sender);
  void noteUndecodable(const UdpAddress& from, int32_t reason);
  // offerToWatch shows the watch a datagram no request took.
  void offerToWatch(int32_t receiveStatus, const UdpAddress& from, const OctetStr& engineId);
  void useSocket(SocketHandle socket);
  void pushDeadline(const CSNMPMessage& record);
  // currentRecordOf returns the record entry was armed for, or null when
  // the entry is stale.
  CSNMPMessage* currentRecordOf(const Deadline& entry);
  using Messages = std::unordered_map<int32_t, std::unique_ptr<CSNMPMessage>>;
  std::unique_ptr<CSNMPMessage> detach(Messages::iterator record);
  // socketUse finds the count of socket in socketUse_ (end when none).
  std::vector<std::pair<SocketHandle, size_t>>::iterator socketUse(SocketHandle socket);
  void releaseSocket(SocketHandle socket);

  Messages messages_;
  std::vector<Deadline> deadlines_;  // a heap under LaterFirst
  uint64_t deadlineOrder_ = 0;
  // How many pending requests wait on each socket.
  std::vector<std::pair<SocketHandle, size_t>> socketUse_;
  // The pending synchronous requests: a datagram from their agent that
  // cannot be decoded is noted on them (the tool says so after a timeout).
  std::vector<int32_t> synchronous_;
  // (request ID, reason) of timed-out synchronous requests whose waiter has
  // not taken them yet.
  std::vector<std::pair<int32_t, int32_t>> undecodableOfExpired_;
  static constexpr size_t kBatchSize = 16;
  std::unique_ptr<uint8_t[]> batchBuffer_;  // kBatchSize datagram buffers, made on first use
  bool lastBatchFull_ = false;
  std::vector<int32_t> doneIds_{0};
  std::atomic<uint64_t> droppedDatagrams_{0};
  DatagramWatch* watch_ = nullptr;
  CEventHub* hub_;
  Snmp* session_;
};

}  // namespace tovarin
