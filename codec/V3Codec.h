#pragma once

#include <cstdint>
#include <span>

#include "codec/MessageCodec.h"
#include "codec/WirePdu.h"

namespace tovarin {

// Codecs of the two SNMPv3 structures that surround a PDU (RFC 3412):
//   HeaderData ::= SEQUENCE { msgID INTEGER, msgMaxSize INTEGER,
//                             msgFlags OCTET STRING (SIZE(1)),
//                             msgSecurityModel INTEGER }
//   ScopedPDU  ::= SEQUENCE { contextEngineID OCTET STRING,
//                             contextName OCTET STRING, data PDU }
// The v3 message processing builds the rest of the message around them.
// Counters and results as for the BER functions (codec/Ber.h).

// headerDataLength is the length of the HeaderData SEQUENCE that
// encodeHeaderData writes for these values.
[[nodiscard]] uint32_t headerDataLength(int32_t messageId, int32_t maxSize, int32_t securityModel);

// encodeHeaderData writes the HeaderData SEQUENCE in place. Fails when out
// has no room.
[[nodiscard]] uint8_t* encodeHeaderData(uint8_t* out, int32_t& room, int32_t messageId,
                                        int32_t maxSize, uint8_t flags, int32_t securityModel);

// decodeHeaderData reads a HeaderData SEQUENCE (its tag is not checked) and
// decreases available by the whole element. Fails unless msgFlags is exactly
// one octet and the four fields fill the SEQUENCE exactly.
[[nodiscard]] const uint8_t* decodeHeaderData(const uint8_t* in, uint32_t& available,
                                              int32_t& messageId, int32_t& maxSize, uint8_t& flags,
                                              int32_t& securityModel);

// encodeScopedPdu writes the ScopedPDU SEQUENCE around an encoded PDU of
// pduLength octets. Fails when the three elements exceed 4096 octets or the
// output's room.
[[nodiscard]] uint8_t* encodeScopedPdu(uint8_t* out, int32_t& room, const uint8_t* contextEngineId,
                                       uint32_t contextEngineIdLength, const uint8_t* contextName,
                                       uint32_t contextNameLength, const uint8_t* pdu,
                                       uint32_t pduLength);

// measureScopedPdu sets length to the octets encodeScopedPdu writes for the
// PDU of record with context strings of these lengths, and pdu to the PDU's
// lengths. False when the PDU does not encode (see measurePdu) or the whole
// SEQUENCE exceeds 4096 octets.
[[nodiscard]] bool measureScopedPdu(uint32_t contextEngineIdLength, uint32_t contextNameLength,
                                    const WirePdu& record, PduLengths& pdu, uint32_t& length);

// encodeScopedPdu with a record measured by measureScopedPdu encodes the PDU
// too, in one forward pass straight into out (encodePduMeasured): no part
// is built elsewhere first. Fails when out has no room.
[[nodiscard]] uint8_t* encodeScopedPdu(uint8_t* out, int32_t& room, const uint8_t* contextEngineId,
                                       uint32_t contextEngineIdLength, const uint8_t* contextName,
                                       uint32_t contextNameLength, const WirePdu& record,
                                       const PduLengths& pdu);

// decodeScopedPduHeader reads the ScopedPDU SEQUENCE header (tag 0x30
// required) and the two strings in place: contextEngineId and contextName
// view them inside the input. Returns the position of the PDU; available
// becomes the octets of the SEQUENCE left for it.
[[nodiscard]] const uint8_t* decodeScopedPduHeader(const uint8_t* in, uint32_t& available,
                                                   std::span<const uint8_t>& contextEngineId,
                                                   std::span<const uint8_t>& contextName);

// decodeScopedPduHeader with buffers copies the two strings into them. Each length holds the
// buffer's capacity on entry and the string's length on success. Returns the
// position of the PDU; available becomes the octets of the SEQUENCE left for
// it.
[[nodiscard]] const uint8_t* decodeScopedPduHeader(const uint8_t* in, uint32_t& available,
                                                   uint8_t* contextEngineId,
                                                   uint32_t& contextEngineIdLength,
                                                   uint8_t* contextName,
                                                   uint32_t& contextNameLength);

}  // namespace tovarin
