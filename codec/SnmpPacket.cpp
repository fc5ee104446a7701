#include "codec/SnmpPacket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "address/GenAddress.h"
#include "address/IpAddress.h"
#include "address/SnmpVersion.h"
#include "address/UdpAddress.h"
#include "codec/BerTags.h"
#include "codec/V3MessageProcessor.h"
#include "platform/Resolver.h"
#include "platform/SecureWipe.h"
#include "base/StatusCode.h"
#include "smi/Counter64.h"
#include "smi/OctetStr.h"
#include "pdu/Pdu.h"
#include "smi/SnmpInt32.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"
#include "smi/WellKnownOids.h"
#include "pdu/PduType.h"

namespace tovarin {

namespace {

// Longest community accepted from a received message.
constexpr uint32_t kMaxCommunity = 255;
// First octets of an IPv6 address in a binding value.
constexpr uint32_t kIpv6Length = 16;
// Fewer arcs than this cannot name an SNMPv1 enterprise and trap.
constexpr uint32_t kMinTrapIdArcs = 2;
// SNMPv1 generic-trap value of an enterprise-specific trap.
constexpr int32_t kEnterpriseSpecific = 6;

const Oid& sysUpTime0() {
  static const Oid oid(oids::kSysUpTime0);
  return oid;
}

const Oid& snmpTrapOid0() {
  static const Oid oid(oids::kSnmpTrapOid0);
  return oid;
}

bool isNotification(int32_t type) { return type == kV2TrapPdu || type == kInformRequestPdu; }

// sendsNullValues is true for the requests whose bindings carry NULL values
// whatever the caller put in them.
bool sendsNullValues(int32_t type) {
  return type == kGetRequestPdu || type == kGetNextRequestPdu || type == kGetBulkRequestPdu;
}

// ------------------------------------------------------------ building

// addVariable converts binding and appends it to record.
int32_t addVariable(WirePdu& record, const VarBind& binding) {
  WireValue value;
  int32_t status = toWireValue(binding, value);
  if (status == StatusSuccess) {
    const Oid& name = binding.getName();
    status = addWireVariable(record, name.arcs(), name.arcCount(), value);
  }
  releaseWireValue(value);
  return status;
}

// ipv4Octets gives the four octets of an IPv4 address; 0.0.0.0 for an
// invalid or IPv6 address, which an SNMPv1 agent-addr cannot carry.
std::array<uint8_t, 4> ipv4Octets(const IpAddress& address) {
  std::array<uint8_t, 4> octets{};
  if (address.isValid() && address.ipFamily() == IpFamily::V4 && address.byteLength() >= 4) {
    std::copy_n(address.octets().begin(), octets.size(), octets.begin());
  }
  return octets;
}

// agentAddressOf picks the agent-addr of an SNMPv1 trap: the pdu's own, or
// the address of this host's name (0.0.0.0 when it has none).
int32_t agentAddressOf(const Pdu& pdu, std::array<uint8_t, 4>& octets) {
  GenAddress agent;
  IpAddress address;
  if (pdu.getV1AgentAddress(agent)) {
    if (agent.kind() != AddressKind::Ip && agent.kind() != AddressKind::Udp) {
      return StatusInvalidPdu;
    }
    address = IpAddress(agent);
    if (!address.isValid()) {
      return StatusNoResources;
    }
  } else {
    std::string hostName;
    if (localHostName(hostName)) {
      address = IpAddress(hostName.c_str());
    }
  }
  octets = ipv4Octets(address);
  return StatusSuccess;
}

// fillTrapFields turns the notification fields of pdu into the fields of an
// SNMPv1 Trap-PDU (RFC 3584 section 3.2).
int32_t fillTrapFields(const Pdu& pdu, WirePdu& record) {
  int32_t status = agentAddressOf(pdu, record.agentAddress);
  if (status != StatusSuccess) {
    return status;
  }
  const Oid& id = pdu.notifyId();
  if (id.arcCount() < kMinTrapIdArcs) {
    return StatusInvalidTrapId;
  }
  int32_t generic = wellKnown::genericTrapNumber(id);
  if (generic >= 0) {
    record.genericTrap = generic;
    record.specificTrap = 0;
    const Oid& enterprise = pdu.notifyEnterprise();
    const uint32_t* arcs = enterprise.arcs();
    record.enterprise.assign(arcs, arcs == nullptr ? arcs : arcs + enterprise.arcCount());
  } else {
    // enterprise.0.specific, or enterprise.specific without the 0.
    uint32_t count = id.arcCount();
    record.genericTrap = kEnterpriseSpecific;
    record.specificTrap = static_cast<int32_t>(id.arc(count - 1));
    uint32_t enterpriseArcs = count - 1;
    if (id.arc(count - 2) == 0) {
      --enterpriseArcs;
    }
    record.enterprise.assign(id.arcs(), id.arcs() + enterpriseArcs);
  }
  record.timeStamp = pdu.notifyTimestamp().number();
  return StatusSuccess;
}

// addNotificationVariables puts sysUpTime.0 and snmpTrapOID.0 in front of
// the bindings of an SNMPv2-Trap or InformRequest (RFC 3416 section 4.2.6).
int32_t addNotificationVariables(const Pdu& pdu, WirePdu& record) {
  VarBind upTime(sysUpTime0());
  upTime.setValue(pdu.notifyTimestamp());
  VarBind trapOid(snmpTrapOid0());
  trapOid.setValue(pdu.notifyId());
  int32_t status = addVariable(record, upTime);
  return status == StatusSuccess ? addVariable(record, trapOid) : status;
}

// addNullVariable appends the name of binding with a NULL value.
int32_t addNullVariable(WirePdu& record, const VarBind& binding) {
  const Oid& name = binding.getName();
  return addWireVariable(record, name.arcs(), name.arcCount(), WireValue());
}

int32_t addBindings(const Pdu& pdu, WirePdu& record) {
  bool nullValues = sendsNullValues(record.type);
  for (uint32_t i = 0; i < pdu.bindingCount(); ++i) {
    const VarBind& binding = pdu.bindingAt(i);
    int32_t status = nullValues ? addNullVariable(record, binding) : addVariable(record, binding);
    if (status != StatusSuccess) {
      return status;
    }
  }
  return StatusSuccess;
}

// ------------------------------------------------------------ parsing

// ipAddressFrom makes an IpAddress of the octets of a received IpAddress
// value: 16 octets are IPv6, anything else IPv4 from its first four octets
// (missing octets of a shorter value count as 0).
IpAddress ipAddressFrom(const WireOctets& octets) {
  char text[64];
  if (octets.size() == kIpv6Length) {
    std::snprintf(text, sizeof(text),
                  "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x",
                  octets[0], octets[1], octets[2], octets[3], octets[4], octets[5], octets[6],
                  octets[7], octets[8], octets[9], octets[10], octets[11], octets[12], octets[13],
                  octets[14], octets[15]);
  } else {
    std::array<uint8_t, 4> v4{};
    std::copy_n(octets.begin(), std::min<size_t>(octets.size(), v4.size()), v4.begin());
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", v4[0], v4[1], v4[2], v4[3]);
  }
  return IpAddress(text);
}

// fillValue gives binding the value of a decoded variable; the octets of a
// string value are taken over, not copied. Tags without a value class
// (NsapAddress, UInteger32) leave the binding without value.
void fillValue(WireVariable& variable, VarBind& binding) {
  switch (variable.valueType) {
    case kBerInteger:
      binding.setValue(SnmpInt32(static_cast<int32_t>(variable.number)));
      break;
    case kBerOctetString:
      binding.adoptOctets(std::move(variable.octets), kSyntaxOctets);
      break;
    case kBerOid:
      binding.setValue(Oid(variable.arcs.data(), static_cast<uint32_t>(variable.arcs.size())));
      break;
    case kBerIpAddress:
      binding.setValue(ipAddressFrom(variable.octets));
      break;
    case kBerCounter32:
      binding.setValue(Counter32(variable.number));
      break;
    case kBerGauge32:
      binding.setValue(Gauge32(variable.number));
      break;
    case kBerTimeTicks:
      binding.setValue(TimeTicks(variable.number));
      break;
    case kBerOpaque:
      binding.adoptOctets(std::move(variable.octets), kSyntaxOpaque);
      break;
    case kBerCounter64:
      binding.setValue(Counter64(variable.number, variable.low));
      break;
    case kBerNoSuchObject:
    case kBerNoSuchInstance:
    case kBerEndOfMibView:
      binding.setException(variable.valueType);
      break;
    default:
      break;
  }
}

bool isAgentAddressSet(const std::array<uint8_t, 4>& address) {
  return std::any_of(address.begin(), address.end(), [](uint8_t octet) { return octet != 0; });
}

// takeTrapFields turns the fields of an SNMPv1 Trap-PDU into the
// notification fields of pdu (RFC 3584 section 3.1).
void takeTrapFields(const WirePdu& record, Pdu& pdu) {
  pdu.setNotifyTimestamp(TimeTicks(record.timeStamp));
  if (isAgentAddressSet(record.agentAddress)) {
    char text[20];
    const std::array<uint8_t, 4>& a = record.agentAddress;
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    (void)pdu.setV1AgentAddress(GenAddress(IpAddress(text)));
  }
  Oid enterprise(record.enterprise.data(), static_cast<uint32_t>(record.enterprise.size()));
  if (enterprise.arcCount() > 0) {
    pdu.setNotifyEnterprise(enterprise);
  }
  if (const Oid* generic = wellKnown::genericTrapOid(record.genericTrap)) {
    pdu.setNotifyId(*generic);
  } else if (record.genericTrap == kEnterpriseSpecific) {
    Oid id(enterprise);
    id.appendArc(0).appendArc(static_cast<uint32_t>(record.specificTrap));
    pdu.setNotifyId(id);
  }
}

// takeNotificationField takes binding number position (from 1) of an
// SNMPv2-Trap or InformRequest into pdu when it is sysUpTime.0 (first) or
// snmpTrapOID.0 (second). Returns whether it was taken.
bool takeNotificationField(const WireVariable& variable, uint32_t position, Pdu& pdu) {
  Oid name(variable.name.data(), static_cast<uint32_t>(variable.name.size()));
  if (position == 1 && variable.valueType == kBerTimeTicks && name == sysUpTime0()) {
    pdu.setNotifyTimestamp(TimeTicks(variable.number));
    return true;
  }
  if (position == 2 && variable.valueType == kBerOid && name == snmpTrapOid0()) {
    pdu.setNotifyId(Oid(variable.arcs.data(), static_cast<uint32_t>(variable.arcs.size())));
    return true;
  }
  return false;
}

void fillPdu(WirePdu& record, Pdu& pdu) {
  pdu.setRequestId(record.requestId);
  pdu.setErrorStatus(record.errorStatus);
  pdu.setErrorIndex(record.errorIndex);
  pdu.setPduType(static_cast<uint16_t>(record.type));
  if (record.type == kV1TrapPdu) {
    takeTrapFields(record, pdu);
  }
  bool notification = isNotification(record.type);
  uint32_t position = 0;
  for (WireVariable& variable : record.variables) {
    ++position;
    if (notification && takeNotificationField(variable, position, pdu)) {
      continue;
    }
    // Built in place in the Pdu: the name and the value move only once.
    pdu.addBinding(Oid(variable.name.data(), static_cast<uint32_t>(variable.name.size())),
                   [&variable](VarBind& binding) { fillValue(variable, binding); });
  }
}

// RecordRelease drops the variables of a work record when a build or parse
// ends, so that no value stays behind in the packet.
struct RecordRelease {
  WirePdu& record;
  ~RecordRelease() {
    record.variables.clear();
    record.enterprise.clear();
  }
};

}  // namespace

WirePdu& SnmpPacket::freshRecord(int32_t type) {
  // Field by field, so that the storage of the lists stays.
  record_.type = type;
  record_.requestId = 0;
  record_.messageId = 0;
  record_.maxResponseSize = 0;
  record_.errorStatus = 0;
  record_.errorIndex = 0;
  record_.enterprise.clear();
  record_.agentAddress.fill(0);
  record_.genericTrap = 0;
  record_.specificTrap = 0;
  record_.timeStamp = 0;
  record_.variables.clear();
  return record_;
}

SnmpPacket::~SnmpPacket() { secureWipe(buffer_.data(), buffer_.size()); }

int32_t SnmpPacket::loadView(const uint8_t* bytes, uint32_t count) {
  loaded_ = false;
  largeLoaded_ = false;
  view_ = nullptr;
  length_ = kCapacity;
  if (count > kReceiveCapacity || (bytes == nullptr && count != 0)) {
    return ErrWrongLength;
  }
  view_ = count != 0 ? bytes : nullptr;
  length_ = count;
  loaded_ = true;
  return StatusSuccess;
}

int32_t SnmpPacket::loadBytes(const uint8_t* bytes, uint32_t count) {
  // The same checks and state as a view, then the octets become the packet's.
  const int32_t status = loadView(bytes, count);
  view_ = nullptr;
  if (status != StatusSuccess) {
    return status;
  }
  if (count > kCapacity) {
    large_.assign(bytes, bytes + count);
    largeLoaded_ = true;
  } else if (count != 0) {
    std::memcpy(buffer_.data(), bytes, count);
  }
  return StatusSuccess;
}

int32_t SnmpPacket::buildFromPdu(const Pdu& pdu, const OctetStr& community, int32_t version,
                                 const OctetStr* engineId, const OctetStr* securityName,
                                 int32_t securityModel, V3MessageProcessor* processor) {
  if (!pdu.isValid()) {
    return StatusInvalidPdu;
  }
  WirePdu& record = freshRecord(pdu.pduType());
  RecordRelease release{record};
  record.requestId = pdu.requestId();
  record.messageId = pdu.messageId();
  record.errorStatus = pdu.errorStatus();
  record.errorIndex = pdu.errorIndex();
  int32_t status = StatusSuccess;
  if (record.type == kV1TrapPdu) {
    status = fillTrapFields(pdu, record);
  } else if (isNotification(record.type)) {
    status = addNotificationVariables(pdu, record);
  }
  if (status == StatusSuccess) {
    status = addBindings(pdu, record);
  }
  if (status != StatusSuccess) {
    return status;
  }
  if (version == version3) {
    return buildV3(record, pdu, engineId, securityName, securityModel, processor);
  }
  largeLoaded_ = false;
  view_ = nullptr;
  uint32_t length = kCapacity;
  if (encodeMessage(record, buffer_.data(), length, version, community.bytes(),
                    community.byteCount()) != StatusSuccess) {
    loaded_ = false;
    return ErrTooBig;
  }
  length_ = length;
  loaded_ = true;
  return StatusSuccess;
}

int32_t SnmpPacket::buildV3(WirePdu& record, const Pdu& pdu, const OctetStr* engineId,
                            const OctetStr* securityName, int32_t securityModel,
                            V3MessageProcessor* processor) {
  if (engineId == nullptr || securityName == nullptr) {
    return StatusInvalidTarget;
  }
  largeLoaded_ = false;
  view_ = nullptr;
  uint32_t length = kCapacity;
  int32_t status = processor == nullptr ? MpFailure
                                        : processor->prepareOutgoingMessage(
                                              record, buffer_.data(), length, *engineId,
                                              *securityName, securityModel, pdu.securityLevel(),
                                              pdu.contextEngineId(), pdu.contextName());
  if (status != MpSuccess) {
    loaded_ = false;
    return status;
  }
  length_ = std::min(length, kCapacity);
  loaded_ = true;
  // The peer announced how large a response it takes; the message stays
  // built, but the caller learns that it is too big.
  if (pdu.pduType() == kResponsePdu && pdu.maxSizeScopedPdu() < pdu.scopedPduSizeEstimate()) {
    return ErrTooBig;
  }
  return StatusSuccess;
}

int32_t SnmpPacket::parseToPdu(Pdu& pdu, OctetStr& community, int32_t& version, OctetStr* engineId,
                               OctetStr* securityName, int32_t* securityModel,
                               const UdpAddress* from, ReportSender* replies,
                               V3MessageProcessor* processor) {
  pdu.clear();
  if (!loaded_) {
    return StatusNotAvailable;
  }
  WirePdu& record = freshRecord(0);
  RecordRelease release{record};
  const bool v3 = engineId != nullptr && securityName != nullptr && securityModel != nullptr;
  if (v3 && processor == nullptr) {
    return MpFailure;
  }
  int32_t status = v3 ? parseV3(record, pdu, version, *engineId, *securityName, *securityModel,
                                from, replies, *processor)
                      : parseV1V2c(record, community, version);
  if (status != StatusSuccess) {
    return status;
  }
  fillPdu(record, pdu);
  return StatusSuccess;
}

int32_t SnmpPacket::parseToPdu(Pdu& pdu, int32_t& version, OctetStr* engineId,
                               OctetStr* securityName, int32_t* securityModel,
                               const UdpAddress* from, ReportSender* replies,
                               V3MessageProcessor* processor) {
  OctetStr community;
  return parseToPdu(pdu, community, version, engineId, securityName, securityModel, from, replies,
                    processor);
}

int32_t SnmpPacket::parseV1V2c(WirePdu& record, OctetStr& community, int32_t& version) {
  std::array<uint8_t, kMaxCommunity> received;
  uint32_t receivedLength = kMaxCommunity;
  int32_t number = 0;
  int32_t status = decodeMessage(record, bytes(), length_, received.data(), receivedLength, number);
  if (status == StatusSuccess) {
    community.assignBytes(received.data(), receivedLength);
    version = number;
  }
  // The community is the v1/v2c password. Only the octets of a community
  // can have been written (receivedLength is still the capacity otherwise).
  secureWipe(received.data(), receivedLength);
  return status;
}

int32_t SnmpPacket::parseV3(WirePdu& record, Pdu& pdu, int32_t& version, OctetStr& engineId,
                            OctetStr& securityName, int32_t& securityModel, const UdpAddress* from,
                            ReportSender* replies, V3MessageProcessor& processor) {
  OctetStr contextEngineId;
  OctetStr contextName;
  int32_t securityLevel = 1;
  UdpAddress sender = from != nullptr ? UdpAddress(*from) : UdpAddress();
  const int32_t status = processor.prepareDataElements(
      replies, record, bytes(), length_, engineId, securityName, contextEngineId, contextName,
      securityLevel, securityModel, version, sender);
  if (status != MpSuccess) {
    // Lets the session match a failed answer to its request.
    pdu.setRequestId(record.requestId);
    pdu.setPduType(static_cast<uint16_t>(record.type));
    return status;
  }
  (void)pdu.setContextEngineId(contextEngineId);
  (void)pdu.setContextName(contextName);
  pdu.setSecurityLevel(securityLevel);
  pdu.setMessageId(record.messageId);
  pdu.setMaxSizeScopedPdu(record.maxResponseSize);
  return StatusSuccess;
}

}  // namespace tovarin
