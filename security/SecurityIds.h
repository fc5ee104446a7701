#pragma once

#include <cstdint>

#include "address/SnmpVersion.h"  // the security models

namespace tovarin {

// Numeric identifiers of the SNMPv3 security parameters. They are plain
// signed 32-bit values shared by the tool's options, the message processing
// and the USM, so they convert to int32_t without a cast.

// SecurityLevel of a v3 message (RFC 3411 msgFlags in numeric form).
enum SecurityLevel : int32_t {
  noAuthNoPriv = 1,
  authNoPriv = 2,
  authPriv = 3,
};

// AuthProtocolId names an authentication protocol; authNone is never
// registered as an object, the suite answers it itself.
enum AuthProtocolId : int32_t {
  authNone = 1,
  authMD5 = 2,     // HMAC-MD5-96
  authSHA = 3,     // HMAC-SHA-96
  authSHA224 = 4,  // HMAC-SHA-224 with a 16-byte MAC (RFC 7860)
  authSHA256 = 5,  // HMAC-SHA-256 with a 24-byte MAC
  authSHA384 = 6,  // HMAC-SHA-384 with a 32-byte MAC
  authSHA512 = 7,  // HMAC-SHA-512 with a 48-byte MAC
};

// PrivProtocolId names a privacy protocol; privNone is never registered.
enum PrivProtocolId : int32_t {
  privNone = 1,
  privDES = 2,      // CBC-DES
  priv3DES = 3,     // 3DES-EDE in CBC mode
  privAES128 = 4,   // AES-128 in CFB-128
  privIDEA = 9,     // IDEA in CFB-64
  privAES192 = 20,  // AES-192 in CFB-128
  privAES256 = 21,  // AES-256 in CFB-128
  // AES-192/256 whose short localized keys are extended by password-to-key
  // chaining (as 3DES) rather than by hash chaining.
  privAES192C = 22,
  privAES256C = 23,
};

}  // namespace tovarin
