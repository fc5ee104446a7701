/*
 * SnmpInt32 holds a signed number with its own valid_ flag and a 16-character text buffer that
 * toText refills only after a change.
 */
#include "smi/SnmpInt32.h"

#include <cstdio>
#include <new>

namespace tovarin {

const char* SnmpInt32::toText() {
  if (textStale_) {
    // 16 characters hold the longest value, "-2147483648", and its terminator.
    std::snprintf(text_.data(), text_.size(), "%ld", static_cast<long>(number_));
    textStale_ = false;
  }
  return text_.data();
}

std::unique_ptr<SnmpSyntax> SnmpInt32::copy() const {
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) SnmpInt32(*this));
}

SnmpSyntax& SnmpInt32::assignFrom(const SnmpSyntax& other) {
  if (&other == this) {
    return *this;
  }
  // Only valid_ is cleared, so an incompatible source keeps the old number.
  valid_ = false;
  if (other.isValid() && isNumber32Syntax(other.syntaxCode())) {
    // Bit for bit: an unsigned value above 2^31 - 1 becomes negative.
    number_ = static_cast<int32_t>(other.number32());
    valid_ = true;
  }
  textStale_ = true;
  return *this;
}

uint32_t SnmpInt32::encodedLength() const {
  // There is one tag octet, one length octet, and 1 to 4 two's-complement content octets; for
  // example, 200 needs 2 content octets, giving 4.
  if (number_ >= -128 && number_ <= 127) {
    return 3;
  }
  if (number_ >= -32768 && number_ <= 32767) {
    return 4;
  }
  if (number_ >= -8388608 && number_ <= 8388607) {
    return 5;
  }
  return 6;
}

void SnmpInt32::setNumber(int32_t number) {
  number_ = number;
  valid_ = true;
  textStale_ = true;
}

}  // namespace tovarin
