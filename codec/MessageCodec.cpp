#include "codec/MessageCodec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/Ber.h"
#include "codec/BerTags.h"
#include "codec/ByteCursor.h"
#include "base/StatusCode.h"
#include "pdu/PduType.h"

namespace tovarin {

namespace {

using ArcArea = std::array<uint32_t, kMaxDecodedArcs>;

// putRaw copies already encoded octets behind out.
uint8_t* putRaw(uint8_t* out, int32_t& room, const uint8_t* bytes, uint32_t count) {
  ByteWriter writer(out, room);
  if (!writer.putBytes(bytes, count)) {
    return nullptr;
  }
  room -= static_cast<int32_t>(count);
  return writer.position();
}

// used is the number of octets between start and end, 0 for a failed write.
uint32_t used(const uint8_t* start, const uint8_t* end) {
  return end == nullptr ? 0 : static_cast<uint32_t>(end - start);
}

uint8_t* putValue(uint8_t* out, int32_t& room, const WireVariable& variable) {
  uint8_t tag = variable.valueType;
  switch (tag) {
    case kBerInteger:
      return ber::putInt32(out, room, tag, static_cast<int32_t>(variable.number), sizeof(int32_t));
    case kBerOctetString:
    case kBerIpAddress:
    case kBerOpaque:
    case kBerNsapAddress:
      return ber::putOctets(out, room, tag, variable.octets.data(),
                            static_cast<uint32_t>(variable.octets.size()));
    case kBerNull:
    case kBerNoSuchObject:
    case kBerNoSuchInstance:
    case kBerEndOfMibView:
      return ber::putNull(out, room, tag);
    case kBerOid:
      return ber::putOid(out, room, tag, variable.arcs.data(),
                         static_cast<uint32_t>(variable.arcs.size()));
    case kBerCounter32:
    case kBerGauge32:
    case kBerTimeTicks:
    case kBerUInteger32:
      return ber::putUInt32(out, room, tag, variable.number, sizeof(uint32_t));
    case kBerCounter64:
      return ber::putUInt64(out, room, tag, variable.number, variable.low, sizeof(uint64_t));
    default:
      return nullptr;
  }
}

// putEnterprise writes the enterprise of a Trap-PDU. A trap without one
// still needs the field: it carries the content 00 (0.0).
uint8_t* putEnterprise(uint8_t* out, int32_t& room, const std::vector<uint32_t>& enterprise) {
  if (enterprise.empty()) {
    constexpr uint8_t kNoEnterprise = 0;
    return ber::putOctets(out, room, kBerOid, &kNoEnterprise, 1);
  }
  return ber::putOid(out, room, kBerOid, enterprise.data(),
                     static_cast<uint32_t>(enterprise.size()));
}

uint8_t* putTrapFields(uint8_t* out, int32_t& room, const WirePdu& record) {
  out = putEnterprise(out, room, record.enterprise);
  if (out != nullptr) {
    out = ber::putOctets(out, room, kBerIpAddress, record.agentAddress.data(),
                         static_cast<uint32_t>(record.agentAddress.size()));
  }
  if (out != nullptr) {
    out = ber::putInt32(out, room, kBerInteger, record.genericTrap, sizeof(int32_t));
  }
  if (out != nullptr) {
    out = ber::putInt32(out, room, kBerInteger, record.specificTrap, sizeof(int32_t));
  }
  if (out != nullptr) {
    out = ber::putUInt32(out, room, kBerTimeTicks, record.timeStamp, sizeof(uint32_t));
  }
  return out;
}

uint8_t* putRequestFields(uint8_t* out, int32_t& room, const WirePdu& record) {
  out = ber::putInt32(out, room, kBerInteger, record.requestId, sizeof(int32_t));
  if (out != nullptr) {
    out = ber::putInt32(out, room, kBerInteger, record.errorStatus, sizeof(int32_t));
  }
  if (out != nullptr) {
    out = ber::putInt32(out, room, kBerInteger, record.errorIndex, sizeof(int32_t));
  }
  return out;
}

// putPduFields writes the fields in front of the binding list: those of a
// Trap-PDU or the request ID, error status and error index.
uint8_t* putPduFields(uint8_t* out, int32_t& room, const WirePdu& record) {
  return record.type == kV1TrapPdu ? putTrapFields(out, room, record)
                                   : putRequestFields(out, room, record);
}

// InPlaceContent lets a SEQUENCE's content be written straight into the
// output behind room for the shortest header (tag and one length octet), so
// that it need not be copied from a work area. Content of 128 octets or more
// has a longer length field and is moved up behind it. The content may not
// exceed kMessageCapacity octets.
class InPlaceContent {
 public:
  static constexpr uint32_t kShortHeader = 2;

  InPlaceContent(uint8_t* out, int32_t outRoom)
      : room(out == nullptr || outRoom < static_cast<int32_t>(kShortHeader)
                 ? 0
                 : std::min(outRoom - static_cast<int32_t>(kShortHeader),
                            static_cast<int32_t>(kMessageCapacity))),
        out_(out) {}

  // start is where the content goes (room counts the octets it may take);
  // null without an output.
  uint8_t* start() const { return out_ == nullptr ? nullptr : out_ + kShortHeader; }

  // wrap writes the header of the content that ends at end in front of it,
  // charges outRoom with header and content and returns end's new position;
  // null when they do not fit outRoom.
  uint8_t* wrap(int32_t& outRoom, uint8_t tag, uint8_t* end) {
    if (out_ == nullptr) {
      return nullptr;
    }
    uint32_t length = static_cast<uint32_t>(end - start());
    if (length < 0x80 && outRoom >= 0 && kShortHeader + length <= static_cast<uint32_t>(outRoom)) {
      // The content already sits behind room for exactly this header.
      out_[0] = tag;
      out_[1] = static_cast<uint8_t>(length);
      outRoom -= static_cast<int32_t>(kShortHeader + length);
      return end;
    }
    std::array<uint8_t, 8> header{};
    int32_t headerRoom = static_cast<int32_t>(header.size());
    uint8_t* headerEnd = ber::putHeader(header.data(), headerRoom, tag, length);
    if (headerEnd == nullptr) {
      return nullptr;
    }
    uint32_t headerLength = static_cast<uint32_t>(headerEnd - header.data());
    if (outRoom < 0 ||
        static_cast<uint64_t>(headerLength) + length > static_cast<uint64_t>(outRoom)) {
      return nullptr;
    }
    if (headerLength != kShortHeader) {
      std::memmove(out_ + headerLength, start(), length);
    }
    std::memcpy(out_, header.data(), headerLength);
    outRoom -= static_cast<int32_t>(headerLength + length);
    return out_ + headerLength + length;
  }

  int32_t room;

 private:
  uint8_t* out_;
};

// ---------------------------------------------------------------- measuring

// The measures give the lengths the writers above write; 0 (or false) where
// a writer would fail. They add up in 64 bits, checked against
// kMessageCapacity, so no sum can wrap.

uint64_t valueLength(const WireVariable& variable) {
  switch (variable.valueType) {
    case kBerInteger:
      return ber::int32Length(static_cast<int32_t>(variable.number));
    case kBerOctetString:
    case kBerIpAddress:
    case kBerOpaque:
    case kBerNsapAddress:
      return ber::elementLength(variable.octets.size());
    case kBerNull:
    case kBerNoSuchObject:
    case kBerNoSuchInstance:
    case kBerEndOfMibView:
      return ber::elementLength(0);
    case kBerOid:
      return ber::oidLength(variable.arcs.data(), static_cast<uint32_t>(variable.arcs.size()));
    case kBerCounter32:
    case kBerGauge32:
    case kBerTimeTicks:
    case kBerUInteger32:
      return ber::uInt32Length(variable.number);
    case kBerCounter64:
      return ber::uInt64Length(variable.number, variable.low);
    default:
      return 0;
  }
}

// bindingContentLength is the content of SEQUENCE { name, value }.
uint64_t bindingContentLength(const WireVariable& variable) {
  const uint64_t name =
      ber::oidLength(variable.name.data(), static_cast<uint32_t>(variable.name.size()));
  const uint64_t value = valueLength(variable);
  return name == 0 || value == 0 ? 0 : name + value;
}

// listContentLength is the content of the binding list; false when a
// binding does not encode or the list outgrows a message.
bool listContentLength(const WirePdu& record, uint64_t& length) {
  uint64_t total = 0;
  for (const WireVariable& variable : record.variables) {
    const uint64_t content = bindingContentLength(variable);
    if (content == 0) {
      return false;
    }
    total += ber::elementLength(content);
    if (total > kMessageCapacity) {
      return false;
    }
  }
  length = total;
  return true;
}

uint64_t enterpriseLength(const std::vector<uint32_t>& enterprise) {
  return enterprise.empty()
             ? ber::elementLength(1)
             : ber::oidLength(enterprise.data(), static_cast<uint32_t>(enterprise.size()));
}

// pduFieldsLength is what putPduFields writes; 0 when it would fail.
uint64_t pduFieldsLength(const WirePdu& record) {
  if (record.type != kV1TrapPdu) {
    return uint64_t{ber::int32Length(record.requestId)} + ber::int32Length(record.errorStatus) +
           ber::int32Length(record.errorIndex);
  }
  const uint64_t enterprise = enterpriseLength(record.enterprise);
  return enterprise == 0
             ? 0
             : enterprise + ber::elementLength(record.agentAddress.size()) +
                   ber::int32Length(record.genericTrap) + ber::int32Length(record.specificTrap) +
                   ber::uInt32Length(record.timeStamp);
}

// ---------------------------------------------------------------- decoding

// readArcs reads an OBJECT IDENTIFIER of at most kMaxDecodedArcs arcs into
// arcs (a std::vector or WireArcs).
template <typename Arcs>
const uint8_t* readArcs(const uint8_t* in, uint32_t& available, Arcs& arcs) {
  // Not zeroed: ber::getOid fills the count it reports.
  ArcArea area;
  uint32_t count = kMaxDecodedArcs;
  uint8_t tag = 0;
  const uint8_t* next = ber::getOid(in, available, tag, area.data(), count);
  if (next != nullptr) {
    arcs.assign(area.data(), area.data() + count);
  }
  return next;
}

// readValue reads the value element at in, whose tag, content and content
// length are already known, into variable with the reader its tag calls for.
const uint8_t* readValue(const uint8_t* in, uint32_t& available, uint8_t tag,
                         const uint8_t* content, uint32_t contentLength, WireVariable& variable) {
  uint8_t readTag = 0;
  switch (tag) {
    case kBerInteger: {
      int32_t number = 0;
      const uint8_t* next = ber::getInt32(in, available, readTag, number, sizeof(int32_t));
      variable.number = static_cast<uint32_t>(number);
      return next;
    }
    case kBerOctetString:
    case kBerIpAddress:
    case kBerOpaque:
    case kBerNsapAddress: {
      // Every one of these tags is read as octets as they are, and the
      // content is known to lie inside the binding: copied straight into
      // storage of exactly its length.
      variable.octets.assign(content, content + contentLength);
      return content + contentLength;
    }
    case kBerOid:
      return readArcs(in, available, variable.arcs);
    case kBerCounter32:
    case kBerGauge32:
    case kBerTimeTicks:
    case kBerUInteger32:
      return ber::getUInt32(in, available, readTag, variable.number, sizeof(uint32_t));
    case kBerCounter64:
      return ber::getUInt64(in, available, readTag, variable.number, variable.low,
                            sizeof(uint64_t));
    case kBerNull:
    case kBerNoSuchObject:
    case kBerNoSuchInstance:
    case kBerEndOfMibView:
      // No content to read; whatever the length covers is skipped.
      return in;
    default:
      return nullptr;
  }
}

}  // namespace

uint8_t* encodeBinding(uint8_t* out, int32_t& room, const WireVariable& variable) {
  InPlaceContent content(out, room);
  uint8_t* end = ber::putOid(content.start(), content.room, kBerOid, variable.name.data(),
                             static_cast<uint32_t>(variable.name.size()));
  if (end != nullptr) {
    end = putValue(end, content.room, variable);
  }
  return end == nullptr ? nullptr : content.wrap(room, kBerSequence, end);
}

uint8_t* encodeBindingList(uint8_t* out, int32_t& room, const WirePdu& record) {
  InPlaceContent content(out, room);
  uint8_t* end = content.start();
  for (const WireVariable& variable : record.variables) {
    end = encodeBinding(end, content.room, variable);
    if (end == nullptr) {
      return nullptr;
    }
  }
  return content.wrap(room, kBerSequence, end);
}

uint8_t* encodePdu(uint8_t* out, int32_t& room, const WirePdu& record, const uint8_t* list,
                   uint32_t listLength) {
  InPlaceContent content(out, room);
  uint8_t* end = putPduFields(content.start(), content.room, record);
  if (end != nullptr) {
    end = putRaw(end, content.room, list, listLength);
  }
  return end == nullptr ? nullptr : content.wrap(room, static_cast<uint8_t>(record.type), end);
}

bool measurePdu(const WirePdu& record, PduLengths& lengths) {
  uint64_t list = 0;
  const uint64_t fields = pduFieldsLength(record);
  if (fields == 0 || !listContentLength(record, list)) {
    return false;
  }
  const uint64_t pdu = ber::elementLength(fields + ber::elementLength(list));
  if (pdu > kMessageCapacity) {
    return false;
  }
  lengths.listContent = static_cast<uint32_t>(list);
  lengths.pdu = static_cast<uint32_t>(pdu);
  return true;
}

uint8_t* encodePduMeasured(uint8_t* out, int32_t& room, const WirePdu& record,
                           const PduLengths& lengths) {
  const uint64_t fields = pduFieldsLength(record);
  const uint64_t content = fields + ber::elementLength(lengths.listContent);
  if (fields == 0 || ber::elementLength(content) != lengths.pdu) {
    return nullptr;
  }
  uint8_t* const start = out;
  uint8_t* end =
      ber::putHeader(out, room, static_cast<uint8_t>(record.type), static_cast<uint32_t>(content));
  end = end == nullptr ? nullptr : putPduFields(end, room, record);
  end = end == nullptr ? nullptr : ber::putHeader(end, room, kBerSequence, lengths.listContent);
  for (auto variable = record.variables.begin();
       end != nullptr && variable != record.variables.end(); ++variable) {
    end = encodeBinding(end, room, *variable);
  }
  // The bindings must have come out as measured.
  return end != nullptr && used(start, end) == lengths.pdu ? end : nullptr;
}

int32_t encodeMessage(const WirePdu& record, uint8_t* out, uint32_t& length, int32_t version,
                      const uint8_t* community, uint32_t communityLength) {
  // Every part is written in place, innermost last: version, community, then
  // the PDU with its fields and the binding list behind them.
  int32_t room = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX));
  InPlaceContent message(out, room);
  uint8_t* end =
      ber::putInt32(message.start(), message.room, kBerInteger, version, sizeof(int32_t));
  if (end != nullptr) {
    end = ber::putOctets(end, message.room, kBerOctetString, community, communityLength);
  }
  if (end != nullptr) {
    InPlaceContent pdu(end, message.room);
    uint8_t* pduEnd = putPduFields(pdu.start(), pdu.room, record);
    if (pduEnd != nullptr) {
      pduEnd = encodeBindingList(pduEnd, pdu.room, record);
    }
    end = pduEnd == nullptr ? nullptr
                            : pdu.wrap(message.room, static_cast<uint8_t>(record.type), pduEnd);
  }
  if (end != nullptr) {
    end = message.wrap(room, kBerSequence, end);
  }
  if (end == nullptr) {
    return StatusError;
  }
  length = used(out, end);
  return StatusSuccess;
}

const uint8_t* decodeBinding(const uint8_t* in, uint32_t& available, WireVariable& variable) {
  uint32_t inBinding = available;
  uint8_t tag = 0;
  const uint8_t* next = ber::getHeader(in, inBinding, tag);
  if (next == nullptr || tag != kBerSequence) {
    return nullptr;
  }
  next = readArcs(next, inBinding, variable.name);
  if (next == nullptr) {
    return nullptr;
  }
  // The value's header is read on a copy first: its tag picks the reader,
  // and its content must lie inside the binding.
  uint32_t contentLength = inBinding;
  uint8_t valueTag = 0;
  const uint8_t* content = ber::getHeader(next, contentLength, valueTag);
  if (content == nullptr) {
    return nullptr;
  }
  const uint8_t* valueEnd = content + contentLength;
  if (readValue(next, inBinding, valueTag, content, contentLength, variable) == nullptr) {
    return nullptr;
  }
  variable.valueType = valueTag;
  // The next binding starts right after this value.
  available -= used(in, valueEnd);
  return valueEnd;
}

int32_t decodeBindingList(const uint8_t*& in, uint32_t& available, WirePdu& record) {
  uint32_t inList = available;
  uint8_t tag = 0;
  const uint8_t* next = ber::getHeader(in, inList, tag);
  if (next == nullptr || tag != kBerSequence) {
    return StatusDecodeError;
  }
  const uint8_t* listEnd = next + inList;
  while (inList > 0) {
    // Decoded in place; a binding that does not decode is dropped again.
    next = decodeBinding(next, inList, record.variables.emplace_back());
    if (next == nullptr) {
      record.variables.pop_back();
      return StatusDecodeError;
    }
  }
  available -= used(in, listEnd);
  in = listEnd;
  return StatusSuccess;
}

int32_t decodePdu(const uint8_t*& in, uint32_t& available, WirePdu& record) {
  uint32_t inPdu = available;
  uint8_t tag = 0;
  const uint8_t* next = ber::getHeader(in, inPdu, tag);
  if (next == nullptr) {
    return StatusDecodeError;
  }
  record.type = tag;
  uint8_t fieldTag = 0;
  if (tag == kV1TrapPdu) {
    next = readArcs(next, inPdu, record.enterprise);
    // At most the four octets of an IPv4 address; a shorter one keeps zeros
    // in the octets it does not cover.
    uint32_t addressLength = static_cast<uint32_t>(record.agentAddress.size());
    record.agentAddress.fill(0);
    if (next != nullptr) {
      next = ber::getOctets(next, inPdu, fieldTag, record.agentAddress.data(), addressLength);
    }
    if (next != nullptr) {
      next = ber::getInt32(next, inPdu, fieldTag, record.genericTrap, sizeof(int32_t));
    }
    if (next != nullptr) {
      next = ber::getInt32(next, inPdu, fieldTag, record.specificTrap, sizeof(int32_t));
    }
    if (next != nullptr) {
      next = ber::getUInt32(next, inPdu, fieldTag, record.timeStamp, sizeof(uint32_t));
    }
  } else {
    next = ber::getInt32(next, inPdu, fieldTag, record.requestId, sizeof(int32_t));
    if (next != nullptr) {
      next = ber::getInt32(next, inPdu, fieldTag, record.errorStatus, sizeof(int32_t));
    }
    if (next != nullptr) {
      next = ber::getInt32(next, inPdu, fieldTag, record.errorIndex, sizeof(int32_t));
    }
  }
  if (next == nullptr) {
    return StatusDecodeError;
  }
  in = next;
  available = inPdu;
  return StatusSuccess;
}

int32_t decodeMessage(WirePdu& record, const uint8_t* bytes, uint32_t length, uint8_t* community,
                      uint32_t& communityLength, int32_t& version) {
  uint32_t inMessage = length;
  uint8_t tag = 0;
  const uint8_t* next = ber::getHeader(bytes, inMessage, tag);
  if (next == nullptr || tag != kBerSequence) {
    return StatusDecodeError;
  }
  int32_t number = 0;
  next = ber::getInt32(next, inMessage, tag, number, sizeof(int32_t));
  if (next == nullptr) {
    return StatusDecodeError;
  }
  // Checked before the community: a v3 message has a SEQUENCE there.
  if (number != 0 && number != 1) {
    return StatusBadMessageVersion;
  }
  version = number;
  next = ber::getOctets(next, inMessage, tag, community, communityLength);
  if (next == nullptr) {
    return StatusDecodeError;
  }
  int32_t status = decodePdu(next, inMessage, record);
  if (status == StatusSuccess) {
    status = decodeBindingList(next, inMessage, record);
  }
  return status;
}

}  // namespace tovarin
