/*
 * Builds the trap and enterprise Oids from oids:: text constants and hands out each one as a
 * function-local static created on its first call. genericTrapOid and genericTrapNumber map the
 * SNMPv1 generic trap numbers 0 to 5 onto those Oids and back.
 */
#include "smi/WellKnownOids.h"

#include <array>

namespace tovarin {

snmpTrapsOid::snmpTrapsOid() : Oid(oids::kSnmpTraps) {}

// An unparsable combined text leaves the Oid empty and not valid.
snmpTrapsOid::snmpTrapsOid(const char* suffix) : Oid(oids::kSnmpTraps) { appendText(suffix); }

namespace wellKnown {

const snmpTrapsOid& snmpTraps() {
  // The instance is built once on first call; the language synchronizes concurrent first calls.
  static const snmpTrapsOid instance;
  return instance;
}

const coldStartOid& coldStart() {
  static const coldStartOid instance;
  return instance;
}

const warmStartOid& warmStart() {
  static const warmStartOid instance;
  return instance;
}

const linkDownOid& linkDown() {
  static const linkDownOid instance;
  return instance;
}

const linkUpOid& linkUp() {
  static const linkUpOid instance;
  return instance;
}

const authenticationFailureOid& authenticationFailure() {
  static const authenticationFailureOid instance;
  return instance;
}

const egpNeighborLossOid& egpNeighborLoss() {
  static const egpNeighborLossOid instance;
  return instance;
}

const snmpTrapEnterpriseOid& snmpTrapEnterprise() {
  static const snmpTrapEnterpriseOid instance;
  return instance;
}

namespace {

// The six generic traps in the order of their SNMPv1 numbers.
std::array<const Oid*, 6> genericTraps() {
  return {&coldStart(),      &warmStart(), &linkDown(), &linkUp(), &authenticationFailure(),
          &egpNeighborLoss()};
}

}  // namespace

const Oid* genericTrapOid(int32_t genericTrap) {
  // Numbers outside 0 to 5 give null instead of indexing past the array.
  if (genericTrap < 0 || genericTrap >= 6) {
    return nullptr;
  }
  return genericTraps()[static_cast<size_t>(genericTrap)];
}

int32_t genericTrapNumber(const Oid& trapOid) {
  // This is a linear search by arc equality, so linkDown gives 2 and any other Oid gives -1.
  const std::array<const Oid*, 6> traps = genericTraps();
  for (size_t i = 0; i < traps.size(); ++i) {
    if (traps[i]->equals(trapOid)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

}  // namespace wellKnown

}  // namespace tovarin
