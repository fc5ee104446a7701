#pragma once

#include <cstdint>

#include "codec/WirePdu.h"

namespace tovarin {

// Codecs between a WirePdu and the BER bytes of SNMP messages, PDUs and
// binding lists (RFC 1157, RFC 3416). The v1/v2c message is
//   SEQUENCE { version INTEGER, community OCTET STRING, PDU }
// and every PDU except the SNMPv1 Trap-PDU is
//   [tag] { request-id, error-status, error-index, SEQUENCE OF binding }
// with binding = SEQUENCE { name OBJECT IDENTIFIER, value }. The Trap-PDU
// (0xA4) carries enterprise, agent-addr, generic-trap, specific-trap and
// time-stamp in place of the three integers.
//
// Writers follow the BER writers: output position, signed room count
// (decreased by what was written), position after the element or null.
// Nested content is written in place behind room for its shortest header and
// moved up when its length needs a longer one; no nested part may exceed
// kMessageCapacity octets.

// Largest message built, and the most content of one nested part.
inline constexpr uint32_t kMessageCapacity = 4096;
// Largest message received: the most a UDP datagram over IPv4 carries.
inline constexpr uint32_t kLargestReceivedMessage = 65507;
// Most arcs a decoded name or OID value may have.
inline constexpr uint32_t kMaxDecodedArcs = 128;

// encodeBinding writes SEQUENCE { name, value } for variable. Fails when the
// output has no room or the value's tag has no encoding.
[[nodiscard]] uint8_t* encodeBinding(uint8_t* out, int32_t& room, const WireVariable& variable);

// encodeBindingList writes the SEQUENCE of all variables of record.
[[nodiscard]] uint8_t* encodeBindingList(uint8_t* out, int32_t& room, const WirePdu& record);

// encodePdu writes the PDU of record: its tag, the header fields (the Trap-PDU
// fields for type 0xA4) and then the listLength octets of an encoded binding
// list as they are.
[[nodiscard]] uint8_t* encodePdu(uint8_t* out, int32_t& room, const WirePdu& record,
                                 const uint8_t* list, uint32_t listLength);

// PduLengths are the lengths measurePdu finds for a record's PDU: the
// content of the binding list and the whole PDU element.
struct PduLengths {
  uint32_t listContent = 0;
  uint32_t pdu = 0;
};

// measurePdu finds the lengths encodePduMeasured writes for record in one
// pass over the bindings. False when the PDU does not encode (a value tag
// without encoding, a name that is no encodable OID) or exceeds
// kMessageCapacity octets.
[[nodiscard]] bool measurePdu(const WirePdu& record, PduLengths& lengths);

// encodePduMeasured writes the PDU of record, measured as lengths, in one
// forward pass: the PDU and list headers carry the measured lengths, so
// neither is moved or copied afterwards (a binding of 128 content octets or
// more moves up behind its longer header, as in encodeBinding). Fails when
// the output has no room or the record does not match lengths.
[[nodiscard]] uint8_t* encodePduMeasured(uint8_t* out, int32_t& room, const WirePdu& record,
                                         const PduLengths& lengths);

// encodeMessage writes the v1/v2c message of record with version and
// community into out. length holds the capacity of out on entry and the
// message length on success. Returns 0, or -1 (StatusError) when anything does
// not fit or does not encode.
[[nodiscard]] int32_t encodeMessage(const WirePdu& record, uint8_t* out, uint32_t& length,
                                    int32_t version, const uint8_t* community,
                                    uint32_t communityLength);

// decodeBinding reads one binding into variable. available counts the octets
// from in to the end of the binding list and is decreased by what was read.
// Returns the position after the binding's value, or null when the binding
// SEQUENCE, the name or the value does not decode (also for a value tag this
// stack does not know).
[[nodiscard]] const uint8_t* decodeBinding(const uint8_t* in, uint32_t& available,
                                           WireVariable& variable);

// decodeBindingList reads a SEQUENCE of bindings at in and appends them to
// the variables of record; in and available move past the list. Returns 0 or
// -51 (StatusDecodeError).
[[nodiscard]] int32_t decodeBindingList(const uint8_t*& in, uint32_t& available, WirePdu& record);

// decodePdu reads the PDU header and fields at in into record; the PDU tag
// becomes the type as it is. On success in is the binding list and available
// the octets of the PDU left for it. Returns 0 or -51 (StatusDecodeError).
[[nodiscard]] int32_t decodePdu(const uint8_t*& in, uint32_t& available, WirePdu& record);

// decodeMessage reads the v1/v2c message of length octets at bytes into
// record. community receives the community; communityLength is the buffer's
// capacity on entry and the community's length on success. Returns 0, -50
// (StatusBadMessageVersion) for a version other than 0 or 1, or -51
// (StatusDecodeError) when anything does not decode. Octets after the PDU
// are ignored.
[[nodiscard]] int32_t decodeMessage(WirePdu& record, const uint8_t* bytes, uint32_t length,
                                    uint8_t* community, uint32_t& communityLength,
                                    int32_t& version);

}  // namespace tovarin
