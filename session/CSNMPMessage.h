#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/UdpSocket.h"
#include "session/SnmpCallback.h"
#include "session/TimeValue.h"

namespace tovarin {

class Pdu;
class SnmpTarget;
class UdpAddress;

// CallbackDataDeleter releases callback data that belongs to the record when
// the record ends without its callback having run (a cancelled request).
using CallbackDataDeleter = void (*)(void* data);

// CSNMPMessage is one outstanding request: its own copies of the request
// PDU, the target (whose timeout and retry count drive retransmission), the
// destination and the message exactly as first sent, plus the deadline of
// the current transmission. The first answer replaces the stored PDU.
class CSNMPMessage {
 public:
  // CSNMPMessage copies everything it is given and arms the deadline. The
  // stored PDU gets errorStatus and errorIndex 0 and the given requestId.
  CSNMPMessage(int32_t requestId, Snmp* session, SocketHandle socket, const SnmpTarget& target,
               const Pdu& pdu, const uint8_t* message, size_t length, const UdpAddress& destination,
               SnmpCallback callback, void* callbackData,
               CallbackDataDeleter dataDeleter = nullptr);
  virtual ~CSNMPMessage();
  CSNMPMessage(const CSNMPMessage&) = delete;
  CSNMPMessage& operator=(const CSNMPMessage&) = delete;

  // armDeadline sets the deadline to now + target timeout x 10 ms; each
  // call counts in armCount (the queue tells current deadlines from stale
  // ones by it).
  void armDeadline();
  uint32_t armCount() const { return armCount_; }

  // onExpiry handles the end of the current transmission: an answered record
  // is only re-armed (0); without retries left -5 is returned and the caller
  // ends the request (it takes the record out of its queue, then notifies
  // it); otherwise one retry is used, the deadline re-armed and the message
  // sent again (-22 when that send fails, else 0).
  int32_t onExpiry();

  // notify calls the callback once with reason and returns 0, or returns 1
  // when there is no callback. The queue calls it only on a record it has
  // already taken out of its table, with no lock held, so the callback may
  // run the event loop, start or cancel requests, and read the pdu and
  // target it is given until it returns.
  int notify(int32_t reason);

  // accept stores an answer: it must come from the request's destination (an
  // IPv4 address and its IPv4-mapped IPv6 form are the same sender) and its
  // type must answer the stored type; a v3 Response must be secured at least
  // at the level the request asked for (the v3 layer has already checked its
  // user and engine). Returns 0 when pdu is stored (taken over: pdu is left
  // cleared), -1 when the datagram is to be dropped (nothing changes then,
  // pdu included). An answer to an inform has its sysUpTime.0 and
  // snmpTrapOID.0 bindings moved into the notification fields.
  int32_t accept(int32_t receiveStatus, Pdu&& pdu, const UdpAddress& from);

  // isDiscovery tells whether the request went to a v3 agent whose engine ID
  // was not known yet: only its answer may teach the engine ID.
  bool isDiscovery() const;

  // noteUndecodable records that a datagram from the destination arrived
  // while the request was pending but could not be decoded, and why (the
  // decodeReceived reason; the latest counts). It does not end the request.
  void noteUndecodable(int32_t reason) { undecodable_ = reason; }
  // undecodable is the reason noted last, 0 when none was.
  int32_t undecodable() const { return undecodable_; }

  int32_t requestId() const { return requestId_; }
  const TimeValue& deadline() const { return deadline_; }
  Snmp* session() const { return session_; }
  SocketHandle socket() const { return socket_; }
  SnmpTarget& target() { return *target_; }
  const Pdu& pdu() const { return *pdu_; }
  // takeAnswer moves the stored PDU (the answer, once accepted) out; the
  // record keeps an empty one.
  Pdu takeAnswer();
  const UdpAddress& destination() const { return *destination_; }
  const std::vector<uint8_t>& message() const { return message_; }
  bool hasCallback() const { return callback_ != nullptr; }
  int32_t status() const { return status_; }
  bool answered() const { return answered_; }

 private:
  void moveInformBindings();

  int32_t requestId_;
  TimeValue deadline_;
  Snmp* session_;
  SocketHandle socket_;
  std::unique_ptr<SnmpTarget> target_;
  std::unique_ptr<Pdu> pdu_;
  std::vector<uint8_t> message_;
  std::unique_ptr<UdpAddress> destination_;
  SnmpCallback callback_;
  void* callbackData_;
  CallbackDataDeleter dataDeleter_;
  int32_t status_ = 0;
  bool answered_ = false;
  uint32_t armCount_ = 0;
  int32_t undecodable_ = 0;
};

// sameSender tells whether a datagram from `from` comes from `destination`:
// equal IP and port, where an IPv4 address equals its IPv4-mapped IPv6 form.
bool sameSender(const UdpAddress& destination, const UdpAddress& from);

}  // namespace tovarin
