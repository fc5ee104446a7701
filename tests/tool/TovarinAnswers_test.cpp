// End-to-end tests of answers a real agent does not give on request: the
// tovarin program against a local socket that answers its GetRequest with a
// prepared Response or Report (no bindings, error-status values, reports).

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/SnmpPacket.h"
#include "session/FakeAgent.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"
#include "tool/ExpectedOutput.h"
#include "tool/ProgramRun.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

// An answer: its PDU type, error-status and bindings (name, Counter32).
struct Answer {
  uint16_t type = kResponsePdu;
  int32_t errorStatus = 0;
  std::vector<std::pair<const char*, uint32_t>> bindings;
};

// answerOnce receives one v2c request on agent and answers it with answer,
// under the request's ID and community. False when no request came.
bool answerOnce(FakeAgent& agent, const Answer& answer) {
  FakeAgent::Datagram request;
  if (!agent.receive(request, 10000)) {
    return false;
  }
  SnmpPacket in;
  Pdu asked;
  OctetStr community;
  int32_t version = -1;
  if (in.loadBytes(request.bytes.data(), static_cast<uint32_t>(request.bytes.size())) != 0 ||
      in.parseToPdu(asked, community, version) != 0) {
    return false;
  }
  Pdu reply;
  reply.setPduType(answer.type);
  reply.setRequestId(asked.requestId());
  reply.setErrorStatus(answer.errorStatus);
  for (const auto& [name, number] : answer.bindings) {
    VarBind binding{Oid(name)};
    binding.setValue(Counter32(number));
    reply.addBinding(binding);
  }
  SnmpPacket out;
  if (out.buildFromPdu(reply, community, version) != 0) {
    return false;
  }
  return agent.sendTo({out.bytes(), out.bytes() + out.length()}, request.from);
}

// getAnswered runs a v2c GET of sysDescr.0 against a local socket that
// answers with answer, and returns what tovarin printed.
std::string getAnswered(const Answer& answer, const std::vector<std::string>& extra = {}) {
  FakeAgent agent;
  EXPECT_TRUE(agent.ok());
  bool answered = false;
  std::thread responder([&] { answered = answerOnce(agent, answer); });
  std::vector<std::string> args = {"-r:127.0.0.1", "-p:" + std::to_string(agent.port()), "-v:2c",
                                   "-t:5", "-o:1.3.6.1.2.1.1.1.0"};
  args.insert(args.end(), extra.begin(), extra.end());
  ProgramResult result = runTovarin(args);
  responder.join();
  EXPECT_TRUE(answered) << "the request did not arrive or could not be answered";
  EXPECT_EQ(result.exitCode, 0);
  return result.out;
}

TEST(TovarinAnswers, ResponseWithoutBindingsShowsTheRequestedOid) {
  EXPECT_EQ(getAnswered({}), kHeader + "OID=.1.3.6.1.2.1.1.1.0\nType=Null\nValue=\n");
  EXPECT_EQ(getAnswered({}, {"-q"}), "\n");
}

TEST(TovarinAnswers, ErrorStatusTexts) {
  struct Case {
    int32_t errorStatus;
    std::string line;
  };
  const std::vector<Case> cases = {
      {1, "%Failed to get value of SNMP variable. Response PDU Too Big (tooBig(1))\n"},
      {5, "%Failed to get value of SNMP variable. General Error (genErr(5))\n"},
      {16, "%Failed to get value of SNMP variable. Authorization Error (authorizationError(16))\n"},
      {18, "%Failed to get value of SNMP variable. Inconsistent Name (inconsistentName(18))\n"},
      // Beyond the table: the number itself.
      {19, "%Failed to get value of SNMP variable, code=19\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorStatus);
    EXPECT_EQ(getAnswered({kResponsePdu, c.errorStatus, {{"1.3.6.1.2.1.1.1.0", 0}}}),
              kHeader + c.line);
  }
}

TEST(TovarinAnswers, ReportsShowTheirCounterAlsoInQuietMode) {
  // (Unknown engine ID and not-in-time-window reports make the session send
  // the request again, so they are not answered once here.)
  const std::string unknownUser =
      "%Received a report pdu from remote host: Unknown SecurityName (SNMPv3)\n"
      "OID=.1.3.6.1.6.3.15.1.1.3.0\nType=Counter32\nValue=5\n";
  const Answer userReport{kReportPdu, 0, {{"1.3.6.1.6.3.15.1.1.3.0", 5}}};
  EXPECT_EQ(getAnswered(userReport), kHeader + unknownUser);
  EXPECT_EQ(getAnswered(userReport, {"-q"}), unknownUser);
  EXPECT_EQ(getAnswered({kReportPdu, 0, {{"1.3.6.1.6.3.12.1.5.0", 1}}}, {"-q"}),
            "%Received a report pdu from remote host: Unknown Context (SNMPv3)\n"
            "OID=.1.3.6.1.6.3.12.1.5.0\nType=Counter32\nValue=1\n");

  // A counter without a text, and a report without bindings.
  EXPECT_EQ(getAnswered({kReportPdu, 0, {{"1.3.6.1.6.3.15.1.1.7.0", 9}}}, {"-q"}),
            "%Received a report pdu from remote host\n"
            "OID=.1.3.6.1.6.3.15.1.1.7.0\nType=Counter32\nValue=9\n");
  EXPECT_EQ(getAnswered({kReportPdu, 0, {}}, {"-q"}),
            "%Received a report pdu from remote host\n"
            "OID=.1.3.6.1.2.1.1.1.0\nType=Null\nValue=\n");
}

}  // namespace
