/*
 * Adds and looks up handles in a fixed array by a linear scan over the filled entries.
 */
#include "platform/SocketSet.h"

#include <algorithm>

namespace tovarin {

bool SocketSet::add(SocketHandle socket) {
  // The sentinel handle, a full set and a duplicate are all refused, so count_ never exceeds
  // kCapacity.
  if (socket == kNoSocket || count_ >= kCapacity || contains(socket)) {
    return false;
  }
  sockets_[count_++] = socket;
  return true;
}

bool SocketSet::contains(SocketHandle socket) const {
  return std::find(begin(), end(), socket) != end();
}

}  // namespace tovarin
