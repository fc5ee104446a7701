#pragma once

#include <cstdint>

#include "smi/Oid.h"

namespace tovarin {

// The fixed OIDs of the protocol as dotted text, named once for every layer.
namespace oids {

inline constexpr const char* kSysDescr0 = "1.3.6.1.2.1.1.1.0";
inline constexpr const char* kSysUpTime0 = "1.3.6.1.2.1.1.3.0";
// The first two bindings of an SNMPv2 notification (RFC 3416).
inline constexpr const char* kSnmpTrapOid0 = "1.3.6.1.6.3.1.1.4.1.0";
inline constexpr const char* kSnmpTrapEnterprise0 = "1.3.6.1.6.3.1.1.4.3.0";
inline constexpr const char* kSnmpTraps = "1.3.6.1.6.3.1.1.5";

// The counters a report carries as its one binding: the USM's (RFC 3414),
// the message processing's (RFC 3412) and the contexts' (RFC 3413).
inline constexpr const char* kUsmStatsUnsupportedSecLevels = "1.3.6.1.6.3.15.1.1.1.0";
inline constexpr const char* kUsmStatsNotInTimeWindows = "1.3.6.1.6.3.15.1.1.2.0";
inline constexpr const char* kUsmStatsUnknownUserNames = "1.3.6.1.6.3.15.1.1.3.0";
inline constexpr const char* kUsmStatsUnknownEngineIds = "1.3.6.1.6.3.15.1.1.4.0";
inline constexpr const char* kUsmStatsWrongDigests = "1.3.6.1.6.3.15.1.1.5.0";
inline constexpr const char* kUsmStatsDecryptionErrors = "1.3.6.1.6.3.15.1.1.6.0";
inline constexpr const char* kSnmpUnknownSecurityModels = "1.3.6.1.6.3.11.2.1.1.0";
inline constexpr const char* kSnmpInvalidMsgs = "1.3.6.1.6.3.11.2.1.2.0";
inline constexpr const char* kSnmpUnknownPduHandlers = "1.3.6.1.6.3.11.2.1.3.0";
inline constexpr const char* kSnmpUnavailableContexts = "1.3.6.1.6.3.12.1.4.0";
inline constexpr const char* kSnmpUnknownContexts = "1.3.6.1.6.3.12.1.5.0";

}  // namespace oids

// The fixed OIDs of SNMPv2 notifications that SNMPv1 traps are translated to
// and from (RFC 3584). Each default constructor gives its value.

// snmpTrapsOid is 1.3.6.1.6.3.1.1.5, the parent of the generic traps.
class snmpTrapsOid : public Oid {
 public:
  snmpTrapsOid();

 protected:
  // snmpTrapsOid with suffix appends the dotted suffix (".1" ... ".6").
  explicit snmpTrapsOid(const char* suffix);
};

class coldStartOid : public snmpTrapsOid {
 public:
  coldStartOid() : snmpTrapsOid(".1") {}
};

class warmStartOid : public snmpTrapsOid {
 public:
  warmStartOid() : snmpTrapsOid(".2") {}
};

class linkDownOid : public snmpTrapsOid {
 public:
  linkDownOid() : snmpTrapsOid(".3") {}
};

class linkUpOid : public snmpTrapsOid {
 public:
  linkUpOid() : snmpTrapsOid(".4") {}
};

class authenticationFailureOid : public snmpTrapsOid {
 public:
  authenticationFailureOid() : snmpTrapsOid(".5") {}
};

class egpNeighborLossOid : public snmpTrapsOid {
 public:
  egpNeighborLossOid() : snmpTrapsOid(".6") {}
};

// snmpTrapEnterpriseOid is 1.3.6.1.6.3.1.1.4.3.0, the binding name that
// carries the enterprise of a translated SNMPv1 trap.
class snmpTrapEnterpriseOid : public Oid {
 public:
  snmpTrapEnterpriseOid() : Oid(oids::kSnmpTrapEnterprise0) {}
};

// Process-wide instances, built on first use so that they are ready even
// for other static initialisers.
namespace wellKnown {

const snmpTrapsOid& snmpTraps();
const coldStartOid& coldStart();
const warmStartOid& warmStart();
const linkDownOid& linkDown();
const linkUpOid& linkUp();
const authenticationFailureOid& authenticationFailure();
const egpNeighborLossOid& egpNeighborLoss();
const snmpTrapEnterpriseOid& snmpTrapEnterprise();

// genericTrapOid maps an SNMPv1 generic-trap number 0 ... 5 to its
// notification OID; null for any other number (6 is enterprise-specific).
const Oid* genericTrapOid(int32_t genericTrap);
// genericTrapNumber maps one of the six generic-trap OIDs back to its
// number 0 ... 5; -1 for any other OID.
int32_t genericTrapNumber(const Oid& trapOid);

}  // namespace wellKnown

}  // namespace tovarin
