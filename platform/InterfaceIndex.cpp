/*
 * Looks up a network interface's index by name through if_nametoindex.
 */
#include "platform/InterfaceIndex.h"

#include <net/if.h>

namespace tovarin {

bool interfaceIndexOf(const std::string& name, uint32_t& index) {
  // Names of IF_NAMESIZE or more characters, or with a NUL, are refused first; c_str would cut the
  // name at the NUL.
  if (name.empty() || name.size() >= IF_NAMESIZE || name.find('\0') != std::string::npos) {
    return false;
  }
  const unsigned found = if_nametoindex(name.c_str());
  // if_nametoindex returns 0 when no interface has that name.
  if (found == 0) {
    return false;
  }
  index = found;
  return true;
}

}  // namespace tovarin
