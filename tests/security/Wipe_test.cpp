// IVs, key schedules, pads and derived keys live on the
// stack of the operation that uses them. Once it has returned, its frames
// are dead but keep what they held until something overwrites them: the
// test looks into that dead stack for the secret material (computed here
// independently), on success and on failure.

#include <gtest/gtest.h>
#include <tomcrypt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "VectorFile.h"
#include "platform/SecureWipe.h"
#include "security/AuthPrivSuite.h"
#include "security/Idea.h"
#include "security/PrivAES.h"
#include "security/PrivDES.h"
#include "security/PrivIDEA.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

// How far below the scanner's frame the operation's frames can reach.
constexpr size_t kDeadStackDepth = 64 * 1024;

// A secret pattern, kept off the stack so that the scan never finds the
// test's own copies.
struct Secret {
  const char* name;
  std::array<uint8_t, 64> bytes{};
  size_t size = 0;
};
std::vector<Secret> secrets;

void addSecret(const char* name, const uint8_t* bytes, size_t size) {
  Secret& secret = secrets.emplace_back();
  secret.name = name;
  std::memcpy(secret.bytes.data(), bytes, size);
  secret.size = size;
}

// touchStack maps the pages the scan will read.
__attribute__((noinline)) void touchStack() {
  volatile uint8_t area[kDeadStackDepth + 4096];
  for (size_t i = 0; i < sizeof area; i += 512) {
    area[i] = 0;
  }
}

// clearDeadStack overwrites what earlier calls left below the caller.
__attribute__((noinline)) void clearDeadStack() {
  uint8_t area[kDeadStackDepth + 4096];
  secureWipe(area, sizeof area);
}

// countOnDeadStack counts the places below its own frame that hold the
// secret. Not instrumented: the dead frames of instrumented code keep their
// poisoned redzones.
__attribute__((noinline, no_sanitize("address", "undefined"))) size_t countOnDeadStack(
    const Secret& secret) {
  volatile uint8_t marker = 0;
  const uint8_t* top = const_cast<const uint8_t*>(&marker);
  const uint8_t* bottom = top - kDeadStackDepth;
  size_t count = 0;
  for (const uint8_t* p = bottom; p + secret.size <= top; ++p) {
    size_t i = 0;
    while (i < secret.size && p[i] == secret.bytes[i]) {
      ++i;
    }
    count += i == secret.size ? 1 : 0;
  }
  return count;
}

// Key bytes with no repetition, so that a match means a real copy.
Bytes keyBytes() {
  Bytes key(32);
  for (size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<uint8_t>(0x3B + 29 * i);
  }
  return key;
}
const Bytes kKey = keyBytes();
const Bytes kData(40, 0x11);
const uint8_t kSalt[8] = {0, 0, 0, 1, 0, 0, 0, 1};  // boots 1, counter 1

// The secrets each operation holds, computed apart from the code under test
// (through heap buffers that are wiped again).
void desIv(size_t preIvAt) {
  std::vector<uint8_t> iv(8);
  for (size_t i = 0; i < 8; ++i) {
    iv[i] = kKey[preIvAt + i] ^ kSalt[i];
  }
  addSecret("IV", iv.data(), iv.size());
  secureWipe(iv.data(), iv.size());
}

void ideaSubkeys() {
  auto schedule = std::make_unique<IdeaKeySchedule>();
  std::array<uint8_t, 16> key{};
  std::memcpy(key.data(), kKey.data(), 16);
  idea::expandKey(*schedule, key);
  addSecret("IDEA subkeys", reinterpret_cast<const uint8_t*>(schedule->subkeys.data() + 8), 32);
  secureWipe(schedule.get(), sizeof *schedule);
  secureWipe(key.data(), key.size());
}

void hmacPads(size_t keyLength) {
  std::vector<uint8_t> pad(keyLength);
  for (size_t i = 0; i < keyLength; ++i) {
    pad[i] = kKey[i] ^ 0x36;
  }
  addSecret("HMAC inner pad", pad.data(), pad.size());
  for (size_t i = 0; i < keyLength; ++i) {
    pad[i] = kKey[i] ^ 0x5c;
  }
  addSecret("HMAC outer pad", pad.data(), pad.size());
  secureWipe(pad.data(), pad.size());
}

void passwordDigest(AuthPrivSuite& suite, int32_t authId, uint32_t passwordLength) {
  std::vector<uint8_t> ku(64);
  uint32_t length = static_cast<uint32_t>(ku.size());
  ASSERT_EQ(suite.passwordToKey(authId, kKey.data(), passwordLength, ku.data(), length),
            UsmSuccess);
  addSecret("password digest (Ku)", ku.data(), length);
  secureWipe(ku.data(), ku.size());
}

TEST(Wipe, OperationsLeaveNoSecretOnTheirDeadStack) {
  int32_t status = 0;
  AuthPrivSuite suite(status);
  ASSERT_EQ(status, UsmSuccess);
  ASSERT_EQ(suite.registerDefaults(), 0);
  SaltCounter counter{1};
  const struct {
    const char* what;
    std::function<void()> secretsOf;
    std::function<void()> operation;
  } cases[] = {
      {"DES encryption", [] { desIv(8); },
       [&] {
         PrivDES des;
         des.bindSaltCounter(&counter);
         counter = 1;
         uint8_t out[48], salt[8];
         uint32_t outLength = sizeof out, saltLength = 8;
         EXPECT_EQ(des.encryptScopedPdu(kKey.data(), 16, kData.data(), 37, out, outLength, salt,
                                        saltLength, 1, 1),
                   UsmSuccess);
       }},
      {"3DES decryption", [] { desIv(24); },
       [&] {
         Priv3DES_EDE des3;
         uint8_t out[48];
         uint32_t outLength = sizeof out;
         EXPECT_EQ(des3.decryptScopedPdu(kKey.data(), 32, kData.data(), 40, out, outLength, kSalt,
                                         8, 1, 1),
                   UsmSuccess);
       }},
      {"IDEA decryption", ideaSubkeys,
       [&] {
         PrivIDEA idea;
         uint8_t out[48];
         uint32_t outLength = sizeof out;
         EXPECT_EQ(idea.decryptScopedPdu(kKey.data(), 16, kData.data(), 37, out, outLength, kSalt,
                                         8, 1, 1),
                   UsmSuccess);
       }},
      {"key localization", [&] { passwordDigest(suite, authSHA, 10); },
       [&] {
         uint8_t key[20];
         uint32_t keyLength = sizeof key;
         EXPECT_EQ(AuthSHA().makeLocalizedKey(kKey.data(), 10, kKey.data(), 12, key, keyLength),
                   UsmSuccess);
         secureWipe(key, sizeof key);  // the caller's own result
       }},
      {"signing", [] { hmacPads(16); },
       [&] {
         Bytes message = kData;
         EXPECT_EQ(AuthMD5().signMessage(kKey.data(), 16, message.data(), 40, 4), UsmSuccess);
       }},
      {"privacy key extension", [&] { passwordDigest(suite, authMD5, 8); },
       [&] {
         uint8_t key[32];
         uint32_t keyLength = sizeof key;
         EXPECT_EQ(suite.localizePrivKey(authMD5, priv3DES, kKey.data(), 8, kKey.data(), 12, key,
                                         keyLength),
                   UsmSuccess);
         secureWipe(key, sizeof key);
       }},
  };
  touchStack();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    secrets.clear();
    c.secretsOf();
    ASSERT_FALSE(secrets.empty());
    clearDeadStack();
    c.operation();
    for (const Secret& secret : secrets) {
      EXPECT_EQ(countOnDeadStack(secret), 0u) << secret.name << " left on the stack";
    }
  }
}

// The AES key schedule is built by the cipher library, whose own frames
// under the sanitizer keep copies a scan cannot tell from ours: here the
// wipe of the CFB state is shown by the wipe itself.
std::vector<size_t> wipedSizes;
void recordWipe(const void*, size_t size) { wipedSizes.push_back(size); }

TEST(Wipe, AesOperationsWipeTheirCipherState) {
  SaltCounter counter{1};
  const std::function<void()> operations[] = {
      [&] {
        PrivAES aes(21);
        aes.bindSaltCounter(&counter);
        uint8_t out[48], salt[8];
        uint32_t outLength = sizeof out, saltLength = 8;
        EXPECT_EQ(aes.encryptScopedPdu(kKey.data(), 32, kData.data(), 37, out, outLength, salt,
                                       saltLength, 1, 1),
                  UsmSuccess);
      },
      [&] {
        PrivAES aes(4);
        uint8_t out[48];
        uint32_t outLength = sizeof out;
        EXPECT_EQ(
            aes.decryptScopedPdu(kKey.data(), 16, kData.data(), 40, out, outLength, kSalt, 8, 1, 1),
            UsmSuccess);
      },
  };
  for (const auto& operation : operations) {
    wipedSizes.clear();
    setWipeHook(recordWipe);
    operation();
    setWipeHook(nullptr);
    EXPECT_NE(std::find(wipedSizes.begin(), wipedSizes.end(), sizeof(symmetric_CFB)),
              wipedSizes.end());
  }
}

// The scan itself: a frame that returns without wiping is seen.
__attribute__((noinline)) void leaveOnStack(const Secret& secret) {
  volatile uint8_t copy[64];
  for (size_t i = 0; i < secret.size; ++i) {
    copy[i] = secret.bytes[i];
  }
}

// deeper calls leaveOnStack below the frame depth of the scanner.
__attribute__((noinline)) void deeper(const Secret& secret) {
  volatile uint8_t room[512];
  room[0] = 0;
  leaveOnStack(secret);
  room[1] = room[0];
}

TEST(Wipe, TheStackScanSeesAnUnwipedFrame) {
  secrets.clear();
  desIv(8);
  clearDeadStack();
  EXPECT_EQ(countOnDeadStack(secrets[0]), 0u);
  deeper(secrets[0]);
  EXPECT_GE(countOnDeadStack(secrets[0]), 1u);
  clearDeadStack();
}

}  // namespace
