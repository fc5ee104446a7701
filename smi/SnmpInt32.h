#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "smi/SnmpSyntax.h"

namespace tovarin {

// isNumber32Syntax is true for the syntax codes whose 32-bit number the
// integer classes take over in assignFrom: INTEGER, Counter32, Gauge32 and
// TimeTicks.
inline bool isNumber32Syntax(uint32_t code) {
  return code == kSyntaxInt32 || code == kSyntaxCounter32 || code == kSyntaxGauge32 ||
         code == kSyntaxTimeTicks;
}

// SnmpInt32 is the SNMP INTEGER: a signed 32-bit number, printed in decimal.
class SnmpInt32 : public SnmpSyntax {
 public:
  explicit SnmpInt32(int32_t number = 0) : number_(number) {}
  SnmpInt32(const SnmpInt32& other) = default;
  SnmpInt32& operator=(const SnmpInt32& other) = default;

  const char* toText() override;
  uint32_t syntaxCode() const override { return kSyntaxInt32; }
  std::unique_ptr<SnmpSyntax> copy() const override;
  // assignFrom copies the 32-bit pattern of a valid INTEGER, Counter32,
  // Gauge32 or TimeTicks; any other value keeps the number but makes this
  // one not valid.
  SnmpSyntax& assignFrom(const SnmpSyntax& other) override;
  bool isValid() const override { return valid_; }
  uint32_t encodedLength() const override;
  void reset() override { setNumber(0); }
  uint32_t number32() const override { return static_cast<uint32_t>(number_); }

  // setNumber stores number and makes the value valid.
  void setNumber(int32_t number);
  int32_t number() const { return number_; }

 private:
  int32_t number_;
  bool valid_ = true;
  bool textStale_ = true;
  std::array<char, 16> text_{};
};

}  // namespace tovarin
