/*
 * Tests the encoder and parser of msgSecurityParameters, a BER SEQUENCE of six fields. Fields are
 * set through UsmSecurityParameters setters that refuse over-long values.
 * encodeUsmSecurityParameters then writes the bytes and records where the authentication and
 * privacy values start, and usmSecurityParametersLength must predict that size exactly. Parsing is
 * checked on a hand-built encoding, at the field limits, on malformed inputs that must give
 * UsmParseError, and on random and mutated bytes that may give only success or a parse error.
 */
#include "security/UsmSecurityParameters.h"

#include <gtest/gtest.h>

#include <random>

#include "UsmTestSupport.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

using namespace usmtest;

// blob builds msgSecurityParameters from its six fields as given.
Bytes blob(const Bytes& engineId, const Bytes& boots, const Bytes& time, const Bytes& user,
           const Bytes& auth, const Bytes& priv, const Bytes& extra = {}) {
  // Boots and time are passed in already encoded, so tests can supply other tags or bad integers,
  // and extra is appended inside the SEQUENCE after the privacy field.
  return tlv(kBerSequence,
             concat({tlv(kBerOctetString, engineId), boots, time, tlv(kBerOctetString, user),
                     tlv(kBerOctetString, auth), tlv(kBerOctetString, priv), extra}));
}

TEST(UsmSecurityParameters, EncodesTheRfcLayout) {
  UsmSecurityParameters params;
  ASSERT_TRUE(params.setEngineId(spanOf("eng")));
  params.engineBoots = 1;
  params.engineTime = 300;
  ASSERT_TRUE(params.setUserName(spanOf("bob")));
  ASSERT_TRUE(params.setAuthParameterLength(12));
  ASSERT_TRUE(params.setPrivParameters(spanOf(Bytes{1, 2, 3, 4, 5, 6, 7, 8})));
  Bytes out(100);
  uint32_t length = 0;
  ASSERT_EQ(encodeUsmSecurityParameters(params, out.data(), 100, length), UsmSuccess);
  out.resize(length);
  // 0x29 is 41 content bytes (5 + 3 + 4 + 5 + 14 + 10), and time 300 is 0x012c, so it takes two
  // content bytes.
  const Bytes expected = {
      0x30, 0x29,                                              // SEQUENCE
      0x04, 0x03, 'e',  'n',  'g',                             // msgAuthoritativeEngineID
      0x02, 0x01, 0x01,                                        // msgAuthoritativeEngineBoots
      0x02, 0x02, 0x01, 0x2c,                                  // msgAuthoritativeEngineTime
      0x04, 0x03, 'b',  'o',  'b',                             // msgUserName
      0x04, 0x0c, 0,    0,    0,   0, 0, 0, 0, 0, 0, 0, 0, 0,  // msgAuthenticationParameters
      0x04, 0x08, 1,    2,    3,   4, 5, 6, 7, 8,              // msgPrivacyParameters
  };
  EXPECT_EQ(out, expected);
  // Offsets count from the SEQUENCE tag: 2 + 5 + 3 + 4 + 5 = 19 bytes come before the
  // authentication header, and its 2 header bytes make 21; then 21 + 12 + 2 gives 35 for the
  // privacy value.
  EXPECT_EQ(params.authParametersOffset, 21u);
  EXPECT_EQ(params.privParametersOffset, 35u);
  EXPECT_EQ(usmSecurityParametersLength(params), length);

  UsmSecurityParameters parsed;
  ASSERT_EQ(parseUsmSecurityParameters(spanOf(out), parsed), UsmSuccess);
  EXPECT_EQ(Bytes(parsed.engineIdSpan().begin(), parsed.engineIdSpan().end()), bytesOf("eng"));
  EXPECT_EQ(parsed.engineBoots, 1);
  EXPECT_EQ(parsed.engineTime, 300);
  EXPECT_EQ(Bytes(parsed.userNameSpan().begin(), parsed.userNameSpan().end()), bytesOf("bob"));
  // The parser must report the same authentication length and offset that the encoder recorded, so
  // the digest can later be written in place.
  EXPECT_EQ(parsed.authParametersLength, 12u);
  EXPECT_EQ(parsed.authParametersOffset, 21u);
  EXPECT_EQ(parsed.privParametersLength, 8u);
}

TEST(UsmSecurityParameters, EncodingNeedsRoom) {
  UsmSecurityParameters params;
  ASSERT_TRUE(params.setEngineId(spanOf("eng")));
  Bytes out(64);
  uint32_t length = 0;
  ASSERT_EQ(encodeUsmSecurityParameters(params, out.data(), 64, length), UsmSuccess);
  const uint32_t needed = length;
  // One byte less than the measured length must fail as a whole rather than write a truncated
  // encoding.
  EXPECT_EQ(
      encodeUsmSecurityParameters(params, out.data(), static_cast<int32_t>(needed - 1), length),
      UsmFailure);
  // 33 bytes exceeds the 32-byte limit on engine ID and user name, and 129 exceeds the 128 bytes
  // allowed for authentication parameters.
  EXPECT_FALSE(params.setEngineId(spanOf(Bytes(33, 1))));
  EXPECT_FALSE(params.setUserName(spanOf(Bytes(33, 1))));
  EXPECT_FALSE(params.setAuthParameterLength(129));
}

// The measured length is the encoded one for fields of every length form,
// and the encoding fits exactly that room.
TEST(UsmSecurityParameters, MeasuredLengthIsTheEncodedLength) {
  for (uint32_t size : {0u, 8u, 32u}) {
    // 127 and 128 straddle the switch from the short to the long BER length form. With size 32 and
    // 128-byte parameters the SEQUENCE content reaches 339 bytes and needs a two-byte length.
    // Boots of 12,800,000 (0xC35000) needs a leading zero, so it is four content bytes.
    for (uint32_t parameters : {0u, 12u, 48u, 127u, 128u}) {
      SCOPED_TRACE(testing::Message() << size << " " << parameters);
      UsmSecurityParameters params;
      ASSERT_TRUE(params.setEngineId(spanOf(Bytes(size, 0xE0))));
      ASSERT_TRUE(params.setUserName(spanOf(Bytes(size, 'u'))));
      ASSERT_TRUE(params.setAuthParameterLength(parameters));
      ASSERT_TRUE(params.setPrivParameters(spanOf(Bytes(parameters, 0x5A))));
      params.engineBoots = static_cast<int32_t>(parameters * 100000);
      params.engineTime = static_cast<int32_t>(size);
      const uint32_t measured = usmSecurityParametersLength(params);
      Bytes out(measured);
      uint32_t length = 0;
      ASSERT_EQ(
          encodeUsmSecurityParameters(params, out.data(), static_cast<int32_t>(measured), length),
          UsmSuccess);
      EXPECT_EQ(length, measured);
      // privParametersOffset must point at the privacy value itself, past its header, so the 0x5A
      // run starts exactly there.
      EXPECT_EQ(Bytes(out.begin() + params.privParametersOffset,
                      out.begin() + params.privParametersOffset + parameters),
                Bytes(parameters, 0x5A));
      UsmSecurityParameters parsed;
      ASSERT_EQ(parseUsmSecurityParameters(spanOf(out), parsed), UsmSuccess);
      // The parser's offset must match the encoder's in every length form.
      EXPECT_EQ(parsed.authParametersOffset, params.authParametersOffset);
    }
  }
}

TEST(UsmSecurityParameters, AcceptsTheLimitsAndOtherIntegerTags) {
  // 128 bytes is the largest authentication and privacy length accepted, and 32 bytes the largest
  // engine ID and user name.
  const Bytes max128(128, 0x5a);
  const Bytes counterBoots = {0x41, 0x01, 0x07};  // Counter32, read as an integer
  const Bytes ticksTime = {0x43, 0x01, 0x09};     // TimeTicks
  UsmSecurityParameters parsed;
  ASSERT_EQ(parseUsmSecurityParameters(
                spanOf(blob(Bytes(32, 1), counterBoots, ticksTime, Bytes(32, 2), max128, max128)),
                parsed),
            UsmSuccess);
  EXPECT_EQ(parsed.engineIdLength, 32u);
  EXPECT_EQ(parsed.engineBoots, 7);
  EXPECT_EQ(parsed.engineTime, 9);
  EXPECT_EQ(parsed.authParametersLength, 128u);
  EXPECT_EQ(parsed.privParametersLength, 128u);
}

TEST(UsmSecurityParameters, RefusesMalformedEncodings) {
  const Bytes id = bytesOf("engine");
  const Bytes zero = integer(0);
  // Most cases start from blob with valid fields and change one of them; the last four are raw
  // bytes whose lengths or integer size break the BER rules the parser enforces.
  struct Case {
    const char* what;
    Bytes encoding;
  } cases[] = {
      {"empty", {}},
      {"not a SEQUENCE", tlv(kBerOctetString, Bytes(10, 0))},
      {"engine ID of 33 bytes", blob(Bytes(33, 1), zero, zero, {}, {}, {})},
      {"negative boots", blob(id, integer(-1), zero, {}, {}, {})},
      {"negative time", blob(id, zero, integer(-5), {}, {}, {})},
      {"boots as a string", blob(id, tlv(kBerOctetString, {1}), zero, {}, {}, {})},
      {"user name of 33 bytes", blob(id, zero, zero, Bytes(33, 'u'), {}, {})},
      {"authentication parameters of 129 bytes", blob(id, zero, zero, {}, Bytes(129, 0), {})},
      {"privacy parameters of 129 bytes", blob(id, zero, zero, {}, {}, Bytes(129, 0))},
      {"a seventh field", blob(id, zero, zero, {}, {}, {}, Bytes{0x05, 0x00})},
      {"one byte left over", blob(id, zero, zero, {}, {}, {}, Bytes{0x00})},
      {"privacy parameters missing",
       tlv(kBerSequence, concat({tlv(kBerOctetString, id), zero, zero, tlv(kBerOctetString, {}),
                                 tlv(kBerOctetString, {})}))},
      {"SEQUENCE longer than the data", Bytes{0x30, 0x05, 0x04, 0x00}},
      {"string longer than the SEQUENCE", Bytes{0x30, 0x02, 0x04, 0x05, 1, 2, 3, 4, 5}},
      {"indefinite length", Bytes{0x30, 0x80, 0x00, 0x00}},
      {"five-byte integer", blob(id, Bytes{0x02, 0x05, 0, 0, 0, 0, 1}, zero, {}, {}, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object for each case keeps one case's partial parse from affecting the next.
    UsmSecurityParameters parsed;
    EXPECT_EQ(parseUsmSecurityParameters(spanOf(c.encoding), parsed), UsmParseError);
  }
}

// Random and mutated encodings must only ever give 1400 or 1409, and a
// successful parse must stay within the field limits.
TEST(UsmSecurityParameters, RandomInputOnlyYieldsCodes) {
  // A fixed seed makes every run see the same 20000 inputs, so a failure can be reproduced.
  std::mt19937 random(20240611);
  const Bytes valid = blob(bytesOf("engine-id"), integer(3), integer(12345), bytesOf("user"),
                           Bytes(12, 0), Bytes(8, 7));
  for (int round = 0; round < 20000; ++round) {
    Bytes input;
    // Even rounds change 1 to 4 bytes of a valid encoding and sometimes truncate it; odd rounds
    // use up to 79 random bytes.
    if (round % 2 == 0) {
      input = valid;
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        input[random() % input.size()] = static_cast<uint8_t>(random());
      }
      if (random() % 8 == 0) {
        // Taking the remainder modulo size + 1 allows anything from an empty input to the whole
        // message.
        input.resize(random() % (input.size() + 1));
      }
    } else {
      input.resize(random() % 80);
      for (uint8_t& byte : input) {
        byte = static_cast<uint8_t>(random());
      }
      if (!input.empty() && random() % 2 == 0) {
        // Forcing the SEQUENCE tag on half of the random inputs lets them get past the first check
        // and reach the field decoding.
        input[0] = kBerSequence;
      }
    }
    UsmSecurityParameters parsed;
    const int32_t result = parseUsmSecurityParameters(spanOf(input), parsed);
    ASSERT_TRUE(result == UsmSuccess || result == UsmParseError) << result;
    if (result == UsmSuccess) {
      ASSERT_LE(parsed.engineIdLength, 32u);
      ASSERT_LE(parsed.userNameLength, 32u);
      ASSERT_GE(parsed.engineBoots, 0);
      ASSERT_GE(parsed.engineTime, 0);
      // The sum is taken in 64 bits so that a large offset plus length cannot wrap around and pass
      // the check.
      ASSERT_LE(uint64_t{parsed.authParametersOffset} + parsed.authParametersLength, input.size());
    }
  }
}

}  // namespace
