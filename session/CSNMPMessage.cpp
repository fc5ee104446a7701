/*
 * Keeps one outstanding request: private copies of the target, PDU, destination and sent bytes,
 * and a deadline taken from the target's timeout. onExpiry drives retransmission by spending the
 * target copy's retry count, and accept checks and stores an answer in place of the request PDU.
 * notify runs the callback at most once. The destructor frees the callback data only when the
 * callback never ran, and wipes the sent bytes.
 */
#include "session/CSNMPMessage.h"

#include <utility>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "platform/SecureWipe.h"
#include "session/SnmpDatagram.h"
#include "base/StatusCode.h"
#include "pdu/Pdu.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"
#include "smi/WellKnownOids.h"

namespace tovarin {

// Delegates the whole comparison to UdpAddress::sameEndpoint.
bool sameSender(const UdpAddress& destination, const UdpAddress& from) {
  return destination.sameEndpoint(from);
}

CSNMPMessage::CSNMPMessage(int32_t requestId, Snmp* session, SocketHandle socket,
                           const SnmpTarget& target, const Pdu& pdu, const uint8_t* message,
                           size_t length, const UdpAddress& destination, SnmpCallback callback,
                           void* callbackData, CallbackDataDeleter dataDeleter)
    : requestId_(requestId),
      session_(session),
      socket_(socket),
      target_(target.copy()),
      pdu_(std::make_unique<Pdu>(pdu)),
      message_(message, message + length),
      destination_(std::make_unique<UdpAddress>(destination)),
      callback_(callback),
      callbackData_(callbackData),
      dataDeleter_(dataDeleter) {
  // The stored copy carries the queue's request ID whatever the caller's PDU held, and the error
  // fields are cleared.
  pdu_->setErrorStatus(0);
  pdu_->setErrorIndex(0);
  pdu_->setRequestId(requestId);
  // Arming here makes armCount 1 for the first transmission, which matches the queue's first heap
  // entry for this record.
  armDeadline();
}

CSNMPMessage::~CSNMPMessage() {
  // notify clears callback_ before calling, so the data is deleted only for a record that ended
  // without notifying, such as one removed from the queue.
  if (callback_ != nullptr && dataDeleter_ != nullptr) {
    dataDeleter_(callbackData_);
  }
  // The message as sent: a v1/v2c community travels in it in clear.
  secureWipe(message_.data(), message_.size());
}

void CSNMPMessage::armDeadline() {
  ++armCount_;
  deadline_.setNow();
  // The timeout is in hundredths of a second: a timeout of 150 gives 1500 ms. Widening before the
  // multiply keeps large timeouts from overflowing.
  deadline_.addMilliseconds(static_cast<int64_t>(target_->timeout()) * 10);
}

int32_t CSNMPMessage::onExpiry() {
  // An answered record stays pending only while a synchronous waiter has not taken it, so its
  // deadline is renewed without a resend.
  if (answered_) {
    armDeadline();
    return StatusSuccess;
  }
  // With retries 2, the first and second expiries each resend (2→1, 1→0) and the third returns
  // StatusTimeout, so there are three transmissions in all.
  if (target_->retries() <= 0) {
    return StatusTimeout;
  }
  target_->setRetries(target_->retries() - 1);
  // Re-armed before the send, so a failed send still leaves a fresh deadline for the queue to
  // push.
  armDeadline();
  if (sendDatagram(socket_, message_.data(), message_.size(), *destination_) != 0) {
    return StatusTransportError;
  }
  return StatusSuccess;
}

int CSNMPMessage::notify(int32_t reason) {
  if (callback_ == nullptr) {
    return 1;
  }
  // Cleared first, so a nested notify from inside the callback returns 1 and the destructor does
  // not free data the callback was given.
  SnmpCallback callback = callback_;
  callback_ = nullptr;
  callback(reason, session_, *pdu_, *target_, callbackData_);
  return 0;
}

int32_t CSNMPMessage::accept(int32_t receiveStatus, Pdu&& pdu, const UdpAddress& from) {
  // Every check comes before any change, so a rejected datagram leaves the record untouched.
  if (!sameSender(*destination_, from)) {
    return StatusError;
  }
  if (!isReplyTypeFor(pdu_->pduType(), pdu.pduType())) {
    return StatusError;
  }
  if (target_->version() == version3 && pdu.pduType() == kResponsePdu &&
      pdu.securityLevel() < pdu_->securityLevel()) {
    return StatusError;  // an unauthenticated answer to an authenticated request
  }
  // Taken before the move below overwrites the stored request type.
  const bool wasInform = pdu_->pduType() == kInformRequestPdu;
  answered_ = true;
  *pdu_ = std::move(pdu);
  status_ = receiveStatus;
  if (wasInform && pdu_->pduType() == kResponsePdu) {
    moveInformBindings();
  }
  return StatusSuccess;
}

Pdu CSNMPMessage::takeAnswer() { return std::move(*pdu_); }

bool CSNMPMessage::isDiscovery() const {
  return target_->kind() == TargetKind::UserTarget && target_->version() == version3 &&
         static_cast<const UTarget&>(*target_).engineId().byteCount() == 0;
}

void CSNMPMessage::moveInformBindings() {
  if (pdu_->bindingCount() < 2) {
    return;
  }
  VarBind upTime;
  VarBind trapOid;
  if (!pdu_->getBinding(upTime, 0) || !pdu_->getBinding(trapOid, 1)) {
    return;
  }
  if (upTime.valueSyntax() != kSyntaxTimeTicks || upTime.getName() != oids::kSysUpTime0 ||
      trapOid.valueSyntax() != kSyntaxOid || trapOid.getName() != oids::kSnmpTrapOid0) {
    return;
  }
  TimeTicks timestamp;
  Oid notifyId;
  if (upTime.getValue(timestamp) != 0 || trapOid.getValue(notifyId) != 0) {
    return;
  }
  // Binding 1 is deleted before binding 0, so index 0 still names sysUpTime.0 when it is removed.
  pdu_->setNotifyTimestamp(timestamp);
  pdu_->setNotifyId(notifyId);
  (void)pdu_->deleteBinding(1);
  (void)pdu_->deleteBinding(0);
}

}  // namespace tovarin
