/*
 * Decides whether a received notification reaches a registered session, and hands it to that
 * session's callback. deliver calls matches, which applies the target filter first and then the
 * notification ID filter, and skips either filter when its collection is empty. The target filter
 * checks the sender's address and level, then asks targetAccepts, which combines addressesMatch
 * and credentialsMatch, for each registered target.
 */
#include "session/NotifyRegistration.h"

#include <cstring>

#include "address/IpAddress.h"
#include "address/UdpAddress.h"
#include "session/Snmp.h"
#include "session/V3Layer.h"
#include "base/StatusCode.h"
#include "pdu/Pdu.h"

namespace tovarin {

namespace {

// levelSuffices: a v3 sender spoke at no less than its user's level.
bool levelSuffices(const SnmpTarget& sender, int32_t securityLevel) {
  // Only user targets carry a level requirement; a community sender passes here and is judged by
  // its credentials alone.
  if (sender.kind() != TargetKind::UserTarget) {
    return true;
  }
  // The level the message arrived with must reach securityLevelFloor for the sender's security
  // name; the comparison is numeric, so any equal or larger number suffices.
  return securityLevel >= securityLevelFloor(static_cast<const UTarget&>(sender).securityName());
}

// ipPartText is the IP part of an address held by a generic address.
const char* ipPartText(const GenAddress& address, UdpAddress& scratch) {
  // The scratch object must outlive the call, because the returned text belongs to it; each
  // address compared at once needs its own scratch, which is why addressesMatch declares two.
  scratch = UdpAddress(address);
  return scratch.ipText();
}

bool sameText(const OctetStr& a, const OctetStr& b) { return a == b; }

bool targetAccepts(const SnmpTarget& registered, const SnmpTarget& sender,
                   const GenAddress& senderAddress) {
  GenAddress registeredAddress;
  // A registered target whose address cannot be read or is invalid never accepts, so it cannot act
  // as a wildcard.
  if (!registered.getAddress(registeredAddress) || !registeredAddress.isValid()) {
    return false;  // a registered target without address is skipped
  }
  return addressesMatch(registeredAddress, senderAddress) && credentialsMatch(sender, registered);
}

}  // namespace

bool addressesMatch(const GenAddress& registered, const GenAddress& sender) {
  // Only a registered plain IP address against a UDP sender ignores the port. Every other pairing,
  // including a registered UDP address, falls to the equality operator, so the port must agree as
  // well.
  if (registered.kind() == AddressKind::Ip && sender.kind() == AddressKind::Udp) {
    UdpAddress registeredIp;
    UdpAddress senderIp;
    return std::strcmp(ipPartText(registered, registeredIp), ipPartText(sender, senderIp)) == 0;
  }
  return registered == sender;
}

bool credentialsMatch(const SnmpTarget& sender, const SnmpTarget& registered) {
  const TargetKind senderKind = sender.kind();
  const TargetKind registeredKind = registered.kind();
  // Two user targets must agree on security name and security model; their versions are not
  // compared.
  if (senderKind == TargetKind::UserTarget && registeredKind == TargetKind::UserTarget) {
    const auto& s = static_cast<const UTarget&>(sender);
    const auto& r = static_cast<const UTarget&>(registered);
    return sameText(s.securityName(), r.securityName()) && s.securityModel() == r.securityModel();
  }
  // A v1/v2c sender described by a user target uses its security name as its community. It matches
  // a registered community target of the same version whose read community equals that name.
  if (senderKind == TargetKind::UserTarget && registeredKind == TargetKind::CommunityTarget) {
    const auto& s = static_cast<const UTarget&>(sender);
    const auto& r = static_cast<const CTarget&>(registered);
    return s.version() == r.version() && sameText(r.readCommunity(), s.securityName());
  }
  if (senderKind == TargetKind::CommunityTarget && registeredKind == TargetKind::CommunityTarget) {
    // Communities alone decide: a v1 and a v2c sender with the same
    // community are both accepted.
    const auto& s = static_cast<const CTarget&>(sender);
    const auto& r = static_cast<const CTarget&>(registered);
    return sameText(s.readCommunity(), r.readCommunity());
  }
  // This mirrors the case above: the sender's read community must equal the registered user's
  // security name, and the versions must be the same.
  if (senderKind == TargetKind::CommunityTarget && registeredKind == TargetKind::UserTarget) {
    const auto& s = static_cast<const CTarget&>(sender);
    const auto& r = static_cast<const UTarget&>(registered);
    return s.version() == r.version() && sameText(s.readCommunity(), r.securityName());
  }
  // Any other pairing of kinds, such as a generic target on either side, is refused.
  return false;
}

bool NotifyRegistration::matches(const Oid& notifyId, const SnmpTarget& sender,
                                 int32_t securityLevel) const {
  // The address and level are checked only when a target filter exists; with no registered
  // targets, any sender passes this stage.
  if (!targets.empty()) {
    GenAddress senderAddress;
    if (!sender.getAddress(senderAddress) || !senderAddress.isValid() ||
        !levelSuffices(sender, securityLevel)) {
      return false;
    }
    bool accepted = false;
    // The loop stops at the first registered target that accepts.
    for (int32_t i = 0; i < targets.count() && !accepted; ++i) {
      accepted = targetAccepts(*targets.at(i), sender, senderAddress);
    }
    if (!accepted) {
      return false;
    }
  }
  if (!ids.empty()) {
    bool listed = false;
    for (int32_t i = 0; i < ids.count() && !listed; ++i) {
      listed = *ids.at(i) == notifyId;  // exact: same length and arcs
    }
    if (!listed) {
      return false;
    }
  }
  return true;
}

int32_t NotifyRegistration::deliver(SnmpTarget& sender, Pdu& pdu, SocketHandle,
                                    int32_t receiveStatus) const {
  // A registration without a session, or a notification the filters reject, is dropped without a
  // report. The result is success in every case, and the socket handle is never used.
  if (session == nullptr || !matches(pdu.notifyId(), sender, pdu.securityLevel())) {
    return StatusSuccess;
  }
  SnmpCallback callback = session->notifyCallback();
  if (callback != nullptr) {
    // Any receive status other than the transport error is reported as an arrived notification.
    const int32_t reason =
        receiveStatus == StatusTransportError ? StatusTransportError : StatusNotificationArrived;
    callback(reason, session, pdu, sender, session->notifyCallbackData());
  }
  return StatusSuccess;
}

}  // namespace tovarin
