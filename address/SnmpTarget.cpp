/*
 * Implements targets that pair a destination GenAddress with timeout, retry count and SNMP
 * version, extended by communities in CTarget or by security name, model and engine ID in UTarget.
 * valid_ follows the address's validity and is recomputed whenever the address is set or copied;
 * the getters return false while it is false. The base copy constructor and reset set the generic
 * kind, so each derived copy constructor and reset sets its own kind_ afterwards.
 */
#include "address/SnmpTarget.h"

#include <new>

namespace tovarin {

namespace {
constexpr const char* kDefaultCommunity = "vertil";
constexpr const char* kDefaultSecurityName = "initial";
}  // namespace

// SnmpTarget

SnmpTarget::SnmpTarget() = default;

SnmpTarget::SnmpTarget(const Address& address) { setAddress(GenAddress(address)); }

SnmpTarget::SnmpTarget(const SnmpTarget& other)
    : valid_(other.valid_),
      timeout_(other.timeout_),
      retries_(other.retries_),
      version_(other.version_),
      kind_(TargetKind::GenericTarget),
      address_(other.address_) {
  // Recomputed from the copy, which is empty when duplicating the held address runs out of memory.
  valid_ = address_.isValid();
}

std::unique_ptr<SnmpTarget> SnmpTarget::copy() const {
  return std::unique_ptr<SnmpTarget>(new (std::nothrow) SnmpTarget(*this));
}

bool SnmpTarget::setAddress(const GenAddress& address) {
  // Assigning a GenAddress copies only a valid held address, so an invalid one leaves address_
  // empty and the call returns false.
  address_ = address;
  valid_ = address_.isValid();
  return valid_;
}

void SnmpTarget::reset() {
  valid_ = false;
  timeout_ = kDefaultTimeout;
  retries_ = kDefaultRetries;
  version_ = version1;
  kind_ = TargetKind::GenericTarget;
  address_.reset();
}

bool SnmpTarget::getAddress(GenAddress& address) const {
  // On failure the output address is left untouched.
  if (!valid_) {
    return false;
  }
  address = address_;
  return true;
}

bool SnmpTarget::equals(const SnmpTarget& other) const {
  // Addresses compare by text, so two targets whose addresses are both empty match on that part.
  return address_ == other.address_ && version_ == other.version_ && timeout_ == other.timeout_ &&
         retries_ == other.retries_;
}

// CTarget

CTarget::CTarget() { initCommunityTarget(); }

CTarget::CTarget(const Address& address) : SnmpTarget(address) { initCommunityTarget(); }

CTarget::CTarget(const CTarget& other)
    : SnmpTarget(other),
      readCommunity_(other.readCommunity_),
      writeCommunity_(other.writeCommunity_) {
  // The base copy constructor set the generic kind; this restores the community kind.
  kind_ = TargetKind::CommunityTarget;
}

std::unique_ptr<SnmpTarget> CTarget::copy() const {
  return std::unique_ptr<SnmpTarget>(new (std::nothrow) CTarget(*this));
}

void CTarget::reset() {
  SnmpTarget::reset();
  // Unlike a new target, a reset one has no communities at all.
  readCommunity_ = OctetStr();
  writeCommunity_ = OctetStr();
  kind_ = TargetKind::CommunityTarget;
}

void CTarget::setReadCommunity(const char* community) { readCommunity_.assignText(community); }

void CTarget::setReadCommunity(const OctetStr& community) { readCommunity_ = community; }

void CTarget::setWriteCommunity(const char* community) { writeCommunity_.assignText(community); }

void CTarget::setWriteCommunity(const OctetStr& community) { writeCommunity_ = community; }

bool CTarget::getCommunityParams(OctetStr& readCommunity, OctetStr& writeCommunity,
                                 GenAddress& address, int32_t& timeout, int32_t& retries,
                                 SnmpVersion& version) const {
  // All six outputs are written only on success; an invalid target leaves them as they were.
  if (!valid_) {
    return false;
  }
  readCommunity = readCommunity_;
  writeCommunity = writeCommunity_;
  address = address_;
  timeout = timeout_;
  retries = retries_;
  version = version_;
  return true;
}

void CTarget::initCommunityTarget() {
  readCommunity_.assignText(kDefaultCommunity);
  writeCommunity_.assignText(kDefaultCommunity);
  kind_ = TargetKind::CommunityTarget;
}

// UTarget

UTarget::UTarget() { initUserTarget(); }

UTarget::UTarget(const Address& address) : SnmpTarget(address) { initUserTarget(); }

UTarget::UTarget(const UTarget& other)
    : SnmpTarget(other),
      securityName_(other.securityName_),
      securityModel_(other.securityModel_),
      engineId_(other.engineId_) {
  kind_ = TargetKind::UserTarget;
}

std::unique_ptr<SnmpTarget> UTarget::copy() const {
  return std::unique_ptr<SnmpTarget>(new (std::nothrow) UTarget(*this));
}

bool UTarget::setAddress(const GenAddress& address) {
  // The engine ID belongs to the agent at the old address.
  engineId_ = OctetStr();
  // The engine ID is cleared even when the new address is invalid and false is returned.
  return SnmpTarget::setAddress(address);
}

void UTarget::reset() {
  SnmpTarget::reset();
  // Unlike CTarget::reset, this restores the defaults a new UTarget gets, including version 3,
  // after the base has set version 1.
  initUserTarget();
}

bool UTarget::equals(const UTarget& other) const {
  // The engine ID is not compared, so targets that differ only in it are equal.
  return SnmpTarget::equals(other) && securityName_.equals(other.securityName_) &&
         securityModel_ == other.securityModel_;
}

void UTarget::setSecurityName(const char* name) { securityName_.assignText(name); }

void UTarget::setSecurityName(const OctetStr& name) { securityName_ = name; }

void UTarget::setEngineId(const OctetStr& engineId) { engineId_ = engineId; }

bool UTarget::getUserParams(OctetStr& securityName, int32_t& securityModel, GenAddress& address,
                            int32_t& timeout, int32_t& retries, SnmpVersion& version) const {
  if (!valid_) {
    return false;
  }
  securityName = securityName_;
  securityModel = securityModel_;
  address = address_;
  timeout = timeout_;
  retries = retries_;
  version = version_;
  return true;
}

void UTarget::initUserTarget() {
  securityName_.assignText(kDefaultSecurityName);
  securityModel_ = securityModelUsm;
  engineId_ = OctetStr();
  // Overrides the version the base set, so a new or reset UTarget starts on version 3.
  version_ = version3;
  kind_ = TargetKind::UserTarget;
}

}  // namespace tovarin
