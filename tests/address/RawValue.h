#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "smi/SnmpSyntax.h"

using namespace tovarin;

// RawValue is a test value with a chosen syntax code, byte form and validity,
// standing in for whatever value class an address is assigned from.
class RawValue : public SnmpSyntax {
 public:
  RawValue(uint32_t syntax, std::vector<uint8_t> bytes, bool valid = true)
      : syntax_(syntax), bytes_(std::move(bytes)), valid_(valid) {}

  const char* toText() override { return ""; }
  uint32_t syntaxCode() const override { return syntax_; }
  std::unique_ptr<SnmpSyntax> copy() const override {
    return std::unique_ptr<SnmpSyntax>(new (std::nothrow) RawValue(*this));
  }
  bool isValid() const override { return valid_; }
  uint32_t encodedLength() const override { return static_cast<uint32_t>(bytes_.size()) + 2; }
  void reset() override { bytes_.clear(); }
  std::span<const uint8_t> octets() const override { return {bytes_.data(), bytes_.size()}; }

 private:
  uint32_t syntax_;
  std::vector<uint8_t> bytes_;
  bool valid_;
};
