#pragma once

#include <cstdint>

namespace tovarin {

// PduType names the type of a Pdu (Pdu::pduType): the BER tag of the PDU on
// the wire (RFC 3416; Trap is the SNMPv1 trap of RFC 1157).
enum PduType : uint16_t {
  kGetRequestPdu = 0xA0,
  kGetNextRequestPdu = 0xA1,
  kResponsePdu = 0xA2,
  kSetRequestPdu = 0xA3,
  kV1TrapPdu = 0xA4,
  kGetBulkRequestPdu = 0xA5,
  kInformRequestPdu = 0xA6,
  kV2TrapPdu = 0xA7,
  kReportPdu = 0xA8,
};

}  // namespace tovarin
