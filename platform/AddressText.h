#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tovarin {

// Conversions between IP addresses and the system's text notation, used where
// socket addresses are built from text or turned back into text.

using Ipv4Bytes = std::array<uint8_t, 4>;
using Ipv6Bytes = std::array<uint8_t, 16>;

// ipv4FromText converts dotted text to four bytes in network order. Returns
// false for a null text or one the system does not accept.
[[nodiscard]] bool ipv4FromText(const char* text, Ipv4Bytes& bytes);

// ipv4ToText returns the dotted text of four bytes in network order.
std::string ipv4ToText(const Ipv4Bytes& bytes);

// ipv6FromText converts an IPv6 literal, optionally followed by "%" and a
// decimal scope identifier, to 16 bytes and the scope (0 when absent).
// Returns false for a null text, a malformed literal or a non-numeric scope.
[[nodiscard]] bool ipv6FromText(const char* text, Ipv6Bytes& bytes, uint32_t& scopeId);

// ipv6ToText returns the system's text of 16 bytes, followed by "%" and the
// scope in decimal when the scope is not 0.
std::string ipv6ToText(const Ipv6Bytes& bytes, uint32_t scopeId);

}  // namespace tovarin
