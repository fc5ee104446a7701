// Parses the input as msgSecurityParameters (parseUsmSecurityParameters).
// What parses is encoded again and parsed once more: the fields must come
// back unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "security/USM.h"
#include "security/UsmSecurityParameters.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

// Each memcmp runs only after the matching lengths compared equal, so it reads the same number of
// valid octets from both sides. The MAC bytes are left out; only their length is compared.
bool sameFields(const UsmSecurityParameters& a, const UsmSecurityParameters& b) {
  return a.engineIdLength == b.engineIdLength &&
         std::memcmp(a.engineId.data(), b.engineId.data(), a.engineIdLength) == 0 &&
         a.engineBoots == b.engineBoots && a.engineTime == b.engineTime &&
         a.userNameLength == b.userNameLength &&
         std::memcmp(a.userName.data(), b.userName.data(), a.userNameLength) == 0 &&
         a.authParametersLength == b.authParametersLength &&
         a.privParametersLength == b.privParametersLength &&
         std::memcmp(a.privParameters.data(), b.privParameters.data(), a.privParametersLength) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UsmSecurityParameters params;
  const int32_t status = parseUsmSecurityParameters(UsmSpan(data, size), params);
  // A malformed input may fail only with UsmParseError. Any other status code is a failure of the
  // harness.
  if (status != UsmSuccess) {
    FUZZ_CHECK(status == UsmParseError);
    return 0;
  }
  // Every decoded length must fit the fixed capacity of its array.
  FUZZ_CHECK(params.engineIdLength <= UsmSecurityParameters::maxEngineIdLength);
  FUZZ_CHECK(params.userNameLength <= UsmSecurityParameters::maxUserNameLength);
  FUZZ_CHECK(params.authParametersLength <= UsmSecurityParameters::maxParameterLength);
  FUZZ_CHECK(params.privParametersLength <= UsmSecurityParameters::maxParameterLength);
  // Boots and time are signed fields, so the parser must never store a negative value.
  FUZZ_CHECK(params.engineBoots >= 0 && params.engineTime >= 0);
  // The MAC must lie inside the input, so the in-place comparison below reads input octets only.
  // For example, 12 octets at offset 40 need size of at least 52.
  FUZZ_CHECK(params.authParametersOffset + params.authParametersLength <= size);
  // The MAC is later checked and written in place at this offset.
  FUZZ_CHECK(std::memcmp(data + params.authParametersOffset, params.authParameters.data(),
                         params.authParametersLength) == 0);

  std::array<uint8_t, 512> out{};
  uint32_t length = 0;
  // The encoder takes a non-const reference, so params stays untouched for sameFields. The offset
  // the re-parse reports is compared with copy's offset rather than params', since the re-encoded
  // bytes need not put the MAC where the input did.
  UsmSecurityParameters copy = params;
  FUZZ_CHECK(encodeUsmSecurityParameters(copy, out.data(), static_cast<int32_t>(out.size()),
                                         length) == UsmSuccess);
  FUZZ_CHECK(length <= out.size());
  UsmSecurityParameters again;
  // Whatever the encoder produced from parsed fields must parse again.
  FUZZ_CHECK(parseUsmSecurityParameters(UsmSpan(out.data(), length), again) == UsmSuccess);
  FUZZ_CHECK(sameFields(params, again));
  FUZZ_CHECK(again.authParametersOffset == copy.authParametersOffset);
  return 0;
}
