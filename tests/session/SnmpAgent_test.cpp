// End-to-end requests against a real Net-SNMP agent on 127.0.0.1 and ::1.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CallbackLog.h"
#include "FakeAgent.h"
#include "SnmpdFixture.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "session/CEventHub.h"
#include "session/Snmp.h"
#include "base/StatusCode.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

// Names in the system group used by the tests: the group itself and two scalar instances ending in
// .0.
constexpr const char* kSystem = "1.3.6.1.2.1.1";
constexpr const char* kSysDescr0 = "1.3.6.1.2.1.1.1.0";
constexpr const char* kSysContact0 = "1.3.6.1.2.1.1.4.0";

class SnmpAgent : public testing::Test {
 protected:
  // Starts the agent once for the whole suite; the result is kept rather than asserted here, so
  // each test can fail on its own with the agent's log.
  static void SetUpTestSuite() {
    agent_ = new SnmpdProcess;
    started_ = agent_->start();
  }
  // Runs after the last test, so every test in the suite shares the one agent process.
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
  }

  // Every test stops here when the agent did not start, showing its log instead of waiting for
  // requests to time out.
  void SetUp() override { ASSERT_TRUE(started_) << "snmpd did not start:\n" << agent_->log(); }

  static std::string address(bool ipv6) {
    return ipv6 ? agent_->ipv6Address() : agent_->ipv4Address();
  }

  // Builds a community target for the agent of the chosen family with one retry, using the same
  // community for reading and writing so one target serves both get and set.
  static CTarget target(bool ipv6, SnmpVersion version, const char* community = "public") {
    CTarget t{UdpAddress(address(ipv6).c_str())};
    t.setVersion(version);
    t.setTimeout(100);
    t.setRetries(1);
    t.setReadCommunity(community);
    t.setWriteCommunity(community);
    return t;
  }

  // A request holding one binding with a name and no value, as get and get-next need.
  static Pdu pduFor(const char* oid) {
    Pdu pdu;
    pdu.addBinding(VarBind(Oid(oid)));
    return pdu;
  }

  static SnmpdProcess* agent_;
  static bool started_;
};

SnmpdProcess* SnmpAgent::agent_ = nullptr;
bool SnmpAgent::started_ = false;

// One session per address family, as the command makes it.
struct Session {
  // status is declared before snmp, so its -1 default is set first and the Snmp constructor then
  // writes the result into it; the other order would let the default erase the result. Port 0 lets
  // the system pick one.
  explicit Session(bool ipv6) : snmp(status, 0, ipv6) {}
  int32_t status = -1;
  Snmp snmp;
};

TEST_F(SnmpAgent, GetOverBothFamiliesAndVersions) {
  struct Case {
    bool ipv6;
    SnmpVersion version;
  };
  // All four pairs of family and version must answer a get of sysDescr.0 with one octet-string
  // binding of the same name.
  for (const Case& c : {Case{false, version1}, Case{false, version2c}, Case{true, version1},
                        Case{true, version2c}}) {
    SCOPED_TRACE(testing::Message() << "ipv6 " << c.ipv6 << " version " << c.version);
    Session session(c.ipv6);
    ASSERT_EQ(session.status, StatusSuccess);
    CTarget t = target(c.ipv6, c.version);
    Pdu pdu = pduFor(kSysDescr0);
    ASSERT_EQ(session.snmp.get(pdu, t), StatusSuccess);
    EXPECT_EQ(pdu.pduType(), kResponsePdu);
    ASSERT_EQ(pdu.bindingCount(), 1u);
    VarBind binding;
    ASSERT_TRUE(pdu.getBinding(binding, 0));
    EXPECT_TRUE(binding.getName() == kSysDescr0);
    EXPECT_EQ(binding.valueSyntax(), kSyntaxOctets);
    EXPECT_GT(std::string(binding.valueText()).size(), 0u);
  }
}

// A session bound on the IPv6 family still reaches the agent's IPv4 address.
TEST_F(SnmpAgent, IpV4AgentThroughAnIpv6Session) {
  Session session(true);
  ASSERT_EQ(session.status, StatusSuccess);
  CTarget t = target(false, version2c);
  Pdu pdu = pduFor(kSysDescr0);
  EXPECT_EQ(session.snmp.get(pdu, t), StatusSuccess);
}

TEST_F(SnmpAgent, MissingObjectGivesNoSuchNameOrException) {
  Session session(false);
  ASSERT_EQ(session.status, StatusSuccess);
  CTarget v1 = target(false, version1);
  Pdu pdu = pduFor("1.3.6.1.2.1.1.99.0");
  // Version 1 reports the missing object as the request's error: get returns ErrNoSuchName, the
  // pdu carries it as error-status and keeps its one binding.
  EXPECT_EQ(session.snmp.get(pdu, v1), ErrNoSuchName);
  EXPECT_EQ(pdu.errorStatus(), ErrNoSuchName);
  EXPECT_EQ(pdu.bindingCount(), 1u);

  CTarget v2 = target(false, version2c);
  Pdu pdu2 = pduFor("1.3.6.1.2.1.1.99.0");
  // Version 2c succeeds instead and marks the binding itself with the noSuchObject syntax.
  EXPECT_EQ(session.snmp.get(pdu2, v2), StatusSuccess);
  VarBind binding;
  ASSERT_TRUE(pdu2.getBinding(binding, 0));
  EXPECT_EQ(binding.valueSyntax(), static_cast<uint32_t>(kSyntaxNoSuchObject));
}

TEST_F(SnmpAgent, GetNextAndGetBulkWalkTheSystemGroup) {
  Session session(false);
  ASSERT_EQ(session.status, StatusSuccess);
  CTarget t = target(false, version2c);

  // get-next on the group name itself returns the group's first object, sysDescr.0.
  Pdu next = pduFor(kSystem);
  ASSERT_EQ(session.snmp.getNext(next, t), StatusSuccess);
  VarBind first;
  ASSERT_TRUE(next.getBinding(first, 0));
  EXPECT_TRUE(first.getName() == kSysDescr0);

  // Walk the subtree with get-bulk, 3 at a time, until it is left.
  const Oid system(kSystem);
  Oid cursor(kSystem);
  std::vector<std::string> names;
  // Each round asks for three successors of the last name kept; 20 rounds bound the loop if the
  // agent's answers never leave the subtree.
  for (int round = 0; round < 20; ++round) {
    Pdu bulk = pduFor(cursor.toText());
    ASSERT_EQ(session.snmp.getBulk(bulk, t, 0, 3), StatusSuccess);
    ASSERT_GT(bulk.bindingCount(), 0u);
    bool left = false;
    for (uint32_t i = 0; i < bulk.bindingCount(); ++i) {
      VarBind binding;
      ASSERT_TRUE(bulk.getBinding(binding, static_cast<int32_t>(i)));
      Oid name = binding.getName();
      // A name has left the subtree when it has fewer than the group's 7 arcs or its first 7 arcs
      // differ; for example 1.3.6.1.2.1.2.1.0 differs from 1.3.6.1.2.1.1 at the seventh arc.
      if (name.arcCount() < system.arcCount() ||
          name.compareFirst(system.arcCount(), system) != 0) {
        left = true;
        break;
      }
      names.push_back(name.toText());
      // The cursor moves to the last name still inside the subtree, so the next round continues
      // right after it.
      cursor = name;
    }
    if (left) {
      break;
    }
  }
  EXPECT_GE(names.size(), 7u);  // sysDescr ... sysServices at least
  EXPECT_EQ(names.front(), kSysDescr0);

  // A v1 target gets the bulk request as get-next: exactly one binding.
  CTarget v1 = target(false, version1);
  Pdu bulkV1 = pduFor(kSystem);
  ASSERT_EQ(session.snmp.getBulk(bulkV1, v1, 0, 10), StatusSuccess);
  EXPECT_EQ(bulkV1.bindingCount(), 1u);
}

TEST_F(SnmpAgent, SetWithTheWriteCommunity) {
  Session session(false);
  ASSERT_EQ(session.status, StatusSuccess);
  // The set goes through the write community; the new value is then read back through the read
  // community.
  CTarget writer = target(false, version2c, "private");
  Pdu set;
  VarBind contact{Oid(kSysContact0)};
  contact.setValue(OctetStr("ops@example.invalid"));
  set.addBinding(contact);
  ASSERT_EQ(session.snmp.set(set, writer), StatusSuccess);

  CTarget reader = target(false, version2c);
  Pdu get = pduFor(kSysContact0);
  ASSERT_EQ(session.snmp.get(get, reader), StatusSuccess);
  VarBind binding;
  ASSERT_TRUE(get.getBinding(binding, 0));
  EXPECT_STREQ(binding.valueText(), "ops@example.invalid");

  // The read-only community may not write.
  Pdu refused;
  refused.addBinding(contact);
  // The agent's refusal comes back as its error-status; the check accepts any value from 1 to 18
  // rather than one code.
  const int32_t status = session.snmp.set(refused, reader);
  EXPECT_GT(status, 0);
  EXPECT_LE(status, 18);
}

// calls counts every callback, responses only the answered ones, and values keeps the first
// binding's text of each answer.
struct AsyncLog {
  int calls = 0;
  int responses = 0;
  std::vector<std::string> values;
};

// data is the AsyncLog passed along with the request; the other arguments are not needed for the
// counts.
void onAnswer(int32_t reason, Snmp*, Pdu& pdu, SnmpTarget&, void* data) {
  auto* log = static_cast<AsyncLog*>(data);
  ++log->calls;
  if (reason == StatusResponseArrived) {
    ++log->responses;
    VarBind binding;
    if (pdu.getBinding(binding, 0)) {
      log->values.push_back(binding.valueText());
    }
  }
}

TEST_F(SnmpAgent, AsynchronousGetsCompleteThroughCallbacks) {
  for (bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6);
    Session session(ipv6);
    ASSERT_EQ(session.status, StatusSuccess);
    CTarget t = target(ipv6, version2c);
    AsyncLog log;
    // Three requests built from the same pdu are started before any polling, so all three are
    // pending at once.
    std::vector<Pdu> pdus(3, pduFor(kSysDescr0));
    for (Pdu& pdu : pdus) {
      ASSERT_EQ(session.snmp.getAsync(pdu, t, onAnswer, &log), StatusSuccess);
    }
    // Up to 100 polls of 50 ms, about 5 s, ending early once all three callbacks ran.
    for (int i = 0; i < 100 && log.calls < 3; ++i) {
      (void)session.snmp.events().poll(50);
    }
    EXPECT_EQ(log.calls, 3);
    EXPECT_EQ(log.responses, 3);
    ASSERT_EQ(log.values.size(), 3u);
    // Each answer is the same agent's sysDescr.0, so the texts match.
    EXPECT_EQ(log.values[0], log.values[1]);
  }
}

// What a callback saw, read from its pdu and target after it had run the
// event loop itself (a synchronous GET inside the callback).
struct Reentry {
  Snmp* snmp = nullptr;
  CTarget agent;
  int calls = 0;
  int32_t reason = 0;
  // Starting values that differ from every expected result, so a field left unchanged shows the
  // callback did not reach that step.
  int32_t innerStatus = -100;
  int32_t cancelOwn = -100;
  int32_t nextAsync = -100;
  std::string innerValue;
  std::string pduAfter;
  int32_t retriesAfter = -1;
  // Log for the get-next the callback starts; that request is reported in a later poll of the
  // test's loop.
  AsyncLog nested;
};

void reenter(int32_t reason, Snmp* snmp, Pdu& pdu, SnmpTarget& target, void* data) {
  auto* r = static_cast<Reentry*>(data);
  ++r->calls;
  r->reason = reason;
  // Cancelling the request being reported finds nothing: it is already out
  // of the queue, and its pdu and target stay valid for this call.
  r->cancelOwn = snmp->cancel(pdu.requestId());
  Pdu inner;
  inner.addBinding(VarBind(Oid(kSysDescr0)));
  r->innerStatus = snmp->get(inner, r->agent);
  VarBind binding;
  if (inner.getBinding(binding, 0)) {
    r->innerValue = binding.valueText();
  }
  Pdu next;
  next.addBinding(VarBind(Oid(kSysDescr0)));
  // Starts a further asynchronous request from inside the callback; its report goes to nested.
  r->nextAsync = snmp->getNextAsync(next, r->agent, onAnswer, &r->nested);
  // Read after the loop ran: the record must still be alive.
  VarBind first;
  if (pdu.getBinding(first, 0)) {
    Oid name = first.getName();
    r->pduAfter = name.toText();
  }
  // The first target was given 0 retries, so reading 0 here shows the reported target is the
  // request's own and still intact after the inner get ran the loop.
  r->retriesAfter = target.retries();
}

// A callback may run the event loop (a synchronous GET), start requests and
// cancel, both when its request timed out and when it was answered.
TEST_F(SnmpAgent, CallbacksMayRunTheLoopStartAndCancelRequests) {
  Session session(false);
  ASSERT_EQ(session.status, StatusSuccess);
  // An agent that never answers, so the first case ends in a timeout.
  FakeAgent silent;
  ASSERT_TRUE(silent.ok());
  const struct {
    const char* name;
    std::string address;
    int32_t reason;
  } cases[] = {
      {"timed out", silent.address(), StatusTimeout},
      {"answered", agent_->ipv4Address(), StatusResponseArrived},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reentry r;
    r.snmp = &session.snmp;
    r.agent = target(false, version2c);
    CTarget first = target(false, version2c);
    first.setAddress(UdpAddress(c.address.c_str()));
    // A short timeout and no retry make the silent case report quickly.
    first.setTimeout(20);
    first.setRetries(0);
    Pdu pdu = pduFor(kSysDescr0);
    ASSERT_EQ(session.snmp.getAsync(pdu, first, reenter, &r), StatusSuccess);
    // Keeps polling until both the reported request and the get-next started inside its callback
    // have been reported.
    for (int i = 0; i < 100 && (r.calls == 0 || r.nested.calls == 0); ++i) {
      (void)session.snmp.events().poll(50);
    }
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.cancelOwn, StatusRequestNotFound);
    EXPECT_EQ(r.innerStatus, StatusSuccess);
    EXPECT_FALSE(r.innerValue.empty());
    EXPECT_EQ(r.pduAfter, kSysDescr0);
    EXPECT_EQ(r.retriesAfter, 0);
    EXPECT_EQ(r.nextAsync, StatusSuccess);
    EXPECT_EQ(r.nested.calls, 1);
    EXPECT_EQ(r.nested.responses, 1);
  }
}

// Asynchronous GetNext and Set, and what their callbacks are told: -6 for a
// usable answer, the agent's error-status when it refused (as the
// synchronous call returns it), not -6 for everything.
TEST_F(SnmpAgent, AsynchronousGetNextAndSetReportTheAgentsStatus) {
  Session session(false);
  ASSERT_EQ(session.status, StatusSuccess);
  // Starts one request through start, polls until its callback ran, checks it ran once and returns
  // a copy of the log for the checks below.
  auto run = [&](auto start) {
    CallbackLog out;
    EXPECT_EQ(start(out), StatusSuccess);
    for (int i = 0; i < 100 && out.calls == 0; ++i) {
      (void)session.snmp.events().poll(50);
    }
    EXPECT_EQ(out.calls, 1);
    return out;
  };
  CTarget reader = target(false, version2c);
  CTarget writer = target(false, version2c, "private");
  CTarget v1 = target(false, version1);

  Pdu next = pduFor(kSysDescr0);
  CallbackLog walked = run(
      [&](CallbackLog& o) { return session.snmp.getNextAsync(next, reader, recordCallback, &o); });
  EXPECT_EQ(walked.reason, StatusResponseArrived);
  VarBind after;
  ASSERT_TRUE(walked.pdu.getBinding(after, 0));
  // get-next from sysDescr.0 yields the object that follows it, 1.3.6.1.2.1.1.2.0.
  EXPECT_TRUE(after.getName() == "1.3.6.1.2.1.1.2.0");

  Pdu set;
  VarBind contact{Oid(kSysContact0)};
  contact.setValue(OctetStr("async@example.invalid"));
  set.addBinding(contact);
  CallbackLog written =
      run([&](CallbackLog& o) { return session.snmp.setAsync(set, writer, recordCallback, &o); });
  EXPECT_EQ(written.reason, StatusResponseArrived);

  Pdu refused;
  refused.addBinding(contact);
  CallbackLog denied = run(
      [&](CallbackLog& o) { return session.snmp.setAsync(refused, reader, recordCallback, &o); });
  EXPECT_GT(denied.reason, 0);
  EXPECT_LE(denied.reason, 18);
  // The reason handed to the callback equals the error-status in the pdu it received.
  EXPECT_EQ(denied.reason, denied.pdu.errorStatus());

  Pdu missing = pduFor("1.3.6.1.2.1.1.99.0");
  CallbackLog absent =
      run([&](CallbackLog& o) { return session.snmp.getAsync(missing, v1, recordCallback, &o); });
  EXPECT_EQ(absent.reason, 2);  // noSuchName
}

TEST_F(SnmpAgent, WrongCommunityTimesOut) {
  Session session(false);
  ASSERT_EQ(session.status, StatusSuccess);
  // An unknown community gets no usable answer, so the request ends in a timeout after its retry
  // rather than in an error-status.
  CTarget t = target(false, version2c, "nobody");
  t.setTimeout(20);
  t.setRetries(1);
  Pdu pdu = pduFor(kSysDescr0);
  EXPECT_EQ(session.snmp.get(pdu, t), StatusTimeout);
}

}  // namespace
