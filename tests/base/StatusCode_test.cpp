/*
 * Checks the status helpers: status::succeeded is true only for the success value of each code
 * family, and status::name maps each known code to its enumerator's name and anything else to
 * "unknown status". The last test scans codes from -1500 to 1500 and requires that no name
 * repeats.
 */
#include "base/StatusCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace tovarin;

namespace {

TEST(StatusCode, EveryFamilysSuccessAndNothingElseSucceeds) {
  const int32_t successes[] = {StatusSuccess, UsmSuccess, MpSuccess};
  for (int32_t code : successes) {
    EXPECT_TRUE(status::succeeded(code)) << code;
  }
  // Each family's neighbours of its success value fail, and so does a
  // success value of one family read as a code of another.
  const int32_t failures[] = {ErrTooBig, StatusError, StatusTimeout, StatusResponseArrived,
                              UsmFailure, 1399, MpFailure, -1402};
  for (int32_t code : failures) {
    EXPECT_FALSE(status::succeeded(code)) << code;
  }
}

TEST(StatusCode, NamesAreTheEnumeratorsAndUnknownNumbersSaySo) {
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {
      {StatusSuccess, "StatusSuccess"},     {ErrTooBig, "ErrTooBig"},
      {ErrInconsistentName, "ErrInconsistentName"},
      {StatusTimeout, "StatusTimeout"},     {StatusDecodeError, "StatusDecodeError"},
      {UsmSuccess, "UsmSuccess"},           {UsmWrongDigest, "UsmWrongDigest"},
      {MpSuccess, "MpSuccess"},             {MpUnknownPduHandler, "MpUnknownPduHandler"},
      {-9, "unknown status"},               {19, "unknown status"},
      {1402, "unknown status"},             {-1409, "unknown status"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(status::name(c.code), c.name) << c.code;
  }
}

TEST(StatusCode, NoTwoCodesShareAName) {
  std::set<std::string> seen;
  for (int32_t code = -1500; code <= 1500; ++code) {
    const char* name = status::name(code);
    if (std::strcmp(name, "unknown status") != 0) {
      EXPECT_TRUE(seen.insert(name).second) << name;
    }
  }
  // 66 is the number of distinct named codes in the scanned range, so adding a code there means
  // raising this count.
  EXPECT_EQ(seen.size(), 66u);
}

}  // namespace
