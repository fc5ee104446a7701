/*
 * Zeroes memory with explicit_bzero, which the compiler may not remove as a dead store. Afterwards
 * it passes the range to an optional test hook.
 */
#include "platform/SecureWipe.h"

#include <string.h>

namespace tovarin {

namespace {
WipeHook wipeHook = nullptr;
}

void secureWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) {
    return;
  }
  explicit_bzero(data, size);
  if (wipeHook != nullptr) {
    wipeHook(data, size);
  }
}

void setWipeHook(WipeHook hook) { wipeHook = hook; }

}  // namespace tovarin
