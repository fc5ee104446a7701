/*
 * Encodes and decodes the SNMPv3 HeaderData and ScopedPDU SEQUENCEs with the BER helpers. Encoders
 * thread a signed room counter through each put, and decoders thread an unsigned available
 * counter; a null pointer stops a chain at the first failure. Lengths are fixed before anything is
 * written. headerDataLength feeds encodeHeaderData, and measureScopedPdu must run on the same
 * record before the record form of encodeScopedPdu. Decoders assign their outputs only after every
 * field has been read, so a failed decode leaves them untouched.
 */
#include "codec/V3Codec.h"

#include <algorithm>
#include <array>

#include "codec/Ber.h"
#include "codec/BerTags.h"
#include "codec/ByteCursor.h"
#include "codec/MessageCodec.h"

namespace tovarin {

namespace {

// The tag, the length and the flags octet: what msgFlags adds to the HeaderData content.
constexpr uint32_t kFlagsLength = 3;  // OCTET STRING of one octet

// scopedContentLength is the content of the ScopedPDU SEQUENCE.
uint64_t scopedContentLength(uint32_t contextEngineIdLength, uint32_t contextNameLength,
                             uint32_t pduLength) {
  // Each context string counts with its tag and length, while pduLength is already a whole
  // element. The sum is 64-bit so large lengths cannot wrap before the capacity check.
  return ber::elementLength(contextEngineIdLength) + ber::elementLength(contextNameLength) +
         pduLength;
}

// putScopedHeader writes the SEQUENCE header and the two context strings
// of a scoped PDU whose PDU has pduLength octets.
uint8_t* putScopedHeader(uint8_t* out, int32_t& room, const uint8_t* contextEngineId,
                         uint32_t contextEngineIdLength, const uint8_t* contextName,
                         uint32_t contextNameLength, uint32_t pduLength) {
  const uint64_t content = scopedContentLength(contextEngineIdLength, contextNameLength, pduLength);
  // Checked before content is narrowed to 32 bits, so an oversized scoped PDU gets no header
  // written at all.
  if (content > kMessageCapacity) {
    return nullptr;
  }
  // Each put advances the output and lowers room. A null result skips the remaining puts and is
  // returned as the failure.
  uint8_t* end = ber::putSequenceHeader(out, room, kBerSequence, static_cast<uint32_t>(content));
  if (end != nullptr) {
    end = ber::putOctets(end, room, kBerOctetString, contextEngineId, contextEngineIdLength);
  }
  if (end != nullptr) {
    end = ber::putOctets(end, room, kBerOctetString, contextName, contextNameLength);
  }
  return end;
}

}  // namespace

uint32_t headerDataLength(int32_t messageId, int32_t maxSize, int32_t securityModel) {
  const uint32_t content = ber::int32Length(messageId) + ber::int32Length(maxSize) + kFlagsLength +
                           ber::int32Length(securityModel);
  return static_cast<uint32_t>(ber::elementLength(content));
}

uint8_t* encodeHeaderData(uint8_t* out, int32_t& room, int32_t messageId, int32_t maxSize,
                          uint8_t flags, int32_t securityModel) {
  // The length goes out before the four fields, so headerDataLength and the puts below must agree
  // octet for octet.
  const uint32_t content =
      headerDataLength(messageId, maxSize, securityModel) - 2;  // always a short header
  uint8_t* end = ber::putSequenceHeader(out, room, kBerSequence, content);
  if (end != nullptr) {
    end = ber::putInt32(end, room, kBerInteger, messageId, sizeof(int32_t));
  }
  if (end != nullptr) {
    end = ber::putInt32(end, room, kBerInteger, maxSize, sizeof(int32_t));
  }
  if (end != nullptr) {
    end = ber::putOctets(end, room, kBerOctetString, &flags, 1);
  }
  if (end != nullptr) {
    end = ber::putInt32(end, room, kBerInteger, securityModel, sizeof(int32_t));
  }
  return end;
}

const uint8_t* decodeHeaderData(const uint8_t* in, uint32_t& available, int32_t& messageId,
                                int32_t& maxSize, uint8_t& flags, int32_t& securityModel) {
  // getHeader narrows inHeader to the SEQUENCE content, so the field reads stay inside the
  // SEQUENCE even when available is larger.
  uint32_t inHeader = available;
  uint8_t tag = 0;
  const uint8_t* next = ber::getHeader(in, inHeader, tag);
  if (next == nullptr) {
    return nullptr;
  }
  int32_t id = 0;
  int32_t size = 0;
  int32_t model = 0;
  uint8_t flagOctet = 0;
  // flagLength goes in as room for one octet, and the check below requires it still to be 1.
  uint32_t flagLength = 1;
  next = ber::getInt32(next, inHeader, tag, id, sizeof(int32_t));
  if (next != nullptr) {
    next = ber::getInt32(next, inHeader, tag, size, sizeof(int32_t));
  }
  if (next != nullptr) {
    next = ber::getOctets(next, inHeader, tag, &flagOctet, flagLength);
  }
  if (next != nullptr) {
    next = ber::getInt32(next, inHeader, tag, model, sizeof(int32_t));
  }
  // msgFlags is exactly one octet, and nothing may follow the four fields.
  if (next == nullptr || flagLength != 1 || inHeader != 0) {
    return nullptr;
  }
  messageId = id;
  maxSize = size;
  flags = flagOctet;
  securityModel = model;
  // next - in spans tag, length and content, so the caller's counter moves past the whole
  // HeaderData.
  available -= static_cast<uint32_t>(next - in);
  return next;
}

uint8_t* encodeScopedPdu(uint8_t* out, int32_t& room, const uint8_t* contextEngineId,
                         uint32_t contextEngineIdLength, const uint8_t* contextName,
                         uint32_t contextNameLength, const uint8_t* pdu, uint32_t pduLength) {
  uint8_t* end = putScopedHeader(out, room, contextEngineId, contextEngineIdLength, contextName,
                                 contextNameLength, pduLength);
  if (end == nullptr) {
    return nullptr;
  }
  ByteWriter writer(end, room);
  if (!writer.putBytes(pdu, pduLength)) {
    return nullptr;
  }
  // room then also counts the copied PDU, keeping the caller's counter in step with the returned
  // position.
  room -= static_cast<int32_t>(pduLength);
  return writer.position();
}

bool measureScopedPdu(uint32_t contextEngineIdLength, uint32_t contextNameLength,
                      const WirePdu& record, PduLengths& pdu, uint32_t& length) {
  // The PDU is measured into a local, so pdu and length change only on success.
  PduLengths measured;
  if (!measurePdu(record, measured)) {
    return false;
  }
  // With a 5-octet engine ID, an empty name and a 100-octet PDU, the content is 7 + 2 + 100 = 109
  // octets, plus the SEQUENCE's own tag and length.
  const uint64_t scoped = ber::elementLength(
      scopedContentLength(contextEngineIdLength, contextNameLength, measured.pdu));
  if (scoped > kMessageCapacity) {
    return false;
  }
  pdu = measured;
  length = static_cast<uint32_t>(scoped);
  return true;
}

uint8_t* encodeScopedPdu(uint8_t* out, int32_t& room, const uint8_t* contextEngineId,
                         uint32_t contextEngineIdLength, const uint8_t* contextName,
                         uint32_t contextNameLength, const WirePdu& record, const PduLengths& pdu) {
  // pdu must come from measureScopedPdu for this record and these context lengths. Its pdu.pdu
  // sets the SEQUENCE length written before the PDU.
  uint8_t* end = putScopedHeader(out, room, contextEngineId, contextEngineIdLength, contextName,
                                 contextNameLength, pdu.pdu);
  return end == nullptr ? nullptr : encodePduMeasured(end, room, record, pdu);
}

const uint8_t* decodeScopedPduHeader(const uint8_t* in, uint32_t& available,
                                     std::span<const uint8_t>& contextEngineId,
                                     std::span<const uint8_t>& contextName) {
  uint32_t inScoped = available;
  uint8_t tag = 0;
  const uint8_t* next = ber::getHeader(in, inScoped, tag);
  if (next == nullptr || tag != kBerSequence) {
    return nullptr;
  }
  const uint8_t* engineId = nullptr;
  const uint8_t* name = nullptr;
  uint32_t engineIdLength = 0;
  uint32_t nameLength = 0;
  // The strings are views into the input and stay valid only as long as the message bytes do.
  next = ber::getOctetsView(next, inScoped, tag, engineId, engineIdLength, inScoped);
  if (next != nullptr) {
    next = ber::getOctetsView(next, inScoped, tag, name, nameLength, inScoped);
  }
  if (next == nullptr) {
    return nullptr;
  }
  contextEngineId = {engineId, engineIdLength};
  contextName = {name, nameLength};
  available = inScoped;
  return next;
}

const uint8_t* decodeScopedPduHeader(const uint8_t* in, uint32_t& available,
                                     uint8_t* contextEngineId, uint32_t& contextEngineIdLength,
                                     uint8_t* contextName, uint32_t& contextNameLength) {
  uint32_t inScoped = available;
  std::span<const uint8_t> engineId;
  std::span<const uint8_t> name;
  // The header is decoded as views first, so the buffers are written only once both strings are
  // known to fit.
  const uint8_t* next = decodeScopedPduHeader(in, inScoped, engineId, name);
  // A null buffer passes only for an empty string. A 33-octet engine ID against a capacity of 32
  // fails and leaves both lengths as given.
  if (next == nullptr || engineId.size() > contextEngineIdLength ||
      name.size() > contextNameLength || (contextEngineId == nullptr && !engineId.empty()) ||
      (contextName == nullptr && !name.empty())) {
    return nullptr;
  }
  std::copy(engineId.begin(), engineId.end(), contextEngineId);
  std::copy(name.begin(), name.end(), contextName);
  contextEngineIdLength = static_cast<uint32_t>(engineId.size());
  contextNameLength = static_cast<uint32_t>(name.size());
  available = inScoped;
  return next;
}

}  // namespace tovarin
