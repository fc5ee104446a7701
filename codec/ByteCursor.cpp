/*
 * Copies a byte block through the writer's single room check, so a short buffer fails the writer
 * and stays unwritten.
 */
#include "codec/ByteCursor.h"

#include <cstring>

namespace tovarin {

bool ByteWriter::putBytes(const uint8_t* bytes, uint32_t count) {
  if (bytes == nullptr && count != 0) {
    failed_ = true;
    return false;
  }
  uint8_t* target = reserve(count);
  if (target == nullptr) {
    return false;
  }
  // With count 0, bytes may be null, and memcpy must not get a null pointer even for zero bytes.
  if (count != 0) {
    std::memcpy(target, bytes, count);
  }
  return true;
}

}  // namespace tovarin
