/*
 * Converts between session UDP addresses and system socket addresses and sends single datagrams on
 * top of the platform's socket calls.
 */
#include "session/SnmpDatagram.h"

#include "address/UdpAddress.h"
#include "platform/SocketLibrary.h"
#include "base/StatusCode.h"

namespace tovarin {

int socketsStartup() { return startupSocketLibrary(2, 2); }

void socketsCleanup() { (void)cleanupSocketLibrary(); }

bool toSocketAddress(const UdpAddress& address, SocketAddress& out) {
  uint8_t ip[16];
  const size_t length = address.ipOctets(ip);
  const int32_t scope = address.scopeId();
  // A scope ID of 0 or below is passed as 0, meaning no scope.
  return out.setIp(ip, length, address.port(), scope > 0 ? static_cast<uint32_t>(scope) : 0);
}

bool fromSocketAddress(const SocketAddress& sender, UdpAddress& out) {
  uint8_t ip[16];
  const size_t length = sender.ipBytes(ip);
  // An empty IP stands for a family the conversion does not handle.
  if (length == 0) {
    return false;
  }
  out.setIpAndPort(ip, length, sender.port(), sender.isIpv6() ? sender.scopeId() : 0);
  return out.isValid();
}

int32_t sendDatagram(SocketHandle socket, const uint8_t* bytes, size_t length,
                     const UdpAddress& address) {
  // An invalid or non-UDP address fails before conversion, with the same code as a failed send.
  if (!address.isValid() || address.kind() != AddressKind::Udp) {
    return StatusError;
  }
  SocketAddress destination;
  if (!toSocketAddress(address, destination)) {
    return StatusError;
  }
  return sendDatagramTo(socket, bytes, length, destination) ? StatusSuccess : StatusError;
}

}  // namespace tovarin
