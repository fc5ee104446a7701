/*
 * Checks how socket creation and bind errors map to status codes, SocketAddress text conversion,
 * and UDP send and receive over loopback. BoundSocket opens and binds a socket to a port the
 * system picks; the tests send to that port, wait with waitReadable on the system poll, then read
 * the datagram.
 */
#include "platform/UdpSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/ReadinessWait.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

TEST(SocketErrorMapping, SocketCreation) {
  struct Case {
    int error;
    int32_t status;
  };
  // Resource errors map to NoResources, EHOSTDOWN to a transport error, and the other listed
  // errors to UnsupportedAddress.
  const Case cases[] = {
      {EMFILE, StatusNoResources},
      {ENFILE, StatusNoResources},
      {ENOBUFS, StatusNoResources},
      {ENOMEM, StatusNoResources},
      {EHOSTDOWN, StatusTransportError},
      {EADDRINUSE, StatusUnsupportedAddress},
      {EAFNOSUPPORT, StatusUnsupportedAddress},
      {ENETUNREACH, StatusUnsupportedAddress},
      {EACCES, StatusUnsupportedAddress},
      {EINVAL, StatusUnsupportedAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(socketCreateStatus(c.error), c.status);
  }
}

TEST(SocketErrorMapping, Bind) {
  struct Case {
    int error;
    int32_t status;
  };
  // The same errors map differently for bind: EMFILE and ENFILE become OtherFailure, ENETUNREACH a
  // transport error, EACCES AccessDenied.
  const Case cases[] = {
      {EMFILE, StatusOtherFailure},
      {ENFILE, StatusOtherFailure},
      {ENOBUFS, StatusNoResources},
      {ENOMEM, StatusNoResources},
      {EHOSTDOWN, StatusOtherFailure},
      {EADDRINUSE, StatusAddressInUse},
      {EAFNOSUPPORT, StatusUnsupportedAddress},
      {ENETUNREACH, StatusTransportError},
      {EACCES, StatusAccessDenied},
      {EINVAL, StatusOtherFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(socketBindStatus(c.error), c.status);
  }
}

TEST(SocketAddress, ConvertsTextsBothWays) {
  SocketAddress v4;
  ASSERT_TRUE(v4.setIpv4("10.0.0.1", 161));
  EXPECT_TRUE(v4.isIpv4());
  EXPECT_EQ(v4.ipText(), "10.0.0.1");
  EXPECT_EQ(v4.port(), 161);
  // length() is the size of the matching system address structure, here sockaddr_in.
  EXPECT_EQ(v4.length(), sizeof(sockaddr_in));

  SocketAddress v6;
  ASSERT_TRUE(v6.setIpv6("fe80::1", 1161, 4));
  EXPECT_TRUE(v6.isIpv6());
  EXPECT_EQ(v6.ipText(), "fe80::1");
  EXPECT_EQ(v6.port(), 1161);
  EXPECT_EQ(v6.scopeId(), 4u);
  EXPECT_EQ(v6.length(), sizeof(sockaddr_in6));

  SocketAddress bad;
  EXPECT_FALSE(bad.setIpv4("10.0.0.256", 1));
  EXPECT_FALSE(bad.setIpv6("fe80::1%4", 1, 0));  // the scope goes separately
  EXPECT_FALSE(bad.setIpv4(nullptr, 1));
  // After only failed setters the address reports no IPv4 family, empty text and port 0.
  EXPECT_FALSE(bad.isIpv4());
  EXPECT_EQ(bad.ipText(), "");
  EXPECT_EQ(bad.port(), 0);
}

// A bound loopback socket with the port the system chose.
struct BoundSocket {
  // Port 0 lets the system choose; IPv6 binds the wildcard address, IPv4 binds loopback. ok is
  // false if any step fails, and then port stays 0.
  explicit BoundSocket(bool ipv6) {
    handle = openUdpSocket(ipv6);
    SocketAddress any;
    bool converted = ipv6 ? any.setIpv6("::", 0, 0) : any.setIpv4("127.0.0.1", 0);
    ok = handle != kNoSocket && converted && bindUdpSocket(handle, any);
    port = ok ? localPort(handle) : 0;
  }
  ~BoundSocket() { closeUdpSocket(handle); }
  SocketHandle handle;
  bool ok;
  uint16_t port;
};

TEST(UdpSocket, SendsAndReceivesOverLoopback) {
  BoundSocket receiver(false);
  BoundSocket sender(false);
  ASSERT_TRUE(receiver.ok && sender.ok);
  SocketAddress to;
  ASSERT_TRUE(to.setIpv4("127.0.0.1", receiver.port));
  const std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
  ASSERT_TRUE(sendDatagramTo(sender.handle, payload.data(), payload.size(), to));

  SocketSet set;
  set.add(receiver.handle);
  // Waiting first keeps the read from running before the datagram arrives.
  ASSERT_EQ(waitReadable(systemPollSyscall(), set, 5, 0), 1);
  std::vector<uint8_t> buffer(16);
  SocketAddress from;
  ssize_t got = receiveDatagramFrom(receiver.handle, buffer.data(), buffer.size(), &from);
  ASSERT_EQ(got, 5);
  buffer.resize(5);
  EXPECT_EQ(buffer, payload);
  EXPECT_EQ(from.ipText(), "127.0.0.1");
  // The source port is the sender's bound port, so the reply address is usable.
  EXPECT_EQ(from.port(), sender.port);
}

TEST(UdpSocket, IpV6SocketReachesIpv4MappedDestination) {
  BoundSocket receiver(false);
  BoundSocket sender(true);
  ASSERT_TRUE(receiver.ok && sender.ok);
  SocketAddress to;
  // An IPv6 socket bound on :: sends to an IPv4-mapped address and reaches a plain IPv4 receiver.
  ASSERT_TRUE(to.setIpv6("::ffff:127.0.0.1", receiver.port, 0));
  const uint8_t byte = 42;
  ASSERT_TRUE(sendDatagramTo(sender.handle, &byte, 1, to));
  SocketSet set;
  set.add(receiver.handle);
  ASSERT_EQ(waitReadable(systemPollSyscall(), set, 5, 0), 1);
  uint8_t got = 0;
  SocketAddress from;
  EXPECT_EQ(receiveDatagramFrom(receiver.handle, &got, 1, &from), 1);
  EXPECT_EQ(got, 42);
}

TEST(UdpSocket, ReceiveWithoutDatagramFailsInsteadOfBlocking) {
  BoundSocket socket(false);
  ASSERT_TRUE(socket.ok);
  uint8_t buffer[4];
  SocketAddress from;
  // Nothing was sent, so the call returns -1 at once instead of waiting for data.
  EXPECT_EQ(receiveDatagramFrom(socket.handle, buffer, sizeof(buffer), &from), -1);
}

TEST(UdpSocket, SecondBindToSamePortIsAddressInUse) {
  BoundSocket first(false);
  ASSERT_TRUE(first.ok);
  SocketHandle second = openUdpSocket(false);
  ASSERT_NE(second, kNoSocket);
  SocketAddress same;
  ASSERT_TRUE(same.setIpv4("127.0.0.1", first.port));
  EXPECT_FALSE(bindUdpSocket(second, same));
  // The error is read before closeUdpSocket, whose own system calls could replace it.
  EXPECT_EQ(socketBindStatus(lastSystemError()), StatusAddressInUse);
  closeUdpSocket(second);
}

}  // namespace
