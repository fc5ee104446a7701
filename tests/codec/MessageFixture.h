#pragma once

// Builders for captured-datagram fixtures: each call writes one BER element
// with the shortest definite length, so a test can spell a whole message
// field by field and still get every length right.
//
//   Bytes get = v2cMessage(1, "public",
//       pdu(0xA0, 1000, 0, 0, {binding(oid("1.3.6.1.2.1.1.1.0"), null())}));

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "BerTestUtil.h"

namespace fixture {

// lengthField is the definite length in its shortest form.
inline Bytes lengthField(size_t length) {
  if (length < 0x80) {
    return {static_cast<uint8_t>(length)};
  }
  Bytes octets;
  for (size_t rest = length; rest != 0; rest >>= 8) {
    octets.insert(octets.begin(), static_cast<uint8_t>(rest));
  }
  octets.insert(octets.begin(), static_cast<uint8_t>(0x80 | octets.size()));
  return octets;
}

// tlv is tag, length and content.
inline Bytes tlv(uint8_t tag, const Bytes& content) {
  return concat(concat({tag}, lengthField(content.size())), content);
}

// join concatenates elements.
inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all = concat(all, part);
  }
  return all;
}

inline Bytes seq(std::initializer_list<Bytes> parts) { return tlv(0x30, join(parts)); }

// integer writes a minimal two's complement INTEGER (or another tag).
inline Bytes integer(int64_t value, uint8_t tag = 0x02) {
  Bytes content;
  do {
    content.insert(content.begin(), static_cast<uint8_t>(value & 0xFF));
    value >>= 8;
  } while (!((value == 0 && (content.front() & 0x80) == 0) ||
             (value == -1 && (content.front() & 0x80) != 0)));
  return tlv(tag, content);
}

inline Bytes octets(std::string_view text, uint8_t tag = 0x04) {
  return tlv(tag, Bytes(text.begin(), text.end()));
}

inline Bytes null(uint8_t tag = 0x05) { return {tag, 0x00}; }

// oid encodes dotted text (at least two arcs) per X.690 8.19.
inline Bytes oid(const std::string& dotted, uint8_t tag = 0x06) {
  std::vector<uint64_t> arcs;
  std::stringstream stream(dotted);
  std::string arc;
  while (std::getline(stream, arc, '.')) {
    arcs.push_back(std::stoull(arc));
  }
  Bytes content;
  auto put = [&content](uint64_t value) {
    Bytes groups{static_cast<uint8_t>(value & 0x7F)};
    for (value >>= 7; value != 0; value >>= 7) {
      groups.insert(groups.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    }
    content = concat(content, groups);
  };
  put(arcs[0] * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) {
    put(arcs[i]);
  }
  return tlv(tag, content);
}

inline Bytes binding(const Bytes& name, const Bytes& value) { return seq({name, value}); }

inline Bytes bindingList(std::initializer_list<Bytes> bindings) {
  return tlv(0x30, join(bindings));
}

// pdu is a PDU of every type but the SNMPv1 Trap-PDU.
inline Bytes pdu(uint8_t tag, int32_t requestId, int32_t errorStatus, int32_t errorIndex,
                 const Bytes& bindings) {
  return tlv(tag, join({integer(requestId), integer(errorStatus), integer(errorIndex), bindings}));
}

// trapPdu is an SNMPv1 Trap-PDU; address is the agent-addr content.
inline Bytes trapPdu(const std::string& enterprise, const Bytes& address, int32_t generic,
                     int32_t specific, uint32_t timeStamp, const Bytes& bindings) {
  return tlv(0xA4, join({oid(enterprise), tlv(0x40, address), integer(generic), integer(specific),
                         integer(timeStamp, 0x43), bindings}));
}

// message is the v1/v2c message around a PDU.
inline Bytes message(int32_t version, std::string_view community, const Bytes& pduBytes) {
  return seq({integer(version), octets(community), pduBytes});
}

}  // namespace fixture
