#include "session/V3Seam.h"

#include <atomic>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "smi/OctetStr.h"

namespace {
std::atomic<V3Processing*> installed{nullptr};
// Origin of a dropped request: the request side of the session.
constexpr int32_t kRequestOrigin = 1;
}  // namespace

void installV3Processing(V3Processing* processing) { installed.store(processing); }

V3Processing* v3Processing() { return installed.load(); }

void rememberEngineIdOfTarget(SnmpTarget& target, const OctetStr& engineId) {
  V3Processing* processing = v3Processing();
  if (processing == nullptr || target.kind() != TargetKind::UserTarget ||
      target.version() != version3) {
    return;
  }
  GenAddress address;
  if (!target.getAddress(address)) {
    return;
  }
  UdpAddress udp(address);
  processing->rememberEngineId(engineId, udp.ipText(), udp.port());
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
