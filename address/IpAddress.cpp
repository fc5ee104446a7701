/*
 * Keeps an IPv4 or IPv6 address in the base class's byte buffer: 4 bytes for IPv4, 16 for IPv6,
 * plus four big-endian scope bytes for a scoped IPv6 address, with length_ matching the form in
 * use. setIpv4, setIpv6, setScopeId, copyIpPart and reset change family, scope and bytes and mark
 * the text stale. textPtr and ipText then rebuild the text through refreshText on the next read.
 * Text enters through parseIpText, which tries the literal grammars before a host lookup; byte
 * values enter through assignFrom, chosen by their length.
 */
#include "address/IpAddress.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "address/AddressParsers.h"
#include "address/GenAddress.h"
#include "platform/Resolver.h"

namespace tovarin {

namespace {

constexpr uint32_t kIpv4Length = 4;
constexpr uint32_t kIpv6Length = 16;
constexpr uint32_t kScopedIpv6Length = 20;

uint32_t readBigEndian32(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

void writeBigEndian32(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}

// A host name is looked up twice before it counts as unknown, because a
// first lookup can fail while the resolver is still starting up.
bool lookupHostTwice(const char* name, std::string& dottedText) {
  return lookupIpv4Host(name, dottedText) || lookupIpv4Host(name, dottedText);
}

}  // namespace

// Even while invalid the address has the IPv4 byte length, so byteLength gives 4 and encodedLength
// 6.
IpAddress::IpAddress() { length_ = kIpv4Length; }

IpAddress::IpAddress(const char* text) : IpAddress() { parseAddressText(text); }

IpAddress::IpAddress(const IpAddress& other) : Address() { copyIpPart(other); }

IpAddress::IpAddress(const GenAddress& address) : IpAddress() {
  AddressKind held = address.kind();
  if (address.isValid() && (held == AddressKind::Ip || held == AddressKind::Udp)) {
    assignFrom(address);
  }
}

IpAddress& IpAddress::operator=(const IpAddress& other) {
  if (this != &other) {
    copyIpPart(other);
  }
  return *this;
}

std::unique_ptr<SnmpSyntax> IpAddress::copy() const {
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) IpAddress(*this));
}

SnmpSyntax& IpAddress::assignFrom(const SnmpSyntax& other) {
  // Take the source's bytes first: the source may be this object.
  bool usable = other.isValid() &&
                (other.syntaxCode() == kSyntaxOctets || other.syntaxCode() == kSyntaxIpAddress);
  std::span<const uint8_t> source = other.octets();
  std::vector<uint8_t> bytes(source.begin(), source.end());

  // Validity is cleared before the length switch, so an unusable source or an unlisted length such
  // as 8 leaves the old bytes in place but the address invalid.
  valid_ = false;
  textStale_ = true;
  if (!usable) {
    return *this;
  }
  switch (bytes.size()) {
    case 4:
    case 6:
      setIpv4(bytes.data());
      valid_ = true;
      break;
    case 16:
    case 18:
      setIpv6(bytes.data(), false, 0);
      valid_ = true;
      break;
    case 20:
    case 22:
      // Bytes 16 to 19 hold the scope: 00 00 00 05 gives scope 5; for 22 bytes the last two are
      // ignored.
      setIpv6(bytes.data(), true, readBigEndian32(bytes.data() + kIpv6Length));
      valid_ = true;
      break;
    default:
      break;
  }
  return *this;
}

void IpAddress::reset() {
  valid_ = false;
  textStale_ = true;
  bytes_.fill(0);
  ipText_.fill('\0');
  family_ = IpFamily::V4;
  hasScope_ = false;
  length_ = kIpv4Length;
}

const char* IpAddress::textPtr() const {
  if (textStale_) {
    refreshText();
  }
  return ipText_.data();
}

const char* IpAddress::ipText() const {
  if (textStale_) {
    refreshText();
  }
  return ipText_.data();
}

bool IpAddress::parseAddressText(const char* text) { return parseIpText(text); }

void IpAddress::refreshText() const {
  ipText_.fill('\0');
  if (valid_ && family_ == IpFamily::V4) {
    snprintf(ipText_.data(), ipText_.size(), "%d.%d.%d.%d", bytes_[0], bytes_[1], bytes_[2],
             bytes_[3]);
  } else if (valid_) {
    const uint8_t* b = bytes_.data();
    int written = snprintf(
        ipText_.data(), ipText_.size(),
        "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", b[0], b[1], b[2],
        b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    // The groups take 39 characters, so a percent sign and up to 10 scope digits always fit the
    // 80-character buffer; the test only skips the scope when the first snprintf failed.
    if (hasScope_ && written > 0 && static_cast<size_t>(written) < ipText_.size()) {
      // The scope is printed unsigned so that the text parses back to it.
      snprintf(ipText_.data() + written, ipText_.size() - written, "%%%u",
               readBigEndian32(b + kIpv6Length));
    }
  }
  textStale_ = false;
}

bool IpAddress::mapToIpv6() {
  if (!valid_ || family_ != IpFamily::V4) {
    return false;
  }
  std::array<uint8_t, kIpv6Length> mapped{};
  mapped[10] = 0xFF;
  mapped[11] = 0xFF;
  memcpy(mapped.data() + 12, bytes_.data(), kIpv4Length);
  setIpv6(mapped.data(), false, 0);
  textStale_ = true;
  return true;
}

int32_t IpAddress::scopeId() const {
  if (!valid_ || family_ != IpFamily::V6 || !hasScope_) {
    return -1;
  }
  return static_cast<int32_t>(readBigEndian32(bytes_.data() + kIpv6Length));
}

bool IpAddress::setScopeId(uint32_t id) {
  if (!valid_ || family_ != IpFamily::V6) {
    return false;
  }
  hasScope_ = true;
  writeBigEndian32(bytes_.data() + kIpv6Length, id);
  // An unscoped IPv6 address grows from 16 to 20 bytes; a scoped one just has its last four bytes
  // overwritten.
  length_ = kScopedIpv6Length;
  textStale_ = true;
  return true;
}

uint32_t IpAddress::ipLength() const {
  if (family_ == IpFamily::V4) {
    return kIpv4Length;
  }
  return hasScope_ ? kScopedIpv6Length : kIpv6Length;
}

void IpAddress::copyIpPart(const IpAddress& other) {
  valid_ = other.valid_;
  family_ = other.family_;
  hasScope_ = other.hasScope_;
  // The length comes from other's family and scope rather than its length_, so only the IP bytes
  // are taken even if other's byte form holds more.
  length_ = other.ipLength();
  bytes_.fill(0);
  memcpy(bytes_.data(), other.bytes_.data(), length_);
  textStale_ = true;
}

void IpAddress::setIpv4(const uint8_t* bytes) {
  // Zeroing first keeps bytes of an earlier IPv6 or scoped form from lingering beyond the new
  // length.
  bytes_.fill(0);
  memcpy(bytes_.data(), bytes, kIpv4Length);
  family_ = IpFamily::V4;
  hasScope_ = false;
  length_ = kIpv4Length;
  textStale_ = true;
}

void IpAddress::setIpv6(const uint8_t* bytes, bool hasScope, uint32_t scope) {
  bytes_.fill(0);
  memcpy(bytes_.data(), bytes, kIpv6Length);
  family_ = IpFamily::V6;
  hasScope_ = hasScope;
  length_ = kIpv6Length;
  if (hasScope) {
    writeBigEndian32(bytes_.data() + kIpv6Length, scope);
    length_ = kScopedIpv6Length;
  }
  textStale_ = true;
}

bool IpAddress::parseIpText(const char* text) {
  textStale_ = true;
  valid_ = false;
  std::array<uint8_t, 4> ipv4{};
  // Dotted IPv4 is tried first and the resolver last, so a literal is never sent to a host lookup.
  if (parseDottedIpv4(text, ipv4)) {
    setIpv4(ipv4.data());
    valid_ = true;
    return true;
  }
  Ipv6Literal ipv6;
  if (parseIpv6Literal(text, ipv6)) {
    setIpv6(ipv6.bytes.data(), ipv6.hasScope, ipv6.scope);
    valid_ = true;
    return true;
  }
  std::string dotted;
  // The lookup answer is parsed as dotted IPv4 again, so a host name only yields an IPv4 address,
  // and an unparsable answer leaves the address invalid.
  if (text != nullptr && lookupHostTwice(text, dotted) && parseDottedIpv4(dotted.c_str(), ipv4)) {
    setIpv4(ipv4.data());
    valid_ = true;
  }
  return valid_;
}

}  // namespace tovarin
