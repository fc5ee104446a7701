#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "smi/SnmpSyntax.h"
#include "smi/WipingAllocator.h"

namespace tovarin {

// VarBind pairs an object identifier with an optional value, or with one of
// the three SNMPv2 exception markers (noSuchObject 128, noSuchInstance 129,
// endOfMibView 130) that an agent answers instead of a value. A binding owns
// its value: values given to it are copied, never adopted.
class VarBind {
 public:
  // VarBind starts with an empty name, no value and no exception.
  VarBind() = default;
  // VarBind with a name and no value, as a request carries it.
  explicit VarBind(const Oid& name);
  // VarBind takes over name (see Oid's move), with no value.
  explicit VarBind(Oid&& name);
  // VarBind copies other as assign does.
  VarBind(const VarBind& other);
  // VarBind takes over the name, value and exception of other, which is left
  // without name and value.
  VarBind(VarBind&& other) noexcept;
  VarBind& operator=(const VarBind& other);
  ~VarBind() = default;

  // setName copies name.
  void setName(const Oid& name);
  // getName is the binding's object identifier.
  const Oid& getName() const { return name_; }

  // setValue replaces the value with a copy of value and clears the
  // exception.
  void setValue(const SnmpSyntax& value);
  // adoptValue replaces the value with value itself (decoders build a value
  // once and hand it over) and clears the exception; a null value leaves the
  // binding without value.
  void adoptValue(std::unique_ptr<SnmpSyntax> value);
  // adoptOctets replaces the value with an OCTET STRING (syntax 4) or an
  // Opaque (any other syntax) that takes over bytes, and clears the
  // exception. Decoders use it: the string is kept inside the binding.
  void adoptOctets(std::vector<uint8_t, WipingAllocator<uint8_t>>&& bytes, uint32_t syntax);
  // setException drops the value and records an exception marker (128, 129
  // or 130) received in its place.
  void setException(int32_t status);
  // freeValue drops the value and clears the exception.
  void freeValue();
  // assign copies other's name, value and exception; nothing when other is
  // this binding.
  VarBind& assign(const VarBind& other);

  // isValid is true when the name is valid and the value, if any, is valid.
  bool isValid() const;
  // valueSyntax is the exception marker when there is one, else the value's
  // syntax code, else 5 (null) for a binding without value.
  uint32_t valueSyntax() const;
  // valueText is the value's text, or the empty text without a value (also
  // for exception markers). Owned by the value until it changes.
  const char* valueText();
  // value is the value itself, or null (for encoders).
  const SnmpSyntax* value() const { return held(); }
  // exceptionStatus is 0 or the exception marker.
  int32_t exceptionStatus() const { return exceptionStatus_; }

  // getInt32 stores the number of a valid INTEGER value. Returns 0, or
  // StatusNotAvailable (-10) with number untouched for any other value.
  [[nodiscard]] int32_t getInt32(int32_t& number) const;
  // getUInt32 stores the number of a valid Counter32, Gauge32 or TimeTicks
  // value. Returns 0, or StatusNotAvailable with number untouched.
  [[nodiscard]] int32_t getUInt32(uint32_t& number) const;
  // getValue lets target take over the value (target.assignFrom). Returns 0
  // when there is a value and target is valid afterwards, else
  // StatusNotAvailable.
  [[nodiscard]] int32_t getValue(SnmpSyntax& target) const;

  // encodedLength estimates the binding's encoded size: the name's plus the
  // value's plus 4, or the name's plus 6 without a value.
  uint32_t encodedLength() const;

 private:
  // A value lives either on the heap (value_) or, for strings a decoder hands
  // over, inside the binding (localValue_); never both.
  using LocalValue = std::variant<std::monostate, OctetStr, OpaqueStr>;

  // held is the value wherever it lives, or null.
  SnmpSyntax* held();
  const SnmpSyntax* held() const;

  Oid name_;
  std::unique_ptr<SnmpSyntax> value_;
  LocalValue localValue_;
  int32_t exceptionStatus_ = 0;
};

}  // namespace tovarin
