#include "codec/V3Codec.h"

#include <array>

#include "codec/Ber.h"
#include "codec/BerTags.h"
#include "codec/ByteCursor.h"
#include "codec/MessageCodec.h"

namespace tovarin {

namespace {

// Room for three INTEGERs of at most 6 octets and a one-octet string, with
// space to spare.
constexpr uint32_t kHeaderWorkArea = 44;

// putSequence writes a SEQUENCE header and the content built at content.
uint8_t* putSequence(uint8_t* out, int32_t& room, const uint8_t* content, const uint8_t* end) {
  if (end == nullptr) {
    return nullptr;
  }
  uint32_t length = static_cast<uint32_t>(end - content);
  uint8_t* next = berPutSequenceHeader(out, room, kBerSequence, length);
  if (next == nullptr) {
    return nullptr;
  }
  ByteWriter writer(next, room);
  if (!writer.putBytes(content, length)) {
    return nullptr;
  }
  room -= static_cast<int32_t>(length);
  return writer.position();
}

}  // namespace

uint8_t* encodeHeaderData(uint8_t* out, int32_t& room, int32_t messageId, int32_t maxSize,
                          uint8_t flags, int32_t securityModel) {
  std::array<uint8_t, kHeaderWorkArea> work;
  int32_t left = static_cast<int32_t>(work.size());
  uint8_t* end = berPutInt32(work.data(), left, kBerInteger, messageId, sizeof(int32_t));
  if (end != nullptr) {
    end = berPutInt32(end, left, kBerInteger, maxSize, sizeof(int32_t));
  }
  if (end != nullptr) {
    end = berPutOctets(end, left, kBerOctetString, &flags, 1);
  }
  if (end != nullptr) {
    end = berPutInt32(end, left, kBerInteger, securityModel, sizeof(int32_t));
  }
  return putSequence(out, room, work.data(), end);
}

const uint8_t* decodeHeaderData(const uint8_t* in, uint32_t& available, int32_t& messageId,
                                int32_t& maxSize, uint8_t& flags, int32_t& securityModel) {
  uint32_t inHeader = available;
  uint8_t tag = 0;
  const uint8_t* next = berGetHeader(in, inHeader, tag);
  if (next == nullptr) {
    return nullptr;
  }
  int32_t id = 0;
  int32_t size = 0;
  int32_t model = 0;
  uint8_t flagOctet = 0;
  uint32_t flagLength = 1;
  next = berGetInt32(next, inHeader, tag, id, sizeof(int32_t));
  if (next != nullptr) {
    next = berGetInt32(next, inHeader, tag, size, sizeof(int32_t));
  }
  if (next != nullptr) {
    next = berGetOctets(next, inHeader, tag, &flagOctet, flagLength);
  }
  if (next != nullptr) {
    next = berGetInt32(next, inHeader, tag, model, sizeof(int32_t));
  }
  // msgFlags is exactly one octet, and nothing may follow the four fields.
  if (next == nullptr || flagLength != 1 || inHeader != 0) {
    return nullptr;
  }
  messageId = id;
  maxSize = size;
  flags = flagOctet;
  securityModel = model;
  available -= static_cast<uint32_t>(next - in);
  return next;
}

uint8_t* encodeScopedPdu(uint8_t* out, int32_t& room, const uint8_t* contextEngineId,
                         uint32_t contextEngineIdLength, const uint8_t* contextName,
                         uint32_t contextNameLength, const uint8_t* pdu, uint32_t pduLength) {
  std::array<uint8_t, kMessageCapacity> work;
  int32_t left = static_cast<int32_t>(work.size());
  uint8_t* end =
      berPutOctets(work.data(), left, kBerOctetString, contextEngineId, contextEngineIdLength);
  if (end != nullptr) {
    end = berPutOctets(end, left, kBerOctetString, contextName, contextNameLength);
  }
  if (end != nullptr) {
    ByteWriter writer(end, left);
    end = writer.putBytes(pdu, pduLength) ? writer.position() : nullptr;
  }
  return putSequence(out, room, work.data(), end);
}

const uint8_t* decodeScopedPduHeader(const uint8_t* in, uint32_t& available,
                                     uint8_t* contextEngineId, uint32_t& contextEngineIdLength,
                                     uint8_t* contextName, uint32_t& contextNameLength) {
  uint32_t inScoped = available;
  uint8_t tag = 0;
  const uint8_t* next = berGetHeader(in, inScoped, tag);
  if (next == nullptr || tag != kBerSequence) {
    return nullptr;
  }
  uint32_t engineIdLength = contextEngineIdLength;
  uint32_t nameLength = contextNameLength;
  next = berGetOctets(next, inScoped, tag, contextEngineId, engineIdLength);
  if (next != nullptr) {
    next = berGetOctets(next, inScoped, tag, contextName, nameLength);
  }
  if (next == nullptr) {
    return nullptr;
  }
  contextEngineIdLength = engineIdLength;
  contextNameLength = nameLength;
  available = inScoped;
  return next;
}

}  // namespace tovarin
