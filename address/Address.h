#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "smi/SnmpSyntax.h"

namespace tovarin {

// IpFamily tells an IPv4 address from an IPv6 one.
enum class IpFamily : int32_t { V4 = 0, V6 = 1 };

// AddressKind names the concrete class an address holds. Any is what an empty
// GenAddress reports, and asks GenAddress::parseAs to accept either kind.
enum class AddressKind : int32_t { Ip = 0, Udp = 2, Any = 5 };

// Address is the abstract base of the transport addresses. Every address is
// also an SMI value: its byte form (octets()) is what travels in a binding.
// Text forms are cached and rebuilt on demand after a change, so reading them
// is allowed on const objects. Nothing throws: a failure leaves the address
// invalid with the empty text.
class Address : public SnmpSyntax {
 public:
  // Room for the longest byte form (22 bytes) with space to spare.
  static constexpr uint32_t kByteCapacity = 50;
  // Text buffers hold at most 79 characters and the terminator.
  static constexpr size_t kTextCapacity = 80;

  ~Address() override = default;

  bool isValid() const override { return valid_; }
  std::span<const uint8_t> octets() const override { return {bytes_.data(), length_}; }

  // textPtr returns the same text as toText, rebuilding it when stale.
  virtual const char* textPtr() const = 0;
  // byteLength is the number of bytes of the byte form in use.
  virtual uint32_t byteLength() const = 0;
  virtual AddressKind kind() const = 0;
  // parseAddressText replaces the address with the one the text denotes and
  // returns whether that succeeded (the address's validity).
  virtual bool parseAddressText(const char* text) = 0;
  // refreshText rebuilds the cached text forms.
  virtual void refreshText() const = 0;
  virtual bool isGeneric() const = 0;

 protected:
  Address() = default;
  Address(const Address&) = default;
  Address& operator=(const Address&) = default;

  bool valid_ = false;
  mutable bool textStale_ = true;
  std::array<uint8_t, kByteCapacity> bytes_{};
  uint32_t length_ = 0;
};

// Two addresses are equal when their text forms are identical, so an IPv6
// address written with and without "::" compares equal once parsed.
bool operator==(const Address& left, const Address& right);

// An address equals a text when its text form is that text; a null text
// equals only an invalid address.
bool operator==(const Address& address, const char* text);

}  // namespace tovarin
