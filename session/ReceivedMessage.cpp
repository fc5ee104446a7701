#include "session/ReceivedMessage.h"

#include <algorithm>

#include "address/UdpAddress.h"
#include "base/StatusCode.h"
#include "codec/SnmpPacket.h"
#include "pdu/Pdu.h"
#include "platform/SecureWipe.h"
#include "platform/SocketAddress.h"
#include "security/MPv3.h"
#include "session/SnmpDatagram.h"
#include "session/V3Layer.h"

namespace tovarin {

int32_t decodeIncoming(const uint8_t* bytes, size_t length, const UdpAddress& from,
                       ReportSender* replies, Pdu& pdu, ReceivedMessage& message) {
  SnmpPacket packet;
  if (length > kLargestDatagram ||
      packet.loadView(bytes, static_cast<uint32_t>(length)) != StatusSuccess) {
    return StatusError;
  }
  MPv3* v3 = v3Layer();
  message.v3 = v3 != nullptr && MPv3::isV3Message(bytes, length);
  if (message.v3) {
    return packet.parseToPdu(pdu, message.version, &message.engineId, &message.securityName,
                             &message.securityModel, &from, replies, v3);
  }
  return packet.parseToPdu(pdu, message.community, message.version);
}

namespace {

// DecodeOutcome is what decodeReceived tells its caller besides the status.
struct DecodeOutcome {
  bool whole = false;       // pdu holds a whole decoded message
  int32_t undecodable = 0;  // why a datagram could not be decoded, else 0
};

// decodeDatagram decodes the bytes of one received datagram (see
// decodeReceived).
int32_t decodeDatagram(const uint8_t* bytes, size_t length, ReportSender* replies, Pdu& pdu,
                       const UdpAddress& from, OctetStr& engineId, DecodeOutcome& outcome) {
  ReceivedMessage message;
  const int32_t status = decodeIncoming(bytes, length, from, replies, pdu, message);
  engineId = message.engineId;
  if (status != StatusSuccess) {
    outcome.undecodable = status;
    if (message.v3) {
      return status;
    }
    // Whatever was decoded before the failure must not complete a request.
    pdu.setRequestId(0);
    return StatusError;
  }
  outcome.whole = true;
  return pdu.errorStatus() != 0 ? pdu.errorStatus() : StatusSuccess;
}

}  // namespace

int32_t decodeReceived(uint8_t* bytes, size_t length, size_t largest, const SocketAddress& sender,
                       ReportSender* replies, Pdu& pdu, UdpAddress& from, OctetStr& engineId,
                       bool& decoded, int32_t& undecodable) {
  DecodeOutcome outcome;
  int32_t status = StatusSuccess;
  if (!fromSocketAddress(sender, from)) {
    status = StatusError;
  } else if (length > std::min(largest, kLargestDatagram)) {
    status = StatusError;
    outcome.undecodable = StatusError;
  } else {
    status = decodeDatagram(bytes, length, replies, pdu, from, engineId, outcome);
  }
  // A v1/v2c datagram carries its community in clear.
  secureWipe(bytes, length);
  decoded = outcome.whole;
  if (outcome.undecodable != 0) {
    undecodable = outcome.undecodable;
  }
  return status;
}

}  // namespace tovarin
