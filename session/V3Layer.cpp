#include "session/V3Layer.h"

#include <string>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "base/StatusCode.h"
#include "security/MPv3.h"
#include "smi/OctetStr.h"

namespace tovarin {

namespace {
// Origin of a dropped request: the request side of the session.
constexpr int32_t kRequestOrigin = 1;
}  // namespace

MPv3* v3Layer() { return MPv3::instance(); }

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
  MPv3* processing = v3Layer();
  if (processing == nullptr || !destination.isValid()) {
    return;
  }
  processing->rememberEngineId(engineId, engineKeyHost(destination).c_str(), destination.port());
}

bool knownEngineIdOf(const UdpAddress& destination, OctetStr& engineId) {
  MPv3* processing = v3Layer();
  if (processing == nullptr || !destination.isValid()) {
    return false;
  }
  return processing->knownEngineId(engineKeyHost(destination).c_str(), destination.port(),
                                   engineId) == MpSuccess;
}

void acceptV3Answer(int32_t messageId) {
  if (MPv3* processing = v3Layer()) {
    processing->answerAccepted(messageId);
  }
}

void dropV3Request(int32_t requestId) {
  if (MPv3* processing = v3Layer()) {
    processing->dropRequest(requestId, kRequestOrigin);
  }
}

int32_t securityLevelFloor(const OctetStr& securityName) {
  MPv3* processing = v3Layer();
  return processing != nullptr ? processing->securityLevelFloor(securityName) : 1;
}

}  // namespace tovarin
