#include "session/Snmp.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>

#include "address/GenAddress.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "codec/SnmpPacket.h"
#include "platform/Clock.h"
#include "platform/OsRandom.h"
#include "platform/ReadinessWait.h"
#include "platform/SecureWipe.h"
#include "session/CEventHub.h"
#include "session/CNotifyEventQueue.h"
#include "session/CSNMPMessageQueue.h"
#include "session/ReceivedMessage.h"
#include "base/StatusCode.h"
#include "security/MPv3.h"
#include "session/V3Layer.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"

namespace tovarin {

namespace {

// PDU tags (the types that go on the wire).
constexpr uint16_t kGetRequest = 0xA0;
constexpr uint16_t kGetNextRequest = 0xA1;
constexpr uint16_t kResponse = 0xA2;
constexpr uint16_t kSetRequest = 0xA3;
constexpr uint16_t kV1Trap = 0xA4;
constexpr uint16_t kGetBulkRequest = 0xA5;
constexpr uint16_t kInformRequest = 0xA6;
constexpr uint16_t kV2Trap = 0xA7;
constexpr uint16_t kReport = 0xA8;

// Request IDs run over the whole positive range from a random start, so
// that an answer to another process's request (or to an earlier one of
// ours) is unlikely to match. 2147483647 is left out: a report carrying it
// stands for "request ID unknown".
constexpr int32_t kFirstRequestId = 1;
constexpr int32_t kLastRequestId = 2147483646;
constexpr int32_t kRequestIdSeedRange = kLastRequestId;

constexpr size_t kLargestMessage = kLargestDatagram;
static_assert(kLargestMessage == SnmpPacket::kReceiveCapacity, "the codec takes what is received");
constexpr size_t kReceiveCapacity = kDatagramBufferSize;

constexpr uint16_t kAgentPort = 161;
constexpr uint16_t kNotificationPort = 162;

// Notification time stamps count hundredths of a second since
// 2004-12-23 00:00:00 UTC.
constexpr int64_t kTimestampEpochSeconds = 1103760000;

// Report names that make a v3 request go out again.
constexpr const char* kUsmStatsUnknownEngineIds = "1.3.6.1.6.3.15.1.1.4.0";
constexpr const char* kUsmStatsNotInTimeWindows = "1.3.6.1.6.3.15.1.1.2.0";

constexpr const char* kSysDescr0 = "1.3.6.1.2.1.1.1.0";
constexpr const char* kDefaultCommunity = "vertil";

// The fixed v3 engine discovery probe: msgID 65536, msgMaxSize 4096, flags
// reportable, USM with empty parameters, empty context, GetRequest with
// request ID 0x3426 and no bindings.
constexpr std::array<uint8_t, 60> kDiscoveryProbe = {
    0x30, 0x3A, 0x02, 0x01, 0x03, 0x30, 0x0F, 0x02, 0x03, 0x01, 0x00, 0x00, 0x02, 0x02, 0x10,
    0x00, 0x04, 0x01, 0x04, 0x02, 0x01, 0x03, 0x04, 0x10, 0x30, 0x0E, 0x04, 0x00, 0x02, 0x01,
    0x00, 0x02, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x30, 0x12, 0x04, 0x00, 0x04,
    0x00, 0xA0, 0x0C, 0x02, 0x02, 0x34, 0x26, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x00};

// typeToSend maps a PDU type or asynchronous operation code to the wire type;
// anything unknown goes out as GetRequest.
uint16_t typeToSend(uint16_t code) {
  switch (code) {
    case kGetRequest:
    case kGetNextRequest:
    case kResponse:
    case kSetRequest:
    case kV1Trap:
    case kGetBulkRequest:
    case kInformRequest:
    case kV2Trap:
    case kReport:
      return code;
    case kAsyncGet:
      return kGetRequest;
    case kAsyncGetNext:
      return kGetNextRequest;
    case kAsyncSet:
      return kSetRequest;
    case kAsyncGetBulk:
      return kGetBulkRequest;
    case kAsyncInform:
      return kInformRequest;
    default:
      return kGetRequest;
  }
}

bool isAsyncCode(uint16_t code) { return code >= kAsyncGet && code <= kAsyncInform; }

bool isSyncRequestType(uint16_t code) {
  return code == kGetRequest || code == kGetNextRequest || code == kSetRequest ||
         code == kGetBulkRequest || code == kInformRequest;
}

bool usesReadCommunity(uint16_t sendType) {
  return sendType == kGetRequest || sendType == kGetNextRequest || sendType == kGetBulkRequest ||
         sendType == kInformRequest || sendType == kResponse;
}

// What the request engine needs of a target, whatever its kind.
struct Credentials {
  bool user = false;
  OctetStr community;  // v1/v2c: read or write community, or security name
  OctetStr securityName;
  int32_t securityModel = 0;
  GenAddress address;
  int32_t timeout = 0;
  int32_t retries = 0;
  int32_t version = 0;
};

// readCredentials reads the target by its kind: 0, or -12 / -4.
int32_t readCredentials(SnmpTarget& target, uint16_t sendType, Credentials& out) {
  if (!target.isValid()) {
    return StatusInvalidTarget;
  }
  switch (target.kind()) {
    case TargetKind::GenericTarget:
      return StatusInvalidTarget;
    case TargetKind::CommunityTarget: {
      auto& community = static_cast<CTarget&>(target);
      OctetStr readCommunity;
      OctetStr writeCommunity;
      SnmpVersion version;
      if (!community.getCommunityParams(readCommunity, writeCommunity, out.address, out.timeout,
                                        out.retries, version)) {
        return StatusUnsupportedTarget;
      }
      out.version = version;
      if (out.version == version3 || sendType == kReport) {
        return StatusInvalidTarget;
      }
      out.community = usesReadCommunity(sendType) ? readCommunity : writeCommunity;
      return StatusSuccess;
    }
    case TargetKind::UserTarget: {
      auto& user = static_cast<UTarget&>(target);
      SnmpVersion version;
      if (!user.getUserParams(out.securityName, out.securityModel, out.address, out.timeout,
                              out.retries, version)) {
        return StatusUnsupportedTarget;
      }
      out.version = version;
      out.user = true;
      if (out.version != version3) {
        // A user target used for v1/v2c: the security name is the community
        // and the model must be that of the version.
        const int32_t expectedModel = out.version == version1 ? 1 : 2;
        if (out.securityModel != expectedModel ||
            (out.version != version1 && out.version != version2c)) {
          return StatusInvalidTarget;
        }
        out.community = out.securityName;
      }
      return StatusSuccess;
    }
    default:
      return StatusUnsupportedTarget;
  }
}

// destinationOf builds the UDP destination from the target's address, with
// the default port when it has none: 0, -12, -20 or -2.
int32_t destinationOf(const GenAddress& address, uint16_t defaultPort, UdpAddress& out) {
  if (!address.isValid()) {
    return StatusInvalidTarget;
  }
  const AddressKind kind = address.kind();
  if (kind != AddressKind::Ip && kind != AddressKind::Udp) {
    return StatusUnsupportedAddress;
  }
  out = UdpAddress(address);
  if (!out.isValid()) {
    return StatusNoResources;
  }
  if (kind == AddressKind::Ip || out.port() == 0) {
    out.setPort(defaultPort);
  }
  return StatusSuccess;
}

// applyTimestampRule fills a missing notification time stamp.
void applyTimestampRule(Pdu& pdu) {
  if (pdu.notifyTimestamp().number() != 0) {
    return;
  }
  const WallTime now = currentTime();
  pdu.setNotifyTimestamp(TimeTicks(notificationTimestamp(now.seconds, now.milliseconds)));
}

// What an asynchronous v3 request keeps to be sent again after a report.
struct ReportResendContext {
  Pdu pdu;
  int32_t nonRepeaters = 0;
  int32_t maxRepetitions = 0;
  UTarget target;
  SnmpCallback callback = nullptr;
  void* data = nullptr;
  int32_t resendCount = 0;
};

void deleteResendContext(void* data) { delete static_cast<ReportResendContext*>(data); }

bool reportNamed(const Pdu& answer, const char* name) {
  if (answer.pduType() != kReport) {
    return false;
  }
  VarBind first;
  return answer.getBinding(first, 0) && first.getName() == name;
}

int32_t successAsZero(int32_t status) { return status == MpSuccess ? StatusSuccess : status; }

}  // namespace

uint32_t notificationTimestamp(int64_t seconds, int32_t milliseconds) {
  const int64_t hundredths = (seconds - kTimestampEpochSeconds) * 100 + milliseconds / 10;
  return static_cast<uint32_t>(hundredths);
}

namespace {

// DecodeOutcome is what receiveMessage tells its caller besides the status.
struct DecodeOutcome {
  bool whole = false;       // pdu holds a whole decoded message
  int32_t undecodable = 0;  // why a datagram could not be decoded, else 0
};

// decodeDatagram decodes the bytes of one received datagram (see
// receiveMessage).
int32_t decodeDatagram(const uint8_t* bytes, size_t length, Snmp* session, Pdu& pdu,
                       const UdpAddress& from, OctetStr& engineId, DecodeOutcome& outcome) {
  ReceivedMessage message;
  const int32_t status = decodeMessage(bytes, length, from, session, pdu, message);
  engineId = message.engineId;
  if (status != StatusSuccess) {
    outcome.undecodable = status;
    if (message.v3) {
      return status;
    }
    // Whatever was decoded before the failure must not complete a request.
    pdu.setRequestId(0);
    return StatusError;
  }
  outcome.whole = true;
  return pdu.errorStatus() != 0 ? pdu.errorStatus() : StatusSuccess;
}

}  // namespace

int32_t decodeReceived(uint8_t* bytes, size_t length, const SocketAddress& sender, Snmp* session,
                       Pdu& pdu, UdpAddress& from, OctetStr& engineId, bool decode, bool* decoded,
                       int32_t* undecodable) {
  DecodeOutcome outcome;
  int32_t status = StatusSuccess;
  if (!fromSocketAddress(sender, from)) {
    status = StatusError;
  } else if (length > kLargestMessage) {
    status = StatusError;
    outcome.undecodable = StatusError;
  } else if (decode) {
    status = decodeDatagram(bytes, length, session, pdu, from, engineId, outcome);
  }
  // A v1/v2c datagram carries its community in clear.
  secureWipe(bytes, length);
  if (decoded != nullptr) {
    *decoded = outcome.whole;
  }
  if (undecodable != nullptr && outcome.undecodable != 0) {
    *undecodable = outcome.undecodable;
  }
  return status;
}

int32_t receiveMessage(SocketHandle socket, Snmp* session, Pdu& pdu, UdpAddress& from,
                       OctetStr& engineId, bool decode, bool* decoded, int32_t* undecodable) {
  if (decoded != nullptr) {
    *decoded = false;
  }
  std::array<uint8_t, kReceiveCapacity> buffer;
  SocketAddress sender;
  const ssize_t received = receiveDatagramFrom(socket, buffer.data(), buffer.size(), &sender);
  if (received < 0) {
    return StatusTransportError;
  }
  return decodeReceived(buffer.data(), static_cast<size_t>(received), sender, session, pdu, from,
                        engineId, decode, decoded, undecodable);
}

Snmp::Snmp(int32_t& status, uint16_t localPort, bool ipv6)
    : events_(std::make_unique<CEventHub>(this)) {
  {
    std::lock_guard<SnmpSynchronized> guard(events_->requestQueue());
    uint32_t random = 0;
    if (!fillRandom(&random, sizeof(random))) {
      // No random source: still spread the IDs over the range.
      const WallTime now = currentTime();
      random = static_cast<uint32_t>(now.seconds * 1000 + now.milliseconds);
    }
    requestIdCounter_ = static_cast<int32_t>(random % kRequestIdSeedRange) + kFirstRequestId;
  }
  status = ipv6 ? bindIpv6(localPort) : bindIpv4(localPort);
  if (status == StatusSuccess) {
    (void)setReceiveBufferSize(kDefaultReceiveBuffer);
  }
}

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

int32_t Snmp::bindIpv4(uint16_t port) {
  bindAddress_ = std::make_unique<IpAddress>("0.0.0.0");
  SocketHandle socket = openUdpSocket(false);
  if (socket == kNoSocket) {
    lastSystemError_ = tovarin::lastSystemError();
    return socketCreateStatus(lastSystemError_);
  }
  SocketAddress local;
  if (!local.setIpv4(bindAddress_->ipText(), port) || !bindUdpSocket(socket, local)) {
    lastSystemError_ = tovarin::lastSystemError();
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
  for (SocketHandle* socket : {&ipv4Socket_, &ipv6Socket_}) {
    if (*socket != kNoSocket) {
      events_->requestQueue().cancelSocket(*socket);
      closeUdpSocket(*socket);
      *socket = kNoSocket;
    }
  }
  (void)notifyUnregister();
  events_.reset();
}

int32_t Snmp::newRequestId() {
  CSNMPMessageQueue& queue = events_->requestQueue();
  std::lock_guard<SnmpSynchronized> guard(queue);
  do {
    requestIdCounter_ =
        requestIdCounter_ >= kLastRequestId ? kFirstRequestId : requestIdCounter_ + 1;
  } while (queue.find(requestIdCounter_) != nullptr);
  return requestIdCounter_;
}

void Snmp::setRequestIdCounter(int32_t value) {
  std::lock_guard<SnmpSynchronized> guard(events_->requestQueue());
  requestIdCounter_ = value;
}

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
  std::lock_guard<SnmpSynchronized> guard(*this);
  return sendDatagram(socket, bytes, length, destination);
}

namespace {

// The asynchronous side of v3 report handling: a report that asks for the
// request again (unknown engine ID first, then not in time window) sends it
// again; everything else goes to the caller's callback.
void reportHandler(int32_t reason, Snmp* session, Pdu& answer, SnmpTarget& target, void* data);

}  // namespace

class SnmpRequestEngine {
 public:
  static int32_t resend(Snmp* session, ReportResendContext& context) {
    return session->requestEngine(context.pdu, context.nonRepeaters, context.maxRepetitions,
                                  context.target, context.callback, context.data, kNoSocket,
                                  context.resendCount + 1);
  }
};

namespace {

void reportHandler(int32_t reason, Snmp* session, Pdu& answer, SnmpTarget& target, void* data) {
  std::unique_ptr<ReportResendContext> context(static_cast<ReportResendContext*>(data));
  // Only a discovery (sent without engine ID) learns from an unknown-engine
  // report; to a request that named its engine it is the answer.
  const bool unknownEngine = reportNamed(answer, kUsmStatsUnknownEngineIds) &&
                             context->resendCount == 0 &&
                             context->target.engineId().byteCount() == 0;
  const bool notInTime =
      reportNamed(answer, kUsmStatsNotInTimeWindows) && context->resendCount <= 1;
  if (unknownEngine || notInTime) {
    const int32_t status = SnmpRequestEngine::resend(session, *context);
    if (status != StatusSuccess && context->callback != nullptr) {
      context->callback(status, session, answer, target, context->data);
    }
    return;
  }
  if (context->callback != nullptr) {
    context->callback(reason, session, answer, target, context->data);
  }
}

}  // namespace

int32_t Snmp::requestEngine(Pdu& pdu, int32_t nonRepeaters, int32_t maxRepetitions,
                            SnmpTarget& target, SnmpCallback callback, void* data,
                            SocketHandle socket, int32_t resendCount) {
  // Only a v3 request may have to go out again (after the engine discovery
  // and time reports): only then is the caller's request kept.
  std::optional<Pdu> savedRequest;
  if (target.version() == version3) {
    savedRequest.emplace(pdu);
  }
  const uint16_t callerCode = pdu.pduType();
  int32_t waitStatus = StatusSuccess;
  if (callback == nullptr) {
    lastUndecodableAnswer_ = 0;
  }

  for (int pass = 0; pass <= 2; ++pass) {
    if (!pdu.isValid()) {
      return StatusInvalidPdu;
    }
    const uint16_t code = pdu.pduType();
    uint16_t sendType = typeToSend(code);
    if ((callback == nullptr && isAsyncCode(code)) ||
        (callback != nullptr && isSyncRequestType(code))) {
      return StatusInvalidOperation;
    }
    Credentials credentials;
    int32_t status = readCredentials(target, sendType, credentials);
    if (status != StatusSuccess) {
      return status;
    }
    UdpAddress destination;
    status =
        destinationOf(credentials.address,
                      sendType == kInformRequest ? kNotificationPort : kAgentPort, destination);
    if (status != StatusSuccess) {
      return status;
    }
    SocketHandle sendSocket = socket != kNoSocket ? socket : chooseSocket(destination);
    if (socket != kNoSocket && destination.ipFamily() == IpFamily::V4 && socket == ipv6Socket_) {
      (void)destination.mapToIpv6();
    }

    if (sendType != kResponse && sendType != kReport) {
      pdu.setErrorIndex(0);
      pdu.setRequestId(newRequestId());
    }
    if (sendType == kGetBulkRequest) {
      if (credentials.version == version1) {
        sendType = kGetNextRequest;
      } else {
        pdu.setErrorStatus(nonRepeaters);
        pdu.setErrorIndex(maxRepetitions);
      }
    }
    pdu.setPduType(sendType);

    SnmpPacket packet;
    bool discovery = false;
    if (credentials.version == version3) {
      auto& user = static_cast<UTarget&>(target);
      OctetStr engineId = user.engineId();
      OctetStr known;
      if (engineId.byteCount() == 0 && knownEngineIdOf(destination, known)) {
        engineId = known;
        user.setEngineId(known);
      }
      discovery = engineId.byteCount() == 0;
      if (pdu.contextEngineId().byteCount() == 0) {
        (void)pdu.setContextEngineId(engineId);
        (void)savedRequest->setContextEngineId(engineId);
      }
      // Without a v3 layer the codec refuses with MpFailure.
      status = packet.buildFromPdu(pdu, OctetStr(), version3, &engineId, &credentials.securityName,
                                   credentials.securityModel, v3Layer());
    } else {
      status = packet.buildFromPdu(pdu, credentials.community, credentials.version);
    }
    if (status != StatusSuccess) {
      return status;
    }
    if (sendLocked(sendSocket, packet.bytes(), packet.length(), destination) != StatusSuccess) {
      return StatusTransportError;
    }
    if (sendType == kResponse || sendType == kReport) {
      return StatusSuccess;
    }

    SnmpCallback queuedCallback = callback;
    void* queuedData = data;
    CallbackDataDeleter queuedDeleter = nullptr;
    if (credentials.version == version3 && callback != nullptr) {
      auto context = std::make_unique<ReportResendContext>();
      context->pdu = *savedRequest;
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
    events_->requestQueue().add(requestId, this, sendSocket, target, pdu, packet.bytes(),
                                packet.length(), destination, queuedCallback, queuedData,
                                queuedDeleter);
    if (callback != nullptr) {
      return StatusSuccess;
    }

    waitStatus = events_->waitFor(requestId, pdu);
    if (waitStatus == StatusTimeout) {
      lastUndecodableAnswer_ = events_->requestQueue().takeUndecodable(requestId);
    }
    // Reports make only a v3 request go out again.
    if (pdu.pduType() != kReport || !savedRequest.has_value()) {
      return successAsZero(waitStatus);
    }
    if (waitStatus == UsmDecryptionError) {
      return waitStatus;
    }
    // Only a discovery (sent without engine ID) learns from an unknown-engine
    // report; to a request that named its engine it is the answer.
    const bool again = (pass == 0 && ((discovery && reportNamed(pdu, kUsmStatsUnknownEngineIds)) ||
                                      reportNamed(pdu, kUsmStatsNotInTimeWindows))) ||
                       (pass == 1 && reportNamed(pdu, kUsmStatsNotInTimeWindows));
    if (!again) {
      return successAsZero(waitStatus);
    }
    // An unknown engine ID is followed by the not-in-time pass at most.
    if (pass == 0 && reportNamed(pdu, kUsmStatsNotInTimeWindows)) {
      pass = 1;
    }
    pdu.assign(*savedRequest);
  }
  return successAsZero(waitStatus);
}

int32_t Snmp::getAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data) {
  pdu.setPduType(kAsyncGet);
  return requestEngine(pdu, 0, 0, target, callback, data, kNoSocket, 0);
}

int32_t Snmp::get(Pdu& pdu, SnmpTarget& target) {
  pdu.setPduType(kGetRequest);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::getNextAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data) {
  pdu.setPduType(kAsyncGetNext);
  return requestEngine(pdu, 0, 0, target, callback, data, kNoSocket, 0);
}

int32_t Snmp::getNext(Pdu& pdu, SnmpTarget& target) {
  pdu.setPduType(kGetNextRequest);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::setAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data) {
  pdu.setPduType(kAsyncSet);
  return requestEngine(pdu, 0, 0, target, callback, data, kNoSocket, 0);
}

int32_t Snmp::set(Pdu& pdu, SnmpTarget& target) {
  pdu.setPduType(kSetRequest);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::getBulkAsync(Pdu& pdu, SnmpTarget& target, int32_t nonRepeaters,
                           int32_t maxRepetitions, SnmpCallback callback, void* data) {
  pdu.setPduType(kAsyncGetBulk);
  return requestEngine(pdu, nonRepeaters, maxRepetitions, target, callback, data, kNoSocket, 0);
}

int32_t Snmp::getBulk(Pdu& pdu, SnmpTarget& target, int32_t nonRepeaters, int32_t maxRepetitions) {
  pdu.setPduType(kGetBulkRequest);
  return requestEngine(pdu, nonRepeaters, maxRepetitions, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::report(Pdu& pdu, SnmpTarget& target) {
  pdu.setPduType(kReport);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::informAsync(Pdu& pdu, SnmpTarget& target, SnmpCallback callback, void* data) {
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
  pdu.setPduType(kInformRequest);
  applyTimestampRule(pdu);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, kNoSocket, 0);
}

int32_t Snmp::response(Pdu& pdu, SnmpTarget& target, SocketHandle socket) {
  pdu.setPduType(kResponse);
  return requestEngine(pdu, 0, 0, target, nullptr, nullptr, socket, 0);
}

int32_t Snmp::trap(Pdu& pdu, SnmpTarget& target) {
  if (!pdu.isValid()) {
    return StatusInvalidPdu;
  }
  Credentials credentials;
  // A trap carries the read community, like the requests that read.
  int32_t status = readCredentials(target, kGetRequest, credentials);
  if (status != StatusSuccess) {
    return status;
  }
  pdu.setRequestId(newRequestId());
  applyTimestampRule(pdu);
  UdpAddress destination;
  status = destinationOf(credentials.address, kNotificationPort, destination);
  if (status != StatusSuccess) {
    return status;
  }
  pdu.setPduType(credentials.version == version1 ? kV1Trap : kV2Trap);

  SnmpPacket packet;
  if (credentials.version == version3) {
    MPv3* v3 = v3Layer();
    const OctetStr localEngine = v3 != nullptr ? v3->localEngineId() : OctetStr();
    if (pdu.contextEngineId().byteCount() == 0) {
      (void)pdu.setContextEngineId(localEngine);
    }
    status = packet.buildFromPdu(pdu, OctetStr(), version3, &localEngine, &credentials.securityName,
                                 credentials.securityModel, v3);
  } else {
    status = packet.buildFromPdu(pdu, credentials.community, credentials.version);
  }
  if (status != StatusSuccess) {
    return status;
  }
  const SocketHandle socket = chooseSocket(destination);
  if (sendLocked(socket, packet.bytes(), packet.length(), destination) != StatusSuccess) {
    return StatusTransportError;
  }
  return StatusSuccess;
}

int32_t Snmp::waitForDatagrams(SocketHandle socket, int32_t seconds, bool decode,
                               const UdpAddress* expectedSender, OctetStr* engineId,
                               std::vector<UdpAddress>* senders) {
  TimeValue deadline = TimeValue::now();
  deadline.add(seconds, 0);
  for (;;) {
    const TimeValue::Remaining remaining = TimeValue::now().remainingUntil(deadline);
    SocketSet readSet;
    readSet.add(socket);
    const int ready =
        waitReadable(events_->pollSyscall(), readSet, remaining.seconds, remaining.microseconds);
    if (ready > 0) {
      Pdu scratch;
      UdpAddress from;
      OctetStr scratchEngineId;
      OctetStr& engineOut = engineId != nullptr ? *engineId : scratchEngineId;
      const int32_t status = receiveMessage(socket, this, scratch, from, engineOut, decode);
      if (senders != nullptr && status == StatusSuccess) {
        senders->push_back(from);
      }
      if (decode && (status == StatusSuccess || status == MpUnknownPduHandler) &&
          (expectedSender == nullptr || sameSender(*expectedSender, from))) {
        return StatusSuccess;
      }
      if (decode && engineId != nullptr) {
        engineId->assignBytes(nullptr, 0);  // nothing from a foreign answer is kept
      }
    }
    if (ready <= 0 && !(TimeValue::now() < deadline)) {
      return StatusTimeout;
    }
  }
}

int32_t Snmp::discoverEngineId(OctetStr& engineId, int32_t seconds, const UdpAddress& address) {
  engineId.assignBytes(nullptr, 0);
  UdpAddress destination(address);
  const SocketHandle socket = chooseSocket(destination);
  std::lock_guard<SnmpSynchronized> guard(*this);
  if (sendDatagram(socket, kDiscoveryProbe.data(), kDiscoveryProbe.size(), destination) !=
      StatusSuccess) {
    return StatusTransportError;
  }
  return waitForDatagrams(socket, seconds, true, &destination, &engineId, nullptr);
}

int32_t Snmp::broadcastDiscovery(std::vector<UdpAddress>& senders, int32_t seconds,
                                 const UdpAddress& address, int32_t version,
                                 const OctetStr* community) {
  SnmpPacket packet;
  const uint8_t* bytes = kDiscoveryProbe.data();
  size_t length = kDiscoveryProbe.size();
  if (version != version3) {
    Pdu request;
    VarBind sysDescr;
    sysDescr.setName(Oid(kSysDescr0));
    request.addBinding(sysDescr);
    request.setPduType(kGetRequest);
    request.setRequestId(newRequestId());
    request.setErrorIndex(0);
    const OctetStr usedCommunity = community != nullptr ? *community : OctetStr(kDefaultCommunity);
    const int32_t status = packet.buildFromPdu(request, usedCommunity, version);
    if (status != StatusSuccess) {
      return status;
    }
    bytes = packet.bytes();
    length = packet.length();
  }
  UdpAddress destination(address);
  const SocketHandle socket = chooseSocket(destination);
  std::lock_guard<SnmpSynchronized> guard(*this);
  allowBroadcast(socket);
  if (sendDatagram(socket, bytes, length, destination) != StatusSuccess) {
    return StatusTransportError;
  }
  (void)waitForDatagrams(socket, seconds, false, nullptr, nullptr, &senders);
  return StatusSuccess;
}

int32_t Snmp::cancel(int32_t requestId) {
  CSNMPMessageQueue& queue = events_->requestQueue();
  std::lock_guard<SnmpSynchronized> guard(queue);
  const int32_t status = queue.remove(requestId);
  if (status == StatusSuccess) {
    dropV3Request(requestId);  // a cancelled v3 request leaves no cache entry behind
  }
  return status;
}

void Snmp::setNotifyListenPort(uint16_t port) { events_->notifyQueue().setListenPort(port); }

uint16_t Snmp::notifyListenPort() const { return events_->notifyQueue().listenPort(); }

int32_t Snmp::notifyRegister(const OidCollection& ids, const TargetCollection& targets,
                             const AddressCollection&, SnmpCallback callback, void* data) {
  return notifyRegister(ids, targets, callback, data);
}

int32_t Snmp::notifyRegister(const OidCollection& ids, const TargetCollection& targets,
                             SnmpCallback callback, void* data) {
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
  UdpAddress destination(address);
  std::lock_guard<SnmpSynchronized> guard(*this);
  if (socket == kNoSocket) {
    socket = chooseSocket(destination);
  }
  return sendDatagram(socket, bytes, length, destination);
}

int32_t Snmp::sendReport(const uint8_t* bytes, size_t length, const UdpAddress& destination,
                         bool answersInform) {
  const SocketHandle socket =
      answersInform ? events_->notifyQueue().listeningSocket(0) : kNoSocket;
  return sendRaw(bytes, length, destination, socket);
}

}  // namespace tovarin
