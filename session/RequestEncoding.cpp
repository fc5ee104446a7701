/*
 * Turns a request's operation code and target into what a session sends: the wire PDU type, the
 * credentials and UDP destination read from the target, a filled-in notification time stamp, and
 * the encoded packet. readCredentials stores the address and version that the later steps use. The
 * address feeds destinationOf, and encodeMessage picks the v3 or the community encoding by the
 * version.
 */
#include "session/RequestEncoding.h"

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "base/StatusCode.h"
#include "codec/SnmpPacket.h"
#include "pdu/Pdu.h"
#include "pdu/PduType.h"
#include "platform/Clock.h"
#include "security/MPv3.h"
#include "session/V3Layer.h"
#include "smi/SnmpUInt32.h"

namespace tovarin {

namespace {

// Notification time stamps count hundredths of a second since
// 2004-12-23 00:00:00 UTC.
constexpr int64_t kTimestampEpochSeconds = 1103760000;

// Inform, Response and the requests that only read use the read community. Every other type, Set
// and both trap types among them, gets the write community.
bool usesReadCommunity(uint16_t sendType) {
  return sendType == kGetRequestPdu || sendType == kGetNextRequestPdu || sendType == kGetBulkRequestPdu ||
         sendType == kInformRequestPdu || sendType == kResponsePdu;
}

}  // namespace

// Known wire types pass through unchanged, and the asynchronous codes 21 to 25 map to their wire
// types; for example, 24 becomes GetBulkRequest.
uint16_t typeToSend(uint16_t code) {
  switch (code) {
    case kGetRequestPdu:
    case kGetNextRequestPdu:
    case kResponsePdu:
    case kSetRequestPdu:
    case kV1TrapPdu:
    case kGetBulkRequestPdu:
    case kInformRequestPdu:
    case kV2TrapPdu:
    case kReportPdu:
      return code;
    case kAsyncGet:
      return kGetRequestPdu;
    case kAsyncGetNext:
      return kGetNextRequestPdu;
    case kAsyncSet:
      return kSetRequestPdu;
    case kAsyncGetBulk:
      return kGetBulkRequestPdu;
    case kAsyncInform:
      return kInformRequestPdu;
    // An unknown code, 0 for example, is sent as GetRequest rather than refused.
    default:
      return kGetRequestPdu;
  }
}

// Relies on the asynchronous codes forming the contiguous range 21 to 25.
bool isAsyncCode(uint16_t code) { return code >= kAsyncGet && code <= kAsyncInform; }

bool isSyncRequestType(uint16_t code) {
  return code == kGetRequestPdu || code == kGetNextRequestPdu || code == kSetRequestPdu ||
         code == kGetBulkRequestPdu || code == kInformRequestPdu;
}



// Only the fields that belong to the target's kind are filled in. After a failure, out may still
// hold the values read so far.
int32_t readCredentials(SnmpTarget& target, uint16_t sendType, TargetCredentials& out) {
  if (!target.isValid()) {
    return StatusInvalidTarget;
  }
  switch (target.kind()) {
    case TargetKind::GenericTarget:
      return StatusInvalidTarget;
    case TargetKind::CommunityTarget: {
      auto& community = static_cast<CTarget&>(target);
      OctetStr readCommunity;
      OctetStr writeCommunity;
      SnmpVersion version;
      if (!community.getCommunityParams(readCommunity, writeCommunity, out.address, out.timeout,
                                        out.retries, version)) {
        return StatusUnsupportedTarget;
      }
      out.version = version;
      // A community target cannot carry v3, and it refuses a Report whatever its version.
      if (out.version == version3 || sendType == kReportPdu) {
        return StatusInvalidTarget;
      }
      out.community = usesReadCommunity(sendType) ? readCommunity : writeCommunity;
      return StatusSuccess;
    }
    case TargetKind::UserTarget: {
      auto& user = static_cast<UTarget&>(target);
      SnmpVersion version;
      if (!user.getUserParams(out.securityName, out.securityModel, out.address, out.timeout,
                              out.retries, version)) {
        return StatusUnsupportedTarget;
      }
      out.version = version;
      out.user = true;
      // For v1 the model must be the v1 model, and for v2c the v2c model. Any other non-v3 version
      // gets v2c as its expected model and then fails the version test.
      if (out.version != version3) {
        // A user target used for v1/v2c: the security name is the community
        // and the model must be that of the version.
        const int32_t expectedModel = out.version == version1 ? securityModelV1 : securityModelV2c;
        if (out.securityModel != expectedModel ||
            (out.version != version1 && out.version != version2c)) {
          return StatusInvalidTarget;
        }
        out.community = out.securityName;
      }
      return StatusSuccess;
    }
    default:
      return StatusUnsupportedTarget;
  }
}

int32_t destinationOf(const GenAddress& address, uint16_t defaultPort, UdpAddress& out) {
  if (!address.isValid()) {
    return StatusInvalidTarget;
  }
  const AddressKind kind = address.kind();
  if (kind != AddressKind::Ip && kind != AddressKind::Udp) {
    return StatusUnsupportedAddress;
  }
  out = UdpAddress(address);
  if (!out.isValid()) {
    return StatusNoResources;
  }
  // A plain IP address, or a UDP address with port 0, gets defaultPort, for example 161 for a
  // request; a nonzero UDP port is kept.
  if (kind == AddressKind::Ip || out.port() == 0) {
    out.setPort(defaultPort);
  }
  return StatusSuccess;
}

void applyTimestampRule(Pdu& pdu) {
  // A stamp of 0 counts as missing, so an explicit zero time stamp is always replaced by the
  // current time.
  if (pdu.notifyTimestamp().number() != 0) {
    return;
  }
  const WallTime now = currentTime();
  pdu.setNotifyTimestamp(TimeTicks(notificationTimestamp(now.seconds, now.milliseconds)));
}

uint32_t notificationTimestamp(int64_t seconds, int32_t milliseconds) {
  // Milliseconds are truncated to hundredths: one second after the epoch with 250 ms gives 100 +
  // 25 = 125.
  const int64_t hundredths = (seconds - kTimestampEpochSeconds) * 100 + milliseconds / 10;
  // The cast keeps the low 32 bits, so the value wraps about every 497 days, and a time before the
  // epoch wraps to a large number.
  return static_cast<uint32_t>(hundredths);
}

int32_t encodeMessage(const Pdu& pdu, const TargetCredentials& credentials,
                      const OctetStr& engineId, SnmpPacket& packet) {
  if (credentials.version == version3) {
    // The v3 path passes an empty community; the security name and model come from the user
    // target's credentials.
    return packet.buildFromPdu(pdu, OctetStr(), version3, &engineId, &credentials.securityName,
                               credentials.securityModel, v3Layer());
  }
  return packet.buildFromPdu(pdu, credentials.community, credentials.version);
}

}  // namespace tovarin
