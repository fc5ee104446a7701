/*
 * Implements an IP address with a port, stored as the IP bytes followed by a two-byte big-endian
 * port whose offset is ipLength(). Values arrive from text, from a datagram's raw octets, from
 * other addresses or from SMI values, and the setters finish with storePort, which writes the
 * port, updates the byte length and marks the text stale. textPtr rebuilds the text lazily through
 * refreshText. Operations that can change the IP part's length save the port first and store it
 * again behind the new IP bytes.
 */
#include "address/UdpAddress.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "address/AddressParsers.h"
#include "address/GenAddress.h"

namespace tovarin {

namespace {
constexpr uint32_t kPortLength = 2;
}  // namespace

// The byte length starts as the IP part's length plus the two port bytes, which gives the 6 bytes
// of the default address.
UdpAddress::UdpAddress() { length_ = ipLength() + kPortLength; }

UdpAddress::UdpAddress(const char* text) : UdpAddress() { parseAddressText(text); }

UdpAddress::UdpAddress(const UdpAddress& other) : IpAddress(other) {
  // storePort writes the source's port at this object's IP length and marks the text stale, so the
  // text is rebuilt on the next read.
  storePort(other.storedPort());
}

UdpAddress::UdpAddress(const IpAddress& address) : UdpAddress() { takeIpAndPort(address); }

UdpAddress::UdpAddress(const GenAddress& address) : UdpAddress() {
  if (address.kind() == AddressKind::Udp || address.kind() == AddressKind::Ip) {
    assignFrom(address);
  }
}

UdpAddress& UdpAddress::operator=(const UdpAddress& other) {
  if (this != &other) {
    copyIpPart(other);
    storePort(other.storedPort());
  }
  return *this;
}

UdpAddress& UdpAddress::operator=(const IpAddress& address) {
  if (this != &address) {
    takeIpAndPort(address);
  }
  return *this;
}

std::unique_ptr<SnmpSyntax> UdpAddress::copy() const {
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) UdpAddress(*this));
}

SnmpSyntax& UdpAddress::assignFrom(const SnmpSyntax& other) {
  // Read everything from the source first: it may be this object.
  bool valid = other.isValid();
  uint32_t syntax = other.syntaxCode();
  std::span<const uint8_t> source = other.octets();
  std::vector<uint8_t> bytes(source.begin(), source.end());
  IpAddress ip;  // the IP part, taken by IpAddress's rules
  ip.assignFrom(other);

  if (valid && syntax == kSyntaxIpAddress && ip.isValid()) {
    // An IP address arrives through its text, so it gets port 0.
    parseAddressText(ip.ipText());
    return *this;
  }
  size_t size = bytes.size();
  // 6, 18 and 22 are the IPv4, IPv6 and scoped IPv6 byte forms with their port; any other length
  // is rejected even when the IP part reads as valid.
  bool wholeUdp = valid && syntax == kSyntaxOctets && (size == 6 || size == 18 || size == 22);
  if (!wholeUdp || !ip.isValid()) {
    valid_ = false;
    textStale_ = true;
    return *this;
  }
  copyIpPart(ip);
  storePort(static_cast<uint16_t>((bytes[size - 2] << 8) | bytes[size - 1]));
  return *this;
}

void UdpAddress::reset() {
  valid_ = false;
  bytes_.fill(0);
  udpText_.fill('\0');
  textStale_ = true;
}

const char* UdpAddress::textPtr() const {
  if (textStale_) {
    refreshText();
  }
  return udpText_.data();
}

bool UdpAddress::parseAddressText(const char* text) {
  textStale_ = true;
  // Port 0 goes in first so that text which fails to split leaves port 0; the parsed port is
  // stored only after parseIpText, because its offset is the IP length that parse sets.
  storePort(0);
  UdpTextParts parts;
  if (!splitUdpText(text, parts)) {
    valid_ = false;
    return false;
  }
  parseIpText(parts.host.c_str());
  storePort(parts.port);
  return valid_;
}

void UdpAddress::refreshText() const {
  IpAddress::refreshText();
  udpText_.fill('\0');
  if (valid_) {
    // IPv6 text is bracketed so that the separator is not read as part of the address; an invalid
    // address keeps an empty text.
    const char* format = family_ == IpFamily::V4 ? "%s%c%d" : "[%s]%c%d";
    snprintf(udpText_.data(), udpText_.size(), format, ipText_.data(), '/',
             static_cast<int>(storedPort()));
  }
  textStale_ = false;
}

bool UdpAddress::mapToIpv6() {
  // Mapping grows the IP part from 4 to 16 bytes and moves the port's offset from 4 to 16, so the
  // port is saved here and rewritten behind the new bytes.
  uint16_t port = storedPort();
  if (!IpAddress::mapToIpv6()) {
    return false;
  }
  storePort(port);
  return true;
}

bool UdpAddress::setScopeId(uint32_t id) {
  uint16_t port = storedPort();
  if (!IpAddress::setScopeId(id)) {
    return false;
  }
  storePort(port);
  return true;
}

void UdpAddress::setFromText(const char* text) {
  valid_ = parseAddressText(text);
  textStale_ = true;
}

void UdpAddress::setIpAndPort(const uint8_t* ip, size_t ipLength, uint16_t port, uint32_t scope) {
  if (ip == nullptr || (ipLength != 4 && ipLength != 16)) {
    reset();
    return;
  }
  if (ipLength == 4) {
    setIpv4(ip);
  } else {
    // A scope of 0 means no scope and gives the 18-byte form rather than the 22-byte one.
    setIpv6(ip, scope != 0, scope);
  }
  storePort(port);
  valid_ = true;
}

namespace {

// asIpv6 is the 16 octets of an IP part, an IPv4 address in its
// IPv4-mapped form.
std::array<uint8_t, 16> asIpv6(IpFamily family, const uint8_t* ip) {
  std::array<uint8_t, 16> out{};
  if (family == IpFamily::V4) {
    out[10] = 0xFF;
    out[11] = 0xFF;
    std::memcpy(out.data() + 12, ip, 4);
  } else {
    std::memcpy(out.data(), ip, 16);
  }
  return out;
}

}  // namespace

size_t UdpAddress::ipOctets(uint8_t (&out)[16]) const {
  if (!valid_) {
    return 0;
  }
  const size_t length = family_ == IpFamily::V4 ? 4 : 16;
  std::memcpy(out, bytes_.data(), length);
  return length;
}

bool UdpAddress::sameEndpoint(const UdpAddress& other) const {
  if (!valid_ || !other.valid_ || port() != other.port() || scopeId() != other.scopeId()) {
    return false;
  }
  return asIpv6(family_, bytes_.data()) == asIpv6(other.family_, other.bytes_.data());
}

uint16_t UdpAddress::port() const { return valid_ ? storedPort() : 0; }

void UdpAddress::setPort(uint16_t port) { storePort(port); }

uint16_t UdpAddress::storedPort() const {
  uint32_t at = ipLength();
  return static_cast<uint16_t>((bytes_[at] << 8) | bytes_[at + 1]);
}

void UdpAddress::storePort(uint16_t port) {
  uint32_t at = ipLength();
  bytes_[at] = static_cast<uint8_t>(port >> 8);
  bytes_[at + 1] = static_cast<uint8_t>(port & 0xFF);
  // The byte length always follows the IP part, so after a port store it is the IP length plus
  // two.
  length_ = at + kPortLength;
  textStale_ = true;
}

void UdpAddress::takeIpAndPort(const IpAddress& address) {
  uint16_t port = 0;
  if (address.kind() == AddressKind::Udp) {
    port = static_cast<const UdpAddress&>(address).storedPort();
  }
  copyIpPart(address);
  storePort(port);
}

}  // namespace tovarin
