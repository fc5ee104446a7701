/*
 * Implements the session: the constructor seeds the request-ID counter and binds one UDP socket,
 * and each request method sets the PDU type and passes on to requestEngine, which encodes, sends,
 * queues the request in the event hub's request queue and, for a synchronous call, waits there.
 * The request queue's lock guards the request-ID counter, while the session's own lock serialises
 * sends on its sockets. A v3 request is copied first so that a discovery or time report can send
 * it again, in up to three passes. trap, sendRaw and sendReport send without queuing, and the
 * notify methods forward to the hub's notification queue.
 */
#include "session/Snmp.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "address/GenAddress.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "codec/SnmpPacket.h"
#include "platform/Clock.h"
#include "platform/OsRandom.h"
#include "session/CEventHub.h"
#include "session/CNotifyEventQueue.h"
#include "session/CSNMPMessageQueue.h"
#include "session/ReportResend.h"
#include "session/RequestEncoding.h"
#include "base/StatusCode.h"
#include "security/MPv3.h"
#include "session/V3Layer.h"
#include "smi/OctetStr.h"
#include "pdu/Pdu.h"
#include "pdu/PduType.h"

namespace tovarin {

namespace {

// Request IDs run over the whole positive range from a random start, so
// that an answer to another process's request (or to an earlier one of
// ours) is unlikely to match. 2147483647 is left out: a report carrying it
// stands for "request ID unknown".
constexpr int32_t kFirstRequestId = 1;
constexpr int32_t kLastRequestId = 2147483646;
// With a seed range equal to the last ID, random % range + 1 lands in 1 ... 2147483646: a random
// value of 2147483646 gives 0 + 1 = 1.
constexpr int32_t kRequestIdSeedRange = kLastRequestId;

// The upper bound of setLargestMessage must equal what the packet codec receives, so no accepted
// length exceeds the codec's buffer.
static_assert(kLargestDatagram == SnmpPacket::kReceiveCapacity, "the codec takes what is received");
// Every SNMP engine must take messages of 484 octets (RFC 3417).
constexpr size_t kLeastLargestMessage = 484;

// Maps the v3 layer's success code to the session's success code; every other status, an agent's
// error-status among them, passes through unchanged.
int32_t successAsZero(int32_t status) { return status == MpSuccess ? StatusSuccess : status; }

}  // namespace

Snmp::Snmp(int32_t& status, uint16_t localPort, bool ipv6)
    : events_(std::make_unique<CEventHub>(this)) {
  {
    // The counter is seeded under the request queue's lock, the same lock newRequestId takes.
    std::lock_guard<SnmpSynchronized> guard(events_->requestQueue());
    uint32_t random = 0;
    if (!fillRandom(&random, sizeof(random))) {
      // No random source: still spread the IDs over the range.
      const WallTime now = currentTime();
      // The fallback is the wall time in milliseconds, cut to 32 bits; it depends only on the
      // clock.
      random = static_cast<uint32_t>(now.seconds * 1000 + now.milliseconds);
    }
    // The seed counts as the last ID drawn, so the first request gets the next one: a seed of 41
    // gives request ID 42.
    requestIdCounter_ = static_cast<int32_t>(random % kRequestIdSeedRange) + kFirstRequestId;
  }
  // Only one family is bound; the other socket stays kNoSocket, which chooseSocket and
  // setReceiveBufferSize test for.
  status = ipv6 ? bindIpv6(localPort) : bindIpv4(localPort);
  // A receive buffer the system refuses or shrinks does not fail the session; the granted size is
  // ignored here.
  if (status == StatusSuccess) {
    (void)setReceiveBufferSize(kDefaultReceiveBuffer);
  }
}

// Only open sockets count: with one socket the result is its granted size, with two the smaller of
// both, with none 0.
size_t Snmp::setReceiveBufferSize(size_t bytes) {
  size_t granted = 0;
  bool first = true;
  for (SocketHandle socket : {ipv4Socket_, ipv6Socket_}) {
    if (socket != kNoSocket) {
      const size_t size = tovarin::setReceiveBufferSize(socket, bytes);
      granted = first ? size : std::min(granted, size);
      first = false;
    }
  }
  return granted;
}

size_t Snmp::setLargestMessage(size_t octets) {
  // Clamping keeps the limit between what every engine must take and what the codec can receive:
  // 100 becomes 484, anything above kLargestDatagram becomes kLargestDatagram.
  largestMessage_ = std::clamp(octets, kLeastLargestMessage, kLargestDatagram);
  return largestMessage_;
}

int32_t Snmp::bindIpv4(uint16_t port) {
  // The bind address is set before the socket opens, so bindAddress() names the wildcard even
  // after a failed bind.
  bindAddress_ = std::make_unique<IpAddress>("0.0.0.0");
  SocketHandle socket = openUdpSocket(false);
  if (socket == kNoSocket) {
    // The system error is read at once, before another call can overwrite it, and kept for
    // lastSystemError().
    lastSystemError_ = tovarin::lastSystemError();
    return socketCreateStatus(lastSystemError_);
  }
  SocketAddress local;
  if (!local.setIpv4(bindAddress_->ipText(), port) || !bindUdpSocket(socket, local)) {
    lastSystemError_ = tovarin::lastSystemError();
    // On a failed bind the socket is closed and ipv4Socket_ stays kNoSocket, so the session holds
    // no socket.
    closeUdpSocket(socket);
    return socketBindStatus(lastSystemError_);
  }
  ipv4Socket_ = socket;
  return StatusSuccess;
}

int32_t Snmp::bindIpv6(uint16_t port) {
  bindAddress_ = std::make_unique<IpAddress>("::");
  SocketHandle socket = openUdpSocket(true);
  if (socket == kNoSocket) {
    lastSystemError_ = tovarin::lastSystemError();
    return socketCreateStatus(lastSystemError_);
  }
  SocketAddress local;
  // The IPv6 wildcard goes through UdpAddress so the conversion carries its scope ID; a failed
  // conversion is no system error, so lastSystemError_ is left as it was.
  UdpAddress bindUdp(*bindAddress_);
  bindUdp.setPort(port);
  if (!toSocketAddress(bindUdp, local)) {
    closeUdpSocket(socket);
    return StatusBadBindAddress;
  }
  if (!bindUdpSocket(socket, local)) {
    lastSystemError_ = tovarin::lastSystemError();
    closeUdpSocket(socket);
    return socketBindStatus(lastSystemError_);
  }
  ipv6Socket_ = socket;
  return StatusSuccess;
}

Snmp::~Snmp() {
  // Each open socket is first handed to the request queue's cancelSocket, then closed and reset to
  // kNoSocket.
  for (SocketHandle* socket : {&ipv4Socket_, &ipv6Socket_}) {
    if (*socket != kNoSocket) {
      events_->requestQueue().cancelSocket(*socket);
      closeUdpSocket(*socket);
      *socket = kNoSocket;
    }
  }
  (void)notifyUnregister();
  // The hub goes last because notifyUnregister above still reaches the notification queue through
  // events_.
  events_.reset();
}

int32_t Snmp::newRequestId() {
  CSNMPMessageQueue& queue = events_->requestQueue();
  // Under the queue's lock, concurrent callers step the counter one after another and never get
  // the same step.
  std::lock_guard<SnmpSynchronized> guard(queue);
  // Steps past 2147483646 back to 1 and skips every ID a queued request still uses: with the
  // counter at 2147483646 and ID 1 pending, the next ID is 2.
  do {
    requestIdCounter_ =
        requestIdCounter_ >= kLastRequestId ? kFirstRequestId : requestIdCounter_ + 1;
  } while (queue.find(requestIdCounter_) != nullptr);
  return requestIdCounter_;
}

void Snmp::setRequestIdCounter(int32_t value) {
  std::lock_guard<SnmpSynchronized> guard(events_->requestQueue());
  // Takes the same lock as newRequestId; the next draw returns value + 1, or 1 when value is
  // 2147483646 or more.
  requestIdCounter_ = value;
}

// An IPv6 destination always gets the IPv6 socket, which is kNoSocket on an IPv4 session; an IPv4
// destination falls back to the IPv6 socket only when no IPv4 socket exists, after being rewritten
// to its IPv4-mapped form.
SocketHandle Snmp::chooseSocket(UdpAddress& destination) const {
  if (destination.ipFamily() == IpFamily::V6) {
    return ipv6Socket_;
  }
  if (ipv4Socket_ != kNoSocket) {
    return ipv4Socket_;
  }
  (void)destination.mapToIpv6();
  return ipv6Socket_;
}

int32_t Snmp::sendLocked(SocketHandle socket, const uint8_t* bytes, size_t length,
                         const UdpAddress& destination) {
  // Every send through this method takes the session's own lock, the same one sendRaw and the
  // discovery sends take.
  std::lock_guard<SnmpSynchronized> guard(*this);
  return sendDatagram(socket, bytes, length, destination);
}

// Each pass derives the type to send from the caller's type, encodes and sends; Responses and
// Reports return after sending, asynchronous requests after queuing, synchronous ones after
// waiting. A synchronous v3 request answered by a report may be restored from its copy and sent
// again with a new ID, at most twice.
int32_t Snmp::requestEngine(Pdu& pdu, int32_t nonRepeaters, int32_t maxRepetitions,
                            SnmpTarget& target, SnmpCallback callback, void* data,
                            SocketHandle socket, int32_t resendCount) {
  // Only a v3 request may have to go out again (after the engine discovery
  // and time reports): only then is the caller's request kept.
  std::optional<Pdu> savedRequest;
  if (target.version() == version3) {
    savedRequest.emplace(pdu);
  }
  // The caller's type, such as kAsyncGet, is kept because each pass overwrites the PDU's type with
  // the type to send.
  const uint16_t callerCode = pdu.pduType();
  int32_t waitStatus = StatusSuccess;
  if (callback == nullptr) {
    // Only a synchronous request resets the undecodable reason, so asynchronous requests leave the
    // last synchronous one's reason in place.
    lastUndecodableAnswer_ = 0;
  }

  for (int pass = 0; pass <= 2; ++pass) {
    if (!pdu.isValid()) {
      return StatusInvalidPdu;
    }
    const uint16_t code = pdu.pduType();
    uint16_t sendType = typeToSend(code);
    // A call without a callback but with an asynchronous type, or with a callback and a
    // synchronous type, is refused before anything is sent.
    if ((callback == nullptr && isAsyncCode(code)) ||
        (callback != nullptr && isSyncRequestType(code))) {
      return StatusInvalidOperation;
    }
    TargetCredentials credentials;
    int32_t status = readCredentials(target, sendType, credentials);
    if (status != StatusSuccess) {
      return status;
    }
    UdpAddress destination;
    // An InformRequest passes the notification port to destinationOf, every other type the agent
    // port.
    status =
        destinationOf(credentials.address,
                      sendType == kInformRequestPdu ? kNotificationPort : kAgentPort, destination);
    if (status != StatusSuccess) {
      return status;
    }
    SocketHandle sendSocket = socket != kNoSocket ? socket : chooseSocket(destination);
    // A socket given by the caller is used as it is; when it is the IPv6 socket, an IPv4
    // destination still needs its mapped form.
    if (socket != kNoSocket && destination.ipFamily() == IpFamily::V4 && socket == ipv6Socket_) {
      (void)destination.mapToIpv6();
    }

    // Responses and Reports keep the request ID they answer; every other type gets a fresh ID and
    // error-index 0 on each pass.
    if (sendType != kResponsePdu && sendType != kReportPdu) {
      pdu.setErrorIndex(0);
      pdu.setRequestId(newRequestId());
    }
    // GetBulk carries non-repeaters and max-repetitions in the error-status and error-index
    // fields; a v1 target has no GetBulk, so it is sent as GetNext and the two counts are dropped.
    if (sendType == kGetBulkRequestPdu) {
      if (credentials.version == version1) {
        sendType = kGetNextRequestPdu;
      } else {
        pdu.setErrorStatus(nonRepeaters);
        pdu.setErrorIndex(maxRepetitions);
      }
    }
    pdu.setPduType(sendType);

    SnmpPacket packet;
    bool discovery = false;
    OctetStr engineId;
    if (credentials.version == version3) {
      // A v3 target is taken to be a UTarget here; its engine ID is read and may be written back.
      auto& user = static_cast<UTarget&>(target);
      engineId = user.engineId();
      OctetStr known;
      // An empty engine ID is filled from what is known for the destination and stored in the
      // target; if none is known the message goes out as a discovery.
      if (engineId.byteCount() == 0 && knownEngineIdOf(destination, known)) {
        engineId = known;
        user.setEngineId(known);
      }
      discovery = engineId.byteCount() == 0;
      // An empty context engine ID takes the engine ID in the PDU and in the saved copy, so a
      // resend carries it too.
      if (pdu.contextEngineId().byteCount() == 0) {
        (void)pdu.setContextEngineId(engineId);
        (void)savedRequest->setContextEngineId(engineId);
      }
    }
    status = encodeMessage(pdu, credentials, engineId, packet);
    if (status != StatusSuccess) {
      return status;
    }
    if (sendLocked(sendSocket, packet.bytes(), packet.length(), destination) != StatusSuccess) {
      return StatusTransportError;
    }
    // Nothing is queued for Responses and Reports; they are not awaited.
    if (sendType == kResponsePdu || sendType == kReportPdu) {
      return StatusSuccess;
    }

    SnmpCallback queuedCallback = callback;
    void* queuedData = data;
    CallbackDataDeleter queuedDeleter = nullptr;
    // An asynchronous v3 request is queued with reportHandler and a context holding copies of the
    // caller's request, target, counts and callback, so a report can lead to a resend; the context
    // goes to the queue together with deleteResendContext.
    if (credentials.version == version3 && callback != nullptr) {
      auto context = std::make_unique<ReportResendContext>();
      context->pdu = *savedRequest;
      // The copy carries the caller's asynchronous type, so a resend takes the asynchronous path
      // again.
      context->pdu.setPduType(callerCode);
      context->nonRepeaters = nonRepeaters;
      context->maxRepetitions = maxRepetitions;
      context->target = static_cast<UTarget&>(target);
      context->callback = callback;
      context->data = data;
      context->resendCount = resendCount;
      queuedCallback = reportHandler;
      queuedData = context.release();
      queuedDeleter = deleteResendContext;
    }
    const int32_t requestId = pdu.requestId();
    // The request is queued under the ID set on this pass; waitFor and cancel find it by that ID.
    events_->requestQueue().add(requestId, this, sendSocket, target, pdu, packet.bytes(),
                                packet.length(), destination, queuedCallback, queuedData,
                                queuedDeleter);
    if (callback != nullptr) {
      return StatusSuccess;
    }

    // waitFor runs the event loop until this request ends and leaves the answer, possibly a
    // report, in pdu.
    waitStatus = events_->waitFor(requestId, pdu);
    if (waitStatus == StatusTimeout) {
      // Only on a timeout is the reason for the latest undecodable datagram kept for
      // lastUndecodableAnswer().
      lastUndecodableAnswer_ = events_->requestQueue().takeUndecodable(requestId);
    }
    // Reports make only a v3 request go out again.
    if (pdu.pduType() != kReportPdu || !savedRequest.has_value()) {
      return successAsZero(waitStatus);
    }
    // A decryption failure is returned as it is, with no resend.
    if (waitStatus == UsmDecryptionError) {
      return waitStatus;
    }
    // resendsAfterReport decides from the report, whether this pass was a discovery, and the pass
    // number whether the request goes out again.
    if (!resendsAfterReport(pdu, discovery, pass)) {
      return successAsZero(waitStatus);
    }
    // The caller's request is restored, with its context engine ID, so the next pass draws a new
    // ID and derives the type afresh.
    pdu.assign(*savedRequest);
  }
  // Reached only when the third pass also ended in a report that asked for a resend.
  return successAsZero(waitStatus);
}

int32_t Snmp::getAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data) {
  // Each request method only sets the type matching the call and passes on; the type tells
  // requestEngine whether a callback belongs to it.
  pdu.setPduType(kAsyncGet);
  return requestEngine(pdu, 0, 0, target, callback, data, kNoSocket, 0);
}

int32_t Snmp::get(Pdu& pdu, SnmpTarget& target) {
  pdu.setPduType(kGetRequestPdu);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::getNextAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data) {
  pdu.setPduType(kAsyncGetNext);
  return requestEngine(pdu, 0, 0, target, callback, data, kNoSocket, 0);
}

int32_t Snmp::getNext(Pdu& pdu, SnmpTarget& target) {
  pdu.setPduType(kGetNextRequestPdu);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::setAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data) {
  pdu.setPduType(kAsyncSet);
  return requestEngine(pdu, 0, 0, target, callback, data, kNoSocket, 0);
}

int32_t Snmp::set(Pdu& pdu, SnmpTarget& target) {
  pdu.setPduType(kSetRequestPdu);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::getBulkAsync(Pdu& pdu, SnmpTarget& target, int32_t nonRepeaters,
                           int32_t maxRepetitions, SnmpCallback callback, void* data) {
  pdu.setPduType(kAsyncGetBulk);
  return requestEngine(pdu, nonRepeaters, maxRepetitions, target, callback, data, kNoSocket, 0);
}

int32_t Snmp::getBulk(Pdu& pdu, SnmpTarget& target, int32_t nonRepeaters, int32_t maxRepetitions) {
  pdu.setPduType(kGetBulkRequestPdu);
  return requestEngine(pdu, nonRepeaters, maxRepetitions, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::report(Pdu& pdu, SnmpTarget& target) {
  pdu.setPduType(kReportPdu);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::informAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data) {
  // A v1 target has no InformRequest; the PDU is returned untouched.
  if (target.version() == version1) {
    return StatusUnsupportedVersion;
  }
  pdu.setPduType(kAsyncInform);
  applyTimestampRule(pdu);
  return requestEngine(pdu, 0, 0, target, callback, data, kNoSocket, 0);
}

int32_t Snmp::inform(Pdu& pdu, SnmpTarget& target) {
  if (target.version() == version1) {
    return StatusUnsupportedVersion;
  }
  pdu.setPduType(kInformRequestPdu);
  applyTimestampRule(pdu);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::response(Pdu& pdu, SnmpTarget& target, SocketHandle socket) {
  pdu.setPduType(kResponsePdu);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, socket, 0);
}

int32_t Snmp::trap(Pdu& pdu, SnmpTarget& target) {
  if (!pdu.isValid()) {
    return StatusInvalidPdu;
  }
  TargetCredentials credentials;
  // A trap carries the read community, like the requests that read.
  int32_t status = readCredentials(target, kGetRequestPdu, credentials);
  if (status != StatusSuccess) {
    return status;
  }
  // A trap is sent once and never queued, so its fresh request ID only travels in the message.
  pdu.setRequestId(newRequestId());
  applyTimestampRule(pdu);
  UdpAddress destination;
  status = destinationOf(credentials.address, kNotificationPort, destination);
  if (status != StatusSuccess) {
    return status;
  }
  // A v1 target gets a v1 Trap, every other version an SNMPv2 Trap.
  pdu.setPduType(credentials.version == version1 ? kV1TrapPdu : kV2TrapPdu);

  SnmpPacket packet;
  OctetStr localEngine;
  if (credentials.version == version3) {
    // A v3 trap uses the local engine ID, empty when there is no v3 layer, and takes it as context
    // engine ID unless the PDU already has one.
    MPv3* v3 = v3Layer();
    localEngine = v3 != nullptr ? v3->localEngineId() : OctetStr();
    if (pdu.contextEngineId().byteCount() == 0) {
      (void)pdu.setContextEngineId(localEngine);
    }
  }
  status = encodeMessage(pdu, credentials, localEngine, packet);
  if (status != StatusSuccess) {
    return status;
  }
  const SocketHandle socket = chooseSocket(destination);
  if (sendLocked(socket, packet.bytes(), packet.length(), destination) != StatusSuccess) {
    return StatusTransportError;
  }
  return StatusSuccess;
}

int32_t Snmp::cancel(int32_t requestId) {
  CSNMPMessageQueue& queue = events_->requestQueue();
  // The queue's lock is held across removing the request and dropping its v3 entry.
  std::lock_guard<SnmpSynchronized> guard(queue);
  const int32_t status = queue.remove(requestId);
  if (status == StatusSuccess) {
    dropV3Request(requestId);  // a cancelled v3 request leaves no cache entry behind
  }
  return status;
}

void Snmp::setNotifyListenPort(uint16_t port) { events_->notifyQueue().setListenPort(port); }

uint16_t Snmp::notifyListenPort() const { return events_->notifyQueue().listenPort(); }

// The addresses are ignored; this is the overload without them.
int32_t Snmp::notifyRegister(const OidCollection& ids, const TargetCollection& targets,
                             const AddressCollection&, SnmpCallback callback, void* data) {
  return notifyRegister(ids, targets, callback, data);
}

int32_t Snmp::notifyRegister(const OidCollection& ids, const TargetCollection& targets,
                             SnmpCallback callback, void* data) {
  // The callback and data are stored even when the registration below fails.
  notifyCallback_ = callback;
  notifyCallbackData_ = data;
  CNotifyEventQueue& listener = events_->notifyQueue();
  // Registering again replaces the session's registration.
  listener.unregisterSession(this);
  return listener.registerSession(this, ids, targets);
}

int32_t Snmp::notifyUnregister() {
  events_->notifyQueue().unregisterSession(this);
  notifyCallback_ = nullptr;
  notifyCallbackData_ = nullptr;
  return StatusSuccess;
}

int32_t Snmp::notifyFilter(OidCollection& ids, TargetCollection& targets,
                           AddressCollection& addresses) {
  CNotifyEventQueue& listener = events_->notifyQueue();
  // The listener's lock keeps the registration from changing while it is copied.
  std::lock_guard<SnmpSynchronized> guard(listener);
  const NotifyRegistration* registration = listener.findRegistration(this);
  if (registration == nullptr) {
    return StatusNotAvailable;
  }
  (void)ids.assign(registration->ids);
  (void)targets.assign(registration->targets);
  (void)addresses.assign(registration->addresses);
  return StatusSuccess;
}

int32_t Snmp::notifyFilter(OidCollection& ids, TargetCollection& targets) {
  AddressCollection unused;
  return notifyFilter(ids, targets, unused);
}

int32_t Snmp::sendRaw(const uint8_t* bytes, size_t length, const UdpAddress& address,
                      SocketHandle socket) {
  // The address is copied because chooseSocket may rewrite it to its IPv4-mapped form; the
  // caller's address stays as it was.
  UdpAddress destination(address);
  // The session's lock covers choosing the socket and sending, like sendLocked.
  std::lock_guard<SnmpSynchronized> guard(*this);
  if (socket == kNoSocket) {
    socket = chooseSocket(destination);
  }
  return sendDatagram(socket, bytes, length, destination);
}

int32_t Snmp::sendReport(const uint8_t* bytes, size_t length, const UdpAddress& destination,
                         bool answersInform) {
  // A report answering an InformRequest goes out on the notification listener's first socket, not
  // on a manager socket.
  const SocketHandle socket =
      answersInform ? events_->notifyQueue().listeningSocket(0) : kNoSocket;
  return sendRaw(bytes, length, destination, socket);
}

}  // namespace tovarin
