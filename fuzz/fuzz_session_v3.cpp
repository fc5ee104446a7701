// The session's promise to an authenticated request: nothing that arrives
// without the user's keys answers it or teaches the engine table. Each run
// starts an asynchronous authPriv GET to a silent local "agent" socket (its
// engine ID already known), then sends one datagram from that socket, so
// from the very address the request went to, with the request's message ID:
//   mode 0: the fuzz bytes as they are;
//   mode 1: a whole v3 answer built from fuzz choices (type, flags, user,
//           engine, request ID, binding), secured by a forger who has the
//           users' names but other passwords;
//   mode 2: the agent's genuine authPriv answer with at least one octet
//           changed.
// The request must still be pending, or have ended as the failure an
// unauthenticated report may name (a report of one usmStats counter and
// nothing else); never with an answer. The engine table must say what it
// said before.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "FuzzV3Setup.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "codec/Ber.h"
#include "codec/MessageCodec.h"
#include "codec/V3Codec.h"
#include "codec/WirePdu.h"
#include "platform/ReadinessWait.h"
#include "platform/SocketSet.h"
#include "platform/UdpSocket.h"
#include "session/CEventHub.h"
#include "session/Snmp.h"
#include "session/V3Layer.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

constexpr size_t kUser = 5;  // "shaaes": SHA with AES-128
constexpr int32_t kRequestIdBase = 5000;

struct Callbacks {
  int calls = 0;
  bool failureReport = false;  // a report of one of the counters below
};

// The counters an agent reports without authentication: such a report may
// end the request, as the failure it names, and carries nothing else.
const char* const kFailureCounters[] = {"1.3.6.1.6.3.15.1.1.1.0", "1.3.6.1.6.3.15.1.1.3.0",
                                        "1.3.6.1.6.3.15.1.1.4.0", "1.3.6.1.6.3.15.1.1.5.0",
                                        "1.3.6.1.6.3.15.1.1.6.0", "1.3.6.1.6.3.11.2.1.1.0",
                                        "1.3.6.1.6.3.11.2.1.2.0"};

void onAnswer(int32_t, Snmp*, Pdu& pdu, SnmpTarget&, void* data) {
  auto* callbacks = static_cast<Callbacks*>(data);
  ++callbacks->calls;
  VarBind binding;
  if (pdu.pduType() != kReportPdu || pdu.bindingCount() != 1 || !pdu.getBinding(binding, 0)) {
    return;
  }
  for (const char* counter : kFailureCounters) {
    callbacks->failureReport = callbacks->failureReport || binding.getName() == counter;
  }
}

// The world of this target: the manager's session and v3 processing, the
// silent agent socket, the genuine peer and a forger without the keys.
struct World {
  fuzz::V3World v3;
  std::unique_ptr<USM> forger;
  int32_t sessionStatus = -1;
  Snmp snmp{sessionStatus, 0, false};
  SocketHandle agent = kNoSocket;
  SocketAddress sessionAddress;
  UdpAddress agentAddress;

  World() {
    int32_t status = 0;
    int32_t firstMessageId = 0;
    forger = std::make_unique<USM>(0, fuzz::agentEngine(), nullptr, firstMessageId, status,
                                   fuzz::stillClock);
    agent = openUdpSocket(false);
    SocketAddress any;
    if (status != UsmSuccess || sessionStatus != 0 || agent == kNoSocket ||
        !any.setIpv4("127.0.0.1", 0) || !bindUdpSocket(agent, any) ||
        !sessionAddress.setIpv4("127.0.0.1", localPort(snmp.ipv4Socket()))) {
      std::abort();
    }
    for (const fuzz::FuzzUser& user : fuzz::kFuzzUsers) {
      if (forger->addUser(OctetStr(user.name), user.auth, user.priv, OctetStr("not-the-password"),
                          OctetStr("not-the-password")) != UsmSuccess) {
        std::abort();
      }
    }
    agentAddress = UdpAddress(("127.0.0.1/" + std::to_string(localPort(agent))).c_str());
    rememberEngineIdOf(agentAddress, fuzz::agentEngine());
  }

  UTarget target() const {
    UTarget t{agentAddress};
    t.setVersion(version3);
    t.setTimeout(100000);  // never expires during a run
    t.setRetries(0);
    t.setSecurityName(fuzz::kFuzzUsers[kUser].name);
    t.setSecurityModel(securityModelUsm);
    t.setEngineId(fuzz::agentEngine());
    return t;
  }

  // takeRequest reads the request the session sent to the agent socket.
  std::vector<uint8_t> takeRequest() {
    SocketSet readable;
    readable.add(agent);
    if (waitReadable(systemPollSyscall(), readable, 2, 0) <= 0) {
      std::abort();
    }
    std::vector<uint8_t> bytes(kMessageCapacity);
    SocketAddress from;
    const ssize_t length = receiveDatagramFrom(agent, bytes.data(), bytes.size(), &from);
    if (length <= 0) {
      std::abort();
    }
    bytes.resize(static_cast<size_t>(length));
    return bytes;
  }

  // deliver sends bytes from the agent socket and lets the session take
  // them in.
  void deliver(const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || !sendDatagramTo(agent, bytes.data(), bytes.size(), sessionAddress)) {
      return;
    }
    for (int i = 0; i < 3; ++i) {
      (void)snmp.events().poll(1);
    }
  }
};

World& world() {
  static World* instance = new World;
  return *instance;
}

int32_t messageIdOf(const std::vector<uint8_t>& message) {
  uint32_t available = static_cast<uint32_t>(message.size());
  uint8_t tag = 0;
  const uint8_t* at = ber::getHeader(message.data(), available, tag);
  int32_t version = 0;
  if (at != nullptr) {
    at = ber::getInt32(at, available, tag, version, sizeof(version));
  }
  int32_t id = -1;
  int32_t maxSize = 0;
  uint8_t flags = 0;
  int32_t model = 0;
  if (at == nullptr || decodeHeaderData(at, available, id, maxSize, flags, model) == nullptr) {
    std::abort();
  }
  return id;
}

const std::array<std::vector<uint32_t>, 5> kNames = {{
    {1, 3, 6, 1, 2, 1, 1, 1, 0},
    {1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0},
    {1, 3, 6, 1, 6, 3, 15, 1, 1, 3, 0},
    {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0},
    {1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0},
}};
const std::array<uint8_t, 5> kTypes = {kResponsePdu, kReportPdu, kV2TrapPdu, kGetRequestPdu,
                                       kInformRequestPdu};
const std::array<uint8_t, 3> kValueTypes = {kBerOctetString, kBerCounter32, kBerInteger};

// forged builds mode 1's message.
std::vector<uint8_t> forged(World& w, fuzz::FuzzInput& in, int32_t messageId, int32_t requestId) {
  WirePdu record(kTypes[in.byte() % kTypes.size()]);
  record.requestId = (in.byte() & 1) != 0 ? requestId : static_cast<int32_t>(in.u32());
  const std::vector<uint32_t>& name = kNames[in.byte() % kNames.size()];
  WireValue value;
  value.type = kValueTypes[in.byte() % kValueTypes.size()];
  value.number = static_cast<int32_t>(in.u32());
  if (value.type == kBerOctetString) {
    const std::vector<uint8_t> text = in.bytes(in.byte() % 32);
    value.octets.assign(text.begin(), text.end());
    value.number = static_cast<int32_t>(text.size());
  }
  (void)addWireVariable(record, name.data(), static_cast<uint32_t>(name.size()), value);
  const fuzz::FuzzUser& user = fuzz::kFuzzUsers[in.byte() % fuzz::kFuzzUsers.size()];
  const int32_t level = 1 + in.byte() % fuzz::maxLevelOf(user);
  const uint8_t flags = fuzz::flagsFor(level, (in.byte() & 1) != 0);
  const OctetStr engine = (in.byte() & 1) != 0 ? fuzz::agentEngine() : OctetStr("other-engine");
  const std::vector<uint8_t> scoped = fuzz::encodeScoped(record, engine);
  std::vector<uint8_t> header(64);
  int32_t room = static_cast<int32_t>(header.size());
  uint8_t* headerEnd =
      encodeHeaderData(header.data(), room, messageId, 4096, flags, securityModelUsm);
  if (scoped.empty() || headerEnd == nullptr) {
    return {};
  }
  std::vector<uint8_t> out(USM::workBufferSize);
  uint32_t length = 0;
  const OctetStr userName(user.name);
  if (w.forger->secureOutgoingMessage(
          UsmSpan(header.data(), static_cast<size_t>(headerEnd - header.data())), 4096,
          engine.octets(), userName.octets(), level, scoped, nullptr, out, length) != UsmSuccess) {
    return {};
  }
  out.resize(length);
  return out;
}

// mutatedGenuine builds mode 2's message: the agent's own answer with octets
// changed (an unchanged one is not sent: it would be genuine).
std::vector<uint8_t> mutatedGenuine(World& w, fuzz::FuzzInput& in, int32_t messageId,
                                    int32_t requestId) {
  WirePdu record(kResponsePdu);
  record.requestId = requestId;
  WireValue value;
  value.type = kBerOctetString;
  value.octets.assign({'a', 'g', 'e', 'n', 't'});
  value.number = 5;
  (void)addWireVariable(record, kNames[0].data(), static_cast<uint32_t>(kNames[0].size()), value);
  const std::vector<uint8_t> genuine = w.v3.secure(
      messageId, 4096, fuzz::flagsFor(authPriv, false), fuzz::agentEngine(),
      fuzz::kFuzzUsers[kUser], authPriv, fuzz::encodeScoped(record, fuzz::agentEngine()));
  if (genuine.empty()) {
    return {};
  }
  std::vector<uint8_t> out = genuine;
  const size_t changes = 1 + in.byte() % 4;
  for (size_t i = 0; i < changes; ++i) {
    const size_t at = in.u32() % out.size();
    out[at] ^= static_cast<uint8_t>(in.byte() | 1);
  }
  if (in.byte() % 4 == 0) {
    out.resize(in.u32() % (out.size() + 1));
  }
  return out == genuine ? std::vector<uint8_t>() : out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  fuzz::FuzzInput in(data, size);
  const size_t tablesBefore = w.v3.manager->engineTableSize();

  w.snmp.setRequestIdCounter(kRequestIdBase);
  const int32_t requestId = kRequestIdBase + 1;
  Callbacks callbacks;
  UTarget target = w.target();
  Pdu pdu;
  pdu.addBinding(VarBind(Oid("1.3.6.1.2.1.1.1.0")));
  pdu.setSecurityLevel(authPriv);
  FUZZ_CHECK(w.snmp.getAsync(pdu, target, onAnswer, &callbacks) == 0);
  const int32_t messageId = messageIdOf(w.takeRequest());

  std::vector<uint8_t> datagram;
  switch (in.byte() % 3) {
    case 0:
      datagram = in.rest();
      break;
    case 1:
      datagram = forged(w, in, messageId, requestId);
      break;
    default:
      datagram = mutatedGenuine(w, in, messageId, requestId);
      break;
  }
  w.deliver(datagram);

  FUZZ_CHECK(callbacks.calls == 0 || (callbacks.calls == 1 && callbacks.failureReport));
  OctetStr known;
  FUZZ_CHECK(knownEngineIdOf(w.agentAddress, known) && known == fuzz::agentEngine());
  FUZZ_CHECK(w.v3.manager->engineTableSize() == tablesBefore);
  FUZZ_CHECK(w.snmp.cancel(requestId) == (callbacks.calls == 0 ? 0 : -14));
  return 0;
}
