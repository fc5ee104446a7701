#pragma once

// Header-only so that any test program can include it: the test build
// compiles only *_test.cpp files.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ReadinessWait.h"
#include "platform/SocketAddress.h"
#include "platform/SocketSet.h"
#include "platform/UdpSocket.h"

using namespace tovarin;

// FakeAgent is a UDP socket on a loopback address with a port chosen by the
// system. Tests use it as a silent agent that counts what it receives, or
// answer requests from it by hand.
class FakeAgent {
 public:
  struct Datagram {
    std::vector<uint8_t> bytes;
    SocketAddress from;
  };

  // FakeAgent binds to 127.0.0.1 (or ::1 with ipv6).
  explicit FakeAgent(bool ipv6 = false) : ipv6_(ipv6) {
    socket_ = openUdpSocket(ipv6);
    SocketAddress local;
    const bool converted = ipv6 ? local.setIpv6("::1", 0, 0) : local.setIpv4("127.0.0.1", 0);
    if (socket_ == kNoSocket || !converted || !bindUdpSocket(socket_, local)) {
      closeUdpSocket(socket_);
      socket_ = kNoSocket;
      return;
    }
    port_ = localPort(socket_);
  }
  ~FakeAgent() { closeUdpSocket(socket_); }
  FakeAgent(const FakeAgent&) = delete;
  FakeAgent& operator=(const FakeAgent&) = delete;

  bool ok() const { return socket_ != kNoSocket && port_ != 0; }
  uint16_t port() const { return port_; }

  // address is the agent's text form for a UdpAddress ("127.0.0.1/port").
  std::string address() const {
    return (ipv6_ ? std::string("[::1]/") : std::string("127.0.0.1/")) + std::to_string(port_);
  }

  // receive waits up to timeoutMs for one datagram; false on timeout.
  bool receive(Datagram& out, int timeoutMs) {
    SocketSet set;
    set.add(socket_);
    if (waitReadable(systemPollSyscall(), set, timeoutMs / 1000, (timeoutMs % 1000) * 1000) <= 0) {
      return false;
    }
    out.bytes.assign(4097, 0);
    ssize_t got = receiveDatagramFrom(socket_, out.bytes.data(), out.bytes.size(), &out.from);
    if (got < 0) {
      return false;
    }
    out.bytes.resize(static_cast<size_t>(got));
    return true;
  }

  // countReceived counts the datagrams that arrive until quietMs pass
  // without one.
  int countReceived(int quietMs) {
    int count = 0;
    Datagram datagram;
    while (receive(datagram, quietMs)) {
      ++count;
    }
    return count;
  }

  // growReceiveBuffer lets the socket hold a burst of datagrams (thousands
  // of requests sent at once).
  void growReceiveBuffer() { (void)setReceiveBufferSize(socket_, 8 * 1024 * 1024); }

  // sendTo sends bytes from this agent's socket.
  bool sendTo(const std::vector<uint8_t>& bytes, const SocketAddress& to) {
    return sendDatagramTo(socket_, bytes.data(), bytes.size(), to);
  }

 private:
  bool ipv6_;
  SocketHandle socket_ = kNoSocket;
  uint16_t port_ = 0;
};

// freeUdpPort returns a port that was free on both loopback addresses a
// moment ago (bound to port 0, then released).
inline uint16_t freeUdpPort() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    SocketHandle v4 = openUdpSocket(false);
    SocketAddress local;
    uint16_t port = 0;
    if (v4 != kNoSocket && local.setIpv4("127.0.0.1", 0) && bindUdpSocket(v4, local)) {
      port = localPort(v4);
    }
    SocketHandle v6 = openUdpSocket(true);
    SocketAddress local6;
    const bool v6Free =
        v6 != kNoSocket && local6.setIpv6("::1", port, 0) && bindUdpSocket(v6, local6);
    closeUdpSocket(v4);
    closeUdpSocket(v6);
    if (port != 0 && v6Free) {
      return port;
    }
  }
  return 0;
}

// loopbackAddress is 127.0.0.1 at port, as a system socket address.
inline SocketAddress loopbackAddress(uint16_t port) {
  SocketAddress address;
  (void)address.setIpv4("127.0.0.1", port);
  return address;
}
