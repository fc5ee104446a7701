// In-process tests of what the GET command stores for each option value.

#include "tool/CTovarin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/MPv3.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

using ::testing::ElementsAre;

// Opens the stored fields to the test and replaces the request.
class TovarinProbe : public CTovarin {
 public:
  using CTovarin::authProtocol;
  using CTovarin::community;
  using CTovarin::contextEngineId;
  using CTovarin::engineId;
  using CTovarin::hostText;
  using CTovarin::oid;
  using CTovarin::oidText;
  using CTovarin::port;
  using CTovarin::privProtocol;
  using CTovarin::remote;
  using CTovarin::timeoutSeconds;
  using CTovarin::versionCode;

  bool executed = false;

  // run runs the tool with args after the obligatory -r and -o (which the
  // args may replace) and returns the exit code; output is discarded.
  int run(std::vector<const char*> args) {
    args.insert(args.begin(), {"tovarin", "-q", "-r:127.0.0.1", "-o:1.3"});
    testing::internal::CaptureStdout();
    int code = Run(static_cast<int>(args.size()), args.data());
    std::fflush(stdout);
    lastOutput = testing::internal::GetCapturedStdout();
    return code;
  }

  std::string lastOutput;

 protected:
  int32_t Execute() override {
    executed = true;
    return 0;
  }
};

std::vector<uint8_t> bytesOf(const OctetStr& text) {
  auto octets = text.octets();
  return {octets.begin(), octets.end()};
}

TEST(CTovarinStore, DefaultsWhenOnlyHostAndOidAreGiven) {
  TovarinProbe tool;
  ASSERT_EQ(tool.run({}), 0);
  EXPECT_TRUE(tool.executed);
  EXPECT_EQ(tool.port, 161);
  EXPECT_EQ(tool.timeoutSeconds, 5);
  EXPECT_EQ(tool.versionCode, 0);
  EXPECT_EQ(tool.community, "vertil");
  EXPECT_EQ(tool.authProtocol, 1);
  EXPECT_EQ(tool.privProtocol, 1);
  EXPECT_EQ(tool.engineId.byteCount(), 0u);
  EXPECT_EQ(tool.contextEngineId.byteCount(), 0u);
  EXPECT_EQ(tool.lastOutput, "");
}

TEST(CTovarinStore, VersionCodes) {
  struct Case {
    const char* arg;
    int32_t code;
  };
  for (const Case& c :
       {Case{"-v:1", 0}, Case{"-v:2", 1}, Case{"-v:2c", 1}, Case{"-v:2C", 1}, Case{"-v:3", 3}}) {
    SCOPED_TRACE(c.arg);
    TovarinProbe tool;
    ASSERT_EQ(tool.run({c.arg}), 0);
    EXPECT_EQ(tool.versionCode, c.code);
  }
}

TEST(CTovarinStore, ProtocolIdentifiers) {
  struct Case {
    const char* arg;
    int32_t auth;
    int32_t priv;
  };
  const Case cases[] = {
      {"-ap:md5", 2, 1},        {"-ap:SHA", 3, 1},        {"-pp:DES", 1, 2},
      {"-pp:idea", 1, 9},       {"-pp:aes128", 1, 4},     {"-pp:AES192", 1, 20},
      {"-pp:aes256", 1, 21},    {"-pp:3DES", 1, 3},       {"-ap:SHA224", 4, 1},
      {"-ap:sha256", 5, 1},     {"-ap:Sha384", 6, 1},     {"-ap:SHA512", 7, 1},
      {"-ap:sha-224", 4, 1},    {"-ap:SHA-256", 5, 1},    {"-ap:sha-384", 6, 1},
      {"-ap:Sha-512", 7, 1},    {"-pp:AES192C", 1, 22},   {"-pp:aes256c", 1, 23},
      {"-pp:aes-192-c", 1, 22}, {"-pp:AES-256-C", 1, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    TovarinProbe tool;
    ASSERT_EQ(tool.run({c.arg}), 0);
    EXPECT_EQ(tool.authProtocol, c.auth);
    EXPECT_EQ(tool.privProtocol, c.priv);
  }
}

TEST(CTovarinStore, NumbersAreStoredOnlyWhenValid) {
  TovarinProbe tool;
  ASSERT_EQ(tool.run({"-p:65535", "-t:600"}), 0);
  EXPECT_EQ(tool.port, 65535);
  EXPECT_EQ(tool.timeoutSeconds, 600);

  TovarinProbe refused;
  EXPECT_EQ(refused.run({"-p:65536", "-t:7"}), 1);
  EXPECT_EQ(refused.port, 161);
  // t sorts after p, so it is never reached.
  EXPECT_EQ(refused.timeoutSeconds, 5);
  EXPECT_FALSE(refused.executed);
}

TEST(CTovarinStore, OidWithOrWithoutLeadingDotIsTheSame) {
  for (const char* arg :
       {"-o:1.3.6.1.2.1.1.1.0", "-o:.1.3.6.1.2.1.1.1.0", "-O:.1.3.6.1.2.1.1.1.0"}) {
    SCOPED_TRACE(arg);
    TovarinProbe tool;
    ASSERT_EQ(tool.run({arg}), 0);
    EXPECT_EQ(tool.oidText, "1.3.6.1.2.1.1.1.0");
    ASSERT_TRUE(tool.oid.isValid());
    EXPECT_STREQ(tool.oid.toText(), "1.3.6.1.2.1.1.1.0");
  }
}

TEST(CTovarinStore, HostKeepsItsTextAndPort) {
  TovarinProbe tool;
  ASSERT_EQ(tool.run({"-R:FE80::A%4"}), 0);
  EXPECT_EQ(tool.hostText, "FE80::A%4");
  ASSERT_TRUE(tool.remote.isValid());

  TovarinProbe withPort;
  ASSERT_EQ(withPort.run({"-r:10.0.0.1:162"}), 0);
  EXPECT_EQ(withPort.hostText, "10.0.0.1:162");
  EXPECT_STREQ(withPort.remote.toText(), "10.0.0.1/162");
}

TEST(CTovarinStore, EngineIdsFromHexText) {
  TovarinProbe tool;
  ASSERT_EQ(tool.run({"-ei:80 00 1F 88", "-ce:ABC"}), 0);
  EXPECT_THAT(bytesOf(tool.engineId), ElementsAre(0x80, 0x00, 0x1F, 0x88));
  EXPECT_THAT(bytesOf(tool.contextEngineId), ElementsAre(0x0A, 0xBC));

  // Typed without a colon: nothing changes.
  TovarinProbe empty;
  ASSERT_EQ(empty.run({"-ei", "-ce"}), 0);
  EXPECT_EQ(empty.engineId.byteCount(), 0u);
  EXPECT_EQ(empty.contextEngineId.byteCount(), 0u);
}

TEST(CTovarinStore, FreeTextValuesMayBeEmpty) {
  TovarinProbe tool;
  ASSERT_EQ(tool.run({"-c"}), 0);
  EXPECT_EQ(tool.community, "");
}

// That the stored passwords leave no copy on the heap once the tool ends is
// shown by a scan of the heap (OptionSecrets_test.cpp).

// The v3 message processing exists once per process: when another instance
// holds that place, the real Execute stops with its own line before any
// request, for every version.
TEST(CTovarinExecute, ProtocolInitializationFailureStopsBeforeTheRequest) {
  int32_t status = -1;
  MPv3 holder(OctetStr("Holder"), 0, status);
  ASSERT_EQ(status, MpSuccess);
  for (const char* version : {"-v:3", "-v:2c"}) {
    SCOPED_TRACE(version);
    CTovarin tool;
    // Port 1 on loopback: a request, if one were sent, would time out.
    const char* args[] = {"tovarin", "-q",    "-r:127.0.0.1", "-p:1",
                          "-t:1",    version, "-sn:someone",  "-o:1.3.6.1.2.1.1.1.0"};
    testing::internal::CaptureStdout();
    const int code = tool.Run(8, args);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "%Protocol initialization failed\n");
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
