// Writes the seeds that the stack's own encoders make (the rest of the
// corpora are captured from real peers, or are texts: see make_corpus.sh).
//
//   make_seeds OUTDIR
//
// OUTDIR/mpv3:         wrapping-mode inputs of fuzz_mpv3 for every user
//                      (options, msgID, size, request ID, scoped PDU) and
//                      whole messages the peer engine secured (raw mode)
// OUTDIR/notify:       v3 traps and informs secured by the peer engine, and
//                      v1/v2c notifications built by SnmpPacket
// OUTDIR/snmp_packet:  v1/v2c messages of every PDU type built by SnmpPacket,
//                      and a Response longer than any message it builds
// OUTDIR/usm_params:   msgSecurityParameters from encodeUsmSecurityParameters

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzV3Setup.h"
#include "address/GenAddress.h"
#include "address/IpAddress.h"
#include "codec/MessageCodec.h"
#include "codec/SnmpPacket.h"
#include "codec/V3Codec.h"
#include "codec/WirePdu.h"
#include "security/UsmSecurityParameters.h"
#include "smi/Counter64.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "smi/SnmpInt32.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

using Bytes = std::vector<uint8_t>;

// main sets outDir once, before any writeSeed call. Every seed path is built under it.
std::filesystem::path outDir;

// The folder is created when missing and an existing file is overwritten. A failed open or a short
// write ends the process with status 1, so a run never finishes with a seed silently missing.
void writeSeed(const std::string& folder, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path dir = outDir / folder;
  std::filesystem::create_directories(dir);
  FILE* file = std::fopen((dir / name).c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
    std::exit(1);
  }
  std::fclose(file);
}

// prefixed puts the head octets before rest. Here it supplies the leading mode octet of mpv3 and
// notify inputs: for example, {0x00} before a secured message gives a raw-mode input.
Bytes prefixed(std::initializer_list<uint8_t> head, const Bytes& rest) {
  Bytes out(head);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// number is cast to int32_t bit for bit, so a Counter32 above the signed range keeps its value. An
// OID value always carries the same fixed arcs, whatever octets holds. A rejected binding ends the
// process.
void addVariable(WirePdu& record, std::vector<uint32_t> name, uint8_t type, uint32_t number = 0,
                 const std::string& octets = "") {
  WireValue value;
  value.type = type;
  value.number = static_cast<int32_t>(number);
  value.octets.assign(octets.begin(), octets.end());
  if (type == kBerOid) {
    value.arcs = {1, 3, 6, 1, 4, 1, 99, 42};
  }
  if (addWireVariable(record, name.data(), static_cast<uint32_t>(name.size()), value) != 0) {
    std::exit(1);
  }
}

// scopedPdu encodes a scoped PDU of type with a few bindings.
Bytes scopedPdu(int32_t type, int32_t requestId, const OctetStr& contextEngineId) {
  WirePdu record(type);
  record.requestId = requestId;
  // Notifications begin with the sysUpTime.0 and snmpTrapOID.0 bindings. A trap then also gets the
  // NULL binding of the last branch, so it carries three bindings.
  if (type == kV2TrapPdu || type == kInformRequestPdu) {
    addVariable(record, {1, 3, 6, 1, 2, 1, 1, 3, 0}, kBerTimeTicks, 4321);
    addVariable(record, {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}, kBerOid);
  }
  if (type == kReportPdu) {
    addVariable(record, {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0}, kBerCounter32, 7);
  } else if (type == kResponsePdu) {
    addVariable(record, {1, 3, 6, 1, 2, 1, 1, 1, 0}, kBerOctetString, 0, "Linux seed 6.1");
    addVariable(record, {1, 3, 6, 1, 2, 1, 1, 3, 0}, kBerTimeTicks, 99);
    // The Response ends with a NoSuchInstance exception, so the seeds cover an exception value as
    // well as ordinary ones.
    addVariable(record, {1, 3, 6, 1, 4, 1, 99, 3}, kBerNoSuchInstance);
  } else {
    addVariable(record, {1, 3, 6, 1, 2, 1, 1, 5, 0}, kBerNull);
  }
  Bytes scoped = fuzz::encodeScoped(record, contextEngineId);
  // An empty result from encodeScoped is taken as a failed encoding.
  if (scoped.empty()) {
    std::exit(1);
  }
  return scoped;
}

// The most significant octet comes first: 500 gives 00 00 01 F4.
Bytes bigEndian(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// wrapInput is a wrapping-mode input of fuzz_mpv3.
Bytes wrapInput(size_t user, uint8_t options, int32_t messageId, int32_t requestId,
                const Bytes& scoped) {
  // The first octet is the user index shifted left with the low bit set, which marks wrapping
  // mode. User 3, for example, gives 0x07. The options octet, message ID, two fixed octets,
  // request ID and scoped PDU follow it.
  Bytes out{static_cast<uint8_t>((user << 1) | 1), options};
  for (Bytes part : {bigEndian(static_cast<uint32_t>(messageId)), Bytes{0x0F, 0x1C},
                     bigEndian(static_cast<uint32_t>(requestId)), scoped}) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

void mpv3Seeds(fuzz::V3World& world) {
  struct Shape {
    const char* name;
    int32_t type;
    uint8_t options;  // see fuzz_mpv3.cpp
  };
  const Shape shapes[] = {
      {"trap", kV2TrapPdu, 0x01},          {"response", kResponsePdu, 0x05},
      {"report", kReportPdu, 0x05},        {"get", kGetRequestPdu, 0x02},
      {"inform", kInformRequestPdu, 0x02},
  };
  for (size_t user = 0; user < fuzz::kFuzzUsers.size(); ++user) {
    for (size_t i = 0; i < 2; ++i) {
      // Each user gets two shapes, (user) and (user + 2) modulo 5. These never coincide, so the
      // two file names differ. User 4, for example, gets inform and response.
      const Shape& shape = shapes[(user + i * 2) % std::size(shapes)];
      // Bit 0 of options picks the agent's engine as the context engine ID; otherwise the
      // manager's is used.
      const bool peer = (shape.options & 0x01) != 0;
      const OctetStr& context = peer ? fuzz::agentEngine() : fuzz::managerEngine();
      // The same request ID goes into the scoped PDU and into the wrapping input, so the two
      // agree.
      const Bytes scoped = scopedPdu(shape.type, 1000 + static_cast<int32_t>(user), context);
      writeSeed("mpv3",
                std::string("wrap-") + fuzz::kFuzzUsers[user].name + "-" + shape.name + ".bin",
                wrapInput(user, shape.options, 500 + static_cast<int32_t>(user),
                          1000 + static_cast<int32_t>(user), scoped));
    }
  }
  // Whole messages as a peer sends them (raw mode: mode octet 0).
  for (size_t user : {0, 2, 5, 8}) {
    // Each listed index must lie inside kFuzzUsers. The message is secured at the highest level
    // the user supports.
    const fuzz::FuzzUser& spec = fuzz::kFuzzUsers[user];
    const int32_t level = fuzz::maxLevelOf(spec);
    const Bytes message = world.secure(77, 4096, fuzz::flagsFor(level, false), fuzz::agentEngine(),
                                       spec, level, scopedPdu(kV2TrapPdu, 31, fuzz::agentEngine()));
    // A leading octet of 0 marks raw mode.
    writeSeed("mpv3", std::string("raw-trap-") + spec.name + ".bin", prefixed({0x00}, message));
  }
}

void notifySeeds(fuzz::V3World& world) {
  for (size_t user : {0, 1, 3, 4, 6, 7, 9}) {
    const fuzz::FuzzUser& spec = fuzz::kFuzzUsers[user];
    const int32_t level = fuzz::maxLevelOf(spec);
    // The leading octet user % 4 spreads these seeds over the values 0 to 3.
    writeSeed("notify", std::string("v3-trap-") + spec.name + ".bin",
              prefixed({static_cast<uint8_t>(user % 4)},
                       world.secure(88, 4096, fuzz::flagsFor(level, false), fuzz::agentEngine(),
                                    spec, level, scopedPdu(kV2TrapPdu, 41, fuzz::agentEngine()))));
  }
  // Informs are secured with the manager's engine rather than the agent's, and their scoped PDU
  // carries an empty context engine ID.
  for (size_t user : {2, 5}) {
    const fuzz::FuzzUser& spec = fuzz::kFuzzUsers[user];
    const int32_t level = fuzz::maxLevelOf(spec);
    writeSeed(
        "notify", std::string("v3-inform-") + spec.name + ".bin",
        prefixed({1}, world.secure(89, 4096, fuzz::flagsFor(level, true), fuzz::managerEngine(),
                                   spec, level, scopedPdu(kInformRequestPdu, 42, OctetStr()))));
  }
}

// packetOf builds pdu as a v1/v2c message.
Bytes packetOf(const Pdu& pdu, const char* community, int32_t version) {
  SnmpPacket packet;
  // A build failure ends the process and names the PDU type. The bytes are copied out because
  // packet is local.
  if (packet.buildFromPdu(pdu, OctetStr(community), version) != 0) {
    std::fprintf(stderr, "cannot build a seed of type %u\n", pdu.pduType());
    std::exit(1);
  }
  return Bytes(packet.bytes(), packet.bytes() + packet.length());
}

// The six bindings use different syntaxes. They are an octet string with control octets, a
// Counter32 above the signed 32-bit range, a Counter64, an IpAddress, a negative Integer32 and an
// OID, so each seed exercises most value encodings.
Pdu bindingsPdu(uint16_t type) {
  Pdu pdu;
  pdu.setPduType(type);
  pdu.setRequestId(0x1234567);
  VarBind text(Oid("1.3.6.1.2.1.1.1.0"));
  text.setValue(OctetStr("seed host \x01\x02"));
  pdu.addBinding(text);
  VarBind counter(Oid("1.3.6.1.2.1.2.2.1.10.1"));
  counter.setValue(Counter32(4000000000u));
  pdu.addBinding(counter);
  VarBind big(Oid("1.3.6.1.2.1.31.1.1.1.6.1"));
  big.setValue(Counter64(1, 2));
  pdu.addBinding(big);
  VarBind address(Oid("1.3.6.1.2.1.4.20.1.1.10.0.0.1"));
  address.setValue(IpAddress("10.0.0.1"));
  pdu.addBinding(address);
  VarBind number(Oid("1.3.6.1.4.1.99.2"));
  number.setValue(SnmpInt32(-5));
  pdu.addBinding(number);
  VarBind id(Oid("1.3.6.1.2.1.1.2.0"));
  id.setValue(Oid("1.3.6.1.4.1.8072.3.2.10"));
  pdu.addBinding(id);
  return pdu;
}

// element is one BER element with the shortest definite length.
Bytes element(uint8_t tag, const Bytes& content) {
  // Under 0x80 the length takes one octet, up to 0xFF it is 0x81 plus one octet, and above that it
  // is 0x82 plus two octets. For example, 5000 octets of content give 82 13 88.
  Bytes out{tag};
  const size_t length = content.size();
  if (length >= 0x100) {
    out.insert(out.end(), {0x82, static_cast<uint8_t>(length >> 8)});
  } else if (length >= 0x80) {
    out.push_back(0x81);
  }
  out.push_back(static_cast<uint8_t>(length));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// longResponse is a v2c Response larger than any message the stack builds
// (sysDescr.0 with 5000 octets of text): the path of long answers.
Bytes longResponse() {
  // The text cycles through the letters a to z.
  Bytes text(5000);
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<uint8_t>('a' + i % 26);
  }
  const Bytes name = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00};
  const Bytes list = element(0x30, element(0x30, joined({name, element(0x04, text)})));
  // The request ID is 1234 and the error status and error index are zero. The whole message comes
  // to 5051 octets: 5004 for the string element, 5018 for the binding and 5036 for the PDU.
  const Bytes pdu = element(
      0xA2, joined({{0x02, 0x02, 0x04, 0xD2}, {0x02, 0x01, 0x00}, {0x02, 0x01, 0x00}, list}));
  return element(0x30,
                 joined({{0x02, 0x01, 0x01}, element(0x04, {'p', 'u', 'b', 'l', 'i', 'c'}), pdu}));
}

void packetSeeds() {
  const struct {
    const char* name;
    uint16_t type;
    int32_t version;
  } kinds[] = {
      {"get-v1", kGetRequestPdu, 0},       {"getnext-v2c", kGetNextRequestPdu, 1},
      {"response-v2c", kResponsePdu, 1},   {"set-v1", kSetRequestPdu, 0},
      {"bulk-v2c", kGetBulkRequestPdu, 1}, {"report-v2c", kReportPdu, 1},
  };
  // One seed per kind, with get and set as v1 and the other kinds as v2c.
  for (const auto& kind : kinds) {
    writeSeed("snmp_packet", std::string("own-") + kind.name + ".bin",
              packetOf(bindingsPdu(kind.type), "public", kind.version));
  }
  // Notifications: the v1 Trap-PDU and the SNMPv2 forms with their fields.
  Pdu trap = bindingsPdu(kV1TrapPdu);
  // Only the v1 trap gets an enterprise and an agent address. The result of setV1AgentAddress is
  // ignored.
  trap.setNotifyId(Oid("1.3.6.1.4.1.99.0.17"));
  trap.setNotifyEnterprise(Oid("1.3.6.1.4.1.99"));
  trap.setNotifyTimestamp(TimeTicks(12345));
  (void)trap.setV1AgentAddress(GenAddress(IpAddress("192.0.2.7")));
  const Bytes v1Trap = packetOf(trap, "public", 0);
  Pdu coldStart = bindingsPdu(kV2TrapPdu);
  coldStart.setNotifyId(Oid("1.3.6.1.6.3.1.1.5.1"));
  coldStart.setNotifyTimestamp(TimeTicks(55));
  const Bytes v2Trap = packetOf(coldStart, "public", 1);
  Pdu inform = bindingsPdu(kInformRequestPdu);
  inform.setNotifyId(Oid("1.3.6.1.4.1.99.0.1"));
  const Bytes v2Inform = packetOf(inform, "secret", 1);
  // The long Response goes only to snmp_packet. Each notification goes to both folders, and its
  // notify copy gets the leading octet 0, 1 or 2.
  writeSeed("snmp_packet", "own-response-v2c-long.bin", longResponse());
  writeSeed("snmp_packet", "own-trap-v1.bin", v1Trap);
  writeSeed("snmp_packet", "own-trap-v2c.bin", v2Trap);
  writeSeed("snmp_packet", "own-inform-v2c.bin", v2Inform);
  writeSeed("notify", "own-trap-v1.bin", prefixed({0}, v1Trap));
  writeSeed("notify", "own-trap-v2c.bin", prefixed({1}, v2Trap));
  writeSeed("notify", "own-inform-v2c.bin", prefixed({2}, v2Inform));
}

void usmParameterSeeds() {
  const struct {
    const char* name;
    const char* engine;
    int32_t boots;
    int32_t time;
    const char* user;
    uint32_t macLength;
    const char* salt;
  } kinds[] = {
      {"discovery", "", 0, 0, "", 0, ""},
      {"sha-auth", "fuzz-agent", 3, 12345, "sha", 12, ""},
      {"aes-priv", "fuzz-agent", 0x7FFFFFFF, 99999, "shaaes", 12, "saltsalt"},
      {"long-names", "0123456789abcdef0123456789abcdef", 1, 2, "0123456789abcdef0123456789abcdef",
       12, "12345678"},
  };
  for (const auto& kind : kinds) {
    UsmSecurityParameters params;
    const OctetStr engine(kind.engine);
    const OctetStr user(kind.user);
    const OctetStr salt(kind.salt);
    if (!params.setEngineId(engine.octets()) || !params.setUserName(user.octets()) ||
        !params.setPrivParameters(salt.octets()) ||
        !params.setAuthParameterLength(kind.macLength)) {
      std::exit(1);
    }
    params.engineBoots = kind.boots;
    params.engineTime = kind.time;
    Bytes out(512);
    uint32_t length = 0;
    if (encodeUsmSecurityParameters(params, out.data(), static_cast<int32_t>(out.size()), length) !=
        UsmSuccess) {
      std::exit(1);
    }
    // The buffer is cut to the encoded length, so the seed holds only the encoded octets.
    out.resize(length);
    writeSeed("usm_params", std::string("own-") + kind.name + ".bin", out);
  }
}

}  // namespace

// A usage error returns 2, while write and build failures exit with 1. The mpv3 and notify seeds
// share one V3World.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
    return 2;
  }
  outDir = argv[1];
  fuzz::V3World world;
  mpv3Seeds(world);
  notifySeeds(world);
  packetSeeds();
  usmParameterSeeds();
  return 0;
}
