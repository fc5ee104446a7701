#pragma once

#include <cstddef>
#include <cstdint>

#include "smi/OctetStr.h"

namespace tovarin {

class Pdu;
class ReportSender;
class SocketAddress;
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

// decodeReceived decodes one datagram a session read (length octets at
// bytes, from sender) into pdu and, for v3, yields the sender's engine ID.
// A datagram of more than largest octets (at most kLargestDatagram) is not
// decoded. Returns 0, the error-status of the decoded PDU when not 0, -1 for
// a datagram too long, an unknown sender family or a v1/v2c message that
// does not decode (its request ID is then 0), or the v3 layer's code (the
// request ID decoded before a v3 failure stays in pdu). decoded tells
// whether pdu holds a whole decoded (and for v3, authenticated as far as its
// level says) message: only such a message may answer a request. When the
// datagram could not be decoded, undecodable receives why: -1 (too long or
// not loadable), the v1/v2c decoder's -50 or -51, or the v3 layer's code;
// it is left alone otherwise. The octets are wiped when done (a community
// travels in clear).
int32_t decodeReceived(uint8_t* bytes, size_t length, size_t largest, const SocketAddress& sender,
                       ReportSender* replies, Pdu& pdu, UdpAddress& from, OctetStr& engineId,
                       bool& decoded, int32_t& undecodable);

}  // namespace tovarin
