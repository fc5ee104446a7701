/*
 * Tests the registry that maps authentication and privacy protocol ids to their implementations:
 * lookups by id, key localization, signing and verifying, encrypting and decrypting, the salt
 * counter, and how registration replaces entries and grows the tables. The fixture constructs a
 * suite that reports its status through a reference, then registers the defaults before each test.
 * The name-to-id maps drive the loops, so every failure is traced by protocol name. Expected keys
 * come from vector files, and each record's fields are read by index.
 */
#include "security/AuthPrivSuite.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "VectorFile.h"
#include "security/PrivAES.h"
#include "security/PrivDES.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

// std::map iterates in name order. at() throws std::out_of_range for a name from a vector file
// that is not listed here, which gtest reports as a test error rather than a silent skip.
const std::map<std::string, int32_t> kAuthIds = {{"MD5", authMD5}, {"SHA", authSHA}};
const std::map<std::string, int32_t> kPrivIds = {{"DES", privDES},       {"3DES", priv3DES},
                                                 {"AES128", privAES128}, {"AES192", privAES192},
                                                 {"AES256", privAES256}, {"IDEA", privIDEA}};

const Bytes kPassword = bytesOf("maplesyrup");
// A 12-byte engine ID shared by every localization in this file.
const Bytes kEngineId = fromHex("000000000000000000000002");

class AuthPrivSuiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp stops the test before its body runs, so no test touches a suite that
    // failed to construct or register.
    ASSERT_EQ(status_, UsmSuccess);
    ASSERT_EQ(suite_.registerDefaults(), 0);
  }

  int32_t status_ = 0;
  // Members initialize in declaration order. status_ is declared first, so its zero is in place
  // before the constructor writes into it. If the two were swapped, the default initializer would
  // run afterwards and overwrite the reported status.
  AuthPrivSuite suite_{status_};
};

TEST_F(AuthPrivSuiteTest, DefaultsAreRegisteredUnderTheirIds) {
  // A fresh suite also has 10 auth slots, so registerDefaults grows only the privacy table.
  EXPECT_EQ(suite_.authSlotCount(), 10u);
  EXPECT_EQ(suite_.privSlotCount(), 25u);  // grown at id 20 to 20 + 5
  for (const auto& [name, id] : kAuthIds) {
    SCOPED_TRACE(name);
    ASSERT_NE(suite_.findAuth(id), nullptr);
    EXPECT_EQ(suite_.findAuth(id)->protocolId(), id);
    EXPECT_EQ(suite_.macLengthOf(id), 12u);
  }
  for (const auto& [name, id] : kPrivIds) {
    SCOPED_TRACE(name);
    ASSERT_NE(suite_.findPriv(id), nullptr);
    EXPECT_EQ(suite_.findPriv(id)->protocolId(), id);
    EXPECT_EQ(suite_.saltLengthOf(id), 8u);
  }
  // These ids cover negatives, zero, small unused ids and ids past the table. An unknown id gives
  // a null lookup and a length of 0, never a failure code.
  for (int32_t id : {-1, 0, 1, 8, 9, 10, 1000}) {
    EXPECT_EQ(suite_.findAuth(id), nullptr) << id;
    EXPECT_EQ(suite_.macLengthOf(id), 0u) << id;
  }
  // With 25 slots, 24 is an empty slot inside the table and 25 is the first index past it. Both
  // must read as unregistered.
  for (int32_t id : {-1, 0, 1, 5, 19, 24, 25, 1000}) {
    EXPECT_EQ(suite_.findPriv(id), nullptr) << id;
    EXPECT_EQ(suite_.saltLengthOf(id), 0u) << id;
  }
}

// Every auth/priv combination, localized from the password and from the
// reusable password digest, against independently computed keys.
TEST_F(AuthPrivSuiteTest, LocalizedKeysMatchVectors) {
  // 14 records: 2 auth protocols, each with one "none" row for the auth key and 6 rows for the
  // privacy protocols, so 2 × (1 + 6).
  const std::vector<Record> records = readVectorFile("key_vectors.txt");
  ASSERT_EQ(records.size(), 14u);
  std::map<std::string, Bytes> passwordKeys;
  // Ku is derived once per auth protocol and reused by every record for that protocol. kuLength
  // goes in as the capacity and comes back as the digest length.
  for (const auto& [name, id] : kAuthIds) {
    uint8_t ku[Auth::maxDigestLength];
    uint32_t kuLength = sizeof ku;
    ASSERT_EQ(suite_.passwordToKey(id, kPassword.data(), kPassword.size(), ku, kuLength),
              UsmSuccess);
    passwordKeys[name] = Bytes(ku, ku + kuLength);
  }
  for (const Record& r : records) {
    SCOPED_TRACE(r[0] + " " + r[1]);
    const int32_t authId = kAuthIds.at(r[0]);
    const Bytes& ku = passwordKeys[r[0]];
    // Both buffers are zeroed with a 40-byte capacity, enough for any key in the vectors. Each
    // length is rewritten with the actual key size on success.
    uint8_t key[40] = {};
    uint32_t keyLength = sizeof key;
    uint8_t fromKu[40] = {};
    uint32_t fromKuLength = sizeof fromKu;
    // "none" in the second field marks the plain localized auth key rather than a privacy key.
    if (r[1] == "none") {
      ASSERT_EQ(suite_.localizeAuthKey(authId, kPassword.data(), kPassword.size(), kEngineId.data(),
                                       kEngineId.size(), key, keyLength),
                UsmSuccess);
      ASSERT_EQ(
          suite_.localizeAuthKeyFromPasswordKey(authId, ku.data(), ku.size(), kEngineId.data(),
                                                kEngineId.size(), fromKu, fromKuLength),
          UsmSuccess);
    } else {
      const int32_t privId = kPrivIds.at(r[1]);
      ASSERT_EQ(suite_.localizePrivKey(authId, privId, kPassword.data(), kPassword.size(),
                                       kEngineId.data(), kEngineId.size(), key, keyLength),
                UsmSuccess);
      ASSERT_EQ(suite_.localizePrivKeyFromPasswordKey(authId, privId, ku.data(), ku.size(),
                                                      kEngineId.data(), kEngineId.size(), fromKu,
                                                      fromKuLength),
                UsmSuccess);
    }
    // Both derivations, from the password and from Ku, must give the same hex as the record.
    EXPECT_EQ(toHex(key, keyLength), r[2]);
    EXPECT_EQ(toHex(fromKu, fromKuLength), r[2]);
  }
}

// A buffer of exactly the required length is enough, even when the
// localized key (SHA, 20 bytes) is longer than the privacy key.
TEST_F(AuthPrivSuiteTest, PrivKeyFitsAnExactBuffer) {
  uint8_t key[16];
  uint32_t keyLength = sizeof key;
  ASSERT_EQ(suite_.localizePrivKey(authSHA, privAES128, kPassword.data(), kPassword.size(),
                                   kEngineId.data(), kEngineId.size(), key, keyLength),
            UsmSuccess);
  EXPECT_EQ(toHex(key, keyLength), "6695febc9288e36282235fc7151f1284");
}

TEST_F(AuthPrivSuiteTest, KeyLocalizationResults) {
  const Bytes empty;
  // The table drives localizeAuthKey or localizePrivKey depending on priv. The password member is
  // a reference bound to empty or kPassword, both of which outlive the array.
  const struct {
    const char* what;
    bool priv;
    int32_t authId;
    int32_t privId;
    const Bytes& password;
    uint32_t capacity;
    int32_t result;
    uint32_t length;  // checked on success
  } cases[] = {
      {"auth none ignores the password", false, authNone, 0, empty, 32, UsmSuccess, 0},
      {"auth empty password", false, authMD5, 0, empty, 32, UsmFailure, 0},
      {"auth unregistered id", false, 8, 0, kPassword, 32, UsmUnsupportedAuthProtocol, 0},
      {"auth buffer too small", false, authSHA, 0, kPassword, 19, UsmFailure, 0},
      {"priv none with empty password", true, authMD5, privNone, empty, 32, UsmSuccess, 0},
      {"priv none with auth none", true, authNone, privNone, empty, 32, UsmSuccess, 0},
      {"priv empty password", true, authMD5, privDES, empty, 32, UsmFailure, 0},
      {"priv unregistered id", true, authMD5, 5, kPassword, 32, UsmUnsupportedPrivProtocol, 0},
      {"priv with auth none", true, authNone, privAES128, kPassword, 32, UsmUnsupportedAuthProtocol,
       0},
      {"priv with unregistered auth", true, 8, privDES, kPassword, 32, UsmUnsupportedAuthProtocol,
       0},
      {"priv capacity below required", true, authSHA, privAES256, kPassword, 31, UsmFailure, 0},
      {"priv 3DES", true, authSHA, priv3DES, kPassword, 32, UsmSuccess, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The array is always 32 bytes, and no case's capacity exceeds that, so the suite is never
    // told it may write past the buffer.
    uint8_t key[32] = {};
    uint32_t keyLength = c.capacity;
    const int32_t result =
        c.priv ? suite_.localizePrivKey(c.authId, c.privId, c.password.data(), c.password.size(),
                                        kEngineId.data(), kEngineId.size(), key, keyLength)
               : suite_.localizeAuthKey(c.authId, c.password.data(), c.password.size(),
                                        kEngineId.data(), kEngineId.size(), key, keyLength);
    EXPECT_EQ(result, c.result);
    // The length is only compared on success; the test makes no claim about keyLength after a
    // failure.
    if (result == UsmSuccess) {
      EXPECT_EQ(keyLength, c.length);
    }
  }
}

TEST_F(AuthPrivSuiteTest, DispatchOfUnknownAndNoneProtocols) {
  uint8_t key[20] = {};
  uint8_t message[32] = {};
  // authNone is a known level without a MAC, so it yields UsmUnsupportedSecurityLevel. Ids 9 and
  // -3 are unknown and yield UsmUnsupportedAuthProtocol instead.
  EXPECT_EQ(suite_.signMessage(authNone, key, 16, message, sizeof message, 0),
            UsmUnsupportedSecurityLevel);
  EXPECT_EQ(suite_.verifyMessage(authNone, key, 16, message, sizeof message, 0, 12),
            UsmUnsupportedSecurityLevel);
  EXPECT_EQ(suite_.signMessage(9, key, 16, message, sizeof message, 0), UsmUnsupportedAuthProtocol);
  EXPECT_EQ(suite_.verifyMessage(-3, key, 16, message, sizeof message, 0, 12),
            UsmUnsupportedAuthProtocol);
  uint8_t out[32];
  uint32_t outLength = sizeof out;
  uint8_t salt[8];
  uint32_t saltLength = sizeof salt;
  const uint64_t before = suite_.saltCounter();
  // int32_t{privNone} gives every element of the braced list the same type, which initializer_list
  // deduction in a range-for requires. Ids 0 and 24 are empty slots, and 100000 is past the table.
  for (int32_t id : {int32_t{privNone}, 0, 24, 100000}) {
    EXPECT_EQ(suite_.encryptPdu(id, key, 16, message, 8, out, outLength, salt, saltLength, 0, 0),
              UsmUnsupportedPrivProtocol);
    EXPECT_EQ(suite_.decryptPdu(id, key, 16, message, 8, out, outLength, salt, 8, 0, 0),
              UsmUnsupportedPrivProtocol);
  }
  // Failed dispatch must not draw a salt.
  EXPECT_EQ(suite_.saltCounter(), before);
}

// Sign, verify, encrypt and decrypt through the suite with localized keys.
TEST_F(AuthPrivSuiteTest, RoundTripThroughTheSuite) {
  // 13 bytes, which is not a multiple of 8, so block ciphers must pad. For that reason only the
  // first scopedPdu.size() bytes of the decryption are compared.
  const Bytes scopedPdu = bytesOf("0\x0b scoped pdu");
  for (const auto& [authName, authId] : kAuthIds) {
    for (const auto& [privName, privId] : kPrivIds) {
      SCOPED_TRACE(authName + "/" + privName);
      uint8_t authKey[32], privKey[32];
      uint32_t authKeyLength = sizeof authKey, privKeyLength = sizeof privKey;
      ASSERT_EQ(suite_.localizeAuthKey(authId, kPassword.data(), kPassword.size(), kEngineId.data(),
                                       kEngineId.size(), authKey, authKeyLength),
                UsmSuccess);
      ASSERT_EQ(suite_.localizePrivKey(authId, privId, kPassword.data(), kPassword.size(),
                                       kEngineId.data(), kEngineId.size(), privKey, privKeyLength),
                UsmSuccess);
      const uint64_t before = suite_.saltCounter();
      uint8_t cipher[64];
      uint32_t cipherLength = sizeof cipher;
      uint8_t salt[8];
      uint32_t saltLength = sizeof salt;
      // Decryption is given the same salt and the same trailing pair of values (3, 1234) that
      // encryption received.
      ASSERT_EQ(
          suite_.encryptPdu(privId, privKey, privKeyLength, scopedPdu.data(), scopedPdu.size(),
                            cipher, cipherLength, salt, saltLength, 3, 1234),
          UsmSuccess);
      // Each successful encryption advances the shared counter by exactly one.
      EXPECT_EQ(suite_.saltCounter(), before + 1);
      uint8_t plain[64];
      uint32_t plainLength = sizeof plain;
      ASSERT_EQ(suite_.decryptPdu(privId, privKey, privKeyLength, cipher, cipherLength, plain,
                                  plainLength, salt, saltLength, 3, 1234),
                UsmSuccess);
      EXPECT_EQ(Bytes(plain, plain + scopedPdu.size()), scopedPdu);

      // 48 bytes with the MAC at offset 30. The 12-byte MAC ends at 42, inside the message.
      Bytes message(48, 0x30);
      ASSERT_EQ(
          suite_.signMessage(authId, authKey, authKeyLength, message.data(), message.size(), 30),
          UsmSuccess);
      EXPECT_EQ(suite_.verifyMessage(authId, authKey, authKeyLength, message.data(), message.size(),
                                     30, 12),
                UsmSuccess);
    }
  }
}

TEST(AuthPrivSuite, TwoSuitesStartWithDifferentSalts) {
  int32_t status1 = 0, status2 = 0;
  AuthPrivSuite first(status1);
  AuthPrivSuite second(status2);
  EXPECT_EQ(status1, UsmSuccess);
  EXPECT_EQ(status2, UsmSuccess);
  // Two suites built one after the other start from different counters, so the starting salt is
  // not a fixed constant.
  EXPECT_NE(first.saltCounter(), second.saltCounter());
}

// A global, so the overridden destructor can report into it. It is reset inside the test before it
// is counted.
int destroyedAuths = 0;

class CountedMD5 : public AuthMD5 {
 public:
  // override on a destructor compiles only if the base destructor is virtual, so destroying
  // through the suite's pointer reaches this one.
  ~CountedMD5() override { ++destroyedAuths; }
};

class NegativePriv : public PrivDES {
 public:
  // Reports id -1 to check that negative ids are refused.
  int32_t protocolId() const override { return -1; }
};

TEST(AuthPrivSuite, RegistrationReplacesAndGrows) {
  int32_t status = 0;
  AuthPrivSuite suite(status);
  EXPECT_EQ(suite.authSlotCount(), 10u);
  EXPECT_EQ(suite.privSlotCount(), 10u);
  destroyedAuths = 0;
  ASSERT_EQ(suite.registerAuth(std::make_unique<CountedMD5>()), 0);
  // Kept only to be compared against the replacement; it is never dereferenced after the second
  // registration destroys it.
  Auth* first = suite.findAuth(authMD5);
  // Registering a second object under an existing id destroys the old one and takes its slot,
  // which the count of 1 shows.
  ASSERT_EQ(suite.registerAuth(std::make_unique<CountedMD5>()), 0);
  EXPECT_EQ(destroyedAuths, 1);  // the first one
  EXPECT_NE(suite.findAuth(authMD5), first);

  EXPECT_EQ(suite.registerAuth(nullptr), -1);
  EXPECT_EQ(suite.registerPriv(nullptr), -1);
  // A PrivAES built with 7 is refused, as are nulls and the negative id. None of these refusals
  // grows the table, which stays at 10.
  EXPECT_EQ(suite.registerPriv(std::make_unique<PrivAES>(7)), -1);
  EXPECT_EQ(suite.registerPriv(std::make_unique<NegativePriv>()), -1);
  EXPECT_EQ(suite.privSlotCount(), 10u);
  ASSERT_EQ(suite.registerPriv(std::make_unique<PrivAES>(privAES256)), 0);
  // Registering only privAES256 into a fresh suite gives 26 slots, while the full defaults give
  // 25.
  EXPECT_EQ(suite.privSlotCount(), 26u);
  EXPECT_NE(suite.findPriv(privAES256), nullptr);
}

}  // namespace
