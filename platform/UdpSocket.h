#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/SocketAddress.h"

namespace tovarin {

// Thin wrappers over the POSIX UDP socket calls. Each failing call leaves
// its reason in errno, which lastSystemError reads back.

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// openUdpSocket creates a UDP socket of family IPv4 or IPv6; kNoSocket on
// failure. An IPv6 socket also accepts IPv4-mapped destinations, so a
// session with only an IPv6 socket can still reach IPv4 agents.
[[nodiscard]] SocketHandle openUdpSocket(bool ipv6);

// bindUdpSocket binds the socket to the address; false on failure.
[[nodiscard]] bool bindUdpSocket(SocketHandle socket, const SocketAddress& address);

// sendDatagramTo sends one datagram; false when the system reports an error.
[[nodiscard]] bool sendDatagramTo(SocketHandle socket, const uint8_t* bytes, size_t length,
                                  const SocketAddress& destination);

// receiveDatagramFrom reads one datagram of at most capacity bytes into
// buffer and its sender into from. An interrupted call is repeated. The call
// does not block: it is made after the readiness wait reported the socket.
// Returns the datagram's length (cut to capacity) or -1 on failure.
[[nodiscard]] ssize_t receiveDatagramFrom(SocketHandle socket, uint8_t* buffer, size_t capacity,
                                          SocketAddress* from);

// receiveDatagramBatch reads up to count datagrams in one call (recvmmsg):
// datagram i goes to buffers + i * capacity (cut to capacity), its length
// to lengths[i] and its sender to senders[i]. It does not block. Returns the
// number read, 0 when none was waiting, -1 on failure.
[[nodiscard]] int receiveDatagramBatch(SocketHandle socket, uint8_t* buffers, size_t capacity,
                                       size_t count, size_t* lengths, SocketAddress* senders);

// setReceiveBufferSize asks the system for a receive buffer of bytes for the
// socket (as root beyond the system's default limit); the system may grant
// less. Returns the size granted, 0 when it cannot be read.
size_t setReceiveBufferSize(SocketHandle socket, size_t bytes);

// allowBroadcast lets an IPv4 socket send to broadcast addresses (the
// system refuses them otherwise); harmless on other sockets.
void allowBroadcast(SocketHandle socket);

// localPort returns the port the socket is bound to, 0 when unknown.
uint16_t localPort(SocketHandle socket);

// closeUdpSocket closes the socket; kNoSocket is ignored.
void closeUdpSocket(SocketHandle socket);

// udpSocketCloseCount counts the sockets closeUdpSocket has closed in this
// process. A waiter that keeps sockets registered with the system re-checks
// them when it changes: a closed handle may come back as another socket.
uint64_t udpSocketCloseCount();

// lastSystemError returns the error number of the last failed system call.
int lastSystemError();

// socketCreateStatus maps the error of a failed socket creation to a status
// code: no descriptors or buffer space -2, host down -22, anything else -20.
int32_t socketCreateStatus(int systemError);

// socketBindStatus maps the error of a failed bind to a status code: address
// in use -21, no buffer space -2, family not supported -20, network
// unreachable -22, access denied -23, anything else -3.
int32_t socketBindStatus(int systemError);

}  // namespace tovarin
