#pragma once

#include <array>
#include <cstdint>

#include "security/UsmBytes.h"

namespace tovarin {

// UsmSecurityState carries the user and keys of a received message to the
// answer that is built for it, so that the answer needs no new lookup.
// processIncomingMessage fills it, the message processor keeps it with the
// request, and secureOutgoingMessage consumes it. Destroying it wipes the keys.
struct UsmSecurityState {
  std::array<uint8_t, 32> userName{};
  uint32_t userNameLength = 0;
  UsmBytes securityName;
  UsmBytes engineId;
  int32_t authProtocol = 0;
  UsmBytes authKey;
  int32_t privProtocol = 0;
  UsmBytes privKey;
  int32_t securityLevel = 0;
};

}  // namespace tovarin
