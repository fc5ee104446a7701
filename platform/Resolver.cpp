/*
 * Turns host names into dotted IPv4 text with getaddrinfo, unless a test has installed a
 * replacement function through setHostLookupHook. It also reads this machine's own host name with
 * gethostname.
 */
#include "platform/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace tovarin {

namespace {

HostLookupHook hostLookupHook = nullptr;

bool systemLookupIpv4Host(const char* name, std::string& dottedText) {
  addrinfo hints{};
  hints.ai_family = AF_INET;  // host names only ever give IPv4 addresses
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* results = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &results) != 0 || results == nullptr) {
    return false;
  }
  bool found = false;
  // The loop stops at the first entry that converts to text. Entries of another family, or with no
  // address or a short address, are skipped.
  for (const addrinfo* entry = results; entry != nullptr && !found; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr ||
        entry->ai_addrlen < sizeof(sockaddr_in)) {
      continue;
    }
    const auto* socketAddress = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    std::array<char, INET_ADDRSTRLEN> text{};
    if (inet_ntop(AF_INET, &socketAddress->sin_addr, text.data(), text.size()) != nullptr) {
      dottedText = text.data();
      found = true;
    }
  }
  // The result list is freed whether or not a usable entry was found.
  freeaddrinfo(results);
  return found;
}

}  // namespace

bool lookupIpv4Host(const char* name, std::string& dottedText) {
  if (name == nullptr) {
    return false;
  }
  if (hostLookupHook != nullptr) {
    return hostLookupHook(name, dottedText);
  }
  return systemLookupIpv4Host(name, dottedText);
}

void setHostLookupHook(HostLookupHook hook) { hostLookupHook = hook; }

bool localHostName(std::string& name) {
  constexpr size_t kMaxHostName = 255;
  std::array<char, kMaxHostName + 1> buffer{};
  // Passing 255 rather than the full buffer size keeps the last byte free for the terminator
  // written below.
  if (gethostname(buffer.data(), kMaxHostName) != 0) {
    return false;
  }
  buffer[kMaxHostName] = '\0';  // POSIX leaves truncated names unterminated
  name = buffer.data();
  return true;
}

}  // namespace tovarin
