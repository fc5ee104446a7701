/*
 * SnmpUInt32 stores an unsigned number with a validity flag and a lazily filled decimal text.
 * Counter32 and Gauge32 change only the reported syntax code and the class that copy produces.
 * TimeTicks formats its number as days and clock time into its own 32-character buffer.
 */
#include "smi/SnmpUInt32.h"

#include <cstdio>
#include <new>

namespace tovarin {

// Content octets must keep the top bit clear, so 200 (0xC8) needs a leading zero octet, giving 2
// content octets and a total of 4; values from 0x80000000 up take 5 content octets, giving 7.
uint32_t unsignedEncodedLength(uint32_t number) {
  if (number < 0x80u) {
    return 3;
  }
  if (number < 0x8000u) {
    return 4;
  }
  if (number < 0x800000u) {
    return 5;
  }
  if (number < 0x80000000u) {
    return 6;
  }
  return 7;
}

const char* SnmpUInt32::toText() {
  if (textStale_) {
    std::snprintf(text_.data(), text_.size(), "%lu", static_cast<unsigned long>(number_));
    textStale_ = false;
  }
  return text_.data();
}

std::unique_ptr<SnmpSyntax> SnmpUInt32::copy() const {
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) SnmpUInt32(*this));
}

SnmpSyntax& SnmpUInt32::assignFrom(const SnmpSyntax& other) {
  if (&other == this) {
    return *this;
  }
  // Only valid_ is cleared, so an incompatible source leaves the stored number in place.
  valid_ = false;
  if (other.isValid() && isNumber32Syntax(other.syntaxCode())) {
    // Bit for bit: a negative INTEGER becomes a number above 2^31 - 1.
    number_ = other.number32();
    valid_ = true;
  }
  textStale_ = true;
  return *this;
}

void SnmpUInt32::setNumber(uint32_t number) {
  number_ = number;
  valid_ = true;
  textStale_ = true;
}

// Each subclass copies as its own class, so the copy keeps its syntax code.
std::unique_ptr<SnmpSyntax> Counter32::copy() const {
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) Counter32(*this));
}

std::unique_ptr<SnmpSyntax> Gauge32::copy() const {
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) Gauge32(*this));
}

const char* TimeTicks::toText() {
  if (!textStale_) {
    return ticksText_.data();
  }
  // A tick is a hundredth of a second: 100 per second, 6000 per minute, 360000 per hour and
  // 8640000 per day.
  constexpr unsigned long kPerDay = 8640000;
  constexpr unsigned long kPerHour = 360000;
  constexpr unsigned long kPerMinute = 6000;
  constexpr unsigned long kPerSecond = 100;
  unsigned long rest = number_;
  const unsigned long days = rest / kPerDay;
  rest %= kPerDay;
  const unsigned long hours = rest / kPerHour;
  rest %= kPerHour;
  const unsigned long minutes = rest / kPerMinute;
  rest %= kPerMinute;
  const unsigned long seconds = rest / kPerSecond;
  const unsigned long hundredths = rest % kPerSecond;
  // For 9000000 ticks, the 8640000 for one day leave 360000, which is exactly one hour, so the
  // text is "1 day 1:00:00.00".
  if (days == 0) {
    std::snprintf(ticksText_.data(), ticksText_.size(), "%lu:%02lu:%02lu.%02lu", hours, minutes,
                  seconds, hundredths);
  } else if (days == 1) {
    std::snprintf(ticksText_.data(), ticksText_.size(), "1 day %lu:%02lu:%02lu.%02lu", hours,
                  minutes, seconds, hundredths);
  } else {
    // The largest value, 4294967295, prints as "497 days, 2:27:52.95", which fits the 32-character
    // buffer.
    std::snprintf(ticksText_.data(), ticksText_.size(), "%lu days, %lu:%02lu:%02lu.%02lu", days,
                  hours, minutes, seconds, hundredths);
  }
  textStale_ = false;
  return ticksText_.data();
}

std::unique_ptr<SnmpSyntax> TimeTicks::copy() const {
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) TimeTicks(*this));
}

void TimeTicks::reset() {
  number_ = 0;
  textStale_ = true;
}

}  // namespace tovarin
