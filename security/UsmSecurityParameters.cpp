#include "security/UsmSecurityParameters.h"

#include <algorithm>

#include "codec/Ber.h"
#include "codec/BerTags.h"
#include "base/StatusCode.h"

namespace tovarin {

namespace {

constexpr size_t kIntWidth = 4;
// Upper bound of the six encoded fields: three strings of up to 128 bytes
// with 3-byte length fields, two more strings of up to 33 bytes, two integers.
constexpr uint32_t kMaxFieldsLength = 3 * (1 + 3 + 128) + 2 * (1 + 1 + 33) + 2 * (1 + 1 + 4);

template <size_t N>
bool copyInto(std::array<uint8_t, N>& field, uint32_t& fieldLength, UsmSpan value, uint32_t limit) {
  if (value.size() > limit) {
    return false;
  }
  std::copy(value.begin(), value.end(), field.begin());
  fieldLength = static_cast<uint32_t>(value.size());
  return true;
}

// readOctets reads one string field of at most capacity bytes into field.
template <size_t N>
const uint8_t* readOctets(const uint8_t* in, uint32_t& available, std::array<uint8_t, N>& field,
                          uint32_t capacity, uint32_t& length) {
  uint8_t tag = 0;
  uint32_t stored = std::min<uint32_t>(capacity, N);
  const uint8_t* next = berGetOctets(in, available, tag, field.data(), stored);
  if (next != nullptr) {
    length = stored;
  }
  return next;
}

// readCount reads a non-negative INTEGER field.
const uint8_t* readCount(const uint8_t* in, uint32_t& available, int32_t& value) {
  uint8_t tag = 0;
  int32_t read = 0;
  const uint8_t* next = berGetInt32(in, available, tag, read, kIntWidth);
  if (next == nullptr || read < 0) {
    return nullptr;
  }
  value = read;
  return next;
}

// encodeFields writes the six fields; authOffset receives the offset of the
// authentication parameters' value from out.
uint8_t* encodeFields(const UsmSecurityParameters& params, uint8_t* out, int32_t& room,
                      uint32_t& authOffset) {
  uint8_t* p =
      berPutOctets(out, room, kBerOctetString, params.engineId.data(), params.engineIdLength);
  p = p ? berPutInt32(p, room, kBerInteger, params.engineBoots, kIntWidth) : nullptr;
  p = p ? berPutInt32(p, room, kBerInteger, params.engineTime, kIntWidth) : nullptr;
  p = p ? berPutOctets(p, room, kBerOctetString, params.userName.data(), params.userNameLength)
        : nullptr;
  p = p ? berPutOctets(p, room, kBerOctetString, params.authParameters.data(),
                       params.authParametersLength)
        : nullptr;
  if (p == nullptr) {
    return nullptr;
  }
  // The value is the last part of its TLV.
  authOffset = static_cast<uint32_t>(p - out) - params.authParametersLength;
  return berPutOctets(p, room, kBerOctetString, params.privParameters.data(),
                      params.privParametersLength);
}

}  // namespace

bool UsmSecurityParameters::setEngineId(UsmSpan value) {
  return copyInto(engineId, engineIdLength, value, maxEngineIdLength);
}

bool UsmSecurityParameters::setUserName(UsmSpan value) {
  return copyInto(userName, userNameLength, value, maxUserNameLength);
}

bool UsmSecurityParameters::setPrivParameters(UsmSpan value) {
  return copyInto(privParameters, privParametersLength, value, maxParameterLength);
}

bool UsmSecurityParameters::setAuthParameterLength(uint32_t length) {
  if (length > maxParameterLength) {
    return false;
  }
  authParameters.fill(0);
  authParametersLength = length;
  return true;
}

int32_t parseUsmSecurityParameters(UsmSpan blob, UsmSecurityParameters& params) {
  if (blob.empty()) {
    return UsmParseError;
  }
  uint32_t available = static_cast<uint32_t>(blob.size());
  uint8_t tag = 0;
  const uint8_t* in = berGetHeader(blob.data(), available, tag);
  if (in == nullptr || tag != kBerSequence) {
    return UsmParseError;
  }
  // From here available counts the octets left inside the SEQUENCE.
  UsmSecurityParameters parsed;
  in = readOctets(in, available, parsed.engineId, UsmSecurityParameters::maxEngineIdLength + 1,
                  parsed.engineIdLength);
  // Keys are localized only for engine IDs of at most 32 bytes (RFC 3411
  // SnmpEngineID): a longer one is malformed.
  if (in == nullptr || parsed.engineIdLength > UsmSecurityParameters::maxEngineIdLength) {
    return UsmParseError;
  }
  in = readCount(in, available, parsed.engineBoots);
  in = in ? readCount(in, available, parsed.engineTime) : nullptr;
  in = in ? readOctets(in, available, parsed.userName, UsmSecurityParameters::maxUserNameLength,
                       parsed.userNameLength)
          : nullptr;
  in = in ? readOctets(in, available, parsed.authParameters,
                       UsmSecurityParameters::maxParameterLength, parsed.authParametersLength)
          : nullptr;
  if (in == nullptr) {
    return UsmParseError;
  }
  parsed.authParametersOffset =
      static_cast<uint32_t>(in - blob.data()) - parsed.authParametersLength;
  in = readOctets(in, available, parsed.privParameters, UsmSecurityParameters::maxParameterLength,
                  parsed.privParametersLength);
  if (in == nullptr || available != 0) {
    return UsmParseError;
  }
  params = parsed;
  return UsmSuccess;
}

int32_t encodeUsmSecurityParameters(UsmSecurityParameters& params, uint8_t* out, int32_t room,
                                    uint32_t& length) {
  // The fields go to a scratch area first: the SEQUENCE header in front of
  // them needs their total length.
  std::array<uint8_t, kMaxFieldsLength> fields{};
  int32_t fieldsRoom = static_cast<int32_t>(fields.size());
  uint32_t authOffset = 0;
  const uint8_t* fieldsEnd = encodeFields(params, fields.data(), fieldsRoom, authOffset);
  if (fieldsEnd == nullptr || out == nullptr) {
    return UsmFailure;
  }
  const uint32_t fieldsLength = static_cast<uint32_t>(fieldsEnd - fields.data());
  uint8_t* p = berPutSequenceHeader(out, room, kBerSequence, fieldsLength);
  if (p == nullptr || room < 0 || static_cast<uint32_t>(room) < fieldsLength) {
    return UsmFailure;
  }
  const uint32_t headerLength = static_cast<uint32_t>(p - out);
  std::copy_n(fields.data(), fieldsLength, p);
  length = headerLength + fieldsLength;
  params.authParametersOffset = headerLength + authOffset;
  return UsmSuccess;
}

}  // namespace tovarin
