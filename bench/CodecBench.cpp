// Encoding a one-binding GetRequest and decoding a one-binding Response:
// with our message codec (SnmpPacket), and the same two operations with the
// Net-SNMP library through its public API, as a reference. Each iteration
// does what a request or an answer costs a caller: a fresh PDU with its
// binding, the encoding or decoding, and the PDU's release.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/SnmpPacket.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"

// After our headers: the library's macros must not reach them.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

using namespace tovarin;

namespace {

constexpr int32_t kVersion2c = 1;
constexpr uint16_t kGetRequest = 0xA0;
constexpr uint16_t kResponse = 0xA2;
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
  pdu.setPduType(kResponse);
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
    pdu.setPduType(kGetRequest);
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

}  // namespace

BENCHMARK_MAIN();
