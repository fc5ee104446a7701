/*
 * Stores a binding's value either as a heap SnmpSyntax or as an OCTET STRING or Opaque kept inline
 * in a variant, with held() hiding which store is in use. Every setter calls freeValue first, so
 * at most one store is filled and the exception marker is cleared unless setException sets it
 * again. Readers such as isValid, valueSyntax, the typed getters and encodedLength all find the
 * value through held().
 */
#include "pdu/VarBind.h"

#include "base/StatusCode.h"

namespace tovarin {

VarBind::VarBind(const Oid& name) { setName(name); }

VarBind::VarBind(Oid&& name) : name_(std::move(name)) {}

VarBind::VarBind(const VarBind& other) { assign(other); }

VarBind::VarBind(VarBind&& other) noexcept
    : name_(std::move(other.name_)),
      value_(std::move(other.value_)),
      localValue_(std::move(other.localValue_)),
      exceptionStatus_(other.exceptionStatus_) {
  // Moving the variant leaves a moved-from string in other; resetting it leaves other holding no
  // value at all.
  other.localValue_.emplace<std::monostate>();
  other.exceptionStatus_ = 0;
}

SnmpSyntax* VarBind::held() {
  // The heap value is checked first; the inline variant is consulted only when value_ is empty.
  if (value_ != nullptr) {
    return value_.get();
  }
  if (auto* octets = std::get_if<OctetStr>(&localValue_)) {
    return octets;
  }
  return std::get_if<OpaqueStr>(&localValue_);
}

// The cast only reuses the non-const lookup; nothing is modified.
const SnmpSyntax* VarBind::held() const { return const_cast<VarBind*>(this)->held(); }

VarBind& VarBind::operator=(const VarBind& other) { return assign(other); }

void VarBind::setName(const Oid& name) { name_.assignOid(name); }

void VarBind::setValue(const SnmpSyntax& value) {
  // Copy before releasing: value may be this binding's own value.
  std::unique_ptr<SnmpSyntax> copy = value.copy();
  freeValue();
  value_ = std::move(copy);
}

void VarBind::adoptValue(std::unique_ptr<SnmpSyntax> value) {
  freeValue();
  value_ = std::move(value);
}

void VarBind::adoptOctets(std::vector<uint8_t, WipingAllocator<uint8_t>>&& bytes, uint32_t syntax) {
  freeValue();
  // Any syntax code other than kSyntaxOctets is stored as Opaque.
  if (syntax == kSyntaxOctets) {
    localValue_.emplace<OctetStr>(std::move(bytes));
  } else {
    localValue_.emplace<OpaqueStr>(std::move(bytes));
  }
}

void VarBind::setException(int32_t status) {
  // freeValue zeroes the status, so the new one must be set after it.
  freeValue();
  exceptionStatus_ = status;
}

void VarBind::freeValue() {
  value_.reset();
  if (localValue_.index() != 0) {
    localValue_.emplace<std::monostate>();
  }
  exceptionStatus_ = 0;
}

VarBind& VarBind::assign(const VarBind& other) {
  if (&other == this) {
    return *this;
  }
  freeValue();
  name_.assignOid(other.name_);
  // An inline string of other is copied onto the heap here, so a copied binding never uses the
  // inline store.
  if (const SnmpSyntax* value = other.held()) {
    value_ = value->copy();
  }
  exceptionStatus_ = other.exceptionStatus_;
  return *this;
}

bool VarBind::isValid() const {
  const SnmpSyntax* value = held();
  // A binding without value, as a request or an exception carries it, is valid whenever its name
  // is.
  return name_.isValid() && (value == nullptr || value->isValid());
}

uint32_t VarBind::valueSyntax() const {
  // An exception marker takes precedence over any value's syntax.
  if (exceptionStatus_ != 0) {
    return static_cast<uint32_t>(exceptionStatus_);
  }
  const SnmpSyntax* value = held();
  return value != nullptr ? value->syntaxCode() : kSyntaxNull;
}

const char* VarBind::valueText() {
  SnmpSyntax* value = held();
  return value != nullptr ? value->toText() : "";
}

int32_t VarBind::getInt32(int32_t& number) const {
  const SnmpSyntax* value = held();
  if (value == nullptr || !value->isValid() || value->syntaxCode() != kSyntaxInt32) {
    return StatusNotAvailable;
  }
  number = static_cast<int32_t>(value->number32());
  return StatusSuccess;
}

int32_t VarBind::getUInt32(uint32_t& number) const {
  const SnmpSyntax* value = held();
  if (value == nullptr || !value->isValid()) {
    return StatusNotAvailable;
  }
  uint32_t syntax = value->syntaxCode();
  // Only these three syntaxes are accepted; the number comes from number32 unchanged.
  if (syntax != kSyntaxCounter32 && syntax != kSyntaxGauge32 && syntax != kSyntaxTimeTicks) {
    return StatusNotAvailable;
  }
  number = value->number32();
  return StatusSuccess;
}

int32_t VarBind::getValue(SnmpSyntax& target) const {
  const SnmpSyntax* value = held();
  if (value == nullptr) {
    return StatusNotAvailable;
  }
  target.assignFrom(*value);
  // Success depends on target's state after assignFrom, so a target left invalid reports
  // StatusNotAvailable even though a value exists.
  return target.isValid() ? StatusSuccess : StatusNotAvailable;
}

uint32_t VarBind::encodedLength() const {
  const SnmpSyntax* value = held();
  if (value == nullptr) {
    // Example: a name of encoded length 10 gives 16 without value, and 17 with a value of length
    // 3.
    return name_.encodedLength() + 6;
  }
  return name_.encodedLength() + value->encodedLength() + 4;
}

}  // namespace tovarin
