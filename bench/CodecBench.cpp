// Encoding a one-binding GetRequest and decoding a one-binding Response:
// with our message codec (SnmpPacket), and the same two operations with the
// Net-SNMP library through its public API, as a reference. Each iteration
// does what a request or an answer costs a caller: a fresh PDU with its
// binding, the encoding or decoding, and the PDU's release.
//
// The v3 pair does the same at authPriv (HMAC-SHA, AES-128): a GetRequest
// built by the message processing, and an agent's Response to it taken
// apart again (authenticated, decrypted, decoded and matched).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "address/SnmpVersion.h"
#include "address/UdpAddress.h"
#include "base/StatusCode.h"
#include "codec/Ber.h"
#include "codec/BerTags.h"
#include "codec/SnmpPacket.h"
#include "codec/V3Codec.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/PduType.h"

// After our headers: the library's macros must not reach them.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

using namespace tovarin;

namespace {

constexpr int32_t kVersion2c = 1;
constexpr int32_t kRequestId = 4321;
constexpr const char* kSysDescr = "1.3.6.1.2.1.1.1.0";
constexpr const char* kCommunity = "public";
constexpr const char* kAnswerText =
    "Linux vm 6.1.0-18-amd64 #1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01) x86_64";
const oid kSysDescrArcs[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};

// responseBytes is a v2c Response carrying sysDescr.0, as an agent sends it.
std::vector<uint8_t> responseBytes() {
  Pdu pdu;
  VarBind binding{Oid(kSysDescr)};
  binding.setValue(OctetStr(kAnswerText));
  pdu.addBinding(binding);
  pdu.setPduType(kResponsePdu);
  pdu.setRequestId(kRequestId);
  SnmpPacket packet;
  if (packet.buildFromPdu(pdu, OctetStr(kCommunity), kVersion2c) != 0) {
    return {};
  }
  return {packet.bytes(), packet.bytes() + packet.length()};
}

// The Net-SNMP side: a session description that is never opened, only used
// for its version and community.
struct NetSnmpSetup {
  NetSnmpSetup() {
    // No MIB files or configuration are needed to encode and decode.
    setenv("MIBS", "", 1);
    setenv("SNMPCONFPATH", "/nonexistent", 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    init_snmp("tovarin_bench");
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_2c;
    session.community = reinterpret_cast<u_char*>(const_cast<char*>(kCommunity));
    session.community_len = std::strlen(kCommunity);
  }
  netsnmp_session session{};
};

NetSnmpSetup& netSnmp() {
  static NetSnmpSetup setup;
  return setup;
}

void BM_Tovarin_EncodeGetRequest(benchmark::State& state) {
  const Oid name(kSysDescr);
  const OctetStr community(kCommunity);
  SnmpPacket packet;
  for (auto _ : state) {
    Pdu pdu;
    pdu.addBinding(VarBind(name));
    pdu.setPduType(kGetRequestPdu);
    pdu.setRequestId(kRequestId);
    if (packet.buildFromPdu(pdu, community, kVersion2c) != 0) {
      state.SkipWithError("encoding failed");
      break;
    }
    benchmark::DoNotOptimize(packet.bytes());
  }
  state.counters["bytes"] = packet.length();
}
BENCHMARK(BM_Tovarin_EncodeGetRequest);

void BM_NetSnmp_EncodeGetRequest(benchmark::State& state) {
  netsnmp_session& session = netSnmp().session;
  size_t capacity = 4096;
  auto* buffer = static_cast<u_char*>(std::malloc(capacity));
  size_t length = 0;
  for (auto _ : state) {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    pdu->version = session.version;
    pdu->reqid = kRequestId;
    snmp_add_null_var(pdu, kSysDescrArcs, OID_LENGTH(kSysDescrArcs));
    length = 0;
    const int status = snmp_build(&buffer, &capacity, &length, &session, pdu);
    snmp_free_pdu(pdu);
    if (status != 0) {
      state.SkipWithError("encoding failed");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
  std::free(buffer);
  state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_NetSnmp_EncodeGetRequest);

void BM_Tovarin_DecodeResponse(benchmark::State& state) {
  const std::vector<uint8_t> message = responseBytes();
  SnmpPacket packet;
  OctetStr community;
  int32_t version = -1;
  for (auto _ : state) {
    Pdu pdu;
    if (packet.loadBytes(message.data(), static_cast<uint32_t>(message.size())) != 0 ||
        packet.parseToPdu(pdu, community, version) != 0 || pdu.bindingCount() != 1) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(pdu);
  }
  state.counters["bytes"] = static_cast<double>(message.size());
}
BENCHMARK(BM_Tovarin_DecodeResponse);

void BM_NetSnmp_DecodeResponse(benchmark::State& state) {
  netsnmp_session& session = netSnmp().session;
  std::vector<uint8_t> message = responseBytes();
  for (auto _ : state) {
    // As the library's own receive path does: a zeroed PDU to parse into.
    auto* pdu = static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu)));
    const int status = snmp_parse(nullptr, &session, pdu, message.data(), message.size());
    const bool ok = status == 0 && pdu->variables != nullptr;
    snmp_free_pdu(pdu);
    if (!ok) {
      state.SkipWithError("decoding failed");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(message.size());
}
BENCHMARK(BM_NetSnmp_DecodeResponse);

// ---------------------------------------------------------------- SNMPv3

const OctetStr kManagerEngine("bench-manager-engine");
const OctetStr kAgentEngine("bench-agent-engine");
const OctetStr kUser("benchuser");
const OctetStr kAuthPassword("bench-auth-password");
const OctetStr kPrivPassword("bench-priv-password");
constexpr int32_t kSecurityModelUsm = 3;

bool addBenchUser(USM& usm) {
  return usm.addUser(kUser, authSHA, privAES128, kAuthPassword, kPrivPassword) == UsmSuccess;
}

// V3Setup is the manager's message processing and an agent's USM of its
// own, both knowing the bench user.
struct V3Setup {
  V3Setup() {
    int32_t status = 0;
    manager = std::make_unique<MPv3>(kManagerEngine, 1, status);
    ok = status == MpSuccess && addBenchUser(*manager->usm());
    int32_t firstId = 0;
    agent = std::make_unique<USM>(1, kAgentEngine, nullptr, firstId, status);
    ok = ok && status == UsmSuccess && addBenchUser(*agent);
  }
  std::unique_ptr<MPv3> manager;
  std::unique_ptr<USM> agent;
  bool ok = false;
};

V3Setup& v3() {
  static V3Setup setup;
  return setup;
}

Pdu v3Request() {
  Pdu pdu;
  pdu.addBinding(VarBind(Oid(kSysDescr)));
  pdu.setPduType(kGetRequestPdu);
  pdu.setRequestId(kRequestId);
  pdu.setSecurityLevel(authPriv);
  (void)pdu.setContextEngineId(kAgentEngine);
  return pdu;
}

void BM_Tovarin_V3EncodeGetRequest(benchmark::State& state) {
  if (!v3().ok) {
    state.SkipWithError("v3 setup failed");
    return;
  }
  const Oid name(kSysDescr);
  SnmpPacket packet;
  for (auto _ : state) {
    Pdu pdu;
    for (int64_t i = 0; i < state.range(0); ++i) {
      pdu.addBinding(VarBind(name));
    }
    pdu.setPduType(kGetRequestPdu);
    pdu.setRequestId(kRequestId);
    pdu.setSecurityLevel(authPriv);
    (void)pdu.setContextEngineId(kAgentEngine);
    if (packet.buildFromPdu(pdu, OctetStr(), version3, &kAgentEngine, &kUser, kSecurityModelUsm,
                            v3().manager.get()) != 0) {
      state.SkipWithError("encoding failed");
      break;
    }
    benchmark::DoNotOptimize(packet.bytes());
    // The request is never answered: its outstanding entry goes again.
    v3().manager->dropRequest(kRequestId, 1);
  }
  state.counters["bytes"] = packet.length();
}
// One binding, and 60 bindings for a message of about 1 KiB.
BENCHMARK(BM_Tovarin_V3EncodeGetRequest)->Arg(1)->Arg(60);

// agentResponse is the agent's authPriv Response to a request with
// messageId, carrying sysDescr.0 count times.
std::vector<uint8_t> agentResponse(int32_t messageId, int64_t count) {
  WirePdu record(kResponsePdu);
  record.requestId = kRequestId;
  WireValue value;
  value.type = kBerOctetString;
  value.octets.assign(kAnswerText, kAnswerText + std::strlen(kAnswerText));
  const uint32_t arcs[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
  std::vector<uint8_t> list(kMessageCapacity);
  std::vector<uint8_t> pdu(kMessageCapacity);
  std::vector<uint8_t> scoped(kMessageCapacity);
  int32_t room = static_cast<int32_t>(list.size());
  for (int64_t i = 0; i < count; ++i) {
    if (addWireVariable(record, arcs, 9, value) != StatusSuccess) {
      return {};
    }
  }
  uint8_t* listEnd = encodeBindingList(list.data(), room, record);
  room = static_cast<int32_t>(pdu.size());
  uint8_t* pduEnd = listEnd == nullptr ? nullptr
                                       : encodePdu(pdu.data(), room, record, list.data(),
                                                   static_cast<uint32_t>(listEnd - list.data()));
  room = static_cast<int32_t>(scoped.size());
  uint8_t* scopedEnd =
      pduEnd == nullptr
          ? nullptr
          : encodeScopedPdu(scoped.data(), room, kAgentEngine.bytes(), kAgentEngine.byteCount(),
                            nullptr, 0, pdu.data(), static_cast<uint32_t>(pduEnd - pdu.data()));
  std::array<uint8_t, 64> header{};
  room = static_cast<int32_t>(header.size());
  uint8_t* headerEnd =
      encodeHeaderData(header.data(), room, messageId, 65507, 0x03, kSecurityModelUsm);
  if (scopedEnd == nullptr || headerEnd == nullptr) {
    return {};
  }
  std::vector<uint8_t> out(kMessageCapacity);
  uint32_t length = 0;
  if (v3().agent->secureOutgoingMessage(
          UsmSpan(header.data(), static_cast<size_t>(headerEnd - header.data())), kMessageCapacity,
          kAgentEngine.octets(), kUser.octets(), authPriv,
          UsmSpan(scoped.data(), static_cast<size_t>(scopedEnd - scoped.data())), nullptr, out,
          length) != UsmSuccess) {
    return {};
  }
  out.resize(length);
  return out;
}

// requestMessageId sends (builds) the request the response answers and
// reads its message ID back from the bytes.
int32_t requestMessageId() {
  SnmpPacket packet;
  Pdu pdu = v3Request();
  if (packet.buildFromPdu(pdu, OctetStr(), version3, &kAgentEngine, &kUser, kSecurityModelUsm,
                          v3().manager.get()) != 0) {
    return -1;
  }
  uint32_t available = packet.length();
  uint8_t tag = 0;
  const uint8_t* next = ber::getHeader(packet.bytes(), available, tag);
  int32_t version = 0;
  next = next == nullptr ? nullptr : ber::getInt32(next, available, tag, version, sizeof(int32_t));
  int32_t messageId = -1;
  int32_t maxSize = 0;
  uint8_t flags = 0;
  int32_t model = 0;
  if (next == nullptr ||
      decodeHeaderData(next, available, messageId, maxSize, flags, model) == nullptr) {
    return -1;
  }
  return messageId;
}

void BM_Tovarin_V3DecodeResponse(benchmark::State& state) {
  const int32_t messageId = v3().ok ? requestMessageId() : -1;
  const std::vector<uint8_t> message =
      messageId >= 0 ? agentResponse(messageId, state.range(0)) : std::vector<uint8_t>();
  if (message.empty()) {
    state.SkipWithError("v3 setup failed");
    return;
  }
  SnmpPacket packet;
  const UdpAddress from("127.0.0.1/161");
  for (auto _ : state) {
    WirePdu record;
    OctetStr engineId;
    OctetStr securityName;
    OctetStr contextEngineId;
    OctetStr contextName;
    int32_t level = 0;
    int32_t model = 0;
    int32_t version = 0;
    if (packet.loadBytes(message.data(), static_cast<uint32_t>(message.size())) != 0 ||
        v3().manager->prepareDataElements(nullptr, record, packet.bytes(), packet.length(),
                                          engineId, securityName, contextEngineId, contextName,
                                          level, model, version, from) != MpSuccess ||
        record.variables.size() != static_cast<size_t>(state.range(0))) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(record);
  }
  state.counters["bytes"] = static_cast<double>(message.size());
}
// One binding, and 30 for a message of about 3 KiB.
BENCHMARK(BM_Tovarin_V3DecodeResponse)->Arg(1)->Arg(30);

}  // namespace

BENCHMARK_MAIN();
