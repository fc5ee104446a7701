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

// SecurityModel identifies how a message is secured (RFC 3411): the
// community of v1 or v2c, or the USM, the only model v3 speaks here.
enum SecurityModel : int32_t {
  securityModelV1 = 1,
  securityModelV2c = 2,
  securityModelUsm = 3,
};

}  // namespace tovarin
