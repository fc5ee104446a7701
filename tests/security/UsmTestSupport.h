#pragma once

// Helpers of the USM tests: a settable clock, v3 message pieces built with
// the BER writers, and a splitter that finds msgSecurityParameters and
// msgData in a whole message the way the message processor does.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/Ber.h"
#include "codec/BerTags.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "base/StatusCode.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace usmtest {

using Bytes = std::vector<uint8_t>;

// The tests' local clock; start at a realistic calendar time.
inline int64_t gNow = 1700000000;
inline int64_t fakeClock() { return gNow; }

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline UsmSpan spanOf(const Bytes& bytes) { return {bytes.data(), bytes.size()}; }
inline UsmSpan spanOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// tlv encodes one element with a short or long length.
inline Bytes tlv(uint8_t tag, const Bytes& content) {
  Bytes out(content.size() + 8);
  int32_t room = static_cast<int32_t>(out.size());
  uint8_t* end =
      ber::putOctets(out.data(), room, tag, content.data(), static_cast<uint32_t>(content.size()));
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

inline Bytes integer(int32_t value) {
  Bytes out(8);
  int32_t room = 8;
  uint8_t* end = ber::putInt32(out.data(), room, kBerInteger, value, 4);
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// headerData is msgGlobalData: msgID, msgMaxSize 4096, msgFlags, model 3.
inline Bytes headerData(int32_t securityLevel, int32_t messageId = 7) {
  const uint8_t flags = securityLevel == authPriv     ? 0x07
                        : securityLevel == authNoPriv ? 0x05
                                                      : 0x04;
  return tlv(kBerSequence, concat({integer(messageId), integer(4096),
                                   tlv(kBerOctetString, Bytes{flags}), integer(3)}));
}

// scopedPdu is contextEngineID, contextName and a GetRequest for sysDescr.0.
inline Bytes scopedPdu(const std::string& contextEngineId = "agent-engine") {
  const Bytes oid = {0x06, 0x08, 0x2b, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00};
  const Bytes binding = tlv(kBerSequence, concat({oid, Bytes{0x05, 0x00}}));
  const Bytes pdu = tlv(
      kGetRequestPdu, concat({integer(4321), integer(0), integer(0), tlv(kBerSequence, binding)}));
  return tlv(kBerSequence, concat({tlv(kBerOctetString, bytesOf(contextEngineId)),
                                   tlv(kBerOctetString, {}), pdu}));
}

// MessageParts locates msgSecurityParameters (value) and msgData in a v3
// message; ok is false when the outer layers do not decode.
struct MessageParts {
  bool ok = false;
  uint32_t parametersPosition = 0;
  uint32_t parametersLength = 0;
  uint32_t msgDataPosition = 0;
};

inline MessageParts splitMessage(const Bytes& message) {
  MessageParts parts;
  uint32_t available = static_cast<uint32_t>(message.size());
  uint8_t tag = 0;
  const uint8_t* p = ber::getHeader(message.data(), available, tag);
  if (p == nullptr || tag != kBerSequence) {
    return parts;
  }
  int32_t version = 0;
  p = ber::getInt32(p, available, tag, version, 4);
  if (p == nullptr) {
    return parts;
  }
  // Skip msgGlobalData as one element.
  uint32_t headerAvailable = available;
  const uint8_t* headerContent = ber::getHeader(p, headerAvailable, tag);
  if (headerContent == nullptr) {
    return parts;
  }
  available -= static_cast<uint32_t>(headerContent - p) + headerAvailable;
  p = headerContent + headerAvailable;
  uint32_t parametersAvailable = available;
  const uint8_t* parameters = ber::getHeader(p, parametersAvailable, tag);
  if (parameters == nullptr || tag != kBerOctetString) {
    return parts;
  }
  parts.parametersPosition = static_cast<uint32_t>(parameters - message.data());
  parts.parametersLength = parametersAvailable;
  parts.msgDataPosition = parts.parametersPosition + parametersAvailable;
  parts.ok = parts.msgDataPosition <= message.size();
  return parts;
}

// Received is what processIncomingMessage handed back.
struct Received {
  int32_t result = 0;
  OctetStr securityEngineId;
  OctetStr securityName;
  Bytes scopedPdu;
  int32_t maxResponseSize = -1;
  std::unique_ptr<UsmSecurityState> state;
};

// receive runs processIncomingMessage on a whole message with the positions
// of parts (taken from the message itself when not given).
inline Received receive(USM& usm, Bytes& message, int32_t securityLevel,
                        const MessageParts* given = nullptr, int32_t msgMaxSize = 4096) {
  const MessageParts parts = given != nullptr ? *given : splitMessage(message);
  Received received;
  received.state = USM::newSecurityState();
  if (!parts.ok) {
    received.result = -1;
    return received;
  }
  UsmBytes plaintext;
  UsmSpan scoped;
  const UsmSpan whole(message.data(), message.size());
  received.result = usm.processIncomingMessage(
      msgMaxSize, whole.subspan(parts.parametersPosition, parts.parametersLength),
      parts.parametersPosition, securityLevel, whole, whole.subspan(parts.msgDataPosition),
      received.securityEngineId, received.securityName, plaintext, scoped, received.maxResponseSize,
      *received.state);
  received.scopedPdu.assign(scoped.begin(), scoped.end());
  return received;
}

// send runs secureOutgoingMessage; the message is empty on failure.
inline Bytes send(USM& usm, const Bytes& engineId, const std::string& securityName,
                  int32_t securityLevel, const Bytes& scoped, int32_t& result,
                  std::unique_ptr<UsmSecurityState> state = nullptr, int32_t msgMaxSize = 4096) {
  Bytes out(USM::workBufferSize);
  uint32_t length = 0;
  result = usm.secureOutgoingMessage(
      spanOf(headerData(securityLevel)), msgMaxSize, spanOf(engineId), spanOf(securityName),
      securityLevel, spanOf(scoped), std::move(state), std::span<uint8_t>(out), length);
  out.resize(result == UsmSuccess ? length : 0);
  return out;
}

// Counters is a snapshot of the six usmStats counters.
struct Counters {
  uint32_t unsupportedSecLevels, notInTimeWindows, unknownUserNames, unknownEngineIds, wrongDigests,
      decryptionErrors;
  bool operator==(const Counters&) const = default;
};

inline Counters countersOf(const USM& usm) {
  return {usm.usmStatsUnsupportedSecLevels(), usm.usmStatsNotInTimeWindows(),
          usm.usmStatsUnknownUserNames(),     usm.usmStatsUnknownEngineIDs(),
          usm.usmStatsWrongDigests(),         usm.usmStatsDecryptionErrors()};
}

}  // namespace usmtest
