#include "session/Snmp.h"

#include <array>
#include <mutex>

#include "address/UdpAddress.h"
#include "base/StatusCode.h"
#include "codec/SnmpPacket.h"
#include "pdu/Pdu.h"
#include "pdu/PduType.h"
#include "pdu/VarBind.h"
#include "platform/ReadinessWait.h"
#include "session/CEventHub.h"
#include "session/CSNMPMessage.h"
#include "session/SnmpDatagram.h"
#include "session/TimeValue.h"
#include "smi/Oid.h"
#include "smi/WellKnownOids.h"

// Engine discovery and broadcast discovery of a session: a fixed probe or a
// GetRequest for sysDescr.0 goes out, and the session's socket is read until
// the answer (or every answer within the time) has come.

namespace tovarin {

namespace {

// The fixed v3 engine discovery probe: msgID 65536, msgMaxSize 4096, flags
// reportable, USM with empty parameters, empty context, GetRequest with
// request ID 0x3426 and no bindings.
constexpr std::array<uint8_t, 60> kDiscoveryProbe = {
    0x30, 0x3A, 0x02, 0x01, 0x03, 0x30, 0x0F, 0x02, 0x03, 0x01, 0x00, 0x00, 0x02, 0x02, 0x10,
    0x00, 0x04, 0x01, 0x04, 0x02, 0x01, 0x03, 0x04, 0x10, 0x30, 0x0E, 0x04, 0x00, 0x02, 0x01,
    0x00, 0x02, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x30, 0x12, 0x04, 0x00, 0x04,
    0x00, 0xA0, 0x0C, 0x02, 0x02, 0x34, 0x26, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x00};

constexpr const char* kDefaultCommunity = "vertil";
}  // namespace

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
    sysDescr.setName(Oid(oids::kSysDescr0));
    request.addBinding(sysDescr);
    request.setPduType(kGetRequestPdu);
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

}  // namespace tovarin
