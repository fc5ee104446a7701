#pragma once

#include <cstddef>
#include <string>

namespace tovarin {

// lookupIpv4Host asks the system resolver once for the IPv4 addresses of
// name and writes the first one as dotted text ("127.0.0.1") to dottedText.
// Returns false when the name is null or has no IPv4 address. The call may
// block while the resolver waits for the network.
[[nodiscard]] bool lookupIpv4Host(const char* name, std::string& dottedText);

// A test build may replace the system resolver with its own function, so that
// parsers can be fed arbitrary names without network traffic. Null restores
// the system resolver.
using HostLookupHook = bool (*)(const char* name, std::string& dottedText);
void setHostLookupHook(HostLookupHook hook);

// localHostName writes the name of this machine (at most 255 characters) to
// name. Returns false when the system cannot tell it.
[[nodiscard]] bool localHostName(std::string& name);

}  // namespace tovarin
