#pragma once

#include <cstdint>

#include "pdu/PduType.h"  // the PDU tags (kGetRequestPdu ... kReportPdu)

namespace tovarin {

// Every BER tag octet the stack writes or accepts besides the PDU tags,
// which are the PDU types of pdu/PduType.h. Only single-octet tags
// exist here; the high-tag-number form is rejected when reading.
//
// The SMI value classes use the tag of their type as syntax code
// (smi/SnmpSyntax.h), so kBerInteger == kSyntaxInt32 and so on.

// Universal types (X.690 8.3 - 8.19).
inline constexpr uint8_t kBerInteger = 0x02;
inline constexpr uint8_t kBerOctetString = 0x04;
inline constexpr uint8_t kBerNull = 0x05;
inline constexpr uint8_t kBerOid = 0x06;
// OCTET STRING in constructed form: never written, read as if primitive.
inline constexpr uint8_t kBerConstructedOctetString = 0x24;
inline constexpr uint8_t kBerSequence = 0x30;

// SMI application types (RFC 2578, RFC 1442 for 0x45 and 0x47).
inline constexpr uint8_t kBerIpAddress = 0x40;
inline constexpr uint8_t kBerCounter32 = 0x41;
inline constexpr uint8_t kBerGauge32 = 0x42;
inline constexpr uint8_t kBerTimeTicks = 0x43;
inline constexpr uint8_t kBerOpaque = 0x44;
inline constexpr uint8_t kBerNsapAddress = 0x45;
inline constexpr uint8_t kBerCounter64 = 0x46;
inline constexpr uint8_t kBerUInteger32 = 0x47;

// SNMPv2 exception markers of a binding value (RFC 3416), content empty.
inline constexpr uint8_t kBerNoSuchObject = 0x80;
inline constexpr uint8_t kBerNoSuchInstance = 0x81;
inline constexpr uint8_t kBerEndOfMibView = 0x82;

}  // namespace tovarin
