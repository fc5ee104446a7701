#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "smi/SnmpSyntax.h"

namespace tovarin {

// Counter64 is the SNMP Counter64 (application 6): high × 2^32 + low. It is
// printed in decimal while it fits 32 bits, otherwise as "0x" and sixteen
// or fewer upper-case hexadecimal digits. It is always valid.
class Counter64 : public SnmpSyntax {
 public:
  Counter64() = default;
  Counter64(uint32_t high, uint32_t low) : high_(high), low_(low) {}
  Counter64(const Counter64& other) = default;
  Counter64& operator=(const Counter64& other) = default;

  const char* toText() override;
  uint32_t syntaxCode() const override { return kSyntaxCounter64; }
  std::unique_ptr<SnmpSyntax> copy() const override;
  // assignFrom copies another Counter64, or takes the 32-bit pattern of a
  // valid INTEGER, Counter32, Gauge32 or TimeTicks as the low word (no sign
  // extension). Any other value gives 0.
  SnmpSyntax& assignFrom(const SnmpSyntax& other) override;
  bool isValid() const override { return true; }
  uint32_t encodedLength() const override;
  void reset() override { setNumber(0, 0); }

  // setNumber stores the two words.
  void setNumber(uint32_t high, uint32_t low);
  uint32_t high() const { return high_; }
  uint32_t low() const { return low_; }

 private:
  uint32_t high_ = 0;
  uint32_t low_ = 0;
  bool textStale_ = true;
  std::array<char, 32> text_{};
};

}  // namespace tovarin
