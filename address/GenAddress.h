#pragma once

#include <cstdint>
#include <memory>

#include "address/Address.h"

namespace tovarin {

// GenAddress holds one concrete address (an IpAddress or a UdpAddress) or
// none, for places where the kind is not known in advance. It answers as the
// held address does: syntax code, byte form, text and kind. An empty
// GenAddress is invalid, has the empty text, syntax code 5, byte length 0
// and kind Any.
class GenAddress : public Address {
 public:
  GenAddress() = default;
  // GenAddress holds a copy of a valid address (for a generic source, a copy
  // of the address it holds); an invalid source leaves it empty.
  GenAddress(const Address& address);  // NOLINT: addresses convert freely
  // GenAddress copies other together with the address it holds.
  GenAddress(const GenAddress& other);
  GenAddress& operator=(const GenAddress& other);
  // operator= replaces the held address as the constructor from an address
  // does.
  GenAddress& operator=(const Address& address);
  ~GenAddress() override = default;

  const char* toText() override { return textPtr(); }
  uint32_t syntaxCode() const override;
  std::unique_ptr<SnmpSyntax> copy() const override;
  // assignFrom drops the held address; a valid value of syntax 4 becomes an
  // IpAddress (4, 16 or 20 bytes) or a UdpAddress (6, 18 or 22 bytes), and a
  // valid value of syntax 64 an IpAddress.
  SnmpSyntax& assignFrom(const SnmpSyntax& other) override;
  bool isValid() const override;
  uint32_t encodedLength() const override;
  // reset resets the held address, if any; the generic address is then
  // invalid but keeps holding it.
  void reset() override;
  std::span<const uint8_t> octets() const override;

  const char* textPtr() const override;
  uint32_t byteLength() const override;
  // kind is the held address's kind when it is valid, else Any.
  AddressKind kind() const override;
  // parseAddressText is parseAs(text, AddressKind::Any).
  bool parseAddressText(const char* text) override;
  void refreshText() const override {}
  bool isGeneric() const override { return true; }

  // parseAs drops the held address and parses text: with kind Any or Udp as a
  // UdpAddress, kept when valid with a port other than 0; failing that, with
  // kind Any or Ip, as an IpAddress, kept when valid. Returns whether an
  // address is held. "10.0.0.1/161" gives a UdpAddress, "10.0.0.1" an
  // IpAddress and "10.0.0.1/0" nothing.
  bool parseAs(const char* text, AddressKind kind);

 private:
  void hold(std::unique_ptr<Address> address);

  std::unique_ptr<Address> held_;
};

}  // namespace tovarin
