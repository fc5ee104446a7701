#pragma once

#include <cstdint>
#include <memory>

#include "address/GenAddress.h"
#include "address/SnmpVersion.h"
#include "smi/OctetStr.h"

namespace tovarin {

// TargetKind names the concrete target class, so that the session can read
// its credentials without knowing the type.
enum class TargetKind : int32_t { GenericTarget = 0, CommunityTarget = 1, UserTarget = 2 };

// SnmpTarget bundles what a request needs besides its PDU: the address it goes
// to, the version, the timeout (hundredths of a second) and the retry count.
// A target is valid when its address was valid when it was last set. Targets
// own their members; copies are deep. Only used as the base of CTarget and
// UTarget (and as an empty sender description).
class SnmpTarget {
 public:
  static constexpr int32_t kDefaultTimeout = 100;  // one second
  static constexpr int32_t kDefaultRetries = 1;

  // SnmpTarget has no address (invalid), timeout 100, retries 1, version1.
  SnmpTarget();
  // SnmpTarget stores address as a generic address; valid when it is.
  explicit SnmpTarget(const Address& address);
  // SnmpTarget copies timeout, retries, version and address; its kind is
  // GenericTarget whatever the source's.
  SnmpTarget(const SnmpTarget& other);
  SnmpTarget& operator=(const SnmpTarget& other) = default;
  virtual ~SnmpTarget() = default;

  // copy returns a new target of the same class and contents, or null when
  // memory runs out. A plain SnmpTarget copies as a GenericTarget.
  virtual std::unique_ptr<SnmpTarget> copy() const;
  // setAddress stores a copy of address and returns its validity, which
  // becomes the target's.
  virtual bool setAddress(const GenAddress& address);
  // reset restores the defaults and resets the address; the target is then
  // invalid.
  virtual void reset();

  bool isValid() const { return valid_; }
  TargetKind kind() const { return kind_; }
  int32_t timeout() const { return timeout_; }
  int32_t retries() const { return retries_; }
  SnmpVersion version() const { return version_; }

  // setTimeout sets the time to wait for an answer, in hundredths of a second.
  void setTimeout(int32_t timeout) { timeout_ = timeout; }
  // setRetries sets the number of retransmissions after the first send.
  void setRetries(int32_t retries) { retries_ = retries; }
  void setVersion(SnmpVersion version) { version_ = version; }

  // getAddress copies the address into address and returns true; returns
  // false, copying nothing, when the target is not valid.
  [[nodiscard]] bool getAddress(GenAddress& address) const;

  // equals compares the transport side: addresses by text form, versions,
  // timeouts and retries. Credentials take no part.
  bool equals(const SnmpTarget& other) const;

 protected:
  explicit SnmpTarget(TargetKind kind) : kind_(kind) {}

  bool valid_ = false;
  int32_t timeout_ = kDefaultTimeout;
  int32_t retries_ = kDefaultRetries;
  SnmpVersion version_ = version1;
  TargetKind kind_ = TargetKind::GenericTarget;
  GenAddress address_;
};

// CTarget is a target for SNMPv1 and v2c: it carries the read community (get,
// get-next, get-bulk, inform, response) and the write community (set). Both
// are "vertil" when the target is built, and empty after reset.
class CTarget : public SnmpTarget {
 public:
  CTarget();
  explicit CTarget(const Address& address);
  CTarget(const CTarget& other);
  CTarget& operator=(const CTarget& other) = default;
  ~CTarget() override = default;

  std::unique_ptr<SnmpTarget> copy() const override;
  void reset() override;

  const OctetStr& readCommunity() const { return readCommunity_; }
  const OctetStr& writeCommunity() const { return writeCommunity_; }
  // setReadCommunity and setWriteCommunity replace one community, given as
  // text or as bytes.
  void setReadCommunity(const char* community);
  void setReadCommunity(const OctetStr& community);
  void setWriteCommunity(const char* community);
  void setWriteCommunity(const OctetStr& community);

  // getCommunityParams copies both communities, the address, timeout,
  // retries and version and returns true; returns false, filling nothing,
  // when the target is not valid.
  [[nodiscard]] bool getCommunityParams(OctetStr& readCommunity, OctetStr& writeCommunity,
                                        GenAddress& address, int32_t& timeout, int32_t& retries,
                                        SnmpVersion& version) const;

 private:
  void initCommunityTarget();

  OctetStr readCommunity_;
  OctetStr writeCommunity_;
};

// UTarget is a target for the user-based security model: security name
// ("initial" by default), security model (3, USM) and the agent's
// authoritative engine ID (empty until set or discovered). It speaks version3
// unless told otherwise; for v1/v2c its security name serves as community.
class UTarget : public SnmpTarget {
 public:
  UTarget();
  explicit UTarget(const Address& address);
  UTarget(const UTarget& other);
  UTarget& operator=(const UTarget& other) = default;
  ~UTarget() override = default;

  std::unique_ptr<SnmpTarget> copy() const override;
  // setAddress empties the engine ID (it belongs to the old agent), then
  // stores the address as SnmpTarget::setAddress does.
  bool setAddress(const GenAddress& address) override;
  void reset() override;
  // equals compares the transport side as SnmpTarget::equals does, and the
  // security names and models. The engine ID takes no part.
  virtual bool equals(const UTarget& other) const;
  using SnmpTarget::equals;

  const OctetStr& securityName() const { return securityName_; }
  int32_t securityModel() const { return securityModel_; }
  const OctetStr& engineId() const { return engineId_; }
  void setSecurityName(const char* name);
  void setSecurityName(const OctetStr& name);
  void setSecurityModel(int32_t model) { securityModel_ = model; }
  void setEngineId(const OctetStr& engineId);

  // getUserParams copies the security name and model, the address, timeout,
  // retries and version and returns true; returns false, filling nothing,
  // when the target is not valid. The engine ID is read with engineId().
  [[nodiscard]] bool getUserParams(OctetStr& securityName, int32_t& securityModel,
                                   GenAddress& address, int32_t& timeout, int32_t& retries,
                                   SnmpVersion& version) const;

 private:
  void initUserTarget();

  OctetStr securityName_;
  int32_t securityModel_ = securityModelUsm;
  OctetStr engineId_;
};

}  // namespace tovarin
