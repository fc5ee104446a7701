/*
 * VarBind pairs an Oid name with an owned value held in a unique_ptr, or with a nonzero exception
 * status. freeValue drops both the value and the status, so setting a value clears an exception
 * and setting an exception drops the value. Copies duplicate the value through its copy method,
 * and typed getters convert only from compatible syntaxes.
 */
#include "smi/VarBind.h"

#include "session/StatusCode.h"

VarBind::VarBind(const Oid& name) { setName(name); }

VarBind::VarBind(const VarBind& other) { assign(other); }

// The name is copied rather than moved, so other keeps its name and loses only its value and
// status.
VarBind::VarBind(VarBind&& other) noexcept
    : name_(other.name_),
      value_(std::move(other.value_)),
      exceptionStatus_(other.exceptionStatus_) {
  other.exceptionStatus_ = 0;
}

VarBind& VarBind::operator=(const VarBind& other) { return assign(other); }

void VarBind::setName(const Oid& name) { name_.assignOid(name); }

void VarBind::setValue(const SnmpSyntax& value) {
  // Copy before releasing: value may be this binding's own value.
  std::unique_ptr<SnmpSyntax> copy = value.copy();
  // freeValue also clears exceptionStatus_, so storing a value cancels any exception.
  freeValue();
  value_ = std::move(copy);
}

void VarBind::adoptValue(std::unique_ptr<SnmpSyntax> value) {
  freeValue();
  value_ = std::move(value);
}

void VarBind::setException(int32_t status) {
  freeValue();
  exceptionStatus_ = status;
}

void VarBind::freeValue() {
  value_.reset();
  exceptionStatus_ = 0;
}

VarBind& VarBind::assign(const VarBind& other) {
  if (&other == this) {
    return *this;
  }
  freeValue();
  name_.assignOid(other.name_);
  if (other.value_ != nullptr) {
    // copy can return null when memory runs out, which leaves this binding without a value.
    value_ = other.value_->copy();
  }
  exceptionStatus_ = other.exceptionStatus_;
  return *this;
}

bool VarBind::isValid() const {
  return name_.isValid() && (value_ == nullptr || value_->isValid());
}

uint32_t VarBind::valueSyntax() const {
  if (exceptionStatus_ != 0) {
    // A stored exception status is reported in place of the value's syntax code.
    return static_cast<uint32_t>(exceptionStatus_);
  }
  return value_ != nullptr ? value_->syntaxCode() : kSyntaxNull;
}

const char* VarBind::valueText() { return value_ != nullptr ? value_->toText() : ""; }

int32_t VarBind::getInt32(int32_t& number) const {
  // Only INTEGER qualifies; Counter32, Gauge32 and TimeTicks values are refused here even when
  // their number would fit.
  if (value_ == nullptr || !value_->isValid() || value_->syntaxCode() != kSyntaxInt32) {
    return StatusNotAvailable;
  }
  number = static_cast<int32_t>(value_->number32());
  return StatusSuccess;
}

int32_t VarBind::getUInt32(uint32_t& number) const {
  if (value_ == nullptr || !value_->isValid()) {
    return StatusNotAvailable;
  }
  uint32_t syntax = value_->syntaxCode();
  if (syntax != kSyntaxCounter32 && syntax != kSyntaxGauge32 && syntax != kSyntaxTimeTicks) {
    return StatusNotAvailable;
  }
  number = value_->number32();
  return StatusSuccess;
}

int32_t VarBind::getValue(SnmpSyntax& target) const {
  if (value_ == nullptr) {
    return StatusNotAvailable;
  }
  // The target decides compatibility in assignFrom, and its validity afterwards decides the status
  // returned.
  target.assignFrom(*value_);
  return target.isValid() ? StatusSuccess : StatusNotAvailable;
}

uint32_t VarBind::encodedLength() const {
  if (value_ == nullptr) {
    // The 2 extra octets match an empty BER NULL (a tag and a zero length) counted in place of a
    // value.
    return name_.encodedLength() + 6;
  }
  return name_.encodedLength() + value_->encodedLength() + 4;
}
