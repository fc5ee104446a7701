/*
 * Compares addresses by their text forms, each read through textPtr, which rebuilds a stale cached
 * text before returning it.
 */
#include "address/Address.h"

#include <cstring>

namespace tovarin {

bool operator==(const Address& left, const Address& right) {
  return strcmp(left.textPtr(), right.textPtr()) == 0;
}

bool operator==(const Address& address, const char* text) {
  if (text == nullptr) {
    return !address.isValid();
  }
  return strcmp(address.textPtr(), text) == 0;
}

}  // namespace tovarin
