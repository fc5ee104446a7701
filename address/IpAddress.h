#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "address/Address.h"

namespace tovarin {

class GenAddress;

// IpAddress is an IPv4 or IPv6 address, the latter optionally with a scope
// identifier. Its byte form is 4 bytes (IPv4), 16 (IPv6) or 20 (IPv6 followed
// by the scope, big-endian); as an SMI value it has syntax code 64.
//
// Text forms: "10.0.0.1"; IPv6 always as eight full groups of four lowercase
// hex digits ("fe80:0000:0000:0000:0000:0000:0000:0001"), followed by "%" and
// the scope in decimal when there is one. An invalid address has the empty
// text.
class IpAddress : public Address {
 public:
  // IpAddress is invalid, IPv4, with byte length 4.
  IpAddress();
  // IpAddress parses text: dotted IPv4, an IPv6 literal or a host name (which
  // is looked up and always gives IPv4).
  explicit IpAddress(const char* text);
  IpAddress(const IpAddress& other);
  // IpAddress takes the IP part of a valid generic address of kind Ip or Udp
  // (dropping any port); otherwise it is invalid.
  IpAddress(const GenAddress& address);  // NOLINT: addresses convert freely
  // operator= copies validity, family, bytes and scope of the IP part.
  IpAddress& operator=(const IpAddress& other);
  ~IpAddress() override = default;

  const char* toText() override { return textPtr(); }
  uint32_t syntaxCode() const override { return kSyntaxIpAddress; }
  std::unique_ptr<SnmpSyntax> copy() const override;
  // assignFrom takes the byte form of a valid value of syntax 4 or 64 by its
  // length: 4 or 6 as IPv4, 16 or 18 as IPv6, 20 or 22 as scoped IPv6 (a
  // trailing port is ignored). Anything else leaves the address invalid.
  SnmpSyntax& assignFrom(const SnmpSyntax& other) override;
  uint32_t encodedLength() const override { return byteLength() + 2; }
  // reset makes the address invalid, IPv4, unscoped, all bytes zero.
  void reset() override;

  const char* textPtr() const override;
  uint32_t byteLength() const override { return length_; }
  AddressKind kind() const override { return AddressKind::Ip; }
  // parseAddressText tries dotted IPv4, then an IPv6 literal, then looks the
  // whole text up as a host name (twice when the first lookup fails).
  bool parseAddressText(const char* text) override;
  void refreshText() const override;
  bool isGeneric() const override { return false; }

  virtual IpFamily ipFamily() const { return family_; }
  // mapToIpv6 turns a valid IPv4 address into its IPv4-mapped IPv6 form
  // (::ffff:a.b.c.d). Returns false, changing nothing, for anything else.
  virtual bool mapToIpv6();
  // scopeId returns the scope of a valid scoped IPv6 address, else -1.
  virtual int32_t scopeId() const;
  // setScopeId gives a valid IPv6 address the scope id. Returns false,
  // changing nothing, for anything else.
  virtual bool setScopeId(uint32_t id);

  // ipText returns the text form of the IP part alone (for a UdpAddress, the
  // text without brackets and port).
  const char* ipText() const;

 protected:
  // ipLength is the length of the IP part of the byte form: 4, 16 or 20.
  uint32_t ipLength() const;
  // copyIpPart takes the IP part (validity, family, scope, bytes) of other.
  void copyIpPart(const IpAddress& other);
  // setIpv4, setIpv6 replace the IP part; the caller sets the validity.
  void setIpv4(const uint8_t* bytes);
  void setIpv6(const uint8_t* bytes, bool hasScope, uint32_t scope);
  // parseIpText runs the IP grammar and stores the result as the validity.
  bool parseIpText(const char* text);

  IpFamily family_ = IpFamily::V4;
  bool hasScope_ = false;
  mutable std::array<char, kTextCapacity> ipText_{};
};

}  // namespace tovarin
