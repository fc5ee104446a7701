// End-to-end tests of the GET: the tovarin program against a real Net-SNMP
// agent on 127.0.0.1 and ::1, and against a silent local socket.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "session/FakeAgent.h"
#include "tool/ExpectedOutput.h"
#include "tool/ProgramRun.h"
#include "tool/TestAgent.h"

using namespace tovarin;

namespace {

const char kNoSuchName[] =
    "%Failed to get value of SNMP variable. Variable does not exist (noSuchName(2))\n";

// Builds the three lines printed for one binding and adds the leading dot itself, so callers pass
// the OID without one; block("1.3.6.1.2.1.1.7.0", "Integer", "72") gives
// "OID=.1.3.6.1.2.1.1.7.0\nType=Integer\nValue=72\n", and an empty value leaves "Value=\n".
std::string block(const std::string& oid, const std::string& type, const std::string& value) {
  return "OID=." + oid + "\nType=" + type + "\nValue=" + value + "\n";
}

class TovarinAgent : public ::testing::Test {
 protected:
  // Every test in this fixture needs the one shared agent; when it is not running, the test stops
  // here and shows the agent's log.
  void SetUp() override { ASSERT_TRUE(TestAgent::shared().running()) << TestAgent::shared().log(); }

  // get runs tovarin against the agent at host with the community "public";
  // extra arguments come last, so they may replace these.
  static ProgramResult get(const std::string& host, const std::string& version,
                           const std::string& oid, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-r:" + host, "-p:" + TestAgent::shared().portText(),
                                     "-c:public", "-v:" + version, "-o:" + oid};
    args.insert(args.end(), extra.begin(), extra.end());
    return runTovarin(args);
  }
};

// Each fixture test runs against both address families; "::1" goes to -r without brackets.
constexpr const char* kHosts[] = {"127.0.0.1", "::1"};

struct ValueCase {
  const char* oid;
  const char* type;
  std::string value;
  bool v1Too;  // v1 has no Counter64
};

// v1 skips the two Counter64 cases, so each host runs 9 v1 and 11 v2c cases: 40 runs in all.
TEST_F(TovarinAgent, PrintsEachTypeOverBothFamiliesAndVersions) {
  const std::vector<ValueCase> cases = {
      {"1.3.6.1.2.1.1.1.0", "OctetString", "Tovarin test agent", true},
      {"1.3.6.1.2.1.1.7.0", "Integer", "72", true},
      {"1.3.6.1.4.1.99999.3.0", "Integer", "-42", true},
      {"1.3.6.1.2.1.1.2.0", "OID", "1.3.6.1.4.1.99999.42", true},
      {"1.3.6.1.4.1.99999.2.0", "IpAddress", "192.0.2.7", true},
      {"1.3.6.1.4.1.99999.5.0", "Counter32", "4294967295", true},
      {"1.3.6.1.4.1.99999.6.0", "Gauge32", "7", true},
      {"1.3.6.1.4.1.99999.7.0", "TimeTicks", "1 day 0:00:00.00", true},
      // Above 2^32 - 1 in hexadecimal, the low word padded to eight digits.
      {"1.3.6.1.4.1.99999.1.0", "Counter64", "0xABC00000012", false},
      {"1.3.6.1.4.1.99999.8.0", "Counter64", "4294967295", false},
      // Unprintable bytes: a hex dump line ending in CR LF, then the line end.
      {"1.3.6.1.4.1.99999.4.0", "OctetString", "  41 42 01 " + std::string(39, ' ') + "   AB.\r\n",
       true},
  };
  for (const char* host : kHosts) {
    for (const char* version : {"1", "2c"}) {
      for (const ValueCase& c : cases) {
        if (std::string(version) == "1" && !c.v1Too) {
          continue;
        }
        SCOPED_TRACE(std::string(host) + " v" + version + " " + c.oid);
        ProgramResult result = get(host, version, c.oid);
        // The whole stdout must be the header plus exactly one block, with nothing on stderr.
        EXPECT_EQ(result.out, kHeader + block(c.oid, c.type, c.value));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
      }
    }
  }
}

TEST_F(TovarinAgent, UpTimeIsTimeTicksText) {
  // sysUpTime changes: match its form (days 0: h:mm:ss.hh).
  const std::regex form(
      "OID=\\.1\\.3\\.6\\.1\\.2\\.1\\.1\\.3\\.0\nType=TimeTicks\nValue=\\d+:\\d\\d:\\d\\d\\."
      "\\d\\d\n");
  for (const char* host : kHosts) {
    SCOPED_TRACE(host);
    ProgramResult result = get(host, "2c", "1.3.6.1.2.1.1.3.0");
    // ASSERT ends the test when the header is missing, so substr below never runs on output
    // shorter than the header.
    ASSERT_EQ(result.out.rfind(kHeader, 0), 0u) << result.out;
    // regex_match must cover the whole rest of the output, so any extra line fails the test.
    EXPECT_TRUE(std::regex_match(result.out.substr(kHeader.size()), form)) << result.out;
  }
}

TEST_F(TovarinAgent, MissingVariables) {
  for (const char* host : kHosts) {
    SCOPED_TRACE(host);
    // v2c answers with exception markers: no type name and no value.
    const char* noSuchInstance = "1.3.6.1.2.1.1.1.1";
    const char* noSuchObject = "1.3.6.1.4.1.99998.1.0";
    EXPECT_EQ(get(host, "2c", noSuchInstance).out,
              kHeader + block(noSuchInstance, "<Unknown>", ""));
    EXPECT_EQ(get(host, "2c", noSuchObject).out, kHeader + block(noSuchObject, "<Unknown>", ""));
    // In quiet mode an exception marker leaves only the empty value and its line end.
    EXPECT_EQ(get(host, "2c", noSuchObject, {"-q"}).out, "\n");
    // v1 answers with the error-status noSuchName.
    ProgramResult v1 = get(host, "1", noSuchObject);
    // A v1 error-status still ends with exit code 0.
    EXPECT_EQ(v1.out, kHeader + kNoSuchName);
    EXPECT_EQ(v1.exitCode, 0);
    // Quiet mode drops the header but keeps the error line.
    EXPECT_EQ(get(host, "1", noSuchInstance, {"-q"}).out, kNoSuchName);
  }
}

TEST_F(TovarinAgent, QuietModePrintsTheValueOnly) {
  for (const char* host : kHosts) {
    SCOPED_TRACE(host);
    EXPECT_EQ(get(host, "1", "1.3.6.1.2.1.1.1.0", {"-q"}).out, "Tovarin test agent\n");
    // -Q also selects quiet mode, and the OID may start with a dot.
    EXPECT_EQ(get(host, "2c", ".1.3.6.1.4.1.99999.1.0", {"-Q"}).out, "0xABC00000012\n");
    // The dump's own CR LF comes first, then the newline the program adds after every value.
    EXPECT_EQ(get(host, "2c", "1.3.6.1.4.1.99999.4.0", {"-q"}).out,
              "  41 42 01 " + std::string(39, ' ') + "   AB.\r\n\n");
  }
}

TEST_F(TovarinAgent, PortOptionReplacesThePortInTheHost) {
  const std::string agentPort = TestAgent::shared().portText();
  // A second listener whose port goes into each -r text; -p must win over it.
  FakeAgent other;
  ASSERT_TRUE(other.ok());
  const std::string otherPort = std::to_string(other.port());
  const std::vector<std::vector<std::string>> commands = {
      {"-r:127.0.0.1/" + otherPort, "-p:" + agentPort},
      {"-r:127.0.0.1:" + otherPort, "-p:" + agentPort},
      {"-r:[::1]:" + otherPort, "-p:" + agentPort},
  };
  // args is a copy, so the insert below never changes commands.
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args[0]);
    // -t:1 keeps a wrongly routed request from waiting for the default timeout.
    args.insert(args.end(), {"-q", "-c:public", "-t:1", "-o:1.3.6.1.2.1.1.1.0"});
    EXPECT_EQ(runTovarin(args).out, "Tovarin test agent\n");
  }
  // Any datagram at the listener named in -r means that port, not -p, was used.
  EXPECT_EQ(other.countReceived(100), 0);
}

TEST_F(TovarinAgent, WrongCommunityTimesOutAfterTheTimeoutOption) {
  for (const char* host : kHosts) {
    SCOPED_TRACE(host);
    const auto start = std::chrono::steady_clock::now();
    // The agent does not answer a wrong community, so only the timeout ends the run.
    ProgramResult result = get(host, "2c", "1.3.6.1.2.1.1.1.0", {"-c:wrong", "-t:1"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.out, kHeader + kTimeout);
    EXPECT_EQ(result.exitCode, 0);
    // The whole -t wait, and far less than the 5 s default.
    EXPECT_GE(seconds, 0.95);
    EXPECT_LT(seconds, 4.5);
  }
}

// A silent agent receives exactly one GetRequest: no retransmission.
TEST(TovarinSilentPeer, SendsOneRequestAndReportsTheTimeout) {
  for (bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "::1" : "127.0.0.1");
    FakeAgent silent(ipv6);
    ASSERT_TRUE(silent.ok());
    // No -v is given, yet the bytes checked below must carry version 0.
    ProgramResult result = runTovarin({std::string("-r:") + (ipv6 ? "::1" : "127.0.0.1"),
                                       "-p:" + std::to_string(silent.port()), "-t:1", "-c:ops_desk",
                                       "-o:1.3.6.1.2.1.1.4.0"});
    EXPECT_EQ(result.out, kHeader + kTimeout);
    EXPECT_EQ(result.exitCode, 0);

    FakeAgent::Datagram request;
    ASSERT_TRUE(silent.receive(request, 100));
    // SEQUENCE, version 0 (v1), the community, then a GetRequest PDU.
    const std::string wire(request.bytes.begin(), request.bytes.end());
    // The length is given because the string holds a zero octet; 0x08 is the eight characters of
    // "ops_desk", and 0xA0 is the GetRequest tag.
    const std::string start = std::string("\x02\x01\x00\x04\x08", 5) + "ops_desk" + "\xA0";
    // The request must have at least one octet after the expected prefix.
    ASSERT_GT(wire.size(), 2 + start.size());
    // Offset 2 skips the SEQUENCE tag and its length, which this check expects to take one octet.
    EXPECT_EQ(wire.substr(2, start.size()), start);
    // A second datagram in this wait means the request was sent again.
    EXPECT_EQ(silent.countReceived(200), 0) << "the request was sent again";
  }
}

}  // namespace
