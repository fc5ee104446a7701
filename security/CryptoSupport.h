#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/SecureWipe.h"

struct ltc_cipher_descriptor;

namespace tovarin {

// Small helpers shared by the protocol objects.

// ScopedWipe wipes a range of memory when it goes out of scope, so that
// key material and cipher state are cleared on every return path.
class ScopedWipe {
 public:
  ScopedWipe(void* data, size_t size) : data_(data), size_(size) {}
  template <typename T>
  explicit ScopedWipe(T& object) : data_(&object), size_(sizeof(T)) {}
  ~ScopedWipe() { secureWipe(data_, size_); }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  void* data_;
  size_t size_;
};

// putBigEndian32 writes value as four big-endian bytes at out.
inline void putBigEndian32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

// cipherIndexOf registers the LibTomCrypt cipher (registering twice is
// harmless) and returns its index in the registry, or -1.
int cipherIndexOf(const ltc_cipher_descriptor& cipher);

}  // namespace tovarin
