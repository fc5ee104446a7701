/*
 * Renders, copies, assigns and sizes the two-word counter. The text is cached in a fixed
 * 32-character buffer, and toText rebuilds it only after setNumber or assignFrom has marked it
 * stale.
 */
#include "smi/Counter64.h"

#include <cstdio>
#include <new>

#include "smi/SnmpInt32.h"
#include "smi/SnmpUInt32.h"

namespace tovarin {

const char* Counter64::toText() {
  if (textStale_) {
    if (high_ != 0) {
      // With high_ set, the low word is zero-padded to eight hex digits so that the two words read
      // as one number; high 1 and low 0x2A give 0x10000002A.
      std::snprintf(text_.data(), text_.size(), "0x%lX%08lX", static_cast<unsigned long>(high_),
                    static_cast<unsigned long>(low_));
    } else {
      std::snprintf(text_.data(), text_.size(), "%lu", static_cast<unsigned long>(low_));
    }
    textStale_ = false;
  }
  return text_.data();
}

std::unique_ptr<SnmpSyntax> Counter64::copy() const {
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) Counter64(*this));
}

SnmpSyntax& Counter64::assignFrom(const SnmpSyntax& other) {
  if (&other == this) {
    return *this;
  }
  // Both words are cleared before the source is checked, so an invalid or unsupported source
  // leaves 0.
  high_ = 0;
  low_ = 0;
  textStale_ = true;
  if (!other.isValid()) {
    return *this;
  }
  if (isNumber32Syntax(other.syntaxCode())) {
    low_ = other.number32();
  } else if (other.syntaxCode() == kSyntaxCounter64) {
    // Only a Counter64 reports syntax 70.
    const Counter64* source = dynamic_cast<const Counter64*>(&other);
    if (source != nullptr) {
      high_ = source->high_;
      low_ = source->low_;
    }
  }
  return *this;
}

uint32_t Counter64::encodedLength() const {
  if (high_ != 0) {
    // With a nonzero high word, the length is that of the high word plus 4 for the full low word.
    return unsignedEncodedLength(high_) + 4;
  }
  return unsignedEncodedLength(low_);
}

void Counter64::setNumber(uint32_t high, uint32_t low) {
  high_ = high;
  low_ = low;
  textStale_ = true;
}

}  // namespace tovarin
