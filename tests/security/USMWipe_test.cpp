/*
 * Checks that the USM erases key and password bytes when lookup records and security states are
 * released and when a user is configured again. SetUp installs recordWipe as the wipe hook, so
 * each wiped address range is appended to gWiped. The tests then ask wasWiped whether a key buffer
 * lay wholly inside one recorded range. TearDown removes the hook so that later tests run without
 * it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UsmTestSupport.h"
#include "platform/SecureWipe.h"
#include "security/USM.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

using namespace usmtest;

struct Range {
  const void* data;
  size_t size;
};
std::vector<Range> gWiped;

void recordWipe(const void* data, size_t size) { gWiped.push_back({data, size}); }

// wasWiped is true when a wipe covered the whole range [data, data + size).
bool wasWiped(const void* data, size_t size) {
  const auto* begin = static_cast<const uint8_t*>(data);
  for (const Range& range : gWiped) {
    const auto* start = static_cast<const uint8_t*>(range.data);
    // A range counts only if it holds the whole key; for example, a 32-byte range at start holds a
    // 20-byte key at start + 8, since start + 28 <= start + 32.
    if (begin >= start && begin + size <= start + range.size) {
      return true;
    }
  }
  return false;
}

class USMWipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(status_, UsmSuccess);
    ASSERT_EQ(usm_.addUser(OctetStr("alice"), authSHA, privAES256, OctetStr("authpass1"),
                           OctetStr("privpass1")),
              UsmSuccess);
    // This drops ranges left from earlier tests, and since the hook is set only afterwards, the
    // wipes made by this addUser are not recorded either.
    gWiped.clear();
    setWipeHook(recordWipe);
  }
  void TearDown() override { setWipeHook(nullptr); }

  int32_t status_ = 0;
  int32_t firstMessageId_ = 0;
  // status_ and firstMessageId_ are declared above usm_, so they are initialized before the
  // constructor receives them; SetUp then requires status_ to equal UsmSuccess.
  USM usm_{0, OctetStr("local"), nullptr, firstMessageId_, status_, fakeClock};
};

// Records handed out by lookups and security states wipe their keys when
// they are released.
TEST_F(USMWipeTest, ReleasedRecordsAndStatesWipeTheirKeys) {
  auto user = usm_.findLocalizedUser(spanOf("remote"), spanOf("alice"));
  ASSERT_NE(user, nullptr);
  // The addresses are taken before the record is moved into the release call, because afterwards
  // only the pointers can be compared.
  const void* authKey = user->authKey.data();
  const void* privKey = user->privKey.data();
  // 20 and 32 bytes are the SHA-1 digest size and the AES-256 key size configured for alice.
  ASSERT_EQ(user->authKey.size(), 20u);
  ASSERT_EQ(user->privKey.size(), 32u);
  USM::releaseLocalizedUser(std::move(user));
  EXPECT_TRUE(wasWiped(authKey, 20));
  EXPECT_TRUE(wasWiped(privKey, 32));

  auto state = USM::newSecurityState();
  state->authKey.assign(20, 0x77);
  state->privKey.assign(32, 0x66);
  const void* stateKey = state->authKey.data();
  const void* statePrivKey = state->privKey.data();
  USM::releaseSecurityState(std::move(state));
  EXPECT_TRUE(wasWiped(stateKey, 20));
  EXPECT_TRUE(wasWiped(statePrivKey, 32));
}

// Reconfiguring a user wipes the old passwords and the localized keys that
// are dropped.
TEST_F(USMWipeTest, ReconfiguringWipesOldSecrets) {
  auto before = usm_.findLocalizedUser(spanOf("local"), spanOf("alice"));
  ASSERT_NE(before, nullptr);
  // After this clear, only the wipes caused by the second addUser are counted.
  gWiped.clear();
  ASSERT_EQ(usm_.addUser(OctetStr("alice"), authSHA, privAES256, OctetStr("authpass2"),
                         OctetStr("privpass2")),
            UsmSuccess);
  size_t passwordWipes = 0;
  size_t keyWipes = 0;
  for (const Range& range : gWiped) {
    passwordWipes += range.size == 9 ? 1 : 0;  // "authpass1", "privpass1"
    keyWipes += range.size == 20 || range.size == 32 ? 1 : 0;
  }
  // These are lower bounds, because other wipes of the same sizes may also occur.
  EXPECT_GE(passwordWipes, 2u);
  EXPECT_GE(keyWipes, 2u);
}

}  // namespace
