#pragma once

// Builds SNMPv3 datagrams the way a peer engine would, for tests of the
// message processing: a header with any flags, model and sizes, a scoped PDU
// from a WirePdu, and security from a USM of the peer's own (header-only so
// that any test file can use it).

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/Ber.h"
#include "codec/MessageCodec.h"
#include "codec/V3Codec.h"
#include "codec/WirePdu.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "security/UsmSecurityParameters.h"
#include "base/StatusCode.h"
#include "smi/OctetStr.h"
#include "pdu/PduType.h"

using namespace tovarin;

using Bytes = std::vector<uint8_t>;

// UserSpec is one USM user a test configures (alike in both engines).
struct UserSpec {
  const char* name;
  int32_t auth;
  int32_t priv;
  const char* authPassword;
  const char* privPassword;
};

// addUsers configures every user of users in usm; false when one fails.
inline bool addUsers(USM& usm, std::span<const UserSpec> users) {
  bool ok = true;
  for (const UserSpec& user : users) {
    ok = ok && usm.addUser(OctetStr(user.name), user.auth, user.priv, OctetStr(user.authPassword),
                           OctetStr(user.privPassword)) == UsmSuccess;
  }
  return ok;
}

// V3Header is msgGlobalData with the values a peer chooses.
struct V3Header {
  int32_t messageId = 0;
  int32_t maxSize = 4096;
  uint8_t flags = 0;
  int32_t securityModel = 3;
};

// V3Security says how the peer's USM secures the message.
struct V3Security {
  OctetStr engineId;
  OctetStr userName;
  int32_t level = noAuthNoPriv;
  // An anonymous answer (empty user, no keys), as agents send reports.
  bool anonymous = false;
};

inline Bytes encodeHeader(const V3Header& header) {
  std::array<uint8_t, 64> out{};
  int32_t room = static_cast<int32_t>(out.size());
  uint8_t* end = encodeHeaderData(out.data(), room, header.messageId, header.maxSize, header.flags,
                                  header.securityModel);
  return end == nullptr ? Bytes() : Bytes(out.data(), end);
}

inline Bytes encodeScoped(const WirePdu& record, const OctetStr& contextEngineId,
                          const OctetStr& contextName) {
  Bytes list(kMessageCapacity);
  int32_t room = static_cast<int32_t>(list.size());
  uint8_t* listEnd = encodeBindingList(list.data(), room, record);
  Bytes pdu(kMessageCapacity);
  room = static_cast<int32_t>(pdu.size());
  uint8_t* pduEnd = listEnd == nullptr ? nullptr
                                       : encodePdu(pdu.data(), room, record, list.data(),
                                                   static_cast<uint32_t>(listEnd - list.data()));
  Bytes scoped(kMessageCapacity);
  room = static_cast<int32_t>(scoped.size());
  uint8_t* end = pduEnd == nullptr
                     ? nullptr
                     : encodeScopedPdu(scoped.data(), room, contextEngineId.bytes(),
                                       contextEngineId.byteCount(), contextName.bytes(),
                                       contextName.byteCount(), pdu.data(),
                                       static_cast<uint32_t>(pduEnd - pdu.data()));
  return end == nullptr ? Bytes() : Bytes(scoped.data(), end);
}

// secureMessage has peer build the whole message; empty on failure.
inline Bytes secureMessage(USM& peer, const V3Header& header, const V3Security& security,
                           const Bytes& scoped) {
  const Bytes headerBytes = encodeHeader(header);
  std::unique_ptr<UsmSecurityState> state;
  if (security.anonymous) {
    state = USM::newSecurityState();
    state->authProtocol = authNone;
    state->privProtocol = privNone;
  }
  Bytes out(kMessageCapacity);
  uint32_t length = 0;
  const int32_t status = peer.secureOutgoingMessage(
      headerBytes, kMessageCapacity, security.engineId.octets(), security.userName.octets(),
      security.level, scoped, std::move(state), out, length);
  if (status != UsmSuccess) {
    return Bytes();
  }
  out.resize(length);
  return out;
}

// MessageParts are the four elements of a v3 message after the version.
struct MessageParts {
  Bytes header;
  Bytes securityParameters;  // the OCTET STRING's value
  Bytes data;                // msgData as it is (SEQUENCE or OCTET STRING)
};

// splitMessage takes a well-formed message apart; false when it is not.
inline bool splitMessage(const Bytes& message, MessageParts& parts) {
  uint32_t available = static_cast<uint32_t>(message.size());
  uint8_t tag = 0;
  const uint8_t* next = ber::getHeader(message.data(), available, tag);
  int32_t version = 0;
  if (next != nullptr) {
    next = ber::getInt32(next, available, tag, version, sizeof(int32_t));
  }
  const uint8_t* headerStart = next;
  int32_t id = 0;
  int32_t size = 0;
  uint8_t flags = 0;
  int32_t model = 0;
  if (next != nullptr) {
    next = decodeHeaderData(next, available, id, size, flags, model);
  }
  if (next == nullptr) {
    return false;
  }
  parts.header.assign(headerStart, next);
  Bytes params(kMessageCapacity);
  uint32_t paramsLength = static_cast<uint32_t>(params.size());
  next = ber::getOctets(next, available, tag, params.data(), paramsLength);
  if (next == nullptr) {
    return false;
  }
  params.resize(paramsLength);
  parts.securityParameters = params;
  parts.data.assign(next, message.data() + message.size());
  return true;
}

// assembleMessage puts the parts together again with fresh lengths.
inline Bytes assembleMessage(const MessageParts& parts) {
  Bytes content(kMessageCapacity);
  int32_t room = static_cast<int32_t>(content.size());
  uint8_t* end = ber::putInt32(content.data(), room, kBerInteger, 3, sizeof(int32_t));
  for (uint8_t byte : parts.header) {
    if (end != nullptr && room > 0) {
      *end++ = byte;
      --room;
    }
  }
  if (end != nullptr) {
    end = ber::putOctets(end, room, kBerOctetString, parts.securityParameters.data(),
                         static_cast<uint32_t>(parts.securityParameters.size()));
  }
  for (uint8_t byte : parts.data) {
    if (end != nullptr && room > 0) {
      *end++ = byte;
      --room;
    }
  }
  if (end == nullptr) {
    return Bytes();
  }
  Bytes out(kMessageCapacity + 8);
  room = static_cast<int32_t>(out.size());
  uint8_t* outEnd =
      ber::putHeader(out.data(), room, kBerSequence, static_cast<uint32_t>(end - content.data()));
  if (outEnd == nullptr) {
    return Bytes();
  }
  outEnd = std::copy(content.data(), end, outEnd);
  out.resize(static_cast<size_t>(outEnd - out.data()));
  return out;
}

// getRequest is a GetRequest record for sysDescr.0 with a NULL value.
inline WirePdu wireRequest(int32_t type, int32_t requestId) {
  WirePdu record(type);
  record.requestId = requestId;
  WireValue value;
  const uint32_t arcs[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
  (void)addWireVariable(record, arcs, 9, value);
  return record;
}

// wireReport is a Report with one Counter32 binding named by arcs (an
// agent's usmStatsUnknownEngineIDs.0 unless given).
inline WirePdu wireReport(int32_t requestId,
                          std::vector<uint32_t> arcs = {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0},
                          uint32_t counter = 7) {
  WirePdu record(kReportPdu);
  record.requestId = requestId;
  WireValue value;
  value.type = kBerCounter32;
  value.number = static_cast<int32_t>(counter);
  (void)addWireVariable(record, arcs.data(), static_cast<uint32_t>(arcs.size()), value);
  return record;
}
