#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovarin {

// SocketAddress is an IPv4 or IPv6 socket address as the operating system
// takes it for bind, sendto and recvfrom. The session converts its
// transport addresses to and from it through their text forms.
class SocketAddress {
 public:
  SocketAddress() = default;

  // setIpv4 stores a dotted IPv4 text and a port. Returns false, leaving the
  // address empty, when the text does not convert.
  [[nodiscard]] bool setIpv4(const char* dottedText, uint16_t port);

  // setIpv6 stores an IPv6 text (without "%scope" suffix), a port and a scope
  // ID. Returns false, leaving the address empty, when the text does not
  // convert.
  [[nodiscard]] bool setIpv6(const char* text, uint16_t port, uint32_t scopeId);

  // isIpv4 / isIpv6 tell the family; an empty address is neither.
  bool isIpv4() const { return storage_.ss_family == AF_INET; }
  bool isIpv6() const { return storage_.ss_family == AF_INET6; }

  // ipText returns the text form of the IP part ("10.0.0.1", "::1"), or the
  // empty text when the address is neither IPv4 nor IPv6.
  std::string ipText() const;

  // port returns the port in host order (0 for an empty address).
  uint16_t port() const;
  // setIp makes an IPv4 (4 octets) or IPv6 (16 octets, with scopeId) socket
  // address from the address in network order; false for another count.
  [[nodiscard]] bool setIp(const uint8_t* ip, size_t length, uint16_t port, uint32_t scopeId);
  // ipBytes copies the IP address in network order (4 octets for IPv4, 16
  // for IPv6) into out and returns the count; 0 for another family.
  size_t ipBytes(uint8_t (&out)[16]) const;

  // scopeId returns the IPv6 scope ID, 0 for IPv4 or an empty address.
  uint32_t scopeId() const;

  // raw / length give the socket address for system calls.
  const sockaddr* raw() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  socklen_t length() const { return length_; }

  // rawForReceive / setLength let recvfrom and getsockname fill the address.
  sockaddr* rawForReceive() { return reinterpret_cast<sockaddr*>(&storage_); }
  static constexpr socklen_t capacity() { return sizeof(sockaddr_storage); }
  void setLength(socklen_t length) { length_ = length; }

  // clear empties the address.
  void clear();

 private:
  sockaddr_storage storage_{};
  socklen_t length_ = 0;
};

}  // namespace tovarin
