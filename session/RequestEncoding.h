#pragma once

#include <cstdint>

#include "address/GenAddress.h"
#include "smi/OctetStr.h"

namespace tovarin {

class Pdu;
class SnmpPacket;
class SnmpTarget;
class UdpAddress;

// How a session turns a Pdu and a target into the message it sends: the
// type that goes on the wire, the credentials and destination read from the
// target, and the encoding (v3 through the process's v3 layer).

// Operation codes that the asynchronous requests write into the PDU type;
// the request engine maps them back to the type sent.
enum AsyncRequestCode : uint16_t {
  kAsyncGet = 21,
  kAsyncGetNext = 22,
  kAsyncSet = 23,
  kAsyncGetBulk = 24,
  kAsyncInform = 25,
};

// notificationTimestamp is the time stamp an inform or trap without one
// gets: hundredths of a second since 2004-12-23 00:00:00 UTC at the given
// time, kept to 32 bits.
uint32_t notificationTimestamp(int64_t seconds, int32_t milliseconds);

inline constexpr uint16_t kAgentPort = 161;
inline constexpr uint16_t kNotificationPort = 162;

// typeToSend maps a PDU type or asynchronous operation code to the wire
// type; anything unknown goes out as GetRequest.
uint16_t typeToSend(uint16_t code);
bool isAsyncCode(uint16_t code);
// isSyncRequestType: a type that a synchronous request waits an answer for.
bool isSyncRequestType(uint16_t code);

// TargetCredentials is what the request engine needs of a target, whatever
// its kind.
struct TargetCredentials {
  bool user = false;
  OctetStr community;  // v1/v2c: read or write community, or security name
  OctetStr securityName;
  int32_t securityModel = 0;
  GenAddress address;
  int32_t timeout = 0;
  int32_t retries = 0;
  int32_t version = 0;
};

// readCredentials reads the target by its kind for a message of sendType:
// 0, or -12 / -4.
int32_t readCredentials(SnmpTarget& target, uint16_t sendType, TargetCredentials& out);

// destinationOf builds the UDP destination from the target's address, with
// the default port when it has none: 0, -12, -20 or -2.
int32_t destinationOf(const GenAddress& address, uint16_t defaultPort, UdpAddress& out);

// applyTimestampRule fills a missing notification time stamp.
void applyTimestampRule(Pdu& pdu);

// encodeMessage builds pdu for the credentials into packet: v3 with
// engineId through the process's v3 layer (-1400 without one), else with the
// community. Returns the codec's result (see SnmpPacket::buildFromPdu).
int32_t encodeMessage(const Pdu& pdu, const TargetCredentials& credentials,
                      const OctetStr& engineId, SnmpPacket& packet);

}  // namespace tovarin
