#include "session/V3Seam.h"

#include <atomic>
#include <string>
#include <string_view>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "session/StatusCode.h"
#include "smi/OctetStr.h"

namespace {
std::atomic<V3Processing*> installed{nullptr};
// Origin of a dropped request: the request side of the session.
constexpr int32_t kRequestOrigin = 1;
}  // namespace

void installV3Processing(V3Processing* processing) { installed.store(processing); }

V3Processing* v3Processing() { return installed.load(); }

namespace {

constexpr std::string_view kMappedIpv4Prefix = "::ffff:";

// engineKeyHost is the host part of the engine table's key: the address text
// of destination, an IPv4-mapped IPv6 address in its IPv4 form.
std::string engineKeyHost(const UdpAddress& destination) {
  std::string host = destination.ipText();
  if (destination.ipFamily() == IpFamily::V6 && host.size() > kMappedIpv4Prefix.size() &&
      host.compare(0, kMappedIpv4Prefix.size(), kMappedIpv4Prefix) == 0 &&
      host.find(':', kMappedIpv4Prefix.size()) == std::string::npos) {
    host.erase(0, kMappedIpv4Prefix.size());
  }
  return host;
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
  const std::string host = engineKeyHost(destination);
  const bool ipv6 = host.find(':') != std::string::npos;
  const std::string text =
      (ipv6 ? "[" + host + "]" : host) + "/" + std::to_string(destination.port());
  return processing->engineIdForAddress(text.c_str(), engineId) == MpSuccess;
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
