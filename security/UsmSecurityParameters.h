#pragma once

#include <array>
#include <cstdint>

#include "security/UsmBytes.h"

namespace tovarin {

// UsmSecurityParameters is msgSecurityParameters of a v3 message (RFC 3414
// section 2.4): one BER SEQUENCE of engine ID, boots, time, user name,
// authentication parameters and privacy parameters. The arrays are sized for
// the largest values accepted on input.
struct UsmSecurityParameters {
  // The parser reads up to 33 engine ID bytes so that an over-long ID is
  // recognised and refused rather than silently cut.
  static constexpr uint32_t maxEngineIdLength = 32;
  static constexpr uint32_t maxUserNameLength = 32;
  static constexpr uint32_t maxParameterLength = 128;

  std::array<uint8_t, maxEngineIdLength + 1> engineId{};
  uint32_t engineIdLength = 0;
  int32_t engineBoots = 0;
  int32_t engineTime = 0;
  std::array<uint8_t, maxUserNameLength> userName{};
  uint32_t userNameLength = 0;
  std::array<uint8_t, maxParameterLength> authParameters{};
  uint32_t authParametersLength = 0;
  // authParametersOffset is where the authentication parameters' value
  // starts, counted from the first byte of the encoding.
  uint32_t authParametersOffset = 0;
  std::array<uint8_t, maxParameterLength> privParameters{};
  uint32_t privParametersLength = 0;
  // privParametersOffset is where the privacy parameters' value starts,
  // counted like authParametersOffset (set by the encoder only).
  uint32_t privParametersOffset = 0;

  UsmSpan engineIdSpan() const { return {engineId.data(), engineIdLength}; }
  UsmSpan userNameSpan() const { return {userName.data(), userNameLength}; }
  UsmSpan privParametersSpan() const { return {privParameters.data(), privParametersLength}; }

  // setEngineId / setUserName / setPrivParameters copy a value in. False
  // (nothing changed) when it is longer than the field allows on output.
  [[nodiscard]] bool setEngineId(UsmSpan value);
  [[nodiscard]] bool setUserName(UsmSpan value);
  [[nodiscard]] bool setPrivParameters(UsmSpan value);
  // setAuthParameterLength makes the authentication parameters length zero
  // bytes (the MAC is written over them later). False above 128.
  [[nodiscard]] bool setAuthParameterLength(uint32_t length);
};

// parseUsmSecurityParameters reads the encoding in blob into params: 1400,
// or 1409 (UsmParseError) for anything malformed: another tag than SEQUENCE,
// a field that does not decode, an engine ID over 32 bytes, a negative boots
// or time, a user name over 32 bytes, parameters over 128 bytes, or bytes
// left inside the SEQUENCE after the six fields. Bytes after the SEQUENCE
// are not looked at.
[[nodiscard]] int32_t parseUsmSecurityParameters(UsmSpan blob, UsmSecurityParameters& params);

// usmSecurityParametersLength is the length of the SEQUENCE that
// encodeUsmSecurityParameters writes for params.
[[nodiscard]] uint32_t usmSecurityParametersLength(const UsmSecurityParameters& params);

// encodeUsmSecurityParameters writes params as a SEQUENCE with universal
// tags into out (room bytes free), in one pass: 1400 with length set to the
// encoding's length and params.authParametersOffset and
// params.privParametersOffset to the offsets of the two parameters'
// values; 1401 when it does not fit.
[[nodiscard]] int32_t encodeUsmSecurityParameters(UsmSecurityParameters& params, uint8_t* out,
                                                  int32_t room, uint32_t& length);

}  // namespace tovarin
