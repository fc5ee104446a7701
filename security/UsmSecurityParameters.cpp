/*
 * Reads and writes msgSecurityParameters as one BER SEQUENCE of six fields in a fixed order. The
 * parser walks the fields one by one and stops at the first failure. It fills a local copy and
 * hands it to the caller only when every field has decoded. The encoder and
 * usmSecurityParametersLength both use fieldsLength, so the predicted length matches what is
 * written. The encoder also records where the authentication and privacy values sit, counted from
 * the first encoded byte.
 */
#include "security/UsmSecurityParameters.h"

#include <algorithm>

#include "codec/Ber.h"
#include "codec/BerTags.h"
#include "base/StatusCode.h"

namespace tovarin {

namespace {

constexpr size_t kIntWidth = 4;

template <size_t N>
bool copyInto(std::array<uint8_t, N>& field, uint32_t& fieldLength, UsmSpan value, uint32_t limit) {
  // Each caller passes a limit no larger than N, so the copy stays inside the array; a refused
  // value leaves both the array and its length untouched.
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
  // stored enters as the most bytes the read may take, capped at the array size, and becomes the
  // field's length only on success; on failure length keeps its previous value.
  uint32_t stored = std::min<uint32_t>(capacity, N);
  const uint8_t* next = ber::getOctets(in, available, tag, field.data(), stored);
  if (next != nullptr) {
    length = stored;
  }
  return next;
}

// readCount reads a non-negative INTEGER field.
const uint8_t* readCount(const uint8_t* in, uint32_t& available, int32_t& value) {
  uint8_t tag = 0;
  int32_t read = 0;
  const uint8_t* next = ber::getInt32(in, available, tag, read, kIntWidth);
  // A failed or negative read leaves value unchanged and ends the parse through the null return.
  if (next == nullptr || read < 0) {
    return nullptr;
  }
  value = read;
  return next;
}

// fieldsLength is the length of the six encoded fields.
uint64_t fieldsLength(const UsmSecurityParameters& params) {
  // Each term is a whole TLV (tag, length octets and value), and both the length query and the
  // encoder use this sum, so they cannot disagree.
  return ber::elementLength(params.engineIdLength) + ber::int32Length(params.engineBoots) +
         ber::int32Length(params.engineTime) + ber::elementLength(params.userNameLength) +
         ber::elementLength(params.authParametersLength) +
         ber::elementLength(params.privParametersLength);
}

// encodeFields writes the six fields; authOffset and privOffset receive the
// offsets of the two parameters' values from out.
uint8_t* encodeFields(const UsmSecurityParameters& params, uint8_t* out, int32_t& room,
                      uint32_t& authOffset, uint32_t& privOffset) {
  uint8_t* p =
      ber::putOctets(out, room, kBerOctetString, params.engineId.data(), params.engineIdLength);
  // Once a write fails, p stays null and every later write is skipped.
  p = p ? ber::putInt32(p, room, kBerInteger, params.engineBoots, kIntWidth) : nullptr;
  p = p ? ber::putInt32(p, room, kBerInteger, params.engineTime, kIntWidth) : nullptr;
  p = p ? ber::putOctets(p, room, kBerOctetString, params.userName.data(), params.userNameLength)
        : nullptr;
  p = p ? ber::putOctets(p, room, kBerOctetString, params.authParameters.data(),
                         params.authParametersLength)
        : nullptr;
  // Subtracting the value length from the position after the auth TLV gives the value's start:
  // with p 40 bytes past out and a 12-byte value, authOffset is 28. These offsets count from out,
  // the start of the fields, not from the SEQUENCE header.
  if (p == nullptr) {
    return nullptr;
  }
  // Each value is the last part of its TLV.
  authOffset = static_cast<uint32_t>(p - out) - params.authParametersLength;
  p = ber::putOctets(p, room, kBerOctetString, params.privParameters.data(),
                     params.privParametersLength);
  if (p != nullptr) {
    // On failure authOffset may already be set, but the caller then returns without using either
    // offset.
    privOffset = static_cast<uint32_t>(p - out) - params.privParametersLength;
  }
  return p;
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
  // The whole array is zeroed, not just the first length bytes, so nothing from earlier content
  // stays behind.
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
  const uint8_t* in = ber::getHeader(blob.data(), available, tag);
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
  // This offset counts from blob's first byte, SEQUENCE header included: if in is 60 bytes past
  // blob.data() after a 12-byte value, the value starts at 48.
  parsed.authParametersOffset =
      static_cast<uint32_t>(in - blob.data()) - parsed.authParametersLength;
  in = readOctets(in, available, parsed.privParameters, UsmSecurityParameters::maxParameterLength,
                  parsed.privParametersLength);
  // A non-zero available means octets remain inside the SEQUENCE after the privacy parameters.
  if (in == nullptr || available != 0) {
    return UsmParseError;
  }
  // params changes only here, so a failed parse leaves it as it was; privParametersOffset comes
  // out 0 because the parser never sets it.
  params = parsed;
  return UsmSuccess;
}

uint32_t usmSecurityParametersLength(const UsmSecurityParameters& params) {
  // The fields are bounded by the arrays: far from any overflow.
  return static_cast<uint32_t>(ber::elementLength(fieldsLength(params)));
}

int32_t encodeUsmSecurityParameters(UsmSecurityParameters& params, uint8_t* out, int32_t room,
                                    uint32_t& length) {
  // The fields' length is measured first, so that they are written straight
  // behind the SEQUENCE header.
  if (params.engineIdLength > params.engineId.size() ||
      params.userNameLength > params.userName.size() ||
      params.authParametersLength > params.authParameters.size() ||
      params.privParametersLength > params.privParameters.size()) {
    // The lengths are checked against the arrays before anything is measured or read, since
    // fieldsLength and encodeFields rely on them.
    return UsmFailure;
  }
  const uint32_t content = static_cast<uint32_t>(fieldsLength(params));
  uint8_t* p = out == nullptr ? nullptr : ber::putSequenceHeader(out, room, kBerSequence, content);
  // room is tested for a negative value before the cast; after the header it must still hold every
  // content byte.
  if (p == nullptr || room < 0 || static_cast<uint32_t>(room) < content) {
    return UsmFailure;
  }
  const uint32_t headerLength = static_cast<uint32_t>(p - out);
  uint32_t authOffset = 0;
  uint32_t privOffset = 0;
  if (encodeFields(params, p, room, authOffset, privOffset) == nullptr) {
    return UsmFailure;
  }
  length = headerLength + content;
  // The field offsets are shifted past the header: a 2-byte header and an authOffset of 30 give
  // 32.
  params.authParametersOffset = headerLength + authOffset;
  params.privParametersOffset = headerLength + privOffset;
  return UsmSuccess;
}

}  // namespace tovarin
