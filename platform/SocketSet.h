#pragma once

#include <array>
#include <cstddef>

#include "platform/UdpSocket.h"

namespace tovarin {

// SocketSet is a fixed set of at most 64 sockets for the readiness wait.
// A socket already present is not added again, and a socket beyond the 64th
// is not added at all.
class SocketSet {
 public:
  static constexpr size_t kCapacity = 64;

  // add puts the socket into the set; false when it was already there, the
  // set is full or the handle is kNoSocket.
  bool add(SocketHandle socket);

  // contains tells whether the socket is in the set.
  bool contains(SocketHandle socket) const;

  // clear empties the set.
  void clear() { count_ = 0; }

  size_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  SocketHandle at(size_t index) const { return index < count_ ? sockets_[index] : kNoSocket; }

  const SocketHandle* begin() const { return sockets_.data(); }
  const SocketHandle* end() const { return sockets_.data() + count_; }

 private:
  std::array<SocketHandle, kCapacity> sockets_{};
  size_t count_ = 0;
};

}  // namespace tovarin
