// Parses the input as a received v1/v2c message (SnmpPacket::loadBytes and
// parseToPdu, with the v1 Trap-PDU and SNMPv2 notification conversions),
// prints every decoded field the way the tool and the listener do, then
// builds the PDU again with the received community and version and parses
// the result: it must decode to the same number of bindings.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "address/GenAddress.h"
#include "codec/BerTags.h"
#include "codec/SnmpPacket.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

// printAll turns every field into text (the printers are a parser's
// neighbours: they read what the parser stored).
void printAll(Pdu& pdu, OctetStr& community) {
  (void)community.toText();
  (void)community.hexDump();
  Oid id = pdu.notifyId();
  (void)id.toText();
  Oid enterprise = pdu.notifyEnterprise();
  (void)enterprise.toText();
  GenAddress agent;
  if (pdu.getV1AgentAddress(agent)) {
    (void)agent.toText();
  }
  for (uint32_t i = 0; i < pdu.bindingCount(); ++i) {
    VarBind binding;
    FUZZ_CHECK(pdu.getBinding(binding, static_cast<int32_t>(i)));
    Oid name = binding.getName();
    (void)name.toText();
    (void)binding.valueText();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SnmpPacket packet;  // kept like a session keeps its packet
  if (packet.loadBytes(data, static_cast<uint32_t>(size)) != 0) {
    FUZZ_CHECK(size > SnmpPacket::kReceiveCapacity);
    return 0;
  }
  Pdu pdu;
  OctetStr community;
  int32_t version = -1;
  if (packet.parseToPdu(pdu, community, version) != 0) {
    return 0;
  }
  FUZZ_CHECK(version == 0 || version == 1);
  printAll(pdu, community);

  SnmpPacket rebuilt;
  if (rebuilt.buildFromPdu(pdu, community, version) != 0) {
    return 0;
  }
  Pdu again;
  OctetStr againCommunity;
  int32_t againVersion = -1;
  FUZZ_CHECK(rebuilt.parseToPdu(again, againCommunity, againVersion) == 0);
  FUZZ_CHECK(againVersion == version && againCommunity == community);
  FUZZ_CHECK(again.bindingCount() == pdu.bindingCount() && again.pduType() == pdu.pduType());
  FUZZ_CHECK(again.requestId() == pdu.requestId() && again.errorStatus() == pdu.errorStatus() &&
             again.errorIndex() == pdu.errorIndex());
  // A received notification without snmpTrapOID.0 has no notification ID;
  // built again it carries an empty one, so only a present ID is compared.
  if (pdu.notifyId().isValid()) {
    FUZZ_CHECK(again.notifyId() == pdu.notifyId() &&
               again.notifyEnterprise() == pdu.notifyEnterprise());
  }
  // Get, GetNext and GetBulk requests are sent with NULL values.
  const uint16_t type = pdu.pduType();
  const bool requestsNullValues =
      type == kGetRequestPdu || type == kGetNextRequestPdu || type == kGetBulkRequestPdu;
  for (uint32_t i = 0; i < pdu.bindingCount(); ++i) {
    VarBind first;
    VarBind second;
    FUZZ_CHECK(pdu.getBinding(first, static_cast<int32_t>(i)));
    FUZZ_CHECK(again.getBinding(second, static_cast<int32_t>(i)));
    // An OID the writer cannot carry as it is (fewer than two arcs) makes the
    // build fail, so whatever was built carries every name and value as is.
    FUZZ_CHECK(first.getName() == second.getName());
    if (!requestsNullValues) {
      FUZZ_CHECK(first.valueSyntax() == second.valueSyntax());
      FUZZ_CHECK(std::string(first.valueText()) == second.valueText());
    }
  }
  return 0;
}
