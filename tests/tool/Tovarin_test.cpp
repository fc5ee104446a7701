// End-to-end tests of the tovarin program's command line: help, header,
// wrong and missing parameters, and every option's checks and messages. A
// command line that passes every check reads sysDescr.0 from the real test
// agent, so each case shows what the run did with the options.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/InterfaceIndex.h"
#include "tool/ExpectedOutput.h"
#include "tool/ProgramRun.h"
#include "tool/TestAgent.h"

using namespace tovarin;

namespace {

const std::string kHelp = readData("help.txt");

// What a run that reads sysDescr.0 from the test agent prints.
const char kSysDescr[] = "OID=.1.3.6.1.2.1.1.1.0\nType=OctetString\nValue=Tovarin test agent\n";
const char kSysDescrQuiet[] = "Tovarin test agent\n";
const char kSysDescrOid[] = "-o:1.3.6.1.2.1.1.1.0";

const char kBadHost[] = "%Invalid parameter: name or address of remote host (-r).\n";
const char kBadPort[] = "%Invalid parameter: remote port (-p). Must be number 1-65536.\n";
const char kBadTimeout[] = "%Invalid parameter: SNMP timeout (-t). Must be number 1-600.\n";
const char kBadVersion[] = "%Invalid parameter: SNMP Version (-v). Possible: 1, 2c, or 3.\n";
const char kBadAuth[] =
    "%Invalid parameter: authentication protocol (-ap). Possible: MD5 or SHA.\n";
const char kBadPriv[] =
    "%Invalid parameter: privacy protocol (-pp). Possible: DES, IDEA, AES128, AES192, or "
    "AES256.\n";
const char kBadOid[] =
    "%Invalid parameter: object identifier (OID) (-o). Example: .1.3.6.1.2.1.1.1.0\n";
const char kMissingHost[] =
    "%Obligatory parameter 'r' is missed. (Name or address of remote host)\n";
const char kMissingOid[] = "%Obligatory parameter 'o' is missed. (Object ID of SNMP variable)\n";

std::string wrong(const std::string& argument) {
  return "%Wrong parameter (will be ignored): " + argument + "\n";
}

struct Case {
  std::vector<std::string> args;
  std::string out;
  int exitCode;
};

// Runs every case and compares standard output and exit code exactly.
void expectRuns(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) {
      line += "[" + arg + "] ";
    }
    SCOPED_TRACE(line);
    ProgramResult result = runTovarin(c.args);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, "");
  }
}

std::string agentPort() { return TestAgent::shared().portText(); }

// withAgent puts the test agent's port and community in front of args (so
// that args may replace them).
std::vector<std::string> withAgent(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-c:public", "-p:" + agentPort()};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// A command line that passes every check and reads sysDescr.0 from the test
// agent, with extra arguments in front.
std::vector<std::string> valid(std::vector<std::string> extra) {
  extra.push_back("-r:127.0.0.1");
  extra.push_back("-o:1.3.6.1.2.1.1.1.0");
  return withAgent(extra);
}

// Tests that reach the request need the agent.
class TovarinRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TestAgent::shared().running()) << TestAgent::shared().log(); }
};
using TovarinHelpArguments = TovarinRun;
using TovarinFrame = TovarinRun;
using TovarinOptions = TovarinRun;

TEST(TovarinHelp, GoldenFilesAreThere) {
  ASSERT_FALSE(kHelp.empty());
  ASSERT_EQ(kHelp.rfind(kHeader, 0), 0u) << "the help screen starts with the header";
}

TEST(TovarinHelp, HelpSwitchAsFirstArgumentShowsHelpAndSucceeds) {
  std::vector<Case> cases;
  for (const char* help : {"-?", "/?", "-h", "/h", "-H", "/H"}) {
    cases.push_back({{help}, kHelp, 0});
  }
  // Everything after the switch is ignored, even unusable arguments.
  cases.push_back({{"-h", "-p:0", "junk"}, kHelp, 0});
  cases.push_back({{"/?", "-q"}, kHelp, 0});
  expectRuns(cases);
}

TEST(TovarinHelp, NoArgumentsShowHelpWithCodeOne) { expectRuns({{{}, kHelp, 1}}); }

TEST_F(TovarinHelpArguments, OtherArgumentsAreNoHelpSwitch) {
  expectRuns({
      // Only the first argument is a help switch.
      {valid({"-q", "-?"}), wrong("-?") + kSysDescrQuiet, 0},
      {valid({"-v:1", "-h"}), kHeader + wrong("-h") + kSysDescr, 0},
      // Three characters, or another letter, is no help switch.
      {{"-hh"}, kHeader + wrong("-hh") + kMissingHost + kMissingOid, 1},
      {{"-x"}, kHeader + wrong("-x") + kMissingHost + kMissingOid, 1},
      {{"?h"}, kHeader + wrong("?h") + kMissingHost + kMissingOid, 1},
  });
}

TEST_F(TovarinFrame, ArgumentsAndWrongParameters) {
  expectRuns({
      {valid({}), kHeader + kSysDescr, 0},
      {withAgent({"/R:127.0.0.1", "/O:.1.3.6.1.2.1.1.1.0"}), kHeader + kSysDescr, 0},
      // The later -r wins; the first address is never contacted.
      {withAgent({"-R:192.0.2.1", "-r:127.0.0.1", "-O:1.3.6.1.2.1.1.1.0"}), kHeader + kSysDescr, 0},
      // Unusable arguments are reported in order and the run goes on.
      {valid({"host", "-", "--r:x", "-:x", "-zz:1"}),
       kHeader + wrong("host") + wrong("-") + wrong("--r:x") + wrong("-:x") + wrong("-zz:1") +
           kSysDescr,
       0},
      // -q takes no value: -q: and -q:x are wrong and do not make it quiet.
      {valid({"-q:"}), kHeader + wrong("-q:") + kSysDescr, 0},
      {valid({"-q:x"}), kHeader + wrong("-q:x") + kSysDescr, 0},
      {valid({"-Q"}), kSysDescrQuiet, 0},
      // A lone colon is a wrong parameter; for -o the obligatory message follows.
      {{"-r:127.0.0.1", "-o:"}, kHeader + wrong("-o:") + kMissingOid, 1},
      {{"-r:", "-o:"}, kHeader + wrong("-r:") + wrong("-o:") + kMissingHost + kMissingOid, 1},
      // -o without a colon passes the obligatory check, then fails as empty.
      {{"-r:127.0.0.1", "-o"}, kHeader + kBadOid, 1},
      // Quiet mode still prints warnings and obligatory messages.
      {{"-q", "junk"}, wrong("junk") + kMissingHost + kMissingOid, 1},
      {{"-q", "-r:127.0.0.1"}, kMissingOid, 1},
      // A later occurrence replaces the earlier one.
      {valid({"-p:0", "-p:" + agentPort()}), kHeader + kSysDescr, 0},
      {valid({"-p:161", "-p:0"}), kHeader + kBadPort, 1},
  });
}

TEST_F(TovarinFrame, OnlyTheFirstInvalidValueInNameOrderIsReported) {
  expectRuns({
      {valid({"-p:0", "-t:0"}), kHeader + kBadPort, 1},
      {valid({"-t:0", "-p:0"}), kHeader + kBadPort, 1},
      {valid({"-v:9", "-pp:x", "-ap:x"}), kHeader + kBadAuth, 1},
      {valid({"-v:9", "-t:0"}), kHeader + kBadTimeout, 1},
      // o sorts before p, r, t and v.
      {{"-r:127.0.0.1", "-o:x", "-v:9"}, kHeader + kBadOid, 1},
      {{"-r", "-o:1.3", "-v:9"}, kHeader + kBadHost, 1},
  });
}

TEST_F(TovarinOptions, Version) {
  expectRuns({
      {valid({"-v:1"}), kHeader + kSysDescr, 0},
      {valid({"-v:2"}), kHeader + kSysDescr, 0},
      {valid({"-v:2c"}), kHeader + kSysDescr, 0},
      {valid({"-v:2C"}), kHeader + kSysDescr, 0},
      // The agent's user without security (see TestAgent.h).
      {valid({"-v:3", "-sn:tovnone"}), kHeader + kSysDescr, 0},
      {valid({"-v:c2"}), kHeader + kBadVersion, 1},
      {valid({"-v:02"}), kHeader + kBadVersion, 1},
      {valid({"-v:3c"}), kHeader + kBadVersion, 1},
      {valid({"-v:2cc"}), kHeader + kBadVersion, 1},
      {valid({"-v:4"}), kHeader + kBadVersion, 1},
      {valid({"-v"}), kHeader + kBadVersion, 1},
  });
}

TEST_F(TovarinOptions, PortAndTimeoutNumbers) {
  expectRuns({
      // Nothing answers there: the request waits the -t time.
      {valid({"-t:1", "-p:1"}), kHeader + kTimeout, 0},
      {valid({"-t:1", "-p:65535"}), kHeader + kTimeout, 0},
      {valid({"-p:65536"}), kHeader + kBadPort, 1},
      {valid({"-p:0"}), kHeader + kBadPort, 1},
      {valid({"-p:-1"}), kHeader + kBadPort, 1},
      {valid({"-p:0161"}), kHeader + kBadPort, 1},
      {valid({"-p:+161"}), kHeader + kBadPort, 1},
      {valid({"-p:161 "}), kHeader + kBadPort, 1},
      {valid({"-p: 161"}), kHeader + kBadPort, 1},
      {valid({"-p:161x"}), kHeader + kBadPort, 1},
      {valid({"-p:4294967457"}), kHeader + kBadPort, 1},  // 2^32 + 161
      {valid({"-p:99999999999999999999999"}), kHeader + kBadPort, 1},
      {valid({"-p"}), kHeader + kBadPort, 1},
      {valid({"-t:1"}), kHeader + kSysDescr, 0},
      {valid({"-t:600"}), kHeader + kSysDescr, 0},
      {valid({"-t:601"}), kHeader + kBadTimeout, 1},
      {valid({"-t:0"}), kHeader + kBadTimeout, 1},
      {valid({"-t:05"}), kHeader + kBadTimeout, 1},
      {valid({"-t"}), kHeader + kBadTimeout, 1},
  });
}

TEST_F(TovarinOptions, ProtocolWords) {
  expectRuns({
      {valid({"-ap:md5"}), kHeader + kSysDescr, 0},
      {valid({"-ap:MD5"}), kHeader + kSysDescr, 0},
      {valid({"-ap:Sha"}), kHeader + kSysDescr, 0},
      {valid({"-ap:md-5"}), kHeader + kBadAuth, 1},
      {valid({"-ap:sha1"}), kHeader + kBadAuth, 1},
      {valid({"-ap"}), kHeader + kBadAuth, 1},
      {valid({"-ap:sha-1"}), kHeader + kBadAuth, 1},
      {valid({"-ap:sha2"}), kHeader + kBadAuth, 1},
      {valid({"-ap:sha_256"}), kHeader + kBadAuth, 1},
      {valid({"-ap:sha-256 "}), kHeader + kBadAuth, 1},
      {valid({"-pp:des"}), kHeader + kSysDescr, 0},
      {valid({"-pp:IDEA"}), kHeader + kSysDescr, 0},
      {valid({"-pp:AES128"}), kHeader + kSysDescr, 0},
      {valid({"-pp:aes192"}), kHeader + kSysDescr, 0},
      {valid({"-pp:Aes256"}), kHeader + kSysDescr, 0},
      {valid({"-pp:3DES"}), kHeader + kSysDescr, 0},
      {valid({"-pp:aes"}), kHeader + kBadPriv, 1},
      {valid({"-pp:des "}), kHeader + kBadPriv, 1},
      {valid({"-pp"}), kHeader + kBadPriv, 1},
      {valid({"-pp:aes-192"}), kHeader + kBadPriv, 1},
      {valid({"-pp:aes128c"}), kHeader + kBadPriv, 1},
      {valid({"-pp:aes-256c"}), kHeader + kBadPriv, 1},
  });
}

TEST_F(TovarinOptions, ObjectIdentifier) {
  expectRuns({
      {withAgent({"-r:127.0.0.1", "-o:1.3.6.1.2.1.1.1.0"}), kHeader + kSysDescr, 0},
      {withAgent({"-r:127.0.0.1", "-o:.1.3.6.1.2.1.1.1.0"}), kHeader + kSysDescr, 0},
      {{"-r:127.0.0.1", "-o:."}, kHeader + kBadOid, 1},
      {{"-r:127.0.0.1", "-o:1.3.6.x"}, kHeader + kBadOid, 1},
      {{"-r:127.0.0.1", "-o:1 .3"}, kHeader + kBadOid, 1},
      {{"-r:127.0.0.1", "-o:-1.3"}, kHeader + kBadOid, 1},
  });
}

TEST_F(TovarinOptions, RemoteHost) {
  expectRuns({
      {withAgent({"-r:127.0.0.1", kSysDescrOid}), kHeader + kSysDescr, 0},
      // A port inside -r is replaced by -p (here the agent's).
      {withAgent({"-r:127.0.0.1:161", kSysDescrOid}), kHeader + kSysDescr, 0},
      {withAgent({"-r:127.0.0.1/162", kSysDescrOid}), kHeader + kSysDescr, 0},
      {withAgent({"-r:::1", kSysDescrOid}), kHeader + kSysDescr, 0},
      {withAgent({"-r:[::1]:161", kSysDescrOid}), kHeader + kSysDescr, 0},
      {{"-r:fe80::1%nosuchif0", "-o:1.3"}, kHeader + kBadHost, 1},
      {{"-r:[fe80::1%nosuchif0]:161", "-o:1.3"}, kHeader + kBadHost, 1},
      {{"-r", "-o:1.3"}, kHeader + kBadHost, 1},
      {{"-r:  ", "-o:1.3"}, kHeader + kBadHost, 1},
      // 80 characters are rejected before any name lookup.
      {{"-r:" + std::string(80, 'h'), "-o:1.3"}, kHeader + kBadHost, 1},
  });
}

// A scope may name the interface: the run goes exactly as with the
// interface's index (lo has no link-local address, so the send fails).
TEST_F(TovarinOptions, ScopeByInterfaceNameIsItsIndex) {
  uint32_t loIndex = 0;
  ASSERT_TRUE(interfaceIndexOf("lo", loIndex));
  const std::string index = std::to_string(loIndex);
  const struct {
    std::string byName;
    std::string byIndex;
  } cases[] = {{"-r:fe80::1%lo", "-r:fe80::1%" + index},
               {"-r:[fe80::1%lo]:161", "-r:[fe80::1%" + index + "]:161"},
               {"-r:fe80::1%lo/161", "-r:fe80::1%" + index + "/161"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byName);
    ProgramResult byName = runTovarin({c.byName, "-t:1", "-o:1.3.6.1.2.1.1.1.0"});
    ProgramResult byIndex = runTovarin({c.byIndex, "-t:1", "-o:1.3.6.1.2.1.1.1.0"});
    ASSERT_TRUE(byName.started);
    EXPECT_EQ(byName.out, byIndex.out);
    EXPECT_EQ(byName.out.find(kBadHost), std::string::npos);
    EXPECT_EQ(byName.exitCode, byIndex.exitCode);
  }
}

TEST_F(TovarinOptions, FreeTextAndEngineIds) {
  expectRuns({
      // The agent ignores requests with another community.
      {valid({"-t:1", "-c", "-sn", "-aw", "-pw", "-cn", "-ei", "-ce"}), kHeader + kTimeout, 0},
      {valid({"-t:1", "-c:x y", "-sn:Some Name", "-aw:a:b", "-pw:%s%n", "-cn:ctx"}),
       kHeader + kTimeout, 0},
      // v3 values are stored and ignored for v1.
      {valid({"-sn:Some Name", "-aw:a:b", "-pw:%s%n", "-cn:ctx"}), kHeader + kSysDescr, 0},
      {valid({"-ei:80 00 1F 88", "-ce:zz"}), kHeader + kSysDescr, 0},
      // An empty value after the colon is a wrong parameter.
      {valid({"-ei:", "-ce:"}), kHeader + wrong("-ei:") + wrong("-ce:") + kSysDescr, 0},
  });
}

TEST(TovarinConsole, ColoursOnlyOnATerminalWithoutNoColor) {
  ProgramOptions terminal;
  terminal.terminal = true;
  terminal.environment["NO_COLOR"] = std::nullopt;
  ProgramResult coloured = runTovarin({"-?"}, terminal);
  ASSERT_TRUE(coloured.started);
  EXPECT_EQ(coloured.exitCode, 0);
  // Header bright white, titles bright yellow, then back to normal.
  EXPECT_EQ(coloured.out.rfind("\x1b[97mTovarin v1.01 - ", 0), 0u) << coloured.out;
  EXPECT_NE(coloured.out.find("\x1b[0m\x1b[93mDescription:\r\n\x1b[0m"), std::string::npos);
  EXPECT_NE(coloured.out.find("\x1b[93m\r\nUsage: \r\n\x1b[0m"), std::string::npos);
  EXPECT_NE(coloured.out.find("\x1b[93m\r\nExamples:\r\n\x1b[0m"), std::string::npos);

  terminal.environment["NO_COLOR"] = "1";
  ProgramResult plain = runTovarin({"-?"}, terminal);
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  std::string expected;
  for (char c : kHelp) {
    expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_EQ(plain.out, expected);
}

TEST(TovarinConsole, PipedOutputHasNoColoursEvenWithoutNoColor) {
  ProgramOptions piped;
  piped.environment["NO_COLOR"] = std::nullopt;
  ProgramResult result = runTovarin({"-?"}, piped);
  EXPECT_EQ(result.out, kHelp);
}

}  // namespace
