#include <gtest/gtest.h>
#include <tomcrypt.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "VectorFile.h"
#include "platform/SecureWipe.h"
#include "security/AuthPrivSuite.h"
#include "security/Idea.h"
#include "security/PrivAES.h"
#include "security/PrivDES.h"
#include "security/PrivIDEA.h"
#include "session/StatusCode.h"

namespace {

std::vector<size_t> wipedSizes;
void recordWipe(const void*, size_t size) { wipedSizes.push_back(size); }

// wipesDuring runs the operation with the wipe hook installed and returns
// the sizes of every range wiped meanwhile.
std::vector<size_t> wipesDuring(const std::function<void()>& operation) {
  wipedSizes.clear();
  setWipeHook(recordWipe);
  operation();
  setWipeHook(nullptr);
  return wipedSizes;
}

bool contains(const std::vector<size_t>& sizes, size_t size) {
  return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
}

const Bytes kKey(32, 0x5A);
const Bytes kData(40, 0x11);

// Cipher and hash state, key schedules and derived keys are wiped by every
// operation that used them, on success and on failure.
TEST(Wipe, OperationsWipeTheirStateAndKeys) {
  uint64_t counter = 1;
  const struct {
    const char* what;
    std::function<void()> operation;
    std::vector<size_t> mustWipe;
  } cases[] = {
      {"DES encryption",
       [&] {
         PrivDES des;
         des.bindSaltCounter(&counter);
         uint8_t out[48], salt[8];
         uint32_t outLength = sizeof out, saltLength = 8;
         EXPECT_EQ(des.encryptScopedPdu(kKey.data(), 16, kData.data(), 37, out, outLength, salt,
                                        saltLength, 1, 1),
                   UsmSuccess);
       },
       {sizeof(symmetric_CBC), 8}},
      {"3DES decryption",
       [&] {
         Priv3DES_EDE des3;
         uint8_t out[48];
         uint32_t outLength = sizeof out;
         EXPECT_EQ(des3.decryptScopedPdu(kKey.data(), 32, kData.data(), 40, out, outLength,
                                         kKey.data(), 8, 1, 1),
                   UsmSuccess);
       },
       {sizeof(symmetric_CBC), 8}},
      {"AES encryption",
       [&] {
         PrivAES aes(21);
         aes.bindSaltCounter(&counter);
         uint8_t out[48], salt[8];
         uint32_t outLength = sizeof out, saltLength = 8;
         EXPECT_EQ(aes.encryptScopedPdu(kKey.data(), 32, kData.data(), 37, out, outLength, salt,
                                        saltLength, 1, 1),
                   UsmSuccess);
       },
       {sizeof(symmetric_CFB), 16}},
      {"IDEA decryption",
       [&] {
         PrivIDEA idea;
         uint8_t out[48];
         uint32_t outLength = sizeof out;
         EXPECT_EQ(idea.decryptScopedPdu(kKey.data(), 16, kData.data(), 37, out, outLength,
                                         kKey.data(), 8, 1, 1),
                   UsmSuccess);
       },
       {sizeof(IdeaKeySchedule), sizeof(IdeaRegister), 16}},
      {"key localization",
       [&] {
         uint8_t key[20];
         uint32_t keyLength = sizeof key;
         EXPECT_EQ(AuthSHA().makeLocalizedKey(kKey.data(), 10, kKey.data(), 12, key, keyLength),
                   UsmSuccess);
       },
       // hash state, password digest, Ku || engine ID || Ku, the password
       // repeated 64 times
       {sizeof(hash_state), Auth::maxDigestLength,
        2 * Auth::maxDigestLength + Auth::maxEngineIdLength, 10 * 64}},
      {"signing",
       [&] {
         Bytes message = kData;
         EXPECT_EQ(AuthMD5().signMessage(kKey.data(), 16, message.data(), 40, 4), UsmSuccess);
       },
       {sizeof(hash_state), Auth::maxBlockLength}},
      {"privacy key extension",
       [&] {
         int32_t status = 0;
         AuthPrivSuite suite(status);
         ASSERT_EQ(suite.registerDefaults(), 0);
         uint8_t key[32];
         uint32_t keyLength = sizeof key;
         EXPECT_EQ(suite.localizePrivKey(authMD5, priv3DES, kKey.data(), 8, kKey.data(), 12, key,
                                         keyLength),
                   UsmSuccess);
       },
       // the work key and each extension's digest
       {Auth::maxDigestLength}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<size_t> sizes = wipesDuring(c.operation);
    for (size_t size : c.mustWipe) {
      EXPECT_TRUE(contains(sizes, size)) << "no wipe of " << size << " bytes";
    }
  }
}

}  // namespace
