// The password option values of the GET command, and the password digests
// a v3 GET makes of them, leave no copy on the heap: neither in a block
// released without a wipe nor in one still alive once the command object is
// gone. The allocator of SecretScan.h serves the whole tool_tests program and
// only looks while a scan is armed.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "TestAgent.h"
#include "platform/SecureWipe.h"
#include "security/AuthPrivSuite.h"
#include "security/SecretScan.h"
#include "security/SecurityIds.h"
#include "base/StatusCode.h"
#include "tool/CTovarin.h"

using namespace tovarin;

namespace {

constexpr char kAuthPassword[] = "auth-Hs8dN3qJ-option";
constexpr char kPrivPassword[] = "priv-Wc5yT1fR-option";
constexpr char kReplacedPassword[] = "auth-Zk2mP7vX-replaced";

// ParseOnly stores the option values but sends nothing.
class ParseOnly : public CTovarin {
 protected:
  int32_t Execute() override { return 0; }
};

const uint8_t* bytesOf(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// expectNoSecretLeft checks the scan that just ended and forgets its
// patterns.
void expectNoSecretLeft() {
  EXPECT_FALSE(secretscan::overflow.load());
  for (size_t i = 0; i < secretscan::patternCount; ++i) {
    SCOPED_TRACE(secretscan::patterns[i].name);
    EXPECT_EQ(secretscan::releasedHolding[i].load(), 0) << "released without a wipe";
    EXPECT_EQ(secretscan::liveHolding[i], 0) << "still on the heap after the command ended";
  }
  secretscan::clearPatterns();
}

TEST(OptionSecrets, PasswordValuesLeaveNoCopyOnTheHeap) {
  for (const char* secret : {kAuthPassword, kPrivPassword, kReplacedPassword}) {
    ASSERT_TRUE(secretscan::addPattern(secret, bytesOf(secret), std::strlen(secret)));
  }
  const std::string replacedOption = std::string("-aw:") + kReplacedPassword;
  const std::string authOption = std::string("-AW:") + kAuthPassword;  // case is free
  const std::string privOption = std::string("-pw:") + kPrivPassword;
  const char* args[] = {
      "tovarin",         "-q",      "-r:127.0.0.1", "-o:1.3.6.1",           "-v:3",
      "-sn:someone",     "-ap:SHA", "-pp:AES128",   replacedOption.c_str(), authOption.c_str(),
      privOption.c_str()};
  std::string output;
  secretscan::arm();
  {
    ParseOnly tool;
    testing::internal::CaptureStdout();
    const int code = tool.Run(static_cast<int>(std::size(args)), args);
    output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << output;
  }
  secretscan::disarm();
  expectNoSecretLeft();
}

// A whole v3 authPriv GET in this process: discovery, key localization, the
// answer; once the command object is gone, neither the passwords nor their
// digests are anywhere on the heap.
TEST(OptionSecrets, AV3GetLeavesNoPasswordOrDigestOnTheHeap) {
  TestAgent& agent = TestAgent::shared();
  ASSERT_TRUE(agent.running()) << agent.log();
  const V3TestUser& user = v3TestUsers()[8];  // SHA and AES-128
  ASSERT_STREQ(user.priv, "AES128");

  int32_t status = 0;
  AuthPrivSuite suite(status);
  ASSERT_EQ(status, UsmSuccess);
  ASSERT_EQ(suite.registerDefaults(), 0);
  std::array<uint8_t, 64> digest{};
  for (const char* password : {user.authPassword, user.privPassword}) {
    ASSERT_TRUE(secretscan::addPattern(password, bytesOf(password), std::strlen(password)));
    uint32_t length = digest.size();
    ASSERT_EQ(suite.passwordToKey(authSHA, bytesOf(password),
                                  static_cast<uint32_t>(std::strlen(password)), digest.data(),
                                  length),
              UsmSuccess);
    ASSERT_TRUE(secretscan::addPattern("password digest", digest.data(), length));
  }
  secureWipe(digest.data(), digest.size());

  const std::string args[] = {"tovarin",
                              "-r:127.0.0.1",
                              "-p:" + agent.portText(),
                              "-v:3",
                              std::string("-sn:") + user.name,
                              "-ap:SHA",
                              std::string("-aw:") + user.authPassword,
                              "-pp:AES128",
                              std::string("-pw:") + user.privPassword,
                              "-o:.1.3.6.1.2.1.1.1.0"};
  const char* argv[std::size(args)];
  for (size_t i = 0; i < std::size(args); ++i) {
    argv[i] = args[i].c_str();
  }
  std::string output;
  secretscan::arm();
  {
    CTovarin tool;
    testing::internal::CaptureStdout();
    const int code = tool.Run(static_cast<int>(std::size(argv)), argv);
    output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << output;
  }
  secretscan::disarm();
  EXPECT_NE(output.find("Value=Tovarin test agent"), std::string::npos) << output;
  expectNoSecretLeft();
}

}  // namespace
