#include "session/ReceivedMessage.h"

#include "base/StatusCode.h"
#include "codec/SnmpPacket.h"
#include "pdu/Pdu.h"
#include "security/MPv3.h"
#include "session/V3Layer.h"

namespace tovarin {

int32_t decodeMessage(const uint8_t* bytes, size_t length, const UdpAddress& from,
                      ReportSender* replies, Pdu& pdu, ReceivedMessage& message) {
  SnmpPacket packet;
  if (length > kLargestDatagram ||
      packet.loadBytes(bytes, static_cast<uint32_t>(length)) != StatusSuccess) {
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

}  // namespace tovarin
