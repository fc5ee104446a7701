#pragma once

#include <cstring>
#include <string>

#include "platform/Resolver.h"

using namespace tovarin;

// FakeResolver replaces the system resolver while it lives: "router" is
// 192.0.2.7 and every other name is unknown. It counts the lookups, so tests
// can see how often a name was asked for, and keeps random texts away from
// the network.
class FakeResolver {
 public:
  FakeResolver() {
    lookups = 0;
    setHostLookupHook(&FakeResolver::lookup);
  }
  ~FakeResolver() { setHostLookupHook(nullptr); }
  FakeResolver(const FakeResolver&) = delete;
  FakeResolver& operator=(const FakeResolver&) = delete;

  static inline int lookups = 0;

 private:
  static bool lookup(const char* name, std::string& dottedText) {
    ++lookups;
    if (strcmp(name, "router") == 0) {
      dottedText = "192.0.2.7";
      return true;
    }
    return false;
  }
};
