#pragma once

#include <cstdint>
#include <string>

namespace tovarin {

// interfaceIndexOf gives the index of the network interface called name
// (e.g. "lo" or "eth0"), the number an IPv6 link-local scope stands for.
// False (index untouched) for an empty name or one the system does not
// know. Any thread may call it.
[[nodiscard]] bool interfaceIndexOf(const std::string& name, uint32_t& index);

}  // namespace tovarin
