/*
 * Builds and reads IPv4 and IPv6 socket addresses held in one sockaddr_storage, with length_
 * recording the size of the structure copied in. Every setter clears the address first, so a
 * failed conversion leaves it empty. Readers pick the layout from ss_family, and a zeroed family
 * matches neither IPv4 nor IPv6. For such an address the readers give empty text, port 0, no bytes
 * and scope 0.
 */
#include "platform/SocketAddress.h"

#include <arpa/inet.h>

#include <cstring>

namespace tovarin {

bool SocketAddress::setIpv4(const char* dottedText, uint16_t port) {
  clear();
  if (dottedText == nullptr) {
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is kept in network byte order, and port() converts it back with ntohs. For example,
  // 161 is stored as the bytes 0x00 0xA1.
  address.sin_port = htons(port);
  // inet_pton returns 1 only on success, so both malformed text (0) and an error (-1) are rejected
  // here.
  if (inet_pton(AF_INET, dottedText, &address.sin_addr) != 1) {
    return false;
  }
  // The address is built apart and copied in only after it converted, so storage_ stays cleared on
  // every failure path.
  std::memcpy(&storage_, &address, sizeof(address));
  length_ = sizeof(address);
  return true;
}

bool SocketAddress::setIpv6(const char* text, uint16_t port, uint32_t scopeId) {
  clear();
  if (text == nullptr) {
    return false;
  }
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  address.sin6_scope_id = scopeId;
  if (inet_pton(AF_INET6, text, &address.sin6_addr) != 1) {
    return false;
  }
  std::memcpy(&storage_, &address, sizeof(address));
  length_ = sizeof(address);
  return true;
}

bool SocketAddress::setIp(const uint8_t* ip, size_t length, uint16_t port, uint32_t scopeId) {
  clear();
  if (ip == nullptr) {
    return false;
  }
  // Only 4 or 16 octets are accepted. A length of 6, for example, returns false with the address
  // cleared.
  if (length == 4) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    std::memcpy(&address.sin_addr, ip, 4);
    std::memcpy(&storage_, &address, sizeof(address));
    length_ = sizeof(address);
    return true;
  }
  if (length == 16) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_scope_id = scopeId;
    std::memcpy(&address.sin6_addr, ip, 16);
    std::memcpy(&storage_, &address, sizeof(address));
    length_ = sizeof(address);
    return true;
  }
  return false;
}

std::string SocketAddress::ipText() const {
  // The buffer is sized for the longest IPv6 text, so it also holds any IPv4 text.
  char text[INET6_ADDRSTRLEN] = {};
  if (isIpv4()) {
    const auto* address = reinterpret_cast<const sockaddr_in*>(&storage_);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr) {
      return text;
    }
  } else if (isIpv6()) {
    const auto* address = reinterpret_cast<const sockaddr_in6*>(&storage_);
    if (inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof(text)) != nullptr) {
      return text;
    }
  }
  // Both a failed conversion and an empty address give the empty string.
  return {};
}

size_t SocketAddress::ipBytes(uint8_t (&out)[16]) const {
  if (isIpv4()) {
    std::memcpy(out, &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, 4);
    return 4;
  }
  if (isIpv6()) {
    std::memcpy(out, &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr, 16);
    return 16;
  }
  return 0;
}

uint16_t SocketAddress::port() const {
  if (isIpv4()) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
  }
  if (isIpv6()) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
  }
  return 0;
}

uint32_t SocketAddress::scopeId() const {
  if (isIpv6()) {
    return reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_scope_id;
  }
  return 0;
}

void SocketAddress::clear() {
  // Resetting the storage also zeroes ss_family, so afterwards isIpv4 and isIpv6 are both false.
  storage_ = sockaddr_storage{};
  length_ = 0;
}

}  // namespace tovarin
