/*
 * Implements copying, moving and resetting of a Pdu, editing of its binding list, and a size
 * estimate for the scoped PDU that would carry it. Copies go through assign, which copies the
 * scalar and v3 fields and then calls copyBindings. copyBindings appends each binding through
 * appendCopy and drops the whole list on the first failure. capacity_ is a count kept beside the
 * list, growing by doubling from kInitialCapacity as bindings are added; it is not the list's real
 * storage. valid_ turns false only when a copied list fails, and turns true again on clear, assign
 * or a successful add.
 */
#include "pdu/Pdu.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "pdu/PduType.h"
#include "smi/SnmpInt32.h"

namespace tovarin {

namespace {

// headerSize estimates the tag and length octets in front of content of
// the given size.
uint64_t headerSize(uint64_t content) {
  // Content below 128 octets takes a one-octet length, so one tag octet plus one length octet;
  // each larger range adds one length octet, e.g. 300 octets falls in the 0xFFFF case and gives 4.
  if (content < 128) {
    return 2;
  }
  if (content <= 0xFF) {
    return 3;
  }
  if (content <= 0xFFFF) {
    return 4;
  }
  if (content <= 0xFFFFFF) {
    return 5;
  }
  return 6;
}

}  // namespace

Pdu::Pdu(const Pdu& other) { assign(other); }

Pdu& Pdu::operator=(const Pdu& other) { return assign(other); }

// The members start at their defaults, then move assignment takes everything over and clears
// other.
Pdu::Pdu(Pdu&& other) noexcept { *this = std::move(other); }

Pdu& Pdu::operator=(Pdu&& other) noexcept {
  // Without this check a self-move would end by clearing this object.
  if (&other == this) {
    return *this;
  }
  bindings_ = std::move(other.bindings_);
  capacity_ = other.capacity_;
  errorStatus_ = other.errorStatus_;
  errorIndex_ = other.errorIndex_;
  valid_ = other.valid_;
  requestId_ = other.requestId_;
  pduType_ = other.pduType_;
  notifyTimestamp_.setNumber(other.notifyTimestamp_.number());
  notifyId_ = std::move(other.notifyId_);
  notifyEnterprise_ = std::move(other.notifyEnterprise_);
  v1AgentAddressSet_ = other.v1AgentAddressSet_;
  // The address is copied only when set, so an unset one leaves this Pdu's previous address object
  // in place.
  if (v1AgentAddressSet_) {
    v1AgentAddress_ = other.v1AgentAddress_;
  }
  securityLevel_ = other.securityLevel_;
  messageId_ = other.messageId_;
  maxSizeScopedPdu_ = other.maxSizeScopedPdu_;
  contextName_ = std::move(other.contextName_);
  contextEngineId_ = std::move(other.contextEngineId_);
  // clear leaves capacity_ alone, so it is zeroed separately to match the emptied list.
  other.clear();
  other.capacity_ = 0;
  return *this;
}

Pdu& Pdu::assign(const Pdu& other) {
  if (&other == this) {
    return *this;
  }
  errorStatus_ = other.errorStatus_;
  errorIndex_ = other.errorIndex_;
  requestId_ = other.requestId_;
  pduType_ = other.pduType_;
  notifyTimestamp_.setNumber(other.notifyTimestamp_.number());
  notifyId_ = other.notifyId_;
  notifyEnterprise_ = other.notifyEnterprise_;
  securityLevel_ = other.securityLevel_;
  messageId_ = other.messageId_;
  contextName_ = other.contextName_;
  contextEngineId_ = other.contextEngineId_;
  maxSizeScopedPdu_ = other.maxSizeScopedPdu_;
  v1AgentAddressSet_ = other.v1AgentAddressSet_;
  if (v1AgentAddressSet_) {
    v1AgentAddress_ = other.v1AgentAddress_;
  }
  // Valid is set before the bindings are copied, so copyBindings alone decides whether it ends up
  // false.
  valid_ = true;
  bindings_.clear();
  copyBindings(other);
  return *this;
}

void Pdu::copyBindings(const Pdu& other) {
  if (other.bindings_.empty()) {
    return;
  }
  // Capacity only grows here, so a smaller source keeps the larger count; when it must grow it
  // becomes exactly the source's count rather than a doubling.
  if (capacity_ < other.bindingCount()) {
    // Release the storage; the slots counted are exactly those needed.
    bindings_.releaseStorage();
    capacity_ = other.bindingCount();
  }
  for (const VarBind& binding : other.bindings_) {
    // appendCopy has already removed the failed copy; clearing drops the earlier ones too.
    if (!appendCopy(binding)) {
      // All or nothing: a partial list would misalign error indexes.
      bindings_.clear();
      valid_ = false;
      return;
    }
  }
}

bool Pdu::appendCopy(const VarBind& binding) {
  const VarBind& copy = bindings_.emplaceBack(binding);
  // A copy that has no value while the source has one, or the reverse, counts as lost even when
  // both report valid.
  bool valueKept = (copy.value() != nullptr) == (binding.value() != nullptr);
  if (!valueKept || !copy.isValid()) {
    bindings_.popBack();
    return false;
  }
  return true;
}

void Pdu::clear() {
  errorStatus_ = 0;
  errorIndex_ = 0;
  requestId_ = 0;
  pduType_ = 0;
  notifyTimestamp_.setNumber(0);
  notifyId_.reset();
  notifyEnterprise_.reset();
  v1AgentAddressSet_ = false;
  valid_ = true;
  bindings_.clear();
  // The security level returns to 1 (noAuthNoPriv), not 0.
  securityLevel_ = 1;
  messageId_ = 0;
  maxSizeScopedPdu_ = 0;
  contextName_.reset();
  contextEngineId_.reset();
}

void Pdu::addBinding(const VarBind& binding) {
  if (!binding.isValid()) {
    return;
  }
  // Example: with 25 bindings and capacity 25, the 26th raises capacity to 50.
  if (capacity_ < bindingCount() + 1) {
    capacity_ = capacity_ == 0 ? kInitialCapacity : capacity_ * 2;
  }
  if (appendCopy(binding)) {
    // Only a kept copy marks the Pdu valid again; a rejected copy leaves valid_ as it was.
    valid_ = true;
  }
}

void Pdu::addBinding(VarBind&& binding) {
  if (!binding.isValid()) {
    return;
  }
  if (capacity_ < bindingCount() + 1) {
    capacity_ = capacity_ == 0 ? kInitialCapacity : capacity_ * 2;
  }
  // This overload does not recheck the binding after the move and always marks the Pdu valid.
  bindings_.emplaceBack(std::move(binding));
  valid_ = true;
}

bool Pdu::getBinding(VarBind& binding, int32_t index) const {
  // Negative indexes are rejected before the cast, so they cannot wrap into large unsigned values.
  if (index < 0 || static_cast<uint32_t>(index) >= bindingCount()) {
    return false;
  }
  binding.assign(bindings_[static_cast<uint32_t>(index)]);
  return binding.isValid();
}

bool Pdu::trimBindings(int32_t n) {
  if (n < 0 || static_cast<uint32_t>(n) > bindingCount()) {
    return false;
  }
  // An n of 0 leaves the list unchanged; an n equal to the count empties it.
  bindings_.truncate(bindings_.size() - static_cast<uint32_t>(n));
  return true;
}

bool Pdu::deleteBinding(int32_t index) {
  if (index < 0 || static_cast<uint32_t>(index) >= bindingCount()) {
    return false;
  }
  bindings_.erase(static_cast<uint32_t>(index));
  return true;
}

bool Pdu::getV1AgentAddress(GenAddress& address) const {
  if (!v1AgentAddressSet_) {
    return false;
  }
  address = v1AgentAddress_;
  return true;
}

bool Pdu::setV1AgentAddress(const GenAddress& address) {
  v1AgentAddress_ = address;
  // An invalid address is still stored but reported as unset, so getV1AgentAddress will not hand
  // it out.
  v1AgentAddressSet_ = v1AgentAddress_.isValid();
  return v1AgentAddressSet_;
}

bool Pdu::setContextName(const char* text) {
  contextName_.assignText(text);
  return contextName_.isValid();
}

bool Pdu::setContextName(const OctetStr& name) {
  contextName_.assignOctetStr(name);
  // The name is assigned even when false is returned.
  return contextName_.isValid() && name.isValid();
}

bool Pdu::setContextEngineId(const OctetStr& id) {
  contextEngineId_.assignOctetStr(id);
  return contextEngineId_.isValid() && id.isValid();
}

int32_t Pdu::scopedPduSizeEstimate() const {
  // The binding list behind its SEQUENCE header.
  uint64_t size = 0;
  for (const VarBind& binding : bindings_) {
    size += binding.encodedLength();
  }
  // Example: bindings totalling 300 octets get 4 header octets, giving 304.
  size += headerSize(size);
  // Request ID (as the largest the session draws while none is set), error
  // status and error index, then the PDU header.
  size += SnmpInt32(requestId_ != 0 ? requestId_ : 32767).encodedLength();
  size += SnmpInt32(errorStatus_).encodedLength();
  size += SnmpInt32(errorIndex_).encodedLength();
  // This second header covers the three integers and the binding list together.
  size += headerSize(size);
  // The two context strings and the scoped PDU's own headers.
  size += contextEngineId_.byteCount() + contextName_.byteCount() + 8;
  if (securityLevel_ == 3) {
    // Privacy pads to the cipher block and adds its own header.
    size = (size + 15) / 16 * 16 + 4;
  }
  // The sum is kept in 64 bits and clamped, so a huge list yields INT32_MAX instead of wrapping
  // negative.
  return static_cast<int32_t>(std::min<uint64_t>(size, std::numeric_limits<int32_t>::max()));
}

bool isReplyTypeFor(uint16_t request, uint16_t reply) {
  // Trap types never count as requests, and neither do Response or Report, so
  // isReplyTypeFor(kResponsePdu, kResponsePdu) is false.
  bool isRequest = request == kGetRequestPdu || request == kGetNextRequestPdu ||
                   request == kSetRequestPdu || request == kGetBulkRequestPdu ||
                   request == kInformRequestPdu;
  return isRequest && (reply == kResponsePdu || reply == kReportPdu);
}

}  // namespace tovarin
