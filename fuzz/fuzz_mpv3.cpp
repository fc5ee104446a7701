// Received SNMPv3 messages through MPv3::prepareDataElements, with users of
// every authentication and privacy protocol configured and the keys known.
//
// Input: mode octet, then
//   mode even: the rest is a datagram as received.
//   mode odd:  the user is kFuzzUsers[(mode >> 1) % count]; then one options
//              octet, msgID (4 octets), msgMaxSize (2 octets, plus 484),
//              request ID (4 octets) and the scoped PDU (the rest). A peer
//              engine wraps the scoped PDU into a message at the user's
//              level (or a lower one), authenticated and encrypted with the
//              user's keys, so the MAC check passes and the decrypted
//              scoped PDU is what the input says.
//   options bit 0: the peer is authoritative (trap, response, report);
//                  else the manager is (inform, request).
//           bit 1: reportable flag.
//           bit 2: the manager first caches a request with this msgID and
//                  request ID, so a response or report is matched.
//           bits 3-4: security level lowered by 0, 1 or 2 steps.
//           bit 5: one octet of the secured message is then changed (at the
//                  position of the request ID, modulo the length), which
//                  tests the MAC and decryption failure paths.

#include <array>
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "FuzzV3Setup.h"
#include "address/UdpAddress.h"
#include "codec/MessageCodec.h"
#include "codec/V3Codec.h"
#include "codec/WirePdu.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

using fuzz::FuzzInput;
using fuzz::V3World;

V3World* world = nullptr;

// isWellFormedTrap tells whether scoped is a scoped PDU holding an SNMPv2
// trap that the message codecs decode (context fields of at most 32 octets,
// as the message processing takes them).
bool isWellFormedTrap(const std::vector<uint8_t>& scoped) {
  std::array<uint8_t, 32> engineId;
  std::array<uint8_t, 32> name;
  uint32_t engineIdLength = static_cast<uint32_t>(engineId.size());
  uint32_t nameLength = static_cast<uint32_t>(name.size());
  uint32_t available = static_cast<uint32_t>(scoped.size());
  const uint8_t* next = decodeScopedPduHeader(scoped.data(), available, engineId.data(),
                                              engineIdLength, name.data(), nameLength);
  WirePdu record;
  return next != nullptr && decodePdu(next, available, record) == 0 &&
         decodeBindingList(next, available, record) == 0 && record.type == kV2TrapPdu;
}

int32_t receive(const uint8_t* message, size_t length) {
  WirePdu record;
  OctetStr securityEngineId;
  OctetStr securityName;
  OctetStr contextEngineId;
  OctetStr contextName;
  int32_t securityLevel = 0;
  int32_t securityModel = 0;
  int32_t version = 0;
  static const UdpAddress from("127.0.0.1/16100");
  // No session: a report is built but has nowhere to go.
  return world->manager->prepareDataElements(
      nullptr, record, message, static_cast<uint32_t>(length), securityEngineId, securityName,
      contextEngineId, contextName, securityLevel, securityModel, version, from);
}

void wrapped(uint8_t mode, FuzzInput& input) {
  const fuzz::FuzzUser& user = fuzz::kFuzzUsers[(mode >> 1) % fuzz::kFuzzUsers.size()];
  const uint8_t options = input.byte();
  const int32_t messageId = static_cast<int32_t>(input.u32() & 0x7FFFFFFF);
  const int32_t maxSize = 484 + static_cast<int32_t>((input.byte() << 8) | input.byte());
  const int32_t requestId = static_cast<int32_t>(input.u32());
  const std::vector<uint8_t> scoped = input.rest();

  const bool peerAuthoritative = (options & 0x01) != 0;
  const bool reportable = (options & 0x02) != 0;
  int32_t level = fuzz::maxLevelOf(user) - ((options >> 3) & 0x03);
  if (level < noAuthNoPriv) {
    level = noAuthNoPriv;
  }
  const OctetStr& engine = peerAuthoritative ? fuzz::agentEngine() : fuzz::managerEngine();
  std::vector<uint8_t> message = world->secure(
      messageId, maxSize, fuzz::flagsFor(level, reportable), engine, user, level, scoped);
  if (message.empty()) {
    return;
  }
  if ((options & 0x20) != 0) {
    message[static_cast<uint32_t>(requestId) % message.size()] ^= 0x5A;
  }
  const bool cached = (options & 0x04) != 0;
  if (cached) {
    OutstandingMessage request;
    request.messageId = messageId;
    request.requestId = requestId;
    request.securityEngineId = engine;
    request.securityModel = securityModelUsm;
    request.securityName = OctetStr(user.name);
    request.securityLevel = level;
    request.origin = kOriginSent;
    (void)world->manager->addCacheEntry(std::move(request));
  }
  const int32_t status = receive(message.data(), message.size());
  // An authentic, intact trap at the user's own level is accepted.
  const bool intact = (options & 0x20) == 0 && !cached;
  if (intact && peerAuthoritative && level == fuzz::maxLevelOf(user) && isWellFormedTrap(scoped)) {
    FUZZ_CHECK(status == MpSuccess);
  }
  if (cached) {
    // An entry the message did not take must not stay for the next input.
    world->manager->dropRequest(requestId, kOriginSent);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  world = new V3World();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4200) {
    return 0;
  }
  FuzzInput input(data, size);
  const uint8_t mode = input.byte();
  if ((mode & 0x01) == 0) {
    (void)receive(data + 1, size - 1);
  } else {
    wrapped(mode, input);
  }
  return 0;
}
