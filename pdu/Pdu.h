#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "address/GenAddress.h"
#include "pdu/BindingList.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"

namespace tovarin {

// Pdu is the protocol data unit the application and the session exchange:
// its type (the BER tag 0xA0 ... 0xA8, or a session operation code while an
// asynchronous request is prepared), request ID, error status and index, an
// ordered list of bindings, the notification fields of traps and informs, and
// the SNMPv3 fields. A Pdu owns copies of its bindings; nothing given to it is
// adopted. It is not valid only after a failed copy of a binding list.
class Pdu {
 public:
  // Binding slots counted at the first binding; the count doubles whenever
  // the slots are full. (The storage itself starts inside the Pdu and grows
  // on its own; the count is what capacity() reports.)
  static constexpr uint32_t kInitialCapacity = 25;

  Pdu() = default;
  // Pdu copies other as assign does.
  Pdu(const Pdu& other);
  Pdu& operator=(const Pdu& other);
  // Moving takes other's fields and bindings over without copying the
  // bindings; other is left as clear() leaves it.
  Pdu(Pdu&& other) noexcept;
  Pdu& operator=(Pdu&& other) noexcept;
  virtual ~Pdu() = default;

  // assign copies every field and the bindings of other; nothing when other
  // is this Pdu. A binding that cannot be copied leaves the Pdu without
  // bindings and not valid.
  Pdu& assign(const Pdu& other);
  // clear returns every field to its initial value and drops the bindings.
  void clear();

  // addBinding appends a copy of binding; nothing when binding is not valid.
  void addBinding(const VarBind& binding);
  // addBinding takes over binding (a decoder's fresh binding) instead of
  // copying it; nothing when binding is not valid.
  void addBinding(VarBind&& binding);
  // addBinding builds a binding of name (taken over, as a decoder hands it
  // out) in place and lets fill(VarBind&) give it its value; the binding
  // stays only when it is valid then.
  template <typename Fill>
  void addBinding(Oid&& name, Fill&& fill) {
    VarBind& binding = bindings_.emplaceBack(std::move(name));
    fill(binding);
    if (!binding.isValid()) {
      bindings_.popBack();
      return;
    }
    countAdded();
  }
  // getBinding copies the binding at index into binding and returns whether
  // it is valid; false and binding untouched for an index outside the list.
  bool getBinding(VarBind& binding, int32_t index) const;
  // bindingAt is the binding at index, which must be below bindingCount();
  // encoders read it in place instead of copying it.
  const VarBind& bindingAt(uint32_t index) const { return bindings_[index]; }
  // trimBindings drops the last n bindings; false when n is negative or more
  // than the count.
  bool trimBindings(int32_t n);
  // deleteBinding drops the binding at index and moves the later ones down;
  // false for an index outside the list.
  bool deleteBinding(int32_t index);
  uint32_t bindingCount() const { return bindings_.size(); }
  // capacity is the number of binding slots counted (see kInitialCapacity).
  uint32_t capacity() const { return capacity_; }

  bool isValid() const { return valid_; }
  uint16_t pduType() const { return pduType_; }
  void setPduType(uint16_t type) { pduType_ = type; }
  int32_t requestId() const { return requestId_; }
  void setRequestId(int32_t id) { requestId_ = id; }
  int32_t errorStatus() const { return errorStatus_; }
  void setErrorStatus(int32_t status) { errorStatus_ = status; }
  int32_t errorIndex() const { return errorIndex_; }
  void setErrorIndex(int32_t index) { errorIndex_ = index; }

  const TimeTicks& notifyTimestamp() const { return notifyTimestamp_; }
  void setNotifyTimestamp(const TimeTicks& timestamp) { notifyTimestamp_ = timestamp; }
  const Oid& notifyId() const { return notifyId_; }
  void setNotifyId(const Oid& id) { notifyId_ = id; }
  const Oid& notifyEnterprise() const { return notifyEnterprise_; }
  void setNotifyEnterprise(const Oid& enterprise) { notifyEnterprise_ = enterprise; }

  // getV1AgentAddress copies the agent address of an SNMPv1 trap into address
  // and returns true when one is set.
  bool getV1AgentAddress(GenAddress& address) const;
  // setV1AgentAddress stores a copy of address; it counts as set when the
  // copy is valid. Returns that.
  bool setV1AgentAddress(const GenAddress& address);

  // securityLevel is 1 (noAuthNoPriv), 2 (authNoPriv) or 3 (authPriv).
  int32_t securityLevel() const { return securityLevel_; }
  void setSecurityLevel(int32_t level) { securityLevel_ = level; }
  int32_t messageId() const { return messageId_; }
  void setMessageId(int32_t id) { messageId_ = id; }
  int32_t maxSizeScopedPdu() const { return maxSizeScopedPdu_; }
  void setMaxSizeScopedPdu(int32_t size) { maxSizeScopedPdu_ = size; }
  const OctetStr& contextName() const { return contextName_; }
  // setContextName stores the characters of text; returns whether the stored
  // name is valid.
  bool setContextName(const char* text);
  // setContextName copies name; returns whether both are valid.
  bool setContextName(const OctetStr& name);
  const OctetStr& contextEngineId() const { return contextEngineId_; }
  // setContextEngineId copies id; returns whether both are valid.
  bool setContextEngineId(const OctetStr& id);

  // scopedPduSizeEstimate estimates the octets of the scoped PDU that carries
  // this Pdu, with room for authPriv padding; compared against a peer's
  // maximum response size.
  int32_t scopedPduSizeEstimate() const;

 private:
  // copyBindings replaces the bindings with copies of other's.
  void copyBindings(const Pdu& other);
  // countAdded counts the binding just added in the slots and makes the Pdu
  // valid.
  void countAdded() {
    if (capacity_ < bindingCount()) {
      capacity_ = capacity_ == 0 ? kInitialCapacity : capacity_ * 2;
    }
    valid_ = true;
  }
  // appendCopy appends a copy of binding; false (nothing appended) when the
  // copy lost the value or is not valid.
  bool appendCopy(const VarBind& binding);

  BindingList bindings_;
  uint32_t capacity_ = 0;
  int32_t errorStatus_ = 0;
  int32_t errorIndex_ = 0;
  bool valid_ = true;
  int32_t requestId_ = 0;
  uint16_t pduType_ = 0;
  TimeTicks notifyTimestamp_;
  Oid notifyId_;
  Oid notifyEnterprise_;
  GenAddress v1AgentAddress_;
  bool v1AgentAddressSet_ = false;
  int32_t securityLevel_ = 1;
  int32_t messageId_ = 0;
  int32_t maxSizeScopedPdu_ = 0;
  OctetStr contextName_;
  OctetStr contextEngineId_;
};

// isReplyTypeFor is true when a PDU of type reply answers one of type
// request: a GetRequest, GetNextRequest, SetRequest, GetBulkRequest or
// InformRequest answered by a Response or a Report.
bool isReplyTypeFor(uint16_t request, uint16_t reply);

}  // namespace tovarin
