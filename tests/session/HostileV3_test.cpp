// An attacker on the path between the session and a real agent: every answer
// of the agent is held back while forged datagrams go to the session first,
// from the agent's own address. The forger sees the requests (the v3 header
// is in clear) but has none of the user's keys. Whatever it sends, the
// authenticated GET ends with the agent's own answer, and the engine table
// learns only what the agent's discovery answer said.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeAgent.h"
#include "SnmpdFixture.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "security/V3MessageKit.h"
#include "session/CEventHub.h"
#include "session/CSNMPMessageQueue.h"
#include "session/Snmp.h"
#include "base/StatusCode.h"
#include "session/V3Layer.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

constexpr const char* kSysDescr0 = "1.3.6.1.2.1.1.1.0";
constexpr const char* kAgentDescr = "Tovarin hostile-path agent";
constexpr const char* kUser = "pathuser";
constexpr const char* kAuthPassword = "path-auth-pass";
constexpr const char* kPrivPassword = "path-priv-pass";
// The session draws its request IDs from here on, so the forger can aim at
// them (it cannot read them: they travel encrypted).
constexpr int32_t kRequestIdBase = 70000;
constexpr int kRequestIdsAimedAt = 6;

std::string agentConfig() {
  return authPrivAgentConfig(kAgentDescr, kUser, kAuthPassword, kPrivPassword);
}

// What a forger reads of a request: its message ID, and whether it is a
// discovery (no authentication flag) or the authenticated request.
struct SeenRequest {
  int32_t messageId = -1;
  bool discovery = false;
};

SeenRequest seen(const Bytes& message) {
  SeenRequest out;
  MessageParts parts;
  if (!splitMessage(message, parts)) {
    return out;
  }
  uint32_t available = static_cast<uint32_t>(parts.header.size());
  int32_t maxSize = 0;
  uint8_t flags = 0;
  int32_t model = 0;
  (void)decodeHeaderData(parts.header.data(), available, out.messageId, maxSize, flags, model);
  out.discovery = (flags & 0x01) == 0;
  return out;
}

// What the forger sends for one request it saw.
using Forge = std::function<std::vector<Bytes>(const SeenRequest& request)>;

// PathAttacker relays between the session and the agent. Before it passes
// on an answer of the agent it sends the forgeries for the request that
// answer is for, from its own address (the one the session sent to), then
// waits a little so the session has read them first.
class PathAttacker {
 public:
  PathAttacker(uint16_t agentPort, Forge forge)
      : agent_(loopbackAddress(agentPort)), forge_(std::move(forge)) {
    thread_ = std::thread([this] { run(); });
  }
  ~PathAttacker() {
    stop_ = true;
    thread_.join();
  }

  std::string address() const { return socket_.address(); }
  int forged() const { return forged_.load(); }

 private:
  void run() {
    SocketAddress client;
    SeenRequest last;
    while (!stop_) {
      FakeAgent::Datagram datagram;
      if (!socket_.receive(datagram, 20)) {
        continue;
      }
      if (datagram.from.port() != agent_.port()) {
        client = datagram.from;
        last = seen(datagram.bytes);
        (void)socket_.sendTo(datagram.bytes, agent_);
        continue;
      }
      for (const Bytes& forgery : forge_(last)) {
        if (socket_.sendTo(forgery, client)) {
          forged_.fetch_add(1);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      (void)socket_.sendTo(datagram.bytes, client);
    }
  }

  FakeAgent socket_;
  SocketAddress agent_;
  Forge forge_;
  std::atomic<bool> stop_{false};
  std::atomic<int> forged_{0};
  std::thread thread_;
};

WirePdu wireAnswer(int32_t type, int32_t requestId, std::vector<uint32_t> name,
                   const WireValue& value) {
  WirePdu record(type);
  record.requestId = requestId;
  (void)addWireVariable(record, name.data(), static_cast<uint32_t>(name.size()), value);
  return record;
}

WireValue forgedText() {
  WireValue value;
  value.type = kBerOctetString;
  const char text[] = "forged value";
  value.octets.assign(text, text + sizeof(text) - 1);
  value.number = static_cast<int32_t>(value.octets.size());
  return value;
}

WireValue counter(uint32_t number) {
  WireValue value;
  value.type = kBerCounter32;
  value.number = static_cast<int32_t>(number);
  return value;
}

const std::vector<uint32_t> kSysDescrArcs = {1, 3, 6, 1, 2, 1, 1, 1, 0};
const std::vector<uint32_t> kNotInTimeWindows = {1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0};
const std::vector<uint32_t> kUnknownEngineIds = {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0};

// The hostile datagrams, one kind a row. None carries the user's keys.
struct Forgery {
  const char* name;
  int32_t type;
  std::vector<uint32_t> binding;
  bool asUser;  // carries the user's name (in clear on the wire)
  bool forgedEngine;
  // A discovery is unauthenticated by nature: whoever answers it first
  // names the engine. This row is aimed at the authenticated requests only,
  // and, like the agent's own report of an engine ID it does not know (a
  // wrong engine ID given by the user), it ends the request as that failure,
  // teaching nothing.
  bool endsAsItsFailure = false;
};

const Forgery kForgeries[] = {
    {"unauthenticated report carrying a value", kReportPdu, kSysDescrArcs, false, true},
    {"unauthenticated not-in-time-window report", kReportPdu, kNotInTimeWindows, true, false},
    {"unauthenticated unknown-engine report naming another engine", kReportPdu, kUnknownEngineIds,
     false, true, true},
    {"unauthenticated response in the user's name", kResponsePdu, kSysDescrArcs, true, false},
};

class HostileV3 : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    agent_ = new SnmpdProcess;
    started_ = agent_->start(agentConfig());
  }
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(started_) << "snmpd did not start:\n" << agent_->log();
    int32_t status = 0;
    mp_ = std::make_unique<MPv3>(OctetStr("TovarinPath"), 1, status);
    ASSERT_EQ(status, MpSuccess);
    ASSERT_EQ(mp_->usm()->addUser(OctetStr(kUser), authSHA, privAES128, OctetStr(kAuthPassword),
                                  OctetStr(kPrivPassword)),
              UsmSuccess);
    int32_t firstId = 0;
    forger_ = std::make_unique<USM>(0, OctetStr("forged-engine"), nullptr, firstId, status);
    ASSERT_EQ(status, UsmSuccess);
  }

  static UTarget targetFor(const std::string& address) {
    UTarget target{UdpAddress(address.c_str())};
    target.setVersion(version3);
    target.setTimeout(300);
    target.setRetries(1);
    target.setSecurityName(kUser);
    target.setSecurityModel(securityModelUsm);
    return target;
  }

  static Pdu getPdu() {
    Pdu pdu;
    pdu.addBinding(VarBind(Oid(kSysDescr0)));
    pdu.setSecurityLevel(authPriv);
    return pdu;
  }

  static void expectAgentDescr(const Pdu& pdu) {
    EXPECT_EQ(pdu.pduType(), kResponsePdu);
    EXPECT_EQ(pdu.securityLevel(), authPriv);
    VarBind answer;
    ASSERT_TRUE(pdu.getBinding(answer, 0));
    EXPECT_TRUE(answer.getName() == kSysDescr0);
    EXPECT_STREQ(answer.valueText(), kAgentDescr);
  }

  // forgeriesOf makes the datagrams of one row for a request's message ID,
  // aimed at every request ID the session may have drawn.
  std::vector<Bytes> forgeriesOf(const Forgery& row, const SeenRequest& request) {
    std::vector<Bytes> out;
    if (row.endsAsItsFailure && request.discovery) {
      return out;
    }
    const OctetStr engine = row.forgedEngine ? OctetStr("forged-engine") : agentEngine_;
    const V3Security security{engine, row.asUser ? OctetStr(kUser) : OctetStr(), noAuthNoPriv,
                              true};
    const WireValue value = row.binding == kSysDescrArcs ? forgedText() : counter(99);
    for (int i = 1; i <= kRequestIdsAimedAt; ++i) {
      const WirePdu record = wireAnswer(row.type, kRequestIdBase + i, row.binding, value);
      out.push_back(secureMessage(*forger_, V3Header{request.messageId, 4096, 0x00, 3}, security,
                                  encodeScoped(record, engine, OctetStr())));
    }
    return out;
  }

  static SnmpdProcess* agent_;
  static bool started_;
  std::unique_ptr<MPv3> mp_;
  std::unique_ptr<USM> forger_;
  OctetStr agentEngine_;
};

SnmpdProcess* HostileV3::agent_ = nullptr;
bool HostileV3::started_ = false;

// The agent's own engine ID, learned by a clean discovery on another
// session port.
OctetStr discoverAgentEngine(const SnmpdProcess& agent) {
  int32_t status = 0;
  Snmp probe(status, 0, false);
  OctetStr engineId;
  EXPECT_EQ(probe.discoverEngineId(engineId, 3, UdpAddress(agent.ipv4Address().c_str())),
            StatusSuccess);
  return engineId;
}

TEST_F(HostileV3, ForgedAnswersOnThePathNeitherEndNorTeachAnAuthPrivGet) {
  agentEngine_ = discoverAgentEngine(*agent_);
  ASSERT_GT(agentEngine_.byteCount(), 0u);
  for (const Forgery& row : kForgeries) {
    SCOPED_TRACE(row.name);
    int32_t status = 0;
    Snmp snmp(status, 0, false);
    ASSERT_EQ(status, StatusSuccess);
    PathAttacker attacker(agent_->port(),
                          [&](const SeenRequest& request) { return forgeriesOf(row, request); });
    snmp.setRequestIdCounter(kRequestIdBase);
    UTarget target = targetFor(attacker.address());
    Pdu pdu = getPdu();
    // Discovery, the not-in-time pass and the GET itself: each answer of the
    // agent comes after a volley of forgeries.
    ASSERT_EQ(snmp.get(pdu, target), StatusSuccess);
    if (row.endsAsItsFailure) {
      EXPECT_EQ(pdu.pduType(), kReportPdu);
      VarBind report;
      ASSERT_TRUE(pdu.getBinding(report, 0));
      EXPECT_TRUE(report.getName() == "1.3.6.1.6.3.15.1.1.4.0");
      EXPECT_EQ(pdu.bindingCount(), 1);
    } else {
      expectAgentDescr(pdu);
    }
    // (The request may end on the first of a volley that ends it.)
    EXPECT_GE(attacker.forged(), 1);
    EXPECT_GT(snmp.events().requestQueue().droppedDatagrams(), 0u);

    // The engine learned is the agent's, whatever the forgeries named.
    OctetStr learned;
    ASSERT_TRUE(knownEngineIdOf(UdpAddress(attacker.address().c_str()), learned));
    EXPECT_TRUE(learned == agentEngine_);
    EXPECT_TRUE(target.engineId() == agentEngine_);
    EXPECT_EQ(mp_->cacheSize(), 0u);
  }
}

// The same attack on an asynchronous GET: its callback runs once, with the
// agent's answer, after the discovery and time passes the session makes by
// itself.
TEST_F(HostileV3, ForgedAnswersDoNotEndAnAsynchronousAuthPrivGet) {
  agentEngine_ = discoverAgentEngine(*agent_);
  int32_t status = 0;
  Snmp snmp(status, 0, false);
  ASSERT_EQ(status, StatusSuccess);
  PathAttacker attacker(agent_->port(), [&](const SeenRequest& request) {
    std::vector<Bytes> all;
    for (const Forgery& row : kForgeries) {
      if (row.endsAsItsFailure) {
        continue;
      }
      for (Bytes& forgery : forgeriesOf(row, request)) {
        all.push_back(std::move(forgery));
      }
    }
    return all;
  });
  snmp.setRequestIdCounter(kRequestIdBase);
  struct Result {
    int calls = 0;
    int32_t reason = 0;
    Pdu pdu;
  } result;
  auto callback = [](int32_t reason, Snmp*, Pdu& pdu, SnmpTarget&, void* data) {
    auto* out = static_cast<Result*>(data);
    ++out->calls;
    out->reason = reason;
    out->pdu = pdu;
  };
  UTarget target = targetFor(attacker.address());
  Pdu pdu = getPdu();
  ASSERT_EQ(snmp.getAsync(pdu, target, callback, &result), StatusSuccess);
  for (int i = 0; i < 200 && result.calls == 0; ++i) {
    (void)snmp.events().poll(50);
  }
  ASSERT_EQ(result.calls, 1);
  EXPECT_EQ(result.reason, StatusResponseArrived);
  expectAgentDescr(result.pdu);
  for (int i = 0; i < 5; ++i) {
    (void)snmp.events().poll(20);
  }
  EXPECT_EQ(result.calls, 1);
}

// An IPv6 session reaches an IPv4 agent through the agent's IPv4-mapped
// address; the engine ID it learns is found again for the next pass.
TEST_F(HostileV3, DiscoveryThroughAnIpv6SessionToAnIpv4Agent) {
  int32_t status = 0;
  Snmp snmp(status, 0, true);
  ASSERT_EQ(status, StatusSuccess);
  UTarget target = targetFor(agent_->ipv4Address());
  Pdu pdu = getPdu();
  ASSERT_EQ(snmp.get(pdu, target), StatusSuccess);
  expectAgentDescr(pdu);
  OctetStr learned;
  EXPECT_TRUE(knownEngineIdOf(UdpAddress(agent_->ipv4Address().c_str()), learned));
  Pdu again = getPdu();
  ASSERT_EQ(snmp.get(again, target), StatusSuccess);
  expectAgentDescr(again);
}

TEST(EngineIdKey, OneAgentUnderItsIpv4AndItsMappedForm) {
  int32_t status = 0;
  MPv3 mp(OctetStr("TovarinKey"), 1, status);
  ASSERT_EQ(status, MpSuccess);
  rememberEngineIdOf(UdpAddress("[::ffff:10.0.0.7]/161"), OctetStr("engine-7"));
  OctetStr found;
  ASSERT_TRUE(knownEngineIdOf(UdpAddress("10.0.0.7/161"), found));
  EXPECT_TRUE(found == OctetStr("engine-7"));
  rememberEngineIdOf(UdpAddress("[fe80::1]/1161"), OctetStr("engine-v6"));
  ASSERT_TRUE(knownEngineIdOf(UdpAddress("[fe80::1]/1161"), found));
  EXPECT_TRUE(found == OctetStr("engine-v6"));
  EXPECT_FALSE(knownEngineIdOf(UdpAddress("10.0.0.7/162"), found));
}

}  // namespace
