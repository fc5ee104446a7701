/*
 * Tests the MD5 and SHA-1 HMAC auth objects directly, without the suite: their constants, password
 * digests and localized keys from known vectors, argument checks, the plain digest, and signing
 * and verifying with a 12-byte MAC. makeAuth picks the implementation by the name in each vector
 * record. The HMAC tests combine a message and MAC position from one vector file with the
 * localized auth keys from key_vectors.txt, matched by protocol name through keyFor.
 */
#include "security/Auth.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VectorFile.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

// Any name other than "MD5" gives SHA, so an unexpected name silently tests SHA.
std::unique_ptr<Auth> makeAuth(const std::string& name) {
  if (name == "MD5") {
    return std::make_unique<AuthMD5>();
  }
  return std::make_unique<AuthSHA>();
}

TEST(Auth, IdentityOfBothProtocols) {
  AuthMD5 md5;
  AuthSHA sha;
  EXPECT_EQ(md5.protocolId(), 2);
  EXPECT_STREQ(md5.protocolName(), "HMAC-MD5");
  EXPECT_EQ(md5.digestLength(), 16u);
  EXPECT_EQ(md5.macLength(), 12u);
  EXPECT_EQ(sha.protocolId(), 3);
  EXPECT_STREQ(sha.protocolName(), "HMAC-SHA");
  EXPECT_EQ(sha.digestLength(), 20u);
  EXPECT_EQ(sha.macLength(), 12u);
}

// RFC 3414 A.3: the password digest and the localized key, both through
// makeLocalizedKey and through the split passwordToKey + localizeKey.
TEST(Auth, LocalizedKeysMatchRfc3414) {
  const std::vector<Record> records = readVectorFile("rfc3414_keys.txt");
  // Four records: the password, the engine ID, then one row each for MD5 and SHA holding Ku in
  // r[1] and the localized key in r[2].
  ASSERT_EQ(records.size(), 4u);
  const Bytes password = bytesOf(records[0][1]);
  const Bytes engineId = fromHex(records[1][1]);
  for (size_t i = 2; i < records.size(); ++i) {
    const Record& r = records[i];
    SCOPED_TRACE(r[0]);
    std::unique_ptr<Auth> auth = makeAuth(r[0]);

    uint8_t key[32] = {};
    uint32_t keyLength = sizeof key;
    ASSERT_EQ(auth->makeLocalizedKey(password.data(), password.size(), engineId.data(),
                                     engineId.size(), key, keyLength),
              UsmSuccess);
    EXPECT_EQ(toHex(key, keyLength), r[2]);

    // 20 bytes holds both MD5's 16-byte and SHA's 20-byte digest, and kuLength comes back as the
    // actual size.
    uint8_t ku[20] = {};
    uint32_t kuLength = sizeof ku;
    ASSERT_EQ(auth->passwordToKey(password.data(), password.size(), ku, kuLength), UsmSuccess);
    EXPECT_EQ(toHex(ku, kuLength), r[1]);
    uint8_t fromKu[32] = {};
    uint32_t fromKuLength = sizeof fromKu;
    ASSERT_EQ(
        auth->localizeKey(ku, kuLength, engineId.data(), engineId.size(), fromKu, fromKuLength),
        UsmSuccess);
    EXPECT_EQ(toHex(fromKu, fromKuLength), r[2]);
  }
}

// A one-byte password is that byte repeated over the whole megabyte.
// Expected: /usr/bin/python3 -c "import hashlib; s=b'a'*1048576;
//   print(hashlib.md5(s).hexdigest(), hashlib.sha1(s).hexdigest())"
TEST(Auth, OneBytePasswordIsRepeated) {
  const uint8_t password[] = {'a'};
  const struct {
    const char* name;
    const char* digest;
  } cases[] = {{"MD5", "7202826a7791073fe2787f0c94603278"},
               {"SHA", "454027d64e3b855735552d42230eea1cbd645fa0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t ku[20] = {};
    uint32_t kuLength = sizeof ku;
    // The password length is passed as 1, so the expansion repeats that single byte.
    ASSERT_EQ(makeAuth(c.name)->passwordToKey(password, 1, ku, kuLength), UsmSuccess);
    EXPECT_EQ(toHex(ku, kuLength), c.digest);
  }
}

TEST(Auth, KeyDerivationRefusesBadArguments) {
  AuthSHA sha;
  const Bytes password = bytesOf("maplesyrup");
  const Bytes longEngineId(33, 0x80);
  uint8_t key[32] = {};
  uint32_t keyLength = sizeof key;
  // A null password of length 0 and a non-null password of length 0 are both refused.
  EXPECT_EQ(sha.makeLocalizedKey(nullptr, 0, longEngineId.data(), 5, key, keyLength), UsmFailure);
  EXPECT_EQ(sha.makeLocalizedKey(password.data(), 0, longEngineId.data(), 5, key, keyLength),
            UsmFailure);
  // Engine IDs are at most 32 bytes.
  EXPECT_EQ(sha.makeLocalizedKey(password.data(), password.size(), longEngineId.data(), 33, key,
                                 keyLength),
            UsmFailure);
  // The key buffer must hold the whole digest.
  keyLength = 19;
  EXPECT_EQ(sha.makeLocalizedKey(password.data(), password.size(), longEngineId.data(), 5, key,
                                 keyLength),
            UsmFailure);
  // Only the first byte is 1; the rest are zero.
  uint8_t ku[20] = {1};
  keyLength = sizeof key;
  // 16 bytes is an MD5-sized Ku, which SHA refuses because it needs 20.
  EXPECT_EQ(sha.localizeKey(ku, 16, longEngineId.data(), 5, key, keyLength), UsmFailure);
  uint32_t kuLength = 16;
  // A capacity of 16 is below SHA's 20-byte digest.
  EXPECT_EQ(sha.passwordToKey(password.data(), password.size(), ku, kuLength), UsmFailure);
  // An empty engine ID is allowed: H(Ku || Ku).
  EXPECT_EQ(sha.localizeKey(ku, 20, nullptr, 0, key, keyLength), UsmSuccess);
  EXPECT_EQ(keyLength, 20u);
}

TEST(Auth, DigestIsThePlainHash) {
  // /usr/bin/python3 -c "import hashlib; print(hashlib.md5(b'abc').hexdigest(),
  //   hashlib.sha1(b'abc').hexdigest())"
  const Bytes abc = bytesOf("abc");
  uint8_t out[20] = {};
  // out has room for 20 bytes; MD5 fills 16 of them, so only those are compared.
  ASSERT_EQ(AuthMD5().digest(abc.data(), abc.size(), out, sizeof out), UsmSuccess);
  EXPECT_EQ(toHex(out, 16), "900150983cd24fb0d6963f7d28e17f72");
  ASSERT_EQ(AuthSHA().digest(abc.data(), abc.size(), out, sizeof out), UsmSuccess);
  EXPECT_EQ(toHex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // A capacity of 19 is one short of SHA's 20 bytes.
  EXPECT_EQ(AuthSHA().digest(abc.data(), abc.size(), out, 19), UsmFailure);
}

struct HmacFixture {
  Bytes message;
  uint32_t position = 0;
  std::vector<Record> macs;
  std::vector<Record> keys;
};

HmacFixture loadHmacFixture() {
  HmacFixture f;
  for (const Record& r : readVectorFile("hmac96_vectors.txt")) {
    if (r[0] == "message") {
      f.message = fromHex(r[1]);
    } else if (r[0] == "position") {
      f.position = static_cast<uint32_t>(std::stoul(r[1]));
    } else {
      f.macs.push_back(r);
    }
  }
  for (const Record& r : readVectorFile("key_vectors.txt")) {
    // Rows with "none" in the second field are plain localized auth keys, with the hex key in
    // r[2].
    if (r[1] == "none") {
      f.keys.push_back(r);
    }
  }
  return f;
}

Bytes keyFor(const HmacFixture& f, const std::string& auth) {
  for (const Record& r : f.keys) {
    if (r[0] == auth) {
      return fromHex(r[2]);
    }
  }
  // Returns an empty key when no row matches the name.
  return {};
}

TEST(Auth, SignWritesTheTruncatedHmacAndVerifyAcceptsIt) {
  const HmacFixture f = loadHmacFixture();
  ASSERT_EQ(f.macs.size(), 2u);
  for (const Record& r : f.macs) {
    SCOPED_TRACE(r[0]);
    std::unique_ptr<Auth> auth = makeAuth(r[0]);
    const Bytes key = keyFor(f, r[0]);
    Bytes message = f.message;  // the MAC bytes hold junk before signing
    ASSERT_EQ(auth->signMessage(key.data(), key.size(), message.data(), message.size(), f.position),
              UsmSuccess);
    EXPECT_EQ(toHex(message.data() + f.position, 12), r[1]);
    // Only the MAC bytes changed.
    for (size_t i = 0; i < message.size(); ++i) {
      if (i < f.position || i >= f.position + 12) {
        ASSERT_EQ(message[i], f.message[i]) << i;
      }
    }
    const Bytes signedMessage = message;
    EXPECT_EQ(
        auth->verifyMessage(key.data(), key.size(), message.data(), message.size(), f.position, 12),
        UsmSuccess);
    // A successful verification leaves the message byte for byte as signed.
    EXPECT_EQ(message, signedMessage);
  }
}

// Any altered byte, inside or outside the MAC, fails and the received MAC
// stays in place.
TEST(Auth, VerifyRejectsEveryAlteredByte) {
  const HmacFixture f = loadHmacFixture();
  for (const Record& r : f.macs) {
    SCOPED_TRACE(r[0]);
    std::unique_ptr<Auth> auth = makeAuth(r[0]);
    const Bytes key = keyFor(f, r[0]);
    Bytes good = f.message;
    ASSERT_EQ(auth->signMessage(key.data(), key.size(), good.data(), good.size(), f.position),
              UsmSuccess);
    for (size_t i = 0; i < good.size(); ++i) {
      Bytes altered = good;
      // Flipping the low bit of every byte in turn covers bytes both inside and outside the MAC.
      altered[i] ^= 0x01;
      const Bytes received = altered;
      ASSERT_EQ(auth->verifyMessage(key.data(), key.size(), altered.data(), altered.size(),
                                    f.position, 12),
                UsmAuthenticationFailure)
          << i;
      // A failed verification hands back the received bytes unchanged.
      ASSERT_EQ(altered, received) << i;
    }
    // A different key fails too.
    Bytes otherKey = key;
    otherKey[0] ^= 0x80;
    Bytes copy = good;
    EXPECT_EQ(auth->verifyMessage(otherKey.data(), otherKey.size(), copy.data(), copy.size(),
                                  f.position, 12),
              UsmAuthenticationFailure);
    EXPECT_EQ(copy, good);
  }
}

TEST(Auth, SignAndVerifyCheckLengthsAndPlacement) {
  AuthMD5 md5;
  const uint8_t key[16] = {1, 2, 3};
  Bytes message(40, 0xAA);
  const struct {
    const char* what;
    uint32_t keyLength;
    uint32_t position;
    uint32_t macLength;
    int32_t sign;
    int32_t verify;
  } cases[] = {
      {"MAC at the very end", 16, 28, 12, UsmSuccess, UsmSuccess},
      {"MAC one byte past the end", 16, 29, 12, UsmFailure, UsmAuthenticationFailure},
      {"position beyond the message", 16, 41, 12, UsmFailure, UsmAuthenticationFailure},
      {"huge position", 16, 0xFFFFFFF8u, 12, UsmFailure, UsmAuthenticationFailure},
      {"MAC of 13 bytes", 16, 0, 13, UsmSuccess, UsmAuthenticationFailure},
      {"MAC of 11 bytes", 16, 0, 11, UsmSuccess, UsmAuthenticationFailure},
      {"key of the other hash's length", 20, 0, 12, UsmFailure, UsmFailure},
      {"short key", 12, 0, 12, UsmFailure, UsmFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes m = message;
    EXPECT_EQ(md5.signMessage(key, c.keyLength, m.data(), m.size(), c.position), c.sign);
    // v starts from m after signing, so the rows where signing succeeds verify a properly signed
    // message.
    Bytes v = m;
    EXPECT_EQ(md5.verifyMessage(key, c.keyLength, v.data(), v.size(), c.position, c.macLength),
              c.verify);
    if (c.verify != UsmSuccess) {
      EXPECT_EQ(v, m);  // nothing changed
    }
  }
}

}  // namespace
