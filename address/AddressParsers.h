#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tovarin {

// The text grammar of the transport addresses, as plain functions over text so
// that each form can be checked on its own. IpAddress and UdpAddress build
// their parsers from these.

// firstWord returns text without leading blanks, cut at the next blank.
std::string firstWord(const char* text);

// parseDottedIpv4 accepts exactly four decimal parts (each at most three
// digits, below 256, leading zeros allowed) separated by dots. The text may
// be at most 30 characters long and its first word is what is parsed.
[[nodiscard]] bool parseDottedIpv4(const char* text, std::array<uint8_t, 4>& bytes);

// Ipv6Literal is the result of parseIpv6Literal.
struct Ipv6Literal {
  std::array<uint8_t, 16> bytes{};
  bool hasScope = false;
  uint32_t scope = 0;
};

// parseIpv6Literal accepts an IPv6 literal with an optional "::" gap, an
// optional dotted IPv4 tail and an optional "%" scope suffix: a decimal
// number, or the name of a network interface, which stands for its index (a
// name the system does not know makes the text invalid). The text must be
// shorter than 61 characters; its first word is what is parsed.
[[nodiscard]] bool parseIpv6Literal(const char* text, Ipv6Literal& result);

// UdpTextParts is a UDP text split into its host part and its port.
struct UdpTextParts {
  std::string host;
  bool hasPort = false;
  uint16_t port = 0;
};

// splitUdpText finds the port separator ("/" or ":") of the first word of
// text, keeping the colons of an IPv6 literal apart from it, and strips the
// brackets of a bracketed host. Returns false for a null text, one of 80 or
// more characters, or an empty first word.
[[nodiscard]] bool splitUdpText(const char* text, UdpTextParts& parts);

}  // namespace tovarin
