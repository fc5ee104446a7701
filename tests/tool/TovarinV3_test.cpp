// End-to-end tests of SNMPv3 GETs: the tovarin program against the real
// Net-SNMP test agent on 127.0.0.1 and ::1 (its v3 users are listed in
// TestAgent.h), and against a local socket that records what is sent.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "address/UdpAddress.h"
#include "codec/Ber.h"
#include "codec/V3Codec.h"
#include "security/MPv3.h"
#include "security/UsmSecurityParameters.h"
#include "security/V3MessageKit.h"
#include "session/FakeAgent.h"
#include "session/Snmp.h"
#include "smi/OctetStr.h"
#include "tool/ExpectedOutput.h"
#include "tool/ProgramRun.h"
#include "tool/TestAgent.h"

using namespace tovarin;

namespace {

const char kSysDescrOid[] = "1.3.6.1.2.1.1.1.0";
const char kSysDescr[] = "OID=.1.3.6.1.2.1.1.1.0\nType=OctetString\nValue=Tovarin test agent\n";
const char kAuthorizationError[] =
    "%Failed to get value of SNMP variable. Authorization Error (authorizationError(16))\n";

constexpr const char* kHosts[] = {"127.0.0.1", "::1"};

const V3TestUser& user(const std::string& name) {
  for (const V3TestUser& candidate : v3TestUsers()) {
    if (name == candidate.name) {
      return candidate;
    }
  }
  ADD_FAILURE() << "no test user " << name;
  return v3TestUsers().front();
}

// credentials are the -sn, -ap, -aw, -pp and -pw arguments for a user.
std::vector<std::string> credentials(const V3TestUser& u) {
  std::vector<std::string> args = {std::string("-sn:") + u.name};
  if (*u.auth != '\0') {
    args.push_back(std::string("-ap:") + u.auth);
    args.push_back(std::string("-aw:") + u.authPassword);
  }
  if (*u.priv != '\0') {
    args.push_back(std::string("-pp:") + u.priv);
    args.push_back(std::string("-pw:") + u.privPassword);
  }
  return args;
}

// getV3 runs a v3 GET of oid from the test agent at host; extra arguments
// come last, so they may replace the user's.
ProgramResult getV3(const std::string& host, const std::vector<std::string>& userArgs,
                    const std::string& oid, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"-r:" + host, "-p:" + TestAgent::shared().portText(), "-v:3",
                                   "-t:2"};
  args.insert(args.end(), userArgs.begin(), userArgs.end());
  args.push_back("-o:" + oid);
  args.insert(args.end(), extra.begin(), extra.end());
  return runTovarin(args);
}

std::string describe(const std::string& host, const std::vector<std::string>& args) {
  std::string text = host;
  for (const std::string& arg : args) {
    text += " " + arg;
  }
  return text;
}

class TovarinV3 : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TestAgent::shared().running()) << TestAgent::shared().log(); }
};

TEST_F(TovarinV3, ReadsWithEveryUserOverBothFamilies) {
  // Every level, every authentication protocol alone and with every privacy
  // protocol; engine discovery and time synchronisation included.
  for (const char* host : kHosts) {
    for (const V3TestUser& u : v3TestUsers()) {
      SCOPED_TRACE(describe(host, credentials(u)));
      ProgramResult result = getV3(host, credentials(u), kSysDescrOid);
      ASSERT_TRUE(result.started);
      EXPECT_EQ(result.out, kHeader + kSysDescr);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.exitCode, 0);
    }
  }
}

// The discovery report's boots and time serve the first authenticated
// request, so a fresh run needs no not-in-time-window round: the agent's
// usmStatsNotInTimeWindows, read by two fresh runs, stays where it was.
TEST_F(TovarinV3, FreshRunNeedsNoTimeWindowRound) {
  const V3TestUser& u = user("tovsha256aes256c");
  std::string first;
  for (const char* host : kHosts) {
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(std::string(host) + " run " + std::to_string(run));
      ProgramResult result = getV3(host, credentials(u), "1.3.6.1.6.3.15.1.1.2.0", {"-q"});
      ASSERT_TRUE(result.started);
      if (first.empty()) {
        first = result.out;
        EXPECT_NE(first.find_first_of("0123456789"), std::string::npos) << first;
      }
      EXPECT_EQ(result.out, first);
    }
  }
}

TEST_F(TovarinV3, PrintsValueTypesAndQuietFormOverAuthPriv) {
  const std::vector<std::string> args = credentials(user("tovshaaes256"));
  for (const char* host : kHosts) {
    SCOPED_TRACE(host);
    EXPECT_EQ(getV3(host, args, "1.3.6.1.4.1.99999.1.0").out,
              kHeader + "OID=.1.3.6.1.4.1.99999.1.0\nType=Counter64\nValue=0xABC00000012\n");
    EXPECT_EQ(getV3(host, args, "1.3.6.1.2.1.1.2.0").out,
              kHeader + "OID=.1.3.6.1.2.1.1.2.0\nType=OID\nValue=1.3.6.1.4.1.99999.42\n");
    EXPECT_EQ(getV3(host, args, kSysDescrOid, {"-q"}).out, "Tovarin test agent\n");
  }
}

TEST_F(TovarinV3, SecurityLevelFollowsTheGivenProtocols) {
  struct LevelCase {
    const char* what;
    std::vector<std::string> args;
    std::string out;
  };
  const V3TestUser& shaOnly = user("tovsha");
  const V3TestUser& shaAes = user("tovshaaes128");
  const std::vector<LevelCase> cases = {
      // Privacy without authentication makes the request noAuthNoPriv, but
      // the user is registered with the privacy protocol: its keys cannot be
      // localized, so the request fails as one for an unknown user (1404)
      // once discovery has given the engine ID.
      {"-pp without -ap",
       {"-sn:tovnone", "-pp:DES", "-pw:anyPrivPass"},
       kHeader + "%Failed to get value of SNMP variable, code=1404\n"},
      {"neither -ap nor -pp", {"-sn:tovnone"}, kHeader + kSysDescr},
      {"-ap without -pp",
       {"-sn:tovsha", "-ap:SHA", std::string("-aw:") + shaOnly.authPassword},
       kHeader + kSysDescr},
      // The agent grants the privacy users nothing below authPriv; its
      // access control answers with an error-status.
      {"authNoPriv to a privacy user",
       {"-sn:tovshaaes128", "-ap:SHA", std::string("-aw:") + shaAes.authPassword},
       kHeader + kAuthorizationError},
      {"noAuthNoPriv to a privacy user", {"-sn:tovshaaes128"}, kHeader + kAuthorizationError},
  };
  for (const char* host : kHosts) {
    for (const LevelCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + host);
      EXPECT_EQ(getV3(host, c.args, kSysDescrOid).out, c.out);
    }
  }
}

// reportBlock matches a report line and the counter binding that follows
// it; the counter's value depends on what the agent saw before.
std::string reportPattern(const std::string& text, const std::string& counterOid) {
  return "%Received a report pdu from remote host: " + text + "\nOID=\\." +
         std::regex_replace(counterOid, std::regex("\\."), "\\.") +
         "\nType=Counter32\nValue=[0-9]+\n";
}

TEST_F(TovarinV3, FailurePathsPrintTheAgentsAnswer) {
  struct FailureCase {
    const char* what;
    std::vector<std::string> args;
    std::string pattern;  // regular expression for the output after the header
  };
  const V3TestUser& shaAes = user("tovshaaes128");
  const V3TestUser& md5Des = user("tovmd5des");
  const V3TestUser& shaOnly = user("tovsha");
  const std::string unknownUser =
      reportPattern("Unknown SecurityName \\(SNMPv3\\)", "1.3.6.1.6.3.15.1.1.3.0");
  std::vector<FailureCase> cases = {
      // The agent answers the request for a user it does not know with a
      // usmStatsUnknownUserNames report, at any level.
      {"unknown user, authPriv",
       {"-sn:tovnobody", "-ap:SHA", "-aw:someAuthPass", "-pp:AES128", "-pw:somePrivPass"},
       unknownUser},
      {"unknown user, noAuthNoPriv", {"-sn:tovnobody"}, unknownUser},
      // A wrong authentication password makes a wrong MAC: the agent
      // reports usmStatsWrongDigests (unauthenticated, so it is accepted).
      {"wrong authentication password",
       {"-sn:tovshaaes128", "-ap:SHA", "-aw:wrongAuthPass", "-pp:AES128",
        std::string("-pw:") + shaAes.privPassword},
       reportPattern("Authentication failure \\(SNMPv3\\)", "1.3.6.1.6.3.15.1.1.5.0")},
      {"wrong authentication password, SHA-512 with privacy",
       {"-sn:tovsha512aes192c", "-ap:SHA-512", "-aw:wrongAuthPass", "-pp:AES192C",
        std::string("-pw:") + user("tovsha512aes192c").privPassword},
       reportPattern("Authentication failure \\(SNMPv3\\)", "1.3.6.1.6.3.15.1.1.5.0")},
      {"wrong authentication password, SHA-256 without privacy",
       {"-sn:tovsha256", "-ap:sha256", "-aw:wrongAuthPass"},
       reportPattern("Authentication failure \\(SNMPv3\\)", "1.3.6.1.6.3.15.1.1.5.0")},
      // The two extensions of a short key differ: the user's password
      // localized the other way decrypts to garbage, which the agent drops.
      {"AES-192 key extended the other way",
       {"-sn:tovshaaes192c", "-ap:SHA", std::string("-aw:") + user("tovshaaes192c").authPassword,
        "-pp:AES192", std::string("-pw:") + user("tovshaaes192c").privPassword, "-t:1"},
       kTimeout},
      {"wrong authentication password, MD5 without privacy",
       {"-sn:tovmd5", "-ap:MD5", "-aw:wrongAuthPass"},
       reportPattern("Authentication failure \\(SNMPv3\\)", "1.3.6.1.6.3.15.1.1.5.0")},
      // A wrong privacy password passes authentication, but the decrypted
      // scoped PDU is garbage: the agent drops the message without a
      // report, so the request times out.
      {"wrong privacy password, AES",
       {"-sn:tovshaaes128", "-ap:SHA", std::string("-aw:") + shaAes.authPassword, "-pp:AES128",
        "-pw:wrongPrivPass", "-t:1"},
       kTimeout},
      {"wrong privacy password, DES",
       {"-sn:tovmd5des", "-ap:MD5", std::string("-aw:") + md5Des.authPassword, "-pp:DES",
        "-pw:wrongPrivPass", "-t:1"},
       kTimeout},
      // authPriv asked of a user configured without privacy.
      {"authPriv of a user without privacy",
       {"-sn:tovsha", "-ap:SHA", std::string("-aw:") + shaOnly.authPassword, "-pp:DES",
        "-pw:somePrivPass"},
       reportPattern("Unsupported SecurityLevel \\(SNMPv3\\)", "1.3.6.1.6.3.15.1.1.1.0")},
      // An engine ID given with -ei is used as it is (no discovery); the
      // agent reports usmStatsUnknownEngineIDs.
      {"engine ID the agent does not have",
       {"-sn:tovshaaes128", "-ap:SHA", std::string("-aw:") + shaAes.authPassword, "-pp:AES128",
        std::string("-pw:") + shaAes.privPassword, "-ei:80001F8880DEADBEEF00"},
       reportPattern("Unknown EngineID \\(SNMPv3\\)", "1.3.6.1.6.3.15.1.1.4.0")},
  };
  // In quiet mode a report still prints its line and the whole block.
  cases.push_back({"unknown user, quiet", {"-sn:tovnobody", "-q"}, unknownUser});
  for (const char* host : kHosts) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + host);
      ProgramResult result = getV3(host, {}, kSysDescrOid, c.args);
      ASSERT_TRUE(result.started);
      const bool quiet = c.args.back() == "-q";
      const std::string header = quiet ? "" : kHeader;
      ASSERT_EQ(result.out.rfind(header, 0), 0u) << result.out;
      const std::string rest = result.out.substr(header.size());
      EXPECT_TRUE(std::regex_match(rest, std::regex(c.pattern))) << rest;
      EXPECT_EQ(result.exitCode, 0);
    }
  }
}

std::string hexOf(const OctetStr& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : bytes.octets()) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

// With the agent's own engine ID given by -ei the GET goes without
// discovery and reads the value at every level.
TEST_F(TovarinV3, TheAgentsEngineIdGivenWithEiIsUsed) {
  int32_t status = 0;
  MPv3 v3(OctetStr("TovarinProbe"), 1, status);  // decodes the agent's report
  ASSERT_EQ(status, MpSuccess);
  Snmp probe(status, 0, false);
  ASSERT_EQ(status, 0);
  OctetStr engineId;
  ASSERT_EQ(probe.discoverEngineId(
                engineId, 3, UdpAddress(("127.0.0.1/" + TestAgent::shared().portText()).c_str())),
            0);
  ASSERT_GT(engineId.byteCount(), 0u);
  for (const char* name : {"tovnone", "tovshaaes128"}) {
    SCOPED_TRACE(name);
    ProgramResult result =
        getV3("127.0.0.1", credentials(user(name)), kSysDescrOid, {"-ei:" + hexOf(engineId)});
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.out, kHeader + kSysDescr);
    EXPECT_EQ(result.exitCode, 0);
  }
}

// -ei, -ce and -cn reach the wire as given: the request (noAuthNoPriv, so
// its scoped PDU is in clear) names the engine and the context.
TEST(TovarinV3Context, EngineAndContextGoOnTheWireAsGiven) {
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  const std::vector<std::string> args = {"-r:127.0.0.1",
                                         "-p:" + std::to_string(agent.port()),
                                         "-v:3",
                                         "-t:1",
                                         "-sn:tovctx",
                                         "-ei:80 00 1F 88 04 74 6F 76",
                                         "-ce:0A0B0C0D",
                                         "-cn:ops-context",
                                         "-o:1.3.6.1.2.1.1.5.0"};
  ProgramResult result;
  std::thread run([&] { result = runTovarin(args); });
  FakeAgent::Datagram datagram;
  const bool received = agent.receive(datagram, 5000);
  run.join();
  EXPECT_EQ(result.out, kHeader + kTimeout);
  ASSERT_TRUE(received);
  MessageParts parts;
  ASSERT_TRUE(splitMessage(datagram.bytes, parts));
  UsmSecurityParameters params;
  ASSERT_EQ(parseUsmSecurityParameters(parts.securityParameters, params), 1400);
  EXPECT_EQ(hexOf(OctetStr(params.engineId.data(), params.engineIdLength)), "80001F8804746F76");
  std::array<uint8_t, 64> contextEngine{};
  std::array<uint8_t, 64> contextName{};
  uint32_t engineLength = contextEngine.size();
  uint32_t nameLength = contextName.size();
  uint32_t available = static_cast<uint32_t>(parts.data.size());
  ASSERT_NE(decodeScopedPduHeader(parts.data.data(), available, contextEngine.data(), engineLength,
                                  contextName.data(), nameLength),
            nullptr);
  EXPECT_EQ(hexOf(OctetStr(contextEngine.data(), engineLength)), "0A0B0C0D");
  EXPECT_EQ(std::string(contextName.begin(), contextName.begin() + nameLength), "ops-context");
}

// privacyParameters takes msgPrivacyParameters out of a v3 message, through
// the message header and the USM parameter parser. False when the message
// does not have the v3 layout.
bool privacyParameters(const std::vector<uint8_t>& message, UsmSecurityParameters& params) {
  uint32_t available = static_cast<uint32_t>(message.size());
  uint8_t tag = 0;
  const uint8_t* at = ber::getHeader(message.data(), available, tag);
  int32_t version = 0;
  if (at == nullptr || tag != 0x30) {
    return false;
  }
  at = ber::getInt32(at, available, tag, version, sizeof(version));
  if (at == nullptr || version != 3) {
    return false;
  }
  // Skip the header data SEQUENCE.
  uint32_t headerLength = available;
  const uint8_t* headerContent = ber::getHeader(at, headerLength, tag);
  if (headerContent == nullptr || tag != 0x30) {
    return false;
  }
  const uint32_t skipped = static_cast<uint32_t>(headerContent - at) + headerLength;
  available -= skipped;
  at += skipped;
  std::vector<uint8_t> blob(UsmSecurityParameters::maxParameterLength * 4);
  uint32_t blobLength = static_cast<uint32_t>(blob.size());
  at = ber::getOctets(at, available, tag, blob.data(), blobLength);
  return at != nullptr && tag == 0x04 &&
         parseUsmSecurityParameters({blob.data(), blobLength}, params) == 1400;
}

TEST(TovarinV3Salt, TwoRunsAtTheSameTimeUseDifferentSalts) {
  for (const char* priv : {"DES", "AES128"}) {
    SCOPED_TRACE(priv);
    FakeAgent agent;
    ASSERT_TRUE(agent.ok());
    // With -ei there is no discovery: the first datagram is the encrypted
    // request. Nothing answers, so each run waits out its -t time.
    const std::vector<std::string> args = {"-r:127.0.0.1",
                                           "-p:" + std::to_string(agent.port()),
                                           "-v:3",
                                           "-t:1",
                                           "-sn:tovsalt",
                                           "-ap:SHA",
                                           "-aw:saltAuthPass",
                                           std::string("-pp:") + priv,
                                           "-pw:saltPrivPass",
                                           "-ei:8000000001020304",
                                           "-o:1.3.6.1.2.1.1.1.0"};
    ProgramResult first;
    ProgramResult second;
    std::thread firstRun([&] { first = runTovarin(args); });
    std::thread secondRun([&] { second = runTovarin(args); });
    std::vector<UsmSecurityParameters> seen;
    FakeAgent::Datagram datagram;
    while (seen.size() < 2 && agent.receive(datagram, 5000)) {
      UsmSecurityParameters params;
      ASSERT_TRUE(privacyParameters(datagram.bytes, params));
      seen.push_back(params);
    }
    firstRun.join();
    secondRun.join();
    EXPECT_EQ(first.out, kHeader + kTimeout);
    EXPECT_EQ(second.out, kHeader + kTimeout);
    ASSERT_EQ(seen.size(), 2u);
    for (const UsmSecurityParameters& params : seen) {
      EXPECT_EQ(
          std::string(params.userName.begin(), params.userName.begin() + params.userNameLength),
          "tovsalt");
      EXPECT_EQ(params.engineIdLength, 8u);
      ASSERT_EQ(params.privParametersLength, 8u);
    }
    EXPECT_NE(
        std::vector<uint8_t>(seen[0].privParameters.begin(), seen[0].privParameters.begin() + 8),
        std::vector<uint8_t>(seen[1].privParameters.begin(), seen[1].privParameters.begin() + 8));
  }
}

}  // namespace
