#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/SocketAddress.h"
#include "platform/UdpSocket.h"

namespace tovarin {

class UdpAddress;

// socketsStartup starts the socket library (version 2.2) and returns its
// result, 0 on success; socketsCleanup ends it. A program calls the first
// before creating a session and the second after the last use.
int socketsStartup();
void socketsCleanup();

// sendDatagram sends length bytes to a UDP address on socket: 0, or -1 when
// the address is not a valid UDP address, does not convert, or the send
// fails.
int32_t sendDatagram(SocketHandle socket, const uint8_t* bytes, size_t length,
                     const UdpAddress& address);

// toSocketAddress converts a UDP address for the system from its IP octets,
// its port and its scope ID (no text is formatted). False for an invalid
// address.
bool toSocketAddress(const UdpAddress& address, SocketAddress& out);

// fromSocketAddress turns a received sender into a UDP address, with the
// scope ID when it is not 0. False for a family other than IPv4 and IPv6.
bool fromSocketAddress(const SocketAddress& sender, UdpAddress& out);

}  // namespace tovarin
