/*
 * Tests the SHA-2 HMAC authentication protocols: the constants each id reports, password digests
 * and localized keys compared with a peer's figures, and MAC signing and verifying on the peer's
 * messages. The key tests are parameterized over the two hashing paths: HardwareSha::forceFallback
 * is set before each run and cleared after it. Both the key tests and loadMacFixture read the same
 * peer vector file, each picking out records by their first field.
 */
#include "security/AuthSHA2.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "VectorFile.h"
#include "security/AuthPrivSuite.h"
#include "security/HardwareSha.h"
#include "security/SecurityIds.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

const std::map<std::string, int32_t> kAuthIds = {
    {"SHA224", authSHA224}, {"SHA256", authSHA256}, {"SHA384", authSHA384}, {"SHA512", authSHA512}};
const std::map<std::string, int32_t> kPrivIds = {{"DES", privDES},         {"AES128", privAES128},
                                                 {"AES192", privAES192},   {"AES256", privAES256},
                                                 {"AES192C", privAES192C}, {"AES256C", privAES256C},
                                                 {"3DES", priv3DES}};

// Both ways of hashing a password: the CPU's SHA extensions (where present)
// and the software hash.
class BothHashPaths : public ::testing::TestWithParam<bool> {
 protected:
  // A true parameter forces the software hash, and the instantiation names it "Software".
  void SetUp() override { HardwareSha::forceFallback(GetParam()); }
  // The fallback is set through a static call, so it would carry into later tests unless it is
  // cleared here.
  void TearDown() override { HardwareSha::forceFallback(false); }
};

TEST(AuthSHA2, IdentityOfTheFourProtocols) {
  const struct {
    int32_t id;
    const char* name;
    uint32_t digest, mac, block;
  } cases[] = {{4, "HMAC-SHA-224", 28, 16, 64},
               {5, "HMAC-SHA-256", 32, 24, 64},
               {6, "HMAC-SHA-384", 48, 32, 128},
               {7, "HMAC-SHA-512", 64, 48, 128}};
  for (const auto& c : cases) {
    AuthSHA2 auth(c.id);
    EXPECT_EQ(auth.protocolId(), c.id);
    EXPECT_STREQ(auth.protocolName(), c.name);
    EXPECT_EQ(auth.digestLength(), c.digest);
    EXPECT_EQ(auth.macLength(), c.mac);
    EXPECT_EQ(auth.blockLength(), c.block);
  }
  // An id outside 4 to 7 still constructs, but it reports -1 and "error".
  AuthSHA2 broken(3);
  EXPECT_EQ(broken.protocolId(), -1);
  EXPECT_STREQ(broken.protocolName(), "error");
  int32_t status = 0;
  AuthPrivSuite suite(status);
  // The suite refuses to register an AuthSHA2 built with an id outside 4 to 7.
  EXPECT_EQ(suite.registerAuth(std::make_unique<AuthSHA2>(8)), -1);
}

// Password digests, localized keys and every privacy key (key extensions
// included) against the peer's figures, on both hashing paths.
TEST_P(BothHashPaths, KeysMatchThePeer) {
  int32_t status = 0;
  AuthPrivSuite suite(status);
  ASSERT_EQ(status, UsmSuccess);
  ASSERT_EQ(suite.registerDefaults(), 0);
  const Bytes password = bytesOf("maplesyrup");
  const Bytes engineId = fromHex("000000000000000000000002");
  int checked = 0;
  for (const Record& r : readVectorFile("sha2_peer_vectors.txt")) {
    // Records of other kinds, such as "position" and "mac", belong to loadMacFixture.
    if (r[0] != "ku" && r[0] != "key") {
      continue;
    }
    SCOPED_TRACE(r[0] + " " + r[1] + " " + r[2]);
    const int32_t authId = kAuthIds.at(r[1]);
    // The capacity is the maximum digest length, large enough for SHA-512's 64-byte Ku and for
    // every key here.
    uint8_t key[Auth::maxDigestLength] = {};
    uint32_t keyLength = sizeof key;
    if (r[0] == "ku") {
      ASSERT_EQ(suite.passwordToKey(authId, password.data(), password.size(), key, keyLength),
                UsmSuccess);
      EXPECT_EQ(toHex(key, keyLength), r[2]);
    } else if (r[2] == "none") {
      ASSERT_EQ(suite.localizeAuthKey(authId, password.data(), password.size(), engineId.data(),
                                      engineId.size(), key, keyLength),
                UsmSuccess);
      EXPECT_EQ(toHex(key, keyLength), r[3]);
    } else {
      ASSERT_EQ(suite.localizePrivKey(authId, kPrivIds.at(r[2]), password.data(), password.size(),
                                      engineId.data(), engineId.size(), key, keyLength),
                UsmSuccess);
      EXPECT_EQ(toHex(key, keyLength), r[3]);
    }
    ++checked;
  }
  // Each of the 4 auth protocols has 9 rows: one "ku", one "none" key and one for each of the 7
  // privacy ids, giving 36.
  EXPECT_EQ(checked, 4 * 9);
}

// RFC 3414 A.3 for SHA-1, the other hash with a hardware path.
TEST_P(BothHashPaths, Rfc3414ShaKeys) {
  const std::vector<Record> records = readVectorFile("rfc3414_keys.txt");
  // The first two records carry the password and the engine ID. For "SHA" rows, r[1] is the
  // expected password digest.
  const Bytes password = bytesOf(records[0][1]);
  const Bytes engineId = fromHex(records[1][1]);
  int checked = 0;
  for (const Record& r : records) {
    if (r[0] != "SHA") {
      continue;
    }
    AuthSHA sha;
    uint8_t key[20] = {};
    uint32_t keyLength = sizeof key;
    ASSERT_EQ(sha.passwordToKey(password.data(), password.size(), key, keyLength), UsmSuccess);
    EXPECT_EQ(toHex(key, keyLength), r[1]);
    ++checked;
  }
  // Exactly one SHA row must be present, so an empty or renamed file cannot pass silently.
  EXPECT_EQ(checked, 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, BothHashPaths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Software" : "Hardware";
                         });

struct MacFixture {
  // Offset of the MAC inside every signed message, with the signed messages and the localized auth
  // keys both keyed by protocol name.
  uint32_t position = 0;
  std::map<std::string, Bytes> signedMessages;
  std::map<std::string, Bytes> keys;
};

MacFixture loadMacFixture() {
  MacFixture f;
  for (const Record& r : readVectorFile("sha2_peer_vectors.txt")) {
    if (r[0] == "position") {
      f.position = static_cast<uint32_t>(std::stoul(r[1]));
    } else if (r[0] == "mac") {
      f.signedMessages[r[1]] = fromHex(r[2]);
    } else if (r[0] == "key" && r[2] == "none") {
      f.keys[r[1]] = fromHex(r[3]);
    }
  }
  return f;
}

// Signing writes the peer's MAC of the protocol's length; verifying takes
// it, and refuses any altered byte, a MAC of another length or one that
// runs past the message.
TEST(AuthSHA2, MacsMatchThePeer) {
  const MacFixture f = loadMacFixture();
  ASSERT_EQ(f.signedMessages.size(), 4u);
  for (const auto& [name, expected] : f.signedMessages) {
    SCOPED_TRACE(name);
    AuthSHA2 auth(kAuthIds.at(name));
    const Bytes& key = f.keys.at(name);
    const uint32_t mac = auth.macLength();
    Bytes message = expected;
    // The MAC region is filled with 0xA5 first, so matching the peer's bytes proves that signing
    // wrote the whole MAC.
    std::fill(message.begin() + f.position, message.begin() + f.position + mac, 0xA5);
    ASSERT_EQ(auth.signMessage(key.data(), key.size(), message.data(), message.size(), f.position),
              UsmSuccess);
    EXPECT_EQ(toHex(message), toHex(expected));
    EXPECT_EQ(
        auth.verifyMessage(key.data(), key.size(), message.data(), message.size(), f.position, mac),
        UsmSuccess);
    // The bytes probed are the first byte, the first and last MAC bytes, and the last byte of the
    // message.
    for (size_t i :
         {size_t{0}, size_t{f.position}, size_t{f.position + mac - 1}, message.size() - 1}) {
      Bytes altered = expected;
      altered[i] ^= 0x80;
      EXPECT_EQ(auth.verifyMessage(key.data(), key.size(), altered.data(), altered.size(),
                                   f.position, mac),
                UsmAuthenticationFailure)
          << i;
      // Flipping the bit back and comparing shows that verifyMessage left the buffer as it
      // received it.
      altered[i] ^= 0x80;
      EXPECT_EQ(altered, expected) << "the received MAC stays in place";
    }
    Bytes copy = expected;
    // 12 is not a MAC length of any SHA-2 protocol, whose lengths run from 16 to 48, so the call
    // is rejected.
    EXPECT_EQ(auth.verifyMessage(key.data(), key.size(), copy.data(), copy.size(), f.position, 12),
              UsmAuthenticationFailure);
    // A MAC starting at size - mac + 1 ends one byte past the message; for example, size 100 and
    // mac 24 give 77, and 77 + 24 = 101.
    const uint32_t late = static_cast<uint32_t>(copy.size()) - mac + 1;
    EXPECT_EQ(auth.verifyMessage(key.data(), key.size(), copy.data(), copy.size(), late, mac),
              UsmAuthenticationFailure);
    // Out-of-range placement is UsmFailure for signing but UsmAuthenticationFailure for verifying.
    EXPECT_EQ(auth.signMessage(key.data(), key.size(), copy.data(), copy.size(), late), UsmFailure);
    // A key one byte shorter than the localized key is refused.
    EXPECT_EQ(auth.signMessage(key.data(), key.size() - 1, copy.data(), copy.size(), f.position),
              UsmFailure);
  }
}

}  // namespace
