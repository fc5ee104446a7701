/*
 * Converts IPv4 and IPv6 addresses between text and network-order bytes with inet_pton and
 * inet_ntop. IPv6 text may carry a "%" and a numeric scope identifier, which parseScope checks.
 * The output arguments are written only when conversion succeeds.
 */
#include "platform/AddressText.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace tovarin {

namespace {

// Longest scope text we accept: the ten digits of a 32-bit number.
constexpr size_t kMaxScopeDigits = 10;

bool parseScope(const char* digits, uint32_t& scopeId) {
  size_t count = strlen(digits);
  // An empty scope, as in "fe80::1%", fails here; ten digits can still exceed 32 bits, e.g.
  // "4294967296", which the later check rejects.
  if (count == 0 || count > kMaxScopeDigits) {
    return false;
  }
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (digits[i] < '0' || digits[i] > '9') {
      return false;
    }
    value = value * 10 + static_cast<uint64_t>(digits[i] - '0');
  }
  if (value > UINT32_MAX) {  // too large for sin6_scope_id
    return false;
  }
  scopeId = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool ipv4FromText(const char* text, Ipv4Bytes& bytes) {
  if (text == nullptr) {
    return false;
  }
  in_addr address{};
  if (inet_pton(AF_INET, text, &address) != 1) {
    return false;
  }
  memcpy(bytes.data(), &address, bytes.size());
  return true;
}

std::string ipv4ToText(const Ipv4Bytes& bytes) {
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, bytes.data(), text, sizeof text) == nullptr) {
    // A failed conversion yields an empty string.
    return std::string();
  }
  return std::string(text);
}

bool ipv6FromText(const char* text, Ipv6Bytes& bytes, uint32_t& scopeId) {
  if (text == nullptr) {
    return false;
  }
  std::string literal(text);
  uint32_t scope = 0;
  // Only the first "%" splits the text; a second one stays in the scope text and fails the digit
  // check.
  size_t percent = literal.find('%');
  if (percent != std::string::npos) {
    if (!parseScope(literal.c_str() + percent + 1, scope)) {
      return false;
    }
    // The literal is cut at "%" so that inet_pton sees only the address.
    literal.resize(percent);
  }
  in6_addr address{};
  if (inet_pton(AF_INET6, literal.c_str(), &address) != 1) {
    return false;
  }
  memcpy(bytes.data(), &address, bytes.size());
  // Bytes and scope are written only after both parts have parsed.
  scopeId = scope;
  return true;
}

std::string ipv6ToText(const Ipv6Bytes& bytes, uint32_t scopeId) {
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET6, bytes.data(), text, sizeof text) == nullptr) {
    return std::string();
  }
  std::string result(text);
  // Scope 0 is left off, so "fe80::1%0" reads back as "fe80::1".
  if (scopeId != 0) {
    result += '%';
    result += std::to_string(scopeId);
  }
  return result;
}

}  // namespace tovarin
