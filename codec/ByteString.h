#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tovarin {

// Byte-string helpers for engine IDs, user names and keys.

// copyBytesTerminated returns a new buffer of n + 1 bytes holding the n bytes
// at bytes followed by a 0 byte, or null when memory runs out (or bytes is
// null while n is not 0). The caller owns the buffer.
std::unique_ptr<uint8_t[]> copyBytesTerminated(const uint8_t* bytes, size_t n);

// bytesEqual is true when both lengths are equal and every byte matches; two
// empty strings are equal. The time taken depends on the lengths only, never
// on where the bytes differ.
[[nodiscard]] bool bytesEqual(const uint8_t* a, size_t lengthA, const uint8_t* b, size_t lengthB);

}  // namespace tovarin
