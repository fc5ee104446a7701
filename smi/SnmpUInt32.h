#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "smi/SnmpInt32.h"
#include "smi/SnmpSyntax.h"

namespace tovarin {

// unsignedEncodedLength is the BER length (tag, length, content) of an
// unsigned 32-bit number: a leading zero octet keeps the top bit clear.
uint32_t unsignedEncodedLength(uint32_t number);

// SnmpUInt32 is an unsigned 32-bit value, printed in decimal. It reports the
// Gauge32 syntax; Counter32, Gauge32 and TimeTicks derive from it.
class SnmpUInt32 : public SnmpSyntax {
 public:
  explicit SnmpUInt32(uint32_t number = 0) : number_(number) {}
  SnmpUInt32(const SnmpUInt32& other) = default;
  SnmpUInt32& operator=(const SnmpUInt32& other) = default;

  const char* toText() override;
  uint32_t syntaxCode() const override { return kSyntaxGauge32; }
  std::unique_ptr<SnmpSyntax> copy() const override;
  // assignFrom copies the 32-bit pattern of a valid INTEGER, Counter32,
  // Gauge32 or TimeTicks; any other value keeps the number but makes this
  // one not valid.
  SnmpSyntax& assignFrom(const SnmpSyntax& other) override;
  bool isValid() const override { return valid_; }
  uint32_t encodedLength() const override { return unsignedEncodedLength(number_); }
  void reset() override { setNumber(0); }
  uint32_t number32() const override { return number_; }

  // setNumber stores number and makes the value valid.
  void setNumber(uint32_t number);
  uint32_t number() const { return number_; }

 protected:
  uint32_t number_;
  bool valid_ = true;
  bool textStale_ = true;

 private:
  std::array<char, 16> text_{};
};

// Counter32 is the SNMP Counter32 (application 1).
class Counter32 : public SnmpUInt32 {
 public:
  explicit Counter32(uint32_t number = 0) : SnmpUInt32(number) {}
  Counter32(const Counter32& other) = default;
  Counter32& operator=(const Counter32& other) = default;

  uint32_t syntaxCode() const override { return kSyntaxCounter32; }
  std::unique_ptr<SnmpSyntax> copy() const override;
};

// Gauge32 is the SNMP Gauge32 (application 2).
class Gauge32 : public SnmpUInt32 {
 public:
  explicit Gauge32(uint32_t number = 0) : SnmpUInt32(number) {}
  Gauge32(const Gauge32& other) = default;
  Gauge32& operator=(const Gauge32& other) = default;

  uint32_t syntaxCode() const override { return kSyntaxGauge32; }
  std::unique_ptr<SnmpSyntax> copy() const override;
};

// TimeTicks is a time in hundredths of a second, printed as
// "H:MM:SS.hh", "1 day H:MM:SS.hh" or "D days, H:MM:SS.hh".
class TimeTicks : public SnmpUInt32 {
 public:
  explicit TimeTicks(uint32_t number = 0) : SnmpUInt32(number) {}
  TimeTicks(const TimeTicks& other) = default;
  TimeTicks& operator=(const TimeTicks& other) = default;

  const char* toText() override;
  uint32_t syntaxCode() const override { return kSyntaxTimeTicks; }
  std::unique_ptr<SnmpSyntax> copy() const override;
  // reset sets the time to 0 and leaves the validity as it was.
  void reset() override;

 private:
  std::array<char, 32> ticksText_{};
};

}  // namespace tovarin
