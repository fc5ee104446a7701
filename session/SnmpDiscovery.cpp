#include <algorithm>
#include <array>
#include <mutex>

#include "address/UdpAddress.h"
#include "base/StatusCode.h"
#include "codec/SnmpPacket.h"
#include "pdu/Pdu.h"
#include "pdu/PduType.h"
#include "pdu/VarBind.h"
#include "session/CEventHub.h"
#include "session/CSNMPMessageQueue.h"
#include "session/Snmp.h"
#include "session/SnmpDatagram.h"
#include "session/TimeValue.h"
#include "smi/Oid.h"
#include "smi/WellKnownOids.h"

// Engine discovery and broadcast discovery of a session: a fixed probe or a
// GetRequest for sysDescr.0 goes out, and the session's event loop runs
// (answering requests, expiring them, receiving notifications) until the
// answer has come, or for the whole time while every answer is listed.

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

// The longest single wait of a discovery: another thread may have handled
// its answer meanwhile, which the wait would not see.
constexpr int64_t kLoopSlice = 1000;

}  // namespace

int32_t Snmp::sendAndWatch(const uint8_t* bytes, size_t length, const UdpAddress& address,
                           int32_t seconds, bool broadcast,
                           CSNMPMessageQueue::DatagramWatch& watch) {
  UdpAddress destination(address);
  watch.socket = chooseSocket(destination);
  if (watch.senders == nullptr) {
    watch.expected = &destination;
  }
  // One discovery at a time per session; one started from a callback during
  // another sets its watch over the first and gives it back when done.
  std::lock_guard<SnmpSynchronized> one(discoveryLock_);
  CSNMPMessageQueue& queue = events_->requestQueue();
  CSNMPMessageQueue::DatagramWatch* previous = queue.setWatch(&watch);
  int32_t sent = StatusSuccess;
  {
    std::lock_guard<SnmpSynchronized> guard(*this);
    if (broadcast) {
      allowBroadcast(watch.socket);
    }
    sent = sendDatagram(watch.socket, bytes, length, destination);
  }
  if (sent == StatusSuccess) {
    runLoopUntil(watch, seconds);
  }
  (void)queue.setWatch(previous);
  return sent == StatusSuccess ? StatusSuccess : StatusTransportError;
}

void Snmp::runLoopUntil(const CSNMPMessageQueue::DatagramWatch& watch, int32_t seconds) {
  TimeValue deadline = TimeValue::now();
  deadline.add(seconds, 0);
  CSNMPMessageQueue& queue = events_->requestQueue();
  // At least one pass over what has arrived, also when no time is given.
  (void)events_->process();
  while (!queue.watchDone(watch)) {
    const TimeValue::Remaining left = TimeValue::now().remainingUntil(deadline);
    const int64_t milliseconds = left.seconds * 1000 + (left.microseconds + 999) / 1000;
    if (milliseconds <= 0) {
      return;
    }
    (void)events_->poll(static_cast<int32_t>(std::min<int64_t>(milliseconds, kLoopSlice)));
  }
}

int32_t Snmp::discoverEngineId(OctetStr& engineId, int32_t seconds, const UdpAddress& address) {
  engineId.assignBytes(nullptr, 0);
  CSNMPMessageQueue::DatagramWatch watch;
  const int32_t status =
      sendAndWatch(kDiscoveryProbe.data(), kDiscoveryProbe.size(), address, seconds, false, watch);
  if (status != StatusSuccess) {
    return status;
  }
  if (!watch.done) {
    return StatusTimeout;
  }
  engineId = watch.engineId;
  return StatusSuccess;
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
  CSNMPMessageQueue::DatagramWatch watch;
  watch.senders = &senders;
  return sendAndWatch(bytes, length, address, seconds, true, watch);
}

}  // namespace tovarin
