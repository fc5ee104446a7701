#include "platform/SystemError.h"

#include <string.h>

namespace tovarin {

bool systemErrorText(int code, std::string& text) {
  // Unlike strerror, this answers null for a code the system does not know
  // instead of making up an "Unknown error" text, and it is thread-safe.
  const char* description = strerrordesc_np(code);
  if (description == nullptr) {
    return false;
  }
  text = description;
  return true;
}

}  // namespace tovarin
