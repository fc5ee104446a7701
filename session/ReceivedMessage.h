#pragma once

#include <cstddef>
#include <cstdint>

#include "smi/OctetStr.h"

namespace tovarin {

class Pdu;
class ReportSender;
class UdpAddress;

// The one decoding path of received datagrams: a datagram read by a session
// (an answer) or by a notification listener (a notification) becomes a Pdu
// and what its sender said about itself.

// The largest datagram a session takes apart (a whole UDP datagram over
// IPv4), and the buffer it reads one into: one octet more, so that an
// oversized datagram is recognised rather than silently cut.
inline constexpr size_t kLargestDatagram = 65507;
inline constexpr size_t kDatagramBufferSize = kLargestDatagram + 1;

// ReceivedMessage is what a decoded datagram says about its sender: the
// version, and the community (v1/v2c) or the engine ID, security name and
// model (v3). The community is a password: it is wiped with the object.
struct ReceivedMessage {
  int32_t version = 0;
  bool v3 = false;
  OctetStr community;
  OctetStr engineId;
  OctetStr securityName;
  int32_t securityModel = 0;
};

// decodeMessage decodes length octets that came from `from` into pdu and
// message: through the process's v3 layer when they form a v3 message (a
// message it refuses is answered with a report through replies, when
// given), else as v1/v2c. Returns 0, -1 (more than kLargestDatagram octets
// or nothing to load), the v1/v2c decoder's -50 or -51, or the v3 layer's
// code; after a v3 failure pdu still holds the request ID and type decoded
// so far. Any thread may call it.
int32_t decodeMessage(const uint8_t* bytes, size_t length, const UdpAddress& from,
                      ReportSender* replies, Pdu& pdu, ReceivedMessage& message);

}  // namespace tovarin
