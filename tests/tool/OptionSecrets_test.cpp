// The password option values of the GET command leave no copy on the heap:
// neither in a block released without a wipe nor in one still alive once
// the command object is gone. The allocator of SecretScan.h serves the
// whole tool_tests program and only looks while a scan is armed.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "security/SecretScan.h"
#include "tool/CTovarin.h"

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
  EXPECT_FALSE(secretscan::overflow.load());
  for (size_t i = 0; i < secretscan::patternCount; ++i) {
    SCOPED_TRACE(secretscan::patterns[i].name);
    EXPECT_EQ(secretscan::releasedHolding[i].load(), 0) << "released without a wipe";
    EXPECT_EQ(secretscan::liveHolding[i], 0) << "still on the heap after the command ended";
  }
  secretscan::clearPatterns();
}

}  // namespace
