#include "codec/ByteString.h"

#include <cstring>
#include <new>

namespace tovarin {

std::unique_ptr<uint8_t[]> copyBytesTerminated(const uint8_t* bytes, size_t n) {
  // Guard the n + 1 below against wrapping to 0.
  if ((bytes == nullptr && n != 0) || n == SIZE_MAX) {
    return nullptr;
  }
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[n + 1]);
  if (copy == nullptr) {
    return nullptr;
  }
  if (n != 0) {
    std::memcpy(copy.get(), bytes, n);
  }
  copy[n] = 0;
  return copy;
}

bool bytesEqual(const uint8_t* a, size_t lengthA, const uint8_t* b, size_t lengthB) {
  if (lengthA != lengthB) {
    return false;
  }
  if (lengthA != 0 && (a == nullptr || b == nullptr)) {
    return a == b;
  }
  // Fold every difference in, so that keys and digests compare in constant time.
  uint8_t difference = 0;
  for (size_t i = 0; i < lengthA; ++i) {
    difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace tovarin
