#pragma once

#include <cstdint>

#include "platform/UdpSocket.h"
#include "session/ObjectCollection.h"

namespace tovarin {

class OctetStr;
class Pdu;
class Snmp;

// NotifyRegistration is one session's wish to receive notifications, owned
// by the listener: the session (not owned), the target filter, the
// notification ID filter and the listen addresses in force when it was made.
// An empty filter lets everything through.
struct NotifyRegistration {
  Snmp* session = nullptr;
  TargetCollection targets;
  OidCollection ids;
  AddressCollection addresses;

  // matches tells whether a notification with notifyId from sender, which
  // arrived at securityLevel, passes both filters. The target filter wants
  // the sender's address to match a registered target's (a plain IP address
  // matches any port) and the credentials to agree; a v3 sender must
  // moreover have used at least the level its user is configured for, so
  // that no one can send in a user's name without the user's keys. The ID
  // filter wants an exact OID match.
  bool matches(const Oid& notifyId, const SnmpTarget& sender, int32_t securityLevel = 1) const;

  // deliver hands the notification to the session's notification callback
  // when the session is set, has a callback and the filters accept it. The
  // reason is -22 for a failed receive, else -7. Returns 0.
  int32_t deliver(SnmpTarget& sender, Pdu& pdu, SocketHandle socket, int32_t receiveStatus) const;
};

// addressesMatch tells whether a sender's address satisfies a registered
// address: a plain IP address compares with the IP part of a UDP address
// (any port), otherwise the text forms must be equal.
bool addressesMatch(const GenAddress& registered, const GenAddress& sender);

// credentialsMatch compares the credentials of a sender target and a
// registered target by their kinds (community or user target).
bool credentialsMatch(const SnmpTarget& sender, const SnmpTarget& registered);

}  // namespace tovarin
