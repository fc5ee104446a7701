/*
 * Wraps the POSIX UDP calls for opening, binding, sending, non-blocking single and batched
 * receives, buffer sizing and broadcast. It also maps errno values to status codes. Sends and
 * receives retry after EINTR, so callers see only real failures. closeUdpSocket increments a
 * process-wide atomic counter, which waiters read through udpSocketCloseCount to learn that a
 * handle number may have been reused.
 */
#include "platform/UdpSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include "base/StatusCode.h"

namespace tovarin {

SocketHandle openUdpSocket(bool ipv6) {
  // SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
  SocketHandle handle = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (handle < 0) {
    return kNoSocket;
  }
  if (ipv6) {
    // Clearing IPV6_V6ONLY makes the socket dual-stack, so it can reach IPv4-mapped addresses.
    int v6Only = 0;
    // Best effort: without it IPv4-mapped destinations are refused, which
    // the send then reports.
    (void)::setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof(v6Only));
  }
  return handle;
}

bool bindUdpSocket(SocketHandle socket, const SocketAddress& address) {
  return ::bind(socket, address.raw(), address.length()) == 0;
}

bool sendDatagramTo(SocketHandle socket, const uint8_t* bytes, size_t length,
                    const SocketAddress& destination) {
  ssize_t sent;
  // Only EINTR is retried, and any other error returns false.
  do {
    sent = ::sendto(socket, bytes, length, 0, destination.raw(), destination.length());
  } while (sent < 0 && errno == EINTR);
  return sent >= 0;
}

ssize_t receiveDatagramFrom(SocketHandle socket, uint8_t* buffer, size_t capacity,
                            SocketAddress* from) {
  ssize_t received;
  socklen_t fromLength;
  do {
    // The length is reset before each attempt because recvfrom overwrites it with the sender's
    // size.
    fromLength = SocketAddress::capacity();
    // The address is cleared first, so a failed receive leaves from empty.
    from->clear();
    received =
        ::recvfrom(socket, buffer, capacity, MSG_DONTWAIT, from->rawForReceive(), &fromLength);
  } while (received < 0 && errno == EINTR);
  if (received >= 0) {
    from->setLength(fromLength);
  }
  return received;
}

int receiveDatagramBatch(SocketHandle socket, uint8_t* buffers, size_t capacity, size_t count,
                         size_t* lengths, SocketAddress* senders) {
  constexpr size_t kMostAtOnce = 64;
  // At most 64 datagrams are read per call to fit the fixed arrays. For example, a count of 100
  // reads at most 64.
  count = std::min(count, kMostAtOnce);
  std::array<mmsghdr, kMostAtOnce> messages{};
  std::array<iovec, kMostAtOnce> pieces{};
  for (size_t i = 0; i < count; ++i) {
    senders[i].clear();
    // The buffers lie back to back. With capacity 1500, datagrams 0, 1 and 2 start at offsets 0,
    // 1500 and 3000.
    pieces[i] = {buffers + i * capacity, capacity};
    messages[i].msg_hdr.msg_iov = &pieces[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_name = senders[i].rawForReceive();
    messages[i].msg_hdr.msg_namelen = SocketAddress::capacity();
  }
  int received;
  do {
    received =
        ::recvmmsg(socket, messages.data(), static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
  } while (received < 0 && errno == EINTR);
  if (received < 0) {
    // An empty queue counts as no datagrams rather than as a failure.
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
  for (int i = 0; i < received; ++i) {
    // recvmmsg wrote each sender's true address length into msg_namelen.
    senders[i].setLength(messages[i].msg_hdr.msg_namelen);
    // A datagram longer than its buffer reads as the buffer's length.
    lengths[i] = std::min<size_t>(messages[i].msg_len, capacity);
  }
  return received;
}

size_t setReceiveBufferSize(SocketHandle socket, size_t bytes) {
  // The request is capped so it stays a valid int. Linux doubles the value it accepts, so the size
  // read back can be about twice the request, for example 2 MiB for 1 MiB.
  const int wanted = static_cast<int>(std::min<size_t>(bytes, INT32_MAX / 2));
  // SO_RCVBUFFORCE passes the system's limit for a privileged process.
  if (::setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof(wanted)) != 0) {
    (void)::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof(wanted));
  }
  int granted = 0;
  socklen_t length = sizeof(granted);
  // A failed read or a negative size is reported as 0.
  if (::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0 || granted < 0) {
    return 0;
  }
  return static_cast<size_t>(granted);
}

void allowBroadcast(SocketHandle socket) {
  int enable = 1;
  (void)::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &enable, sizeof(enable));
}

uint16_t localPort(SocketHandle socket) {
  SocketAddress address;
  socklen_t length = SocketAddress::capacity();
  // getsockname takes the buffer capacity in length and writes back the address size it filled.
  if (::getsockname(socket, address.rawForReceive(), &length) != 0) {
    return 0;
  }
  address.setLength(length);
  return address.port();
}

namespace {

std::atomic<uint64_t> closedSockets{0};

}  // namespace

void closeUdpSocket(SocketHandle socket) {
  if (socket != kNoSocket) {
    ::close(socket);
    // The release increment pairs with the acquire load in udpSocketCloseCount. The counter only
    // grows, so any change means at least one close happened.
    closedSockets.fetch_add(1, std::memory_order_release);
  }
}

uint64_t udpSocketCloseCount() { return closedSockets.load(std::memory_order_acquire); }

// This must be read right after the failing call, before another call can change errno.
int lastSystemError() { return errno; }

// Resource shortages map to StatusNoResources and a down host to StatusTransportError. Every other
// error falls to StatusUnsupportedAddress; EAFNOSUPPORT, for example, lands there.
int32_t socketCreateStatus(int systemError) {
  switch (systemError) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return StatusNoResources;
    case EHOSTDOWN:
      return StatusTransportError;
    default:
      return StatusUnsupportedAddress;
  }
}

// Each listed errno has its own status, and anything not listed, such as EINVAL, gives
// StatusOtherFailure.
int32_t socketBindStatus(int systemError) {
  switch (systemError) {
    case EADDRINUSE:
      return StatusAddressInUse;
    case ENOBUFS:
    case ENOMEM:
      return StatusNoResources;
    case EAFNOSUPPORT:
      return StatusUnsupportedAddress;
    case ENETUNREACH:
      return StatusTransportError;
    case EACCES:
      return StatusAccessDenied;
    default:
      return StatusOtherFailure;
  }
}

}  // namespace tovarin
