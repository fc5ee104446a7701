#include "session/V3Seam.h"

#include <atomic>
#include <string>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "base/StatusCode.h"
#include "smi/OctetStr.h"

namespace tovarin {

namespace {
std::atomic<V3Processing*> installed{nullptr};
// Origin of a dropped request: the request side of the session.
constexpr int32_t kRequestOrigin = 1;
}  // namespace

void installV3Processing(V3Processing* processing) { installed.store(processing); }

V3Processing* v3Processing() { return installed.load(); }

namespace {

// engineKeyHost is the host part of the engine table's key: the address text
// of destination in its IPv6 form (an IPv4 address as IPv4-mapped), so that
// one agent has one key whichever socket reached it.
std::string engineKeyHost(const UdpAddress& destination) {
  UdpAddress form(destination);
  if (form.ipFamily() == IpFamily::V4) {
    (void)form.mapToIpv6();
  }
  return form.ipText();
}

}  // namespace

void rememberEngineIdOf(const UdpAddress& destination, const OctetStr& engineId) {
  V3Processing* processing = v3Processing();
  if (processing == nullptr || !destination.isValid()) {
    return;
  }
  processing->rememberEngineId(engineId, engineKeyHost(destination).c_str(), destination.port());
}

bool knownEngineIdOf(const UdpAddress& destination, OctetStr& engineId) {
  V3Processing* processing = v3Processing();
  if (processing == nullptr || !destination.isValid()) {
    return false;
  }
  return processing->knownEngineId(engineKeyHost(destination).c_str(), destination.port(),
                                   engineId) == MpSuccess;
}

void acceptV3Answer(int32_t messageId) {
  if (V3Processing* processing = v3Processing()) {
    processing->answerAccepted(messageId);
  }
}

void dropV3Request(int32_t requestId) {
  if (V3Processing* processing = v3Processing()) {
    processing->dropRequest(requestId, kRequestOrigin);
  }
}

}  // namespace tovarin
