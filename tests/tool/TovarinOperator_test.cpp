// End-to-end tests of what an operator meets with real, imperfect devices:
// the tovarin program against a scripted responder on loopback (a real UDP
// socket that reads the program's request and answers with crafted
// datagrams): long answers, cut and malformed ones, leading zero octets,
// datagrams from a stranger, OIDs the wire cannot carry and requests too
// large to send.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/MessageFixture.h"
#include "codec/SnmpPacket.h"
#include "session/FakeAgent.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"
#include "tool/ExpectedOutput.h"
#include "tool/ProgramRun.h"

using namespace tovarin;

namespace {

using namespace fixture;

const char kBadOid[] =
    "%Invalid parameter: object identifier (OID) (-o). Example: .1.3.6.1.2.1.1.1.0\n";

std::string unusable(const std::string& reason) {
  return "%An answer arrived from the agent but could not be used: " + reason + ".\n";
}

// What the responder learned from the program's request.
struct Asked {
  int32_t requestId = 0;
  int32_t version = -1;
  std::string community;
  std::string name;  // the requested OID as it came over the wire
  SocketAddress from;
};

// readRequest decodes a v1/v2c request; false when it is none.
bool readRequest(const FakeAgent::Datagram& request, Asked& asked) {
  SnmpPacket in;
  Pdu pdu;
  OctetStr community;
  if (in.loadBytes(request.bytes.data(), static_cast<uint32_t>(request.bytes.size())) != 0 ||
      in.parseToPdu(pdu, community, asked.version) != 0) {
    return false;
  }
  VarBind binding;
  if (pdu.getBinding(binding, 0)) {
    Oid name(binding.getName());
    asked.name = name.toText();
  }
  asked.requestId = pdu.requestId();
  asked.community.assign(reinterpret_cast<const char*>(community.bytes()), community.byteCount());
  asked.from = request.from;
  return true;
}

// response is a v1/v2c Response to asked with one binding.
Bytes response(const Asked& asked, const Bytes& name, const Bytes& value) {
  return message(asked.version, asked.community,
                 pdu(0xA2, asked.requestId, 0, 0, bindingList({binding(name, value)})));
}

Bytes sysDescrResponse(const Asked& asked, const Bytes& value) {
  return response(asked, oid("1.3.6.1.2.1.1.1.0"), value);
}

// A script gives the datagrams the responder sends back, in order.
using Script = std::function<std::vector<Bytes>(const Asked&)>;

struct Outcome {
  ProgramResult result;
  bool requestArrived = false;
};

// runScripted runs tovarin with args (the responder's address and port are
// put in front) while the responder answers the first request by script.
// A stranger, when given, sends its own datagrams to the program as well.
Outcome runScripted(FakeAgent& agent, const Script& script, const std::vector<std::string>& args,
                    const Script& stranger = nullptr) {
  EXPECT_TRUE(agent.ok());
  FakeAgent strangerSocket;
  Outcome outcome;
  std::thread responder([&] {
    FakeAgent::Datagram request;
    if (!agent.receive(request, 10000)) {
      return;
    }
    outcome.requestArrived = true;
    Asked asked;
    asked.from = request.from;
    (void)readRequest(request, asked);
    if (stranger) {
      for (const Bytes& datagram : stranger(asked)) {
        EXPECT_TRUE(strangerSocket.sendTo(datagram, request.from));
      }
    }
    for (const Bytes& datagram : script(asked)) {
      EXPECT_TRUE(agent.sendTo(datagram, request.from)) << datagram.size() << " octets";
    }
  });
  std::vector<std::string> all = {"-p:" + std::to_string(agent.port())};
  all.insert(all.end(), args.begin(), args.end());
  outcome.result = runTovarin(all);
  responder.join();
  EXPECT_EQ(outcome.result.exitCode, 0);
  EXPECT_EQ(outcome.result.err, "");
  return outcome;
}

// v2c GET of sysDescr.0 from the IPv4 responder.
std::vector<std::string> v2cGet(const std::string& timeout, bool quiet = false) {
  std::vector<std::string> args = {"-r:127.0.0.1", "-v:2c", "-t:" + timeout,
                                   "-o:1.3.6.1.2.1.1.1.0"};
  if (quiet) {
    args.push_back("-q");
  }
  return args;
}

std::string sysDescrBlock(const std::string& type, const std::string& value) {
  return "OID=.1.3.6.1.2.1.1.1.0\nType=" + type + "\nValue=" + value + "\n";
}

// expectSameText compares long outputs without printing them whole on failure.
void expectSameText(const std::string& actual, const std::string& expected) {
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_TRUE(actual == expected) << "first 200 characters: " << actual.substr(0, 200);
}

TEST(TovarinOperator, LongAnswersArePrinted) {
  for (size_t size : {4097u, 5000u, 65000u}) {
    SCOPED_TRACE(size);
    const std::string text(size, 'L');
    FakeAgent agent;
    Outcome run = runScripted(
        agent,
        [&](const Asked& a) { return std::vector<Bytes>{sysDescrResponse(a, octets(text))}; },
        v2cGet("5", true));
    expectSameText(run.result.out, text + "\n");
  }
  // The largest datagram UDP over IPv4 carries, answered to a v1 request.
  FakeAgent agent;
  size_t sent = 0;
  size_t textLength = 0;
  Outcome run =
      runScripted(agent,
                  [&](const Asked& a) {
                    const Bytes probe = sysDescrResponse(a, octets(std::string(65000, 'M')));
                    textLength = 65000 + 65507 - probe.size();
                    const Bytes full = sysDescrResponse(a, octets(std::string(textLength, 'M')));
                    sent = full.size();
                    return std::vector<Bytes>{full};
                  },
                  {"-r:127.0.0.1", "-v:1", "-t:5", "-o:1.3.6.1.2.1.1.1.0"});
  EXPECT_EQ(sent, 65507u);
  expectSameText(run.result.out,
                 kHeader + sysDescrBlock("OctetString", std::string(textLength, 'M')));
}

TEST(TovarinOperator, LeadingZeroOctetsKeepTheValueTheyDenote) {
  struct Case {
    Bytes value;
    std::string type;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {tlv(0x41, {0x00, 0x00, 0x00, 0x05}), "Counter32", "5"},
      {tlv(0x41, {0x00, 0xFF, 0xFF, 0xFF, 0xFF}), "Counter32", "4294967295"},
      {tlv(0x41, {0x00, 0x00, 0x00, 0x00, 0x07}), "Counter32", "7"},
      {tlv(0x02, {0x00, 0x7F}), "Integer", "127"},
      {tlv(0x02, {0x00, 0x00, 0x01}), "Integer", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    FakeAgent agent;
    Outcome run = runScripted(
        agent, [&](const Asked& a) { return std::vector<Bytes>{sysDescrResponse(a, c.value)}; },
        v2cGet("5"));
    EXPECT_EQ(run.result.out, kHeader + sysDescrBlock(c.type, c.printed));
  }
}

// Datagrams from the agent that cannot be decoded: the program waits on as
// before and, when the time is up, says that an answer came and why it was
// of no use.
TEST(TovarinOperator, UndecodableAnswersAreNamedAfterTheTimeout) {
  const std::string malformed =
      unusable("it is not a well-formed SNMP message (malformed or cut short)");
  struct Case {
    const char* name;
    Script script;
    std::string extraLine;
  };
  const std::vector<Case> cases = {
      {"cut short",
       [](const Asked& a) {
         Bytes whole = sysDescrResponse(a, octets(std::string(5000, 'c')));
         return std::vector<Bytes>{Bytes(whole.begin(), whole.begin() + 2500)};
       },
       malformed},
      {"no BER at all",
       [](const Asked&) {
         return std::vector<Bytes>{{'h', 'e', 'l', 'l', 'o'}};
       },
       malformed},
      {"unknown value tag",
       [](const Asked& a) { return std::vector<Bytes>{sysDescrResponse(a, tlv(0x03, {0x00}))}; },
       malformed},
      {"INTEGER of five octets",
       [](const Asked& a) {
         return std::vector<Bytes>{sysDescrResponse(a, tlv(0x02, {0x00, 0x00, 0x00, 0x00, 0x01}))};
       },
       malformed},
      {"version 2 in a community message",
       [](const Asked& a) {
         return std::vector<Bytes>{
             message(2, a.community, pdu(0xA2, a.requestId, 0, 0, bindingList({})))};
       },
       unusable("its SNMP version is neither 1 nor 2c")},
      {"the last reason counts",
       [](const Asked& a) {
         return std::vector<Bytes>{
             message(2, a.community, pdu(0xA2, a.requestId, 0, 0, bindingList({}))),
             Bytes{0x30, 0x03, 0x02, 0x01}};
       },
       malformed},
      // Usable answers that match no request are no undecodable answers.
      {"another request ID",
       [](const Asked& a) {
         Asked other = a;
         other.requestId = a.requestId + 1;
         return std::vector<Bytes>{sysDescrResponse(other, octets("late"))};
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAgent agent;
    const auto start = std::chrono::steady_clock::now();
    Outcome run = runScripted(agent, c.script, v2cGet("1"));
    EXPECT_TRUE(run.requestArrived);
    EXPECT_EQ(run.result.out, kHeader + kTimeout + c.extraLine);
    // The whole wait: a broken answer does not end it early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
    // Quiet mode prints the same failure lines.
    FakeAgent quietAgent;
    run = runScripted(quietAgent, c.script, v2cGet("1", true));
    EXPECT_EQ(run.result.out, std::string(kTimeout) + c.extraLine);
  }
}

TEST(TovarinOperator, AUsableAnswerAfterABrokenOneIsPrinted) {
  FakeAgent agent;
  Outcome run = runScripted(
      agent,
      [](const Asked& a) {
        Bytes whole = sysDescrResponse(a, octets("router"));
        return std::vector<Bytes>{Bytes(whole.begin(), whole.end() - 3), whole};
      },
      v2cGet("5"));
  EXPECT_EQ(run.result.out, kHeader + sysDescrBlock("OctetString", "router"));
}

TEST(TovarinOperator, DatagramsFromAStrangerAreNotBlamedOnTheAgent) {
  // Another socket on the same host sends garbage and a forged answer; the
  // agent itself stays silent.
  FakeAgent agent;
  Outcome run = runScripted(
      agent, [](const Asked&) { return std::vector<Bytes>{}; }, v2cGet("1"),
      [](const Asked& a) {
        return std::vector<Bytes>{{0x30, 0x03, 0x02, 0x01}, sysDescrResponse(a, octets("forged"))};
      });
  EXPECT_EQ(run.result.out, kHeader + kTimeout);
}

TEST(TovarinOperator, ADatagramAboveTheUdpMaximumOverIpv6) {
  // Over IPv6 a datagram may carry up to 65527 octets, more than the
  // program reads as one message.
  FakeAgent agent(true);
  ASSERT_TRUE(agent.ok());
  Outcome run = runScripted(agent,
                            [](const Asked& a) {
                              Bytes whole = sysDescrResponse(a, octets(std::string(65400, 'b')));
                              whole.resize(65520, 0);
                              return std::vector<Bytes>{whole};
                            },
                            {"-r:::1", "-v:2c", "-t:1", "-o:1.3.6.1.2.1.1.1.0"});
  EXPECT_TRUE(run.requestArrived);
  EXPECT_EQ(run.result.out, kHeader + kTimeout + unusable("it is longer than 65507 octets"));
}

TEST(TovarinOperator, UnauthenticatedGarbageDoesNotEndAnAuthenticatedRequest) {
  // A v3 authNoPriv request (engine ID given, so it goes out at once) is
  // answered with a v3 message that does not parse.
  FakeAgent agent;
  Outcome run =
      runScripted(agent,
                  [](const Asked&) {
                    return std::vector<Bytes>{seq({integer(3), seq({integer(1), integer(5)})})};
                  },
                  {"-r:127.0.0.1", "-v:3", "-t:1", "-ei:80001F8880AABBCCDD", "-sn:operator",
                   "-ap:SHA", "-aw:operator-pass", "-o:1.3.6.1.2.1.1.1.0"});
  EXPECT_TRUE(run.requestArrived);
  EXPECT_EQ(run.result.out,
            kHeader + kTimeout + unusable("SNMPv3 processing refused it (code=-1408)"));
}

TEST(TovarinOperator, ARequestTooLargeToEncodeIsALocalFailure) {
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  ProgramResult result =
      runTovarin({"-r:127.0.0.1", "-p:" + std::to_string(agent.port()), "-v:2c", "-t:1",
                  "-c:" + std::string(5000, 'k'), "-o:1.3.6.1.2.1.1.1.0"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kHeader +
                            "%Failed to get value of SNMP variable. The request could not be "
                            "encoded (too large for one message); nothing was sent.\n");
  EXPECT_EQ(agent.countReceived(200), 0);

  // The agent's own tooBig keeps its text.
  FakeAgent answering;
  Outcome run = runScripted(
      answering,
      [](const Asked& a) {
        return std::vector<Bytes>{
            message(a.version, a.community,
                    pdu(0xA2, a.requestId, 1, 0,
                        bindingList({binding(oid("1.3.6.1.2.1.1.1.0"), null())})))};
      },
      v2cGet("5"));
  EXPECT_EQ(run.result.out,
            kHeader + "%Failed to get value of SNMP variable. Response PDU Too Big (tooBig(1))\n");
}

TEST(TovarinOperator, OidTexts) {
  // Refused: what the wire cannot carry as typed would reach the agent as
  // another OID (shown after each).
  for (const char* text : {
           "1.3.6.1.2.1.1.4294967297.0",  // 1.3.6.1.2.1.1.1.0
           "1.3.6.1.2.1.1.4294967296",    // 1.3.6.1.2.1.1.0
           "1.40.1",                      // 2.0.1
           "0.52.7",                      // 1.12.7
           "3.1.1",                       // 2.41.1
           "7",                           // 0.0
           ".0",                          // 0.0
           "$a$",                         // one arc (97)
       }) {
    SCOPED_TRACE(text);
    FakeAgent agent;
    ASSERT_TRUE(agent.ok());
    ProgramResult result = runTovarin(
        {"-r:127.0.0.1", "-p:" + std::to_string(agent.port()), "-t:1", std::string("-o:") + text});
    EXPECT_EQ(result.out, kHeader + kBadOid);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(agent.countReceived(200), 0);
  }
  // Accepted: the agent is asked for exactly the OID typed, and the answer
  // (which echoes it) prints it back.
  struct Accepted {
    const char* typed;
    const char* sent;
  };
  for (const Accepted& c : std::vector<Accepted>{
           {"2.999.1", "2.999.1"},
           {"0.39", "0.39"},
           {"1.39.4294967295", "1.39.4294967295"},
           {".1.3.6.1.2.1.1.4294967295.0", "1.3.6.1.2.1.1.4294967295.0"},
           {"2.4294967215.3", "2.4294967215.3"},
       }) {
    SCOPED_TRACE(c.typed);
    FakeAgent agent;
    std::string askedName;
    Outcome run =
        runScripted(agent,
                    [&](const Asked& a) {
                      askedName = a.name;
                      return std::vector<Bytes>{response(a, oid(a.name), integer(9, 0x41))};
                    },
                    {"-r:127.0.0.1", "-v:2c", "-t:5", std::string("-o:") + c.typed});
    EXPECT_EQ(askedName, c.sent);
    EXPECT_EQ(run.result.out, kHeader + "OID=." + c.sent + "\nType=Counter32\nValue=9\n");
  }
}

}  // namespace
