#pragma once

#include <cstdint>

namespace tovarin {

// SnmpVersion is the message version a target speaks; the values are those
// of the msgVersion / version field on the wire.
enum SnmpVersion : int32_t {
  version1 = 0,
  version2c = 1,
  version3 = 3,
};

}  // namespace tovarin
