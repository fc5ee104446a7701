/*
 * Fills a buffer from getrandom, calling it again until every byte is written, because one call
 * may return fewer bytes than asked.
 */
#include "platform/OsRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace tovarin {

bool fillRandom(void* data, size_t size) {
  auto* out = static_cast<uint8_t*>(data);
  while (size > 0) {
    ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      // A signal interrupted the call before any bytes arrived; retry with the same position.
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace tovarin
