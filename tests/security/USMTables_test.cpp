/*
 * Tests the USM user tables and the engine time table. USMTablesTest builds one USM for a local
 * engine and adds users by name and passwords. It then looks users up under engine IDs, which adds
 * localized rows, and compares their keys with keys localized straight from the password through
 * the suite. It also counts the cached password digests. USMTimeTableTest builds a time table
 * whose local engine has 3 boots and moves gNow to step the clock the table reads through
 * fakeClock. The last test checks that both tables stop growing at maxRows.
 */
#include <gtest/gtest.h>

#include <string>

#include "UsmTestSupport.h"
#include "security/AuthPrivSuite.h"
#include "security/USM.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

using namespace usmtest;

// The fixture's local engine ID; looking a user up under its bytes finds the row that addUser
// localized straight away.
const std::string kLocalEngine = "local-engine-0001";
// Two distinct remote engine IDs; each first lookup under one of them adds a localized row, and
// their keys differ.
const Bytes kRemoteA = bytesOf("remote-engine-A");
const Bytes kRemoteB = bytesOf("remote-engine-B");

class USMTablesTest : public ::testing::Test {
 protected:
  // Each test starts from the same gNow. status_ was written by the USM constructor during member
  // initialisation, which runs before SetUp, so the assert checks that construction.
  void SetUp() override {
    gNow = 1700000000;
    ASSERT_EQ(status_, UsmSuccess);
  }

  // Wraps the strings as OctetStr and returns USM's status code unchanged.
  int32_t addUser(const std::string& name, int32_t auth, int32_t priv, const std::string& authPw,
                  const std::string& privPw) {
    return usm_.addUser(OctetStr(name.c_str()), auth, priv, OctetStr(authPw.c_str()),
                        OctetStr(privPw.c_str()));
  }

  // Returns an owned copy of the localized row, or nullptr. A first lookup under a new engine ID
  // adds a row to userTable.
  std::unique_ptr<UsmLocalizedUser> find(const Bytes& engineId, const std::string& name) {
    return usm_.findLocalizedUser(spanOf(engineId), spanOf(name));
  }

  // expectedAuthKey localizes from the password without any cache.
  Bytes expectedAuthKey(int32_t auth, const std::string& password, const Bytes& engineId) {
    // The buffer is 32 bytes and length starts at 32. The suite writes the real key length back
    // into length, and resize trims the buffer to it.
    Bytes key(32);
    uint32_t length = 32;
    EXPECT_EQ(usm_.suite().localizeAuthKey(
                  auth, spanOf(password).data(), static_cast<uint32_t>(password.size()),
                  engineId.data(), static_cast<uint32_t>(engineId.size()), key.data(), length),
              UsmSuccess);
    key.resize(length);
    return key;
  }

  // The privacy key is localized with both protocols, so the same password gives different keys
  // under authMD5 and authSHA.
  Bytes expectedPrivKey(int32_t auth, int32_t priv, const std::string& password,
                        const Bytes& engineId) {
    Bytes key(32);
    uint32_t length = 32;
    EXPECT_EQ(usm_.suite().localizePrivKey(
                  auth, priv, spanOf(password).data(), static_cast<uint32_t>(password.size()),
                  engineId.data(), static_cast<uint32_t>(engineId.size()), key.data(), length),
              UsmSuccess);
    key.resize(length);
    return key;
  }

  // status_ and firstMessageId_ are declared before usm_. Members initialise in declaration order,
  // so both exist when usm_'s constructor writes into them.
  int32_t status_ = 0;
  int32_t firstMessageId_ = -1;
  // Boots 0, the local engine ID, no third argument, the two out-parameters and the clock.
  USM usm_{0, OctetStr(kLocalEngine.c_str()), nullptr, firstMessageId_, status_, fakeClock};
};

// Copies UsmBytes into Bytes so that EXPECT_EQ compares byte contents.
Bytes toBytes(const UsmBytes& bytes) { return Bytes(bytes.begin(), bytes.end()); }

// Adding a user stores one name row and localizes it for the local engine at once. Two different
// passwords leave two digests.
TEST_F(USMTablesTest, AddUserStoresOneNameRowAndLocalizesForTheLocalEngine) {
  ASSERT_EQ(addUser("alice", authMD5, privDES, "authpass1", "privpass1"), UsmSuccess);
  EXPECT_EQ(usm_.userNameTable().rowCount(), 1u);
  EXPECT_EQ(usm_.userTable().rowCount(), 1u);
  EXPECT_EQ(usm_.passwordDigestCount(), 2u);

  const Bytes local = bytesOf(kLocalEngine);
  auto user = find(local, "alice");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(toBytes(user->engineId), local);
  EXPECT_EQ(toBytes(user->userName), bytesOf("alice"));
  EXPECT_EQ(toBytes(user->securityName), bytesOf("alice"));
  EXPECT_EQ(user->authProtocol, authMD5);
  EXPECT_EQ(user->privProtocol, privDES);
  EXPECT_EQ(toBytes(user->authKey), expectedAuthKey(authMD5, "authpass1", local));
  EXPECT_EQ(toBytes(user->privKey), expectedPrivKey(authMD5, privDES, "privpass1", local));
}

// Every protocol pair: the keys from the cached password digest equal the
// keys localized straight from the password.
TEST_F(USMTablesTest, CachedDigestGivesTheSameKeysForEveryProtocol) {
  // 2 auth protocols times 7 privacy protocols gives 14 users, named user0 to user13. The same two
  // passwords are used throughout, so the digest cache is shared across users.
  const int32_t auths[] = {authMD5, authSHA};
  const int32_t privs[] = {privNone,   privDES,    priv3DES, privAES128,
                           privAES192, privAES256, privIDEA};
  int index = 0;
  for (int32_t auth : auths) {
    for (int32_t priv : privs) {
      const std::string name = "user" + std::to_string(index++);
      SCOPED_TRACE(name);
      ASSERT_EQ(addUser(name, auth, priv, "shared-auth", "shared-priv"), UsmSuccess);
      auto user = find(kRemoteA, name);
      ASSERT_NE(user, nullptr);
      EXPECT_EQ(toBytes(user->authKey), expectedAuthKey(auth, "shared-auth", kRemoteA));
      // With privNone the privacy password is not used and the privacy key stays empty.
      if (priv == privNone) {
        EXPECT_TRUE(user->privKey.empty());
      } else {
        EXPECT_EQ(toBytes(user->privKey), expectedPrivKey(auth, priv, "shared-priv", kRemoteA));
      }
    }
  }
  // Two passwords under two hashes: four digests for fourteen users.
  EXPECT_EQ(usm_.passwordDigestCount(), 4u);
}

// Auth and privacy passwords are the same here, so only one digest is kept.
TEST_F(USMTablesTest, SecondLookupAndSecondEngineDoNotHashThePasswordAgain) {
  ASSERT_EQ(addUser("alice", authSHA, privAES128, "authpass1", "authpass1"), UsmSuccess);
  // Same password for both keys: one digest.
  EXPECT_EQ(usm_.passwordDigestCount(), 1u);

  auto first = find(kRemoteA, "alice");
  ASSERT_NE(first, nullptr);
  // The first kRemoteA lookup adds a row beside the local engine's: 2 rows.
  EXPECT_EQ(usm_.userTable().rowCount(), 2u);
  auto again = find(kRemoteA, "alice");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(toBytes(again->authKey), toBytes(first->authKey));
  // The repeat lookup reuses the kRemoteA row, so the count stays at 2.
  EXPECT_EQ(usm_.userTable().rowCount(), 2u);

  auto other = find(kRemoteB, "alice");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(toBytes(other->authKey), toBytes(first->authKey));
  // kRemoteB adds a third row. The digest count stays at 1, so the keys come from the cached
  // digest and not from hashing the password again.
  EXPECT_EQ(usm_.userTable().rowCount(), 3u);
  EXPECT_EQ(usm_.passwordDigestCount(), 1u);
}

TEST_F(USMTablesTest, AddingTheUserAgainReplacesPasswordsAndDropsOldKeys) {
  ASSERT_EQ(addUser("alice", authMD5, privDES, "authpass1", "privpass1"), UsmSuccess);
  auto old = find(kRemoteA, "alice");
  ASSERT_NE(old, nullptr);
  ASSERT_NE(find(kRemoteB, "alice"), nullptr);
  // The rows are local, kRemoteA and kRemoteB.
  EXPECT_EQ(usm_.userTable().rowCount(), 3u);

  ASSERT_EQ(addUser("alice", authMD5, privDES, "authpass2", "privpass2"), UsmSuccess);
  EXPECT_EQ(usm_.userNameTable().rowCount(), 1u);
  // Only the fresh row for the local engine is left.
  EXPECT_EQ(usm_.userTable().rowCount(), 1u);
  auto renewed = find(kRemoteA, "alice");
  ASSERT_NE(renewed, nullptr);
  EXPECT_NE(toBytes(renewed->authKey), toBytes(old->authKey));
  EXPECT_EQ(toBytes(renewed->authKey), expectedAuthKey(authMD5, "authpass2", kRemoteA));
  // 4 digests: the two for authpass1/privpass1 are still cached beside the two new ones.
  EXPECT_EQ(usm_.passwordDigestCount(), 4u);

  // Back to the first passwords: their digests are still known.
  ASSERT_EQ(addUser("alice", authMD5, privDES, "authpass1", "privpass1"), UsmSuccess);
  EXPECT_EQ(usm_.passwordDigestCount(), 4u);
  auto back = find(kRemoteA, "alice");
  ASSERT_NE(back, nullptr);
  // With the first passwords restored, the kRemoteA key matches the one localized before the
  // change.
  EXPECT_EQ(toBytes(back->authKey), toBytes(old->authKey));
}

// Three records: no security at all, authNone paired with privDES, and authMD5 with an empty
// password. All three are added with UsmSuccess.
TEST_F(USMTablesTest, RecordsWithoutKeys) {
  ASSERT_EQ(addUser("plain", authNone, privNone, "", ""), UsmSuccess);
  ASSERT_EQ(addUser("broken", authNone, privDES, "", "privpass1"), UsmSuccess);
  ASSERT_EQ(addUser("nopass", authMD5, privNone, "", ""), UsmSuccess);
  EXPECT_EQ(usm_.userNameTable().rowCount(), 3u);

  auto plain = find(kRemoteA, "plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->authProtocol, authNone);
  EXPECT_EQ(plain->privProtocol, privNone);
  EXPECT_TRUE(plain->authKey.empty());
  EXPECT_TRUE(plain->privKey.empty());

  // Authentication none with a privacy protocol, or an empty password,
  // cannot be localized for any engine.
  for (const std::string name : {"broken", "nopass"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(find(bytesOf(kLocalEngine), name), nullptr);
    EXPECT_EQ(find(kRemoteA, name), nullptr);
  }

  // An empty engine ID gives a configured user without keys.
  auto discovery = find({}, "broken");
  ASSERT_NE(discovery, nullptr);
  EXPECT_TRUE(discovery->engineId.empty());
  EXPECT_EQ(toBytes(discovery->userName), bytesOf("broken"));
  EXPECT_EQ(discovery->authProtocol, authNone);
  EXPECT_EQ(discovery->privProtocol, privNone);

  // An unknown name fails both under an engine ID and with an empty one.
  EXPECT_EQ(find(kRemoteA, "nobody"), nullptr);
  EXPECT_EQ(find({}, "nobody"), nullptr);
}

// The limit is 32 bytes. A 32-byte engine ID is localized and adds one row; a 33-byte ID returns
// nullptr, adds no row and computes no new digest.
TEST_F(USMTablesTest, EngineIdOver32BytesIsNeverLocalized) {
  ASSERT_EQ(addUser("alice", authMD5, privAES128, "authpass1", "privpass1"), UsmSuccess);
  const uint64_t digests = usm_.passwordDigestCount();
  const uint32_t rows = usm_.userTable().rowCount();
  EXPECT_NE(find(Bytes(32, 0x41), "alice"), nullptr);
  EXPECT_EQ(find(Bytes(33, 0x41), "alice"), nullptr);
  EXPECT_EQ(usm_.userTable().rowCount(), rows + 1);
  EXPECT_EQ(usm_.passwordDigestCount(), digests);

  UsmBytes authKey;
  UsmBytes privKey;
  // Calling localizeUserKeys directly with the 33-byte ID also returns UsmFailure.
  EXPECT_EQ(usm_.localizeUserKeys(spanOf(Bytes(33, 0x41)), authMD5, privAES128, spanOf("authpass1"),
                                  spanOf("privpass1"), authKey, privKey),
            UsmFailure);
}

// Each case shows which status the first failing check returns. For example, authNone with privDES
// returns UsmUnsupportedAuthProtocol and not a privacy error.
TEST_F(USMTablesTest, LocalizeUserKeysReportsTheFirstFailure) {
  struct Case {
    const char* what;
    int32_t auth, priv;
    std::string authPw, privPw;
    int32_t result;
  } cases[] = {
      {"both none", authNone, privNone, "", "", UsmSuccess},
      {"empty auth password", authMD5, privNone, "", "", UsmFailure},
      {"empty priv password", authMD5, privDES, "authpass1", "", UsmFailure},
      {"auth none with priv", authNone, privDES, "", "privpass1", UsmUnsupportedAuthProtocol},
      {"unknown auth", 8, privNone, "authpass1", "", UsmUnsupportedAuthProtocol},
      {"unknown priv", authMD5, 8, "authpass1", "privpass1", UsmUnsupportedPrivProtocol},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The key buffers start non-empty; only the return code is checked.
    UsmBytes authKey(5, 1);
    UsmBytes privKey(5, 1);
    EXPECT_EQ(usm_.localizeUserKeys(spanOf(kRemoteA), c.auth, c.priv, spanOf(c.authPw),
                                    spanOf(c.privPw), authKey, privKey),
              c.result);
  }
}

// addUserEntry maps a user name to a separate security name. Lookups go one way each: by user name
// or by security name.
TEST_F(USMTablesTest, NameMappings) {
  const std::string longName(40, 'n');
  ASSERT_EQ(usm_.addUserEntry(spanOf("bob"), spanOf("bob-sec"), authNone, privNone, {}, {}),
            UsmSuccess);
  ASSERT_EQ(usm_.addUserEntry(spanOf(longName), spanOf("long-sec"), authNone, privNone, {}, {}),
            UsmSuccess);

  OctetStr out;
  ASSERT_EQ(usm_.securityNameForUserName(spanOf("bob"), out), UsmSuccess);
  EXPECT_STREQ(out.toText(), "bob-sec");
  // A security name is not accepted as a user name.
  EXPECT_EQ(usm_.securityNameForUserName(spanOf("bob-sec"), out), UsmFailure);

  // The second argument is a maximum length. "bob" (3 bytes) fits in 32 but not in 2, and the
  // 40-byte name needs a limit of 40.
  ASSERT_EQ(usm_.userNameForSecurityName(spanOf("bob-sec"), 32, out), UsmSuccess);
  EXPECT_STREQ(out.toText(), "bob");
  EXPECT_EQ(usm_.userNameForSecurityName(spanOf("bob-sec"), 2, out), UsmFailure);
  EXPECT_EQ(usm_.userNameForSecurityName(spanOf("long-sec"), 32, out), UsmFailure);
  EXPECT_EQ(usm_.userNameForSecurityName(spanOf("long-sec"), 40, out), UsmSuccess);
}

// After eleven rows the name table's capacity is 40.
TEST_F(USMTablesTest, NameTableGrowsFourfold) {
  for (int i = 0; i < 11; ++i) {
    ASSERT_EQ(addUser("u" + std::to_string(i), authNone, privNone, "", ""), UsmSuccess);
  }
  EXPECT_EQ(usm_.userNameTable().rowCount(), 11u);
  EXPECT_EQ(usm_.userNameTable().capacity(), 40u);
}

// Each case pairs a boots value with the expected first message ID, which is boots shifted left by
// 16. For example, 1 gives 65536. 0x8001 also gives 65536, so bits above 0x7fff do not reach the
// result.
TEST(USMConstruction, FirstMessageIdComesFromTheBoots) {
  struct Case {
    int32_t boots, firstMessageId;
  } cases[] = {{0, 0}, {1, 65536}, {0x7fff, 0x7fff << 16}, {0x8001, 65536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boots);
    int32_t status = 0;
    int32_t firstMessageId = -1;
    // No clock argument here; only the constructor outputs and accessors are checked.
    USM usm(c.boots, OctetStr("engine"), nullptr, firstMessageId, status);
    EXPECT_EQ(status, UsmSuccess);
    EXPECT_EQ(firstMessageId, c.firstMessageId);
    EXPECT_STREQ(usm.toText(), "engine");
    EXPECT_EQ(usm.suite().privSlotCount(), 25u);
    EXPECT_EQ(usm.usmStatsWrongDigests(), 0u);
  }
}

// ---- Time table ----

class USMTimeTableTest : public ::testing::Test {
 protected:
  // Same pattern as USMTablesTest: gNow is pinned, and status_ checks the table's constructor.
  void SetUp() override {
    gNow = 1700000000;
    ASSERT_EQ(status_, UsmSuccess);
  }

  int32_t status_ = 0;
  const Bytes local_ = bytesOf("local");
  const Bytes remote_ = bytesOf("remote");
  // Local engine "local" with 3 boots. status_ is declared first so that it exists when the
  // constructor writes into it.
  USMTimeTable table_{spanOf(local_), 3, fakeClock, status_};
};

// Local engine time counts seconds since the table was built: 0 at first, 42 after gNow moves by
// 42.
TEST_F(USMTimeTableTest, LocalEngineTimeStartsAtZero) {
  int32_t boots = -1;
  int32_t time = -1;
  ASSERT_EQ(table_.engineTimeFor(spanOf(local_), boots, time), UsmSuccess);
  EXPECT_EQ(boots, 3);
  EXPECT_EQ(time, 0);
  gNow += 42;
  ASSERT_EQ(table_.engineTimeFor(spanOf(local_), boots, time), UsmSuccess);
  EXPECT_EQ(time, 42);

  // An unknown engine returns UsmUnknownEngineId and sets boots and time to 0.
  EXPECT_EQ(table_.engineTimeFor(spanOf(remote_), boots, time), UsmUnknownEngineId);
  EXPECT_EQ(boots, 0);
  EXPECT_EQ(time, 0);
}

// An added engine's time runs on with the clock: 1000 plus 5 elapsed seconds gives 1005.
TEST_F(USMTimeTableTest, AddedEngineRunsOnFromItsTime) {
  ASSERT_EQ(table_.addEngine(spanOf(remote_), 9, 1000), UsmSuccess);
  gNow += 5;
  int32_t boots = 0;
  int32_t time = 0;
  ASSERT_EQ(table_.engineTimeFor(spanOf(remote_), boots, time), UsmSuccess);
  EXPECT_EQ(boots, 9);
  EXPECT_EQ(time, 1005);
}

// The starting capacity of 5 includes the local row, so four adds fill it exactly. The sixth row
// grows the capacity fourfold, to 20.
TEST_F(USMTimeTableTest, SixthEngineGrowsTheTableTo20Rows) {
  EXPECT_EQ(table_.capacity(), 5u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(table_.addEngine(spanOf("e" + std::to_string(i)), 0, 0), UsmSuccess);
  }
  EXPECT_EQ(table_.rowCount(), 5u);
  EXPECT_EQ(table_.capacity(), 5u);
  ASSERT_EQ(table_.addEngine(spanOf("e5"), 0, 0), UsmSuccess);
  EXPECT_EQ(table_.rowCount(), 6u);
  EXPECT_EQ(table_.capacity(), 20u);
}

// A 40-byte ID is stored under its first 32 bytes, so a 32-byte ID of the same bytes finds it.
TEST_F(USMTimeTableTest, LongEngineIdsAreCutTo32Bytes) {
  const Bytes longId(40, 0x33);
  ASSERT_EQ(table_.addEngine(spanOf(longId), 1, 1), UsmSuccess);
  int32_t boots = 0;
  int32_t time = 0;
  EXPECT_EQ(table_.engineTimeFor(spanOf(Bytes(32, 0x33)), boots, time), UsmSuccess);
  EXPECT_EQ(boots, 1);
}

// With false as the second argument, an unknown engine fails and is not added. With the default,
// it is added with boots 0 and time 0.
TEST_F(USMTimeTableTest, CheckEngineIdAddsUnknownEngines) {
  EXPECT_EQ(table_.checkEngineId(spanOf(local_)), UsmSuccess);
  EXPECT_EQ(table_.checkEngineId(spanOf(remote_), false), UsmFailure);
  EXPECT_EQ(table_.rowCount(), 1u);
  EXPECT_EQ(table_.checkEngineId(spanOf(remote_)), UsmSuccess);
  EXPECT_EQ(table_.rowCount(), 2u);
  int32_t boots = -1;
  int32_t time = -1;
  ASSERT_EQ(table_.engineTimeFor(spanOf(remote_), boots, time), UsmSuccess);
  EXPECT_EQ(boots, 0);
  EXPECT_EQ(time, 0);
}

// The local engine is authoritative: its own boots must match and the time
// lie within 150 seconds either way.
TEST_F(USMTimeTableTest, LocalWindow) {
  // The local time is 1000, so times from 850 to 1150 inclusive pass. Boots must equal 3 exactly,
  // so 2 and 4 both fail.
  gNow += 1000;  // local engine time is now 1000
  struct Case {
    int32_t boots, time, result;
  } cases[] = {
      {3, 1000, UsmSuccess},         {3, 850, UsmSuccess},          {3, 1150, UsmSuccess},
      {3, 849, UsmNotInTimeWindow},  {3, 1151, UsmNotInTimeWindow}, {2, 1000, UsmNotInTimeWindow},
      {4, 1000, UsmNotInTimeWindow}, {3, 0, UsmNotInTimeWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.boots << "/" << c.time);
    EXPECT_EQ(table_.checkTime(spanOf(local_), c.boots, c.time), c.result);
  }
}

// An engine whose boots have reached maxEngineBoots is out of the window even when boots match.
TEST(USMTimeTableLocal, BootsAtTheLimitAreNeverInWindow) {
  int32_t status = 0;
  const Bytes local = bytesOf("local");
  USMTimeTable table(spanOf(local), USMTimeTable::maxEngineBoots, fakeClock, status);
  EXPECT_EQ(table.checkTime(spanOf(local), USMTimeTable::maxEngineBoots, 0), UsmNotInTimeWindow);
}

// A remote engine is authoritative: newer boots always win, the same boots
// may not lag more than 150 seconds behind what we think its time is.
TEST_F(USMTimeTableTest, RemoteWindow) {
  // Each case builds a new table, so an adopted value never carries into the next case. bootsAfter
  // and timeAfter show what the row holds after checkTime.
  struct Case {
    const char* what;
    int32_t boots, time, result;
    int32_t bootsAfter, timeAfter;
  } cases[] = {
      {"same", 5, 1000, UsmSuccess, 5, 1000},
      {"150 behind", 5, 850, UsmSuccess, 5, 1000},
      {"151 behind", 5, 849, UsmNotInTimeWindow, 5, 1000},
      {"far ahead is adopted", 5, 900000, UsmSuccess, 5, 900000},
      {"newer boots, any time", 6, 3, UsmSuccess, 6, 3},
      {"older boots", 4, 1000, UsmNotInTimeWindow, 5, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t status = 0;
    USMTimeTable table(spanOf(bytesOf("local")), 0, fakeClock, status);
    ASSERT_EQ(table.addEngine(spanOf(remote_), 5, 1000), UsmSuccess);
    EXPECT_EQ(table.checkTime(spanOf(remote_), c.boots, c.time), c.result);
    int32_t boots = 0;
    int32_t time = 0;
    ASSERT_EQ(table.engineTimeFor(spanOf(remote_), boots, time), UsmSuccess);
    EXPECT_EQ(boots, c.bootsAfter);
    EXPECT_EQ(time, c.timeAfter);
  }
}

// 400 seconds after the add, the estimate is 1400. 1249 is 151 seconds behind it and fails; 1250
// is 150 behind and passes.
TEST_F(USMTimeTableTest, RemoteWindowFollowsTheLocalClock) {
  ASSERT_EQ(table_.addEngine(spanOf(remote_), 5, 1000), UsmSuccess);
  gNow += 400;  // the engine's time is now 1400
  EXPECT_EQ(table_.checkTime(spanOf(remote_), 5, 1249), UsmNotInTimeWindow);
  EXPECT_EQ(table_.checkTime(spanOf(remote_), 5, 1250), UsmSuccess);
  // 1250 is newer than the latest received time (1000), so it is adopted
  // even though it lies behind the running estimate (RFC 3414 3.2.7 b).
  int32_t boots = 0;
  int32_t time = 0;
  ASSERT_EQ(table_.engineTimeFor(spanOf(remote_), boots, time), UsmSuccess);
  EXPECT_EQ(time, 1250);
  // A time older than the latest received one is accepted, not adopted.
  EXPECT_EQ(table_.checkTime(spanOf(remote_), 5, 1200), UsmSuccess);
  ASSERT_EQ(table_.engineTimeFor(spanOf(remote_), boots, time), UsmSuccess);
  EXPECT_EQ(time, 1250);
}

// A discovery report's boots and time seed an engine that has no row, so
// the first request goes out in time; the first authentic message then sets
// the row whatever the seed said (a forged seed cannot lock the engine out),
// and after that the window holds as usual. Rows never yield to a seed.
TEST_F(USMTimeTableTest, SeededEngineYieldsToTheFirstAuthenticMessage) {
  int32_t boots = 0;
  int32_t time = 0;
  ASSERT_EQ(table_.seedEngine(spanOf(remote_), 7, 5000), UsmSuccess);
  gNow += 2;
  ASSERT_EQ(table_.engineTimeFor(spanOf(remote_), boots, time), UsmSuccess);
  EXPECT_EQ(boots, 7);
  EXPECT_EQ(time, 5002);
  // A second seed, say a forged one, changes nothing.
  ASSERT_EQ(table_.seedEngine(spanOf(remote_), 2000000000, 1), UsmSuccess);
  ASSERT_EQ(table_.engineTimeFor(spanOf(remote_), boots, time), UsmSuccess);
  EXPECT_EQ(boots, 7);
  EXPECT_EQ(table_.rowCount(), 2u);
  // Authentic values far behind the seed are adopted once...
  EXPECT_EQ(table_.checkTime(spanOf(remote_), 3, 100), UsmSuccess);
  ASSERT_EQ(table_.engineTimeFor(spanOf(remote_), boots, time), UsmSuccess);
  EXPECT_EQ(boots, 3);
  EXPECT_EQ(time, 100);
  // ...then the window is enforced.
  EXPECT_EQ(table_.checkTime(spanOf(remote_), 2, 100), UsmNotInTimeWindow);
  EXPECT_EQ(table_.checkTime(spanOf(remote_), 7, 5000), UsmSuccess);
  EXPECT_EQ(table_.checkTime(spanOf(remote_), 3, 100), UsmNotInTimeWindow);

  // An engine with a row, and the local engine, keep theirs.
  const Bytes other = bytesOf("other");
  // A row made by addEngine ignores a later seed, and the local row ignores one too.
  ASSERT_EQ(table_.addEngine(spanOf(other), 4, 40), UsmSuccess);
  ASSERT_EQ(table_.seedEngine(spanOf(other), 9, 90), UsmSuccess);
  ASSERT_EQ(table_.seedEngine(spanOf(local_), 9, 90), UsmSuccess);
  ASSERT_EQ(table_.engineTimeFor(spanOf(other), boots, time), UsmSuccess);
  EXPECT_EQ(boots, 4);
  EXPECT_EQ(time, 40);
  EXPECT_EQ(table_.checkTime(spanOf(other), 3, 40), UsmNotInTimeWindow);
  ASSERT_EQ(table_.engineTimeFor(spanOf(local_), boots, time), UsmSuccess);
  EXPECT_EQ(boots, 3);
}

// An unknown engine gets UsmUnknownEngineId. An engine already at maxEngineBoots is rejected even
// when boots match.
TEST_F(USMTimeTableTest, RemoteEdgeCases) {
  EXPECT_EQ(table_.checkTime(spanOf(remote_), 0, 0), UsmUnknownEngineId);
  ASSERT_EQ(table_.addEngine(spanOf(remote_), USMTimeTable::maxEngineBoots, 0), UsmSuccess);
  EXPECT_EQ(table_.checkTime(spanOf(remote_), USMTimeTable::maxEngineBoots, 0), UsmNotInTimeWindow);
}

}  // namespace

namespace {

using namespace usmtest;

// Authentic traffic from ever new engines (or a peer that cycles engine
// IDs) must not grow the tables without end: both keep their newest rows.
TEST(USMTableBounds, TimeAndLocalizedUserTablesKeepTheirNewestRows) {
  // No clock is given here; the local engine has 4 boots.
  int32_t status = 0;
  const Bytes local = {'l', 'o', 'c', 'a', 'l'};
  USMTimeTable times(local, 4, nullptr, status);
  USMUserTable users;
  const UsmSpan name(reinterpret_cast<const uint8_t*>("user"), 4);
  const Bytes key(16, 0x5A);
  // Each ID is "eng" followed by the four bytes of i, lowest byte first, so every i below 2^32
  // gives a distinct engine ID.
  auto engineOf = [](size_t i) {
    Bytes engine = {'e', 'n', 'g'};
    for (int shift = 0; shift < 32; shift += 8) {
      engine.push_back(static_cast<uint8_t>(i >> shift));
    }
    return engine;
  };
  // maxRows + 50 distinct engines go in, so the table must drop rows to stay bounded.
  for (size_t i = 0; i < USMTimeTable::maxRows + 50; ++i) {
    ASSERT_EQ(times.addEngine(engineOf(i), 1, 100), UsmSuccess);
    // Each engine gets a localized row for "user" with the same 16-byte key.
    ASSERT_EQ(users.addLocalized(engineOf(i), name, name, 3, key, 1, {}), UsmSuccess);
  }
  // Both tables stop at their maxRows; the extra inserts replaced older rows.
  EXPECT_EQ(times.rowCount(), USMTimeTable::maxRows);
  EXPECT_EQ(users.rowCount(), USMUserTable::maxRows);
  int32_t boots = 0, time = 0;
  EXPECT_EQ(times.engineTimeFor(local, boots, time), UsmSuccess);  // the local row stays
  EXPECT_EQ(boots, 4);
  // engineOf(0) was the first added and has been dropped, while the newest engine is still found.
  EXPECT_EQ(times.engineTimeFor(engineOf(0), boots, time), UsmUnknownEngineId);
  EXPECT_EQ(times.engineTimeFor(engineOf(USMTimeTable::maxRows + 49), boots, time), UsmSuccess);
  // The localized user table also drops the oldest engine's row and keeps the newest.
  EXPECT_EQ(users.copyLocalized(engineOf(0), name), nullptr);
  EXPECT_NE(users.copyLocalized(engineOf(USMUserTable::maxRows + 49), name), nullptr);
}

}  // namespace
