#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "address/IpAddress.h"

namespace tovarin {

class GenAddress;

// UdpAddress is an IP address and a port. Its byte form is the IP part with
// the port behind it, 2 bytes big-endian: 6 bytes for IPv4, 18 for IPv6 and
// 22 for scoped IPv6. As an SMI value it has syntax code 4 (OCTET STRING).
//
// Text form: "10.0.0.1/161", or for IPv6 the IP text in brackets,
// "[0000:0000:0000:0000:0000:0000:0000:0001]/161". The separator is always
// "/"; the parser also accepts ":".
class UdpAddress : public IpAddress {
 public:
  // UdpAddress is invalid with port 0 and byte length 6.
  UdpAddress();
  // UdpAddress parses text: a host part optionally followed by "/" or ":" and
  // a port (see parseAddressText).
  explicit UdpAddress(const char* text);
  UdpAddress(const UdpAddress& other);
  // UdpAddress takes the IP part of address, and its port when address is a
  // UdpAddress (0 for a plain IpAddress).
  UdpAddress(const IpAddress& address);  // NOLINT: addresses convert freely
  // UdpAddress takes a generic address of kind Udp (IP part and port) or Ip
  // (port 0); any other kind leaves it invalid.
  UdpAddress(const GenAddress& address);  // NOLINT: addresses convert freely
  UdpAddress& operator=(const UdpAddress& other);
  // operator= takes the IP part of address, and its port when address is a
  // UdpAddress (0 for a plain IpAddress).
  UdpAddress& operator=(const IpAddress& address);
  ~UdpAddress() override = default;

  const char* toText() override { return textPtr(); }
  uint32_t syntaxCode() const override { return kSyntaxOctets; }
  std::unique_ptr<SnmpSyntax> copy() const override;
  // assignFrom takes a valid value of syntax 4 of 6, 18 or 22 bytes whole (IP
  // part and port), or a valid IpAddress with port 0. Anything else leaves the
  // address invalid.
  SnmpSyntax& assignFrom(const SnmpSyntax& other) override;
  // reset makes the address invalid and zeroes its bytes (so the port reads
  // 0); family, scope marker and byte length stay.
  void reset() override;

  const char* textPtr() const override;
  AddressKind kind() const override { return AddressKind::Udp; }
  // parseAddressText reads the port after the last "/", or after a ":" that
  // cannot belong to an IPv6 literal: one behind "]", after a host without
  // colons, or after a scope suffix. A bracketed host loses its brackets.
  // "::1:161" is therefore the IPv6 address ::1:161 without port; write
  // "[::1]:161" for the port. The host part goes through the IP grammar.
  bool parseAddressText(const char* text) override;
  void refreshText() const override;

  bool mapToIpv6() override;
  bool setScopeId(uint32_t id) override;

  // setFromText parses text as parseAddressText does; the result is the
  // address's validity.
  void setFromText(const char* text);
  // setIpAndPort makes the address valid with the given IP octets (4 for
  // IPv4, 16 for IPv6; any other count leaves it invalid), port and, for
  // IPv6, scope (0: none). It parses no text: the receive path uses it for
  // every datagram's sender.
  void setIpAndPort(const uint8_t* ip, size_t ipLength, uint16_t port, uint32_t scope);
  // ipOctets copies the IP part in network order into out (4 octets for
  // IPv4, 16 for IPv6, the scope left out) and returns the count; 0 for an
  // invalid address.
  size_t ipOctets(uint8_t (&out)[16]) const;
  // sameEndpoint tells whether both addresses are valid and name the same
  // IP address, port and scope, an IPv4 address being the same as its
  // IPv4-mapped IPv6 form. It compares octets, without text.
  bool sameEndpoint(const UdpAddress& other) const;
  // port returns the stored port, or 0 when the address is invalid.
  uint16_t port() const;
  // setPort stores the port behind the IP bytes.
  void setPort(uint16_t port);

 private:
  uint16_t storedPort() const;
  void storePort(uint16_t port);
  // takeIpAndPort copies the IP part of address, and its port when it is a
  // UdpAddress (0 otherwise).
  void takeIpAndPort(const IpAddress& address);

  mutable std::array<char, kTextCapacity> udpText_{};
};

}  // namespace tovarin
