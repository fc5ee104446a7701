#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/SecureWipe.h"
#include "smi/WipingAllocator.h"

namespace tovarin {

// UsmBytes is the byte buffer of the USM for engine IDs, names, passwords and
// keys: its memory is wiped whenever the vector releases it.
using UsmBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

// UsmSpan is a borrowed, read-only byte range (an engine ID, a name, a key).
using UsmSpan = std::span<const uint8_t>;

namespace usm {

// bytesOf copies a borrowed range into an owned buffer.
inline UsmBytes bytesOf(UsmSpan bytes) { return UsmBytes(bytes.begin(), bytes.end()); }

// spanOf views an owned buffer as a borrowed range.
inline UsmSpan spanOf(const UsmBytes& bytes) { return {bytes.data(), bytes.size()}; }

// equal is true for two ranges of the same length and the same bytes.
inline bool equal(UsmSpan a, UsmSpan b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

// shrinkKey cuts a key buffer to length bytes, wiping the bytes it drops
// first (a shrinking vector keeps its memory, so they would survive).
inline void shrinkKey(UsmBytes& key, uint32_t length) {
  if (length < key.size()) {
    secureWipe(key.data() + length, key.size() - length);
    key.resize(length);
  }
}

}  // namespace usm
}  // namespace tovarin
