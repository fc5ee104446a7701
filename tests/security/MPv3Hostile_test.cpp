// The v3 message processing against a hostile peer on the same network: a
// real UDP socket sends crafted datagrams to a listening session (and to a
// manager with a request in flight), and what comes back on the wire is
// checked: who answers with whose keys, which reports go out and how they
// are secured, and what the tables learn.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "address/IpAddress.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "security/UsmTestSupport.h"
#include "security/V3MessageKit.h"
#include "session/CEventHub.h"
#include "session/CNotifyEventQueue.h"
#include "session/FakeAgent.h"
#include "session/Snmp.h"
#include "session/SnmpdFixture.h"
#include "base/StatusCode.h"
#include "session/V3Layer.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

const OctetStr kListenerEngine("TovarinHostile");
const OctetStr kPeerEngine("hostile-peer-01");

// Configured alike in the listener and in the peer's USM.
const UserSpec kUsers[] = {
    {"alice", authMD5, privNone, "alice-auth-pass", ""},
    {"carol", authSHA, privAES128, "carol-auth-pass", "carol-priv-pass"},
    {"dave", authNone, privNone, "", ""},
};

// What a callback saw of one notification.
struct Arrival {
  Pdu pdu;
  std::unique_ptr<SnmpTarget> sender;
};

void collect(int32_t, Snmp*, Pdu& pdu, SnmpTarget& sender, void* data) {
  static_cast<std::vector<Arrival>*>(data)->push_back(Arrival{pdu, sender.copy()});
}

// A datagram's header and, when its scoped PDU is in clear, its PDU.
struct Seen {
  int32_t messageId = 0;
  uint8_t flags = 0;
  int32_t model = 0;
  UsmSecurityParameters params;
  bool plain = false;
  WirePdu record;
};

bool look(const Bytes& message, Seen& seen) {
  MessageParts parts;
  if (!splitMessage(message, parts)) {
    return false;
  }
  uint32_t available = static_cast<uint32_t>(parts.header.size());
  int32_t maxSize = 0;
  if (decodeHeaderData(parts.header.data(), available, seen.messageId, maxSize, seen.flags,
                       seen.model) == nullptr ||
      parseUsmSecurityParameters(parts.securityParameters, seen.params) != UsmSuccess) {
    return false;
  }
  std::array<uint8_t, 33> engine{}, name{};
  uint32_t engineLength = 33, nameLength = 33;
  available = static_cast<uint32_t>(parts.data.size());
  const uint8_t* next = decodeScopedPduHeader(parts.data.data(), available, engine.data(),
                                              engineLength, name.data(), nameLength);
  seen.plain = next != nullptr && decodePdu(next, available, seen.record) == 0 &&
               decodeBindingList(next, available, seen.record) == 0;
  return true;
}

std::string userOf(const Seen& seen) {
  return std::string(reinterpret_cast<const char*>(seen.params.userName.data()),
                     seen.params.userNameLength);
}

// The listener: the process's v3 engine and a session listening for
// notifications on a free loopback port. The peer: a USM of its own with the
// same users and a real socket.
class HostileV3 : public ::testing::Test {
 protected:
  void SetUp() override {
    int32_t status = 0;
    mp_ = std::make_unique<MPv3>(kListenerEngine, 0, status);
    ASSERT_EQ(status, MpSuccess);
    ASSERT_TRUE(addUsers(*mp_->usm(), kUsers));
    int32_t firstId = 0;
    peer_ = std::make_unique<USM>(0, kPeerEngine, nullptr, firstId, status);
    ASSERT_EQ(status, UsmSuccess);
    ASSERT_TRUE(addUsers(*peer_, kUsers));
    snmp_ = std::make_unique<Snmp>(status, 0, false);
    ASSERT_EQ(status, StatusSuccess);
    port_ = freeUdpPort();
    ASSERT_NE(port_, 0);
    snmp_->setNotifyListenPort(port_);
    ASSERT_TRUE(hostile_.ok());
  }

  void TearDown() override {
    snmp_.reset();
    mp_.reset();
  }

  void listen(const TargetCollection& targets = TargetCollection()) {
    ASSERT_EQ(snmp_->notifyRegister(OidCollection(), targets, collect, &inbox_), StatusSuccess);
  }

  // craft has the peer build a datagram of type from user at level for the
  // authoritative engine.
  Bytes craft(int32_t type, int32_t messageId, uint8_t flags, const OctetStr& engine,
              const char* user, int32_t level, int32_t requestId = 4242, int32_t model = 3,
              USM* by = nullptr) {
    WirePdu record = wireRequest(type, requestId);
    const OctetStr& context = type == kV2TrapPdu ? kPeerEngine : kListenerEngine;
    return secureMessage(by != nullptr ? *by : *peer_, V3Header{messageId, 4096, flags, model},
                         // Without security any name will do, configured or not.
                         V3Security{engine, OctetStr(user), level, level == noAuthNoPriv},
                         encodeScoped(record, context, OctetStr()));
  }

  void sendToListener(const Bytes& datagram) {
    ASSERT_FALSE(datagram.empty());
    ASSERT_TRUE(hostile_.sendTo(datagram, loopbackAddress(port_)));
  }

  // pump lets the listener work for about ms milliseconds.
  void pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      (void)snmp_->events().poll(10);
    }
  }

  bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) {
        return false;
      }
      (void)snmp_->events().poll(10);
    }
    return true;
  }

  // answerFromListener pumps until the hostile socket got a datagram.
  bool answerFromListener(FakeAgent::Datagram& datagram, int ms = 1000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      (void)snmp_->events().poll(10);
      if (hostile_.receive(datagram, 1)) {
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<MPv3> mp_;
  std::unique_ptr<USM> peer_;
  std::unique_ptr<Snmp> snmp_;
  uint16_t port_ = 0;
  FakeAgent hostile_;
  std::vector<Arrival> inbox_;
};

// Two users' informs with the same message ID wait for their answers; each
// response must go out under its own user's name and keys, whatever the
// order the application answers them in.
TEST_F(HostileV3, InformsWithCollidingMessageIdsAreAnsweredWithTheirOwnUsersKeys) {
  listen();
  sendToListener(craft(kInformRequestPdu, 555, 0x07, kListenerEngine, "carol", authPriv, 11));
  sendToListener(craft(kInformRequestPdu, 555, 0x05, kListenerEngine, "alice", authNoPriv, 22));
  ASSERT_TRUE(pumpUntil([&] { return inbox_.size() == 2; }));
  EXPECT_EQ(mp_->cacheSize(), 2u);

  const SocketHandle socket = snmp_->events().notifyQueue().listeningSocket(0);
  // alice's (the newer) first: a lookup by message ID alone finds carol's.
  for (int i : {1, 0}) {
    Pdu response = inbox_[i].pdu;
    ASSERT_EQ(snmp_->response(response, *inbox_[i].sender, socket), StatusSuccess);
  }
  EXPECT_EQ(mp_->cacheSize(), 0u);

  const struct {
    const char* user;
    int32_t level;
    int32_t requestId;
  } expected[] = {{"alice", authNoPriv, 22}, {"carol", authPriv, 11}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.user);
    FakeAgent::Datagram datagram;
    ASSERT_TRUE(hostile_.receive(datagram, 2000));
    Seen seen;
    ASSERT_TRUE(look(datagram.bytes, seen));
    EXPECT_EQ(seen.messageId, 555);
    EXPECT_EQ(userOf(seen), e.user);
    EXPECT_EQ(seen.flags & 0x03, e.level == authPriv ? 0x03 : 0x01);
    // The peer checks the MAC (and decrypts) with the user's own keys.
    usmtest::Received checked = usmtest::receive(*peer_, datagram.bytes, e.level);
    ASSERT_EQ(checked.result, UsmSuccess);
    EXPECT_EQ(checked.securityName, OctetStr(e.user));
    Seen inner;
    uint32_t available = static_cast<uint32_t>(checked.scopedPdu.size());
    std::array<uint8_t, 33> engine{}, name{};
    uint32_t engineLength = 33, nameLength = 33;
    const uint8_t* next = decodeScopedPduHeader(checked.scopedPdu.data(), available, engine.data(),
                                                engineLength, name.data(), nameLength);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(decodePdu(next, available, inner.record), 0);
    EXPECT_EQ(inner.record.type, kResponsePdu);
    EXPECT_EQ(inner.record.requestId, e.requestId);
  }
}

// RFC 3412 reports only on confirmed-class PDUs: a reportable Response,
// Trap or Report that fails security is dropped in silence (else anyone
// could bounce traffic off this engine to a third party); a reportable
// GetRequest still gets its report, and so does a PDU that cannot be read.
TEST_F(HostileV3, ReportsGoOnlyToConfirmedClassPdus) {
  listen();
  const struct {
    const char* name;
    int32_t type;
    const char* user;
    int32_t level;
    uint8_t flags;
    bool answered;
  } cases[] = {
      {"response from an unknown user", kResponsePdu, "mallory", noAuthNoPriv, 0x04, false},
      {"trap from an unknown user", kV2TrapPdu, "mallory", noAuthNoPriv, 0x04, false},
      {"v1 trap from an unknown user", kV1TrapPdu, "mallory", noAuthNoPriv, 0x04, false},
      {"report from an unknown user", kReportPdu, "mallory", noAuthNoPriv, 0x04, false},
      {"response to a foreign engine", kResponsePdu, "dave", noAuthNoPriv, 0x04, false},
      {"get from an unknown user", kGetRequestPdu, "mallory", noAuthNoPriv, 0x04, true},
      {"inform from an unknown user", kInformRequestPdu, "mallory", noAuthNoPriv, 0x04, true},
      {"get from an unknown user, not reportable", kGetRequestPdu, "mallory", noAuthNoPriv, 0x00,
       false},
  };
  int32_t messageId = 900;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool foreign = std::string(c.name).find("foreign") != std::string::npos;
    sendToListener(craft(c.type, ++messageId, c.flags, foreign ? kPeerEngine : kListenerEngine,
                         c.user, c.level));
    FakeAgent::Datagram datagram;
    const bool got = answerFromListener(datagram, c.answered ? 2000 : 300);
    ASSERT_EQ(got, c.answered);
    if (got) {
      Seen seen;
      ASSERT_TRUE(look(datagram.bytes, seen));
      EXPECT_EQ(seen.messageId, messageId);
      EXPECT_EQ(seen.record.type, kReportPdu);
    }
  }
  // An authPriv message whose PDU cannot be decrypted keeps its flag's word.
  int32_t ignored = 0;
  int32_t status = 0;
  USM wrongKeys(0, kPeerEngine, nullptr, ignored, status);
  ASSERT_EQ(wrongKeys.addUser(OctetStr("carol"), authSHA, privAES128, OctetStr("carol-auth-pass"),
                              OctetStr("other-priv-pass")),
            UsmSuccess);
  // The first octet of a wrongly decrypted PDU is random: a few tries.
  bool reported = false;
  for (int attempt = 0; attempt < 4 && !reported; ++attempt) {
    sendToListener(
        craft(kV2TrapPdu, ++messageId, 0x07, kListenerEngine, "carol", authPriv, 1, 3, &wrongKeys));
    FakeAgent::Datagram datagram;
    reported = answerFromListener(datagram, 1000);
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(inbox_.empty());
}

// Every report the stack sends, as the peer sees it on the wire: the
// counter's name and value, and how the report is secured.
TEST_F(HostileV3, EveryReportOnTheWire) {
  listen();
  // A peer whose alice has a privacy key the listener's alice lacks, one
  // whose carol has the wrong privacy password, and one whose clock for the
  // listener is five boots ahead.
  int32_t ignored = 0;
  int32_t status = 0;
  USM privAlice(0, kPeerEngine, nullptr, ignored, status);
  ASSERT_EQ(privAlice.addUser(OctetStr("alice"), authMD5, privAES128, OctetStr("alice-auth-pass"),
                              OctetStr("alice-priv-pass")),
            UsmSuccess);
  USM wrongPriv(0, kPeerEngine, nullptr, ignored, status);
  ASSERT_EQ(wrongPriv.addUser(OctetStr("carol"), authSHA, privAES128, OctetStr("carol-auth-pass"),
                              OctetStr("other-priv-pass")),
            UsmSuccess);
  USM late(0, kPeerEngine, nullptr, ignored, status);
  ASSERT_TRUE(addUsers(late, kUsers));
  ASSERT_EQ(late.timeTable().addEngine(kListenerEngine.octets(), 5, 1000), UsmSuccess);

  USM& usm = *mp_->usm();
  int32_t messageId = 3000;
  auto get = [&](const char* user, int32_t level, uint8_t flags, USM* by = nullptr,
                 const OctetStr& engine = kListenerEngine, int32_t model = 3) {
    return craft(kGetRequestPdu, ++messageId, flags, engine, user, level, 4242, model, by);
  };
  auto wrongDigest = [&] {
    Bytes message = get("alice", authNoPriv, 0x05);
    MessageParts parts;
    UsmSecurityParameters params;
    if (splitMessage(message, parts) &&
        parseUsmSecurityParameters(parts.securityParameters, params) == UsmSuccess) {
      params.authParameters[0] ^= 0x01;
      Bytes encoded(512);
      uint32_t length = 0;
      (void)encodeUsmSecurityParameters(params, encoded.data(), 512, length);
      encoded.resize(length);
      parts.securityParameters = encoded;
    }
    return assembleMessage(parts);
  };
  const struct {
    const char* name;
    std::function<Bytes()> datagram;
    std::vector<uint32_t> oid;
    std::function<uint32_t()> counter;
    uint8_t flags;      // of the report
    const char* user;   // the report's user name
    int32_t requestId;  // 0 when the request's PDU stayed encrypted
    int32_t tries;      // a wrong privacy key decrypts to random octets
  } cases[] = {
      {"wrong digest",
       wrongDigest,
       {1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0},
       [&] { return usm.usmStatsWrongDigests(); },
       0x00,
       "alice",
       4242,
       1},
      {"unsupported security level",
       [&] { return get("alice", authPriv, 0x07, &privAlice); },
       {1, 3, 6, 1, 6, 3, 15, 1, 1, 1, 0},
       [&] { return usm.usmStatsUnsupportedSecLevels(); },
       0x00,
       "alice",
       0,
       1},
      {"not in time window",
       [&] { return get("carol", authPriv, 0x07, &late); },
       {1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0},
       [&] { return usm.usmStatsNotInTimeWindows(); },
       0x01,
       "carol",
       0,
       1},
      {"decryption error",
       [&] { return get("carol", authPriv, 0x07, &wrongPriv); },
       {1, 3, 6, 1, 6, 3, 15, 1, 1, 6, 0},
       [&] { return usm.usmStatsDecryptionErrors(); },
       0x00,
       "carol",
       0,
       4},
      {"unknown user",
       [&] { return get("mallory", noAuthNoPriv, 0x04); },
       {1, 3, 6, 1, 6, 3, 15, 1, 1, 3, 0},
       [&] { return usm.usmStatsUnknownUserNames(); },
       0x00,
       "mallory",
       4242,
       1},
      {"unknown engine (discovery)",
       [&] { return get("", noAuthNoPriv, 0x04, nullptr, OctetStr()); },
       {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0},
       [&] { return usm.usmStatsUnknownEngineIDs(); },
       0x00,
       "",
       4242,
       1},
      {"foreign engine",
       [&] { return get("dave", noAuthNoPriv, 0x04, nullptr, kPeerEngine); },
       {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0},
       [&] { return usm.usmStatsUnknownEngineIDs(); },
       0x00,
       "dave",
       4242,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAgent::Datagram datagram;
    Seen seen;
    bool found = false;
    for (int attempt = 0; attempt < c.tries && !found; ++attempt) {
      const uint32_t before = c.counter();
      sendToListener(c.datagram());
      found = answerFromListener(datagram, 2000) && look(datagram.bytes, seen) && seen.plain &&
              seen.record.variables.size() == 1 && seen.record.variables[0].name == c.oid;
      if (found) {
        EXPECT_EQ(c.counter(), before + 1);
      }
    }
    ASSERT_TRUE(found) << "no report with the counter's name";
    EXPECT_EQ(seen.record.type, kReportPdu);
    EXPECT_EQ(seen.record.requestId, c.requestId);
    EXPECT_EQ(seen.messageId, messageId);
    EXPECT_EQ(seen.record.variables[0].valueType, kBerCounter32);
    EXPECT_EQ(static_cast<uint32_t>(seen.record.variables[0].number), c.counter());
    EXPECT_EQ(seen.flags, c.flags);
    EXPECT_EQ(seen.model, 3);
    EXPECT_EQ(OctetStr(seen.params.engineId.data(), seen.params.engineIdLength), kListenerEngine);
    if (c.flags & 0x01) {
      // Authenticated with the user's key: the peer's check of the MAC
      // passes (the report's clock is the listener's, behind the peer's).
      EXPECT_EQ(userOf(seen), c.user);
      usmtest::Received checked = usmtest::receive(late, datagram.bytes, authNoPriv);
      EXPECT_TRUE(checked.result == UsmSuccess || checked.result == UsmNotInTimeWindow)
          << checked.result;
    } else {
      EXPECT_EQ(seen.params.authParametersLength, 0u);
    }
  }
  // An unknown security model is counted and the message dropped without
  // a report (RFC 3412 7.2.4): the model's parameters cannot be trusted.
  const int32_t models = mp_->snmpUnknownSecurityModels();
  sendToListener(get("dave", noAuthNoPriv, 0x04, nullptr, kListenerEngine, 2));
  FakeAgent::Datagram datagram;
  EXPECT_FALSE(answerFromListener(datagram, 300));
  EXPECT_EQ(mp_->snmpUnknownSecurityModels(), models + 1);
  EXPECT_TRUE(inbox_.empty());
}

// A trap in the name of a user configured with authentication and privacy,
// sent without either, is nobody's: the filter naming that user drops it,
// and delivers the genuine authPriv one.
TEST_F(HostileV3, UnauthenticatedTrapInTheNameOfAPrivUserIsDropped) {
  TargetCollection targets;
  UTarget carol{IpAddress("127.0.0.1")};
  carol.setVersion(version3);
  carol.setSecurityModel(securityModelUsm);
  carol.setSecurityName("carol");
  ASSERT_EQ(targets.append(carol), StatusSuccess);
  listen(targets);
  const struct {
    const char* name;
    int32_t level;
    uint8_t flags;
  } forged[] = {{"noAuthNoPriv", noAuthNoPriv, 0x00}, {"authNoPriv", authNoPriv, 0x01}};
  for (const auto& f : forged) {
    SCOPED_TRACE(f.name);
    sendToListener(craft(kV2TrapPdu, 70, f.flags, kPeerEngine, "carol", f.level, 1));
  }
  sendToListener(craft(kV2TrapPdu, 71, 0x03, kPeerEngine, "carol", authPriv, 2));
  ASSERT_TRUE(pumpUntil([&] { return !inbox_.empty(); }));
  pump(200);
  ASSERT_EQ(inbox_.size(), 1u);
  EXPECT_EQ(inbox_[0].pdu.securityLevel(), authPriv);
  EXPECT_EQ(inbox_[0].pdu.requestId(), 2);
}

// Traps without authentication under ever new engine IDs teach the tables
// nothing: no engine-ID row, no clock, no localized keys.
TEST_F(HostileV3, UnauthenticatedTrapsDoNotGrowTheTables) {
  listen();
  USM& usm = *mp_->usm();
  const size_t engines = mp_->engineTableSize();
  const uint32_t clocks = usm.timeTable().rowCount();
  const uint32_t keys = usm.userTable().rowCount();
  std::mt19937 random(99);
  const int kFlood = 400;
  for (int i = 0; i < kFlood; ++i) {
    std::string engine = "e-";
    for (int j = 0; j < 12; ++j) {
      engine.push_back(static_cast<char>('a' + random() % 26));
    }
    const char* user = i % 2 == 0 ? "dave" : "carol";
    sendToListener(craft(kV2TrapPdu, 1000 + i, 0x00, OctetStr(engine.c_str()), user, noAuthNoPriv));
    if (i % 50 == 49) {
      pump(20);
    }
  }
  ASSERT_TRUE(pumpUntil([&] { return inbox_.size() == static_cast<size_t>(kFlood); }, 10000))
      << inbox_.size();
  EXPECT_EQ(mp_->engineTableSize(), engines);
  EXPECT_EQ(usm.timeTable().rowCount(), clocks);
  EXPECT_EQ(usm.userTable().rowCount(), keys);
  EXPECT_EQ(mp_->cacheSize(), 0u);
  // An authentic trap still teaches its engine.
  sendToListener(craft(kV2TrapPdu, 5000, 0x01, kPeerEngine, "alice", authNoPriv));
  ASSERT_TRUE(pumpUntil([&] { return inbox_.size() == static_cast<size_t>(kFlood) + 1; }));
  EXPECT_EQ(mp_->engineTableSize(), engines + 1);
  EXPECT_EQ(usm.timeTable().rowCount(), clocks + 1);
}

}  // namespace

namespace {

constexpr const char* kSysDescr0 = "1.3.6.1.2.1.1.1.0";
constexpr const char* kAgentDescr = "Tovarin eviction agent";

void recordAnswer(int32_t reason, Snmp*, Pdu& pdu, SnmpTarget&, void* data) {
  auto* answer = static_cast<std::pair<int32_t, Pdu>*>(data);
  answer->first = reason;
  answer->second = pdu;
}

// More forged requests than the cache once held in all while a genuine
// authPriv GET to a real agent is in flight: a relay holds the GET back
// until the flood has been taken in, then lets it through. The GET's row
// must survive and its answer be accepted.
TEST(HostileV3Manager, ForgedRequestFloodDoesNotEvictAPendingRequest) {
  SnmpdProcess agent;
  ASSERT_TRUE(agent.start(std::string("sysDescr ") + kAgentDescr +
                          "\ncreateUser evict SHA evict-auth-pass AES evict-priv-pass\n"
                          "rouser evict priv"))
      << agent.log();
  int32_t status = 0;
  MPv3 mp(OctetStr("TovarinEvict"), 0, status);
  ASSERT_EQ(status, MpSuccess);
  ASSERT_EQ(mp.usm()->addUser(OctetStr("evict"), authSHA, privAES128, OctetStr("evict-auth-pass"),
                              OctetStr("evict-priv-pass")),
            UsmSuccess);
  Snmp snmp(status, 0, false);
  ASSERT_EQ(status, StatusSuccess);
  auto targetFor = [](const std::string& address) {
    UTarget target{UdpAddress(address.c_str())};
    target.setVersion(version3);
    target.setTimeout(1000);  // 10 s, no retry: the flood takes a while under ASan
    target.setRetries(0);
    target.setSecurityName("evict");
    target.setSecurityModel(securityModelUsm);
    return target;
  };
  auto getPdu = [] {
    Pdu pdu;
    pdu.addBinding(VarBind(Oid(kSysDescr0)));
    pdu.setSecurityLevel(authPriv);
    return pdu;
  };
  // Discovery straight to the agent: its engine ID is then known.
  UTarget direct = targetFor(agent.ipv4Address());
  Pdu first = getPdu();
  ASSERT_EQ(snmp.get(first, direct), StatusSuccess);
  OctetStr agentEngine;
  ASSERT_TRUE(knownEngineIdOf(UdpAddress(agent.ipv4Address().c_str()), agentEngine));

  FakeAgent relay;
  ASSERT_TRUE(relay.ok());
  UTarget viaRelay = targetFor(relay.address());
  viaRelay.setEngineId(agentEngine);
  Pdu pdu = getPdu();
  std::pair<int32_t, Pdu> answer{0, Pdu()};
  ASSERT_EQ(snmp.getAsync(pdu, viaRelay, recordAnswer, &answer), StatusSuccess);
  FakeAgent::Datagram request;
  ASSERT_TRUE(relay.receive(request, 2000));
  ASSERT_EQ(mp.cacheSize(), 1u);

  // Reportable GETs in the name of the manager's own user, without
  // security, to the manager's engine: each one is taken in and kept for
  // an answer that never comes.
  FakeAgent hostile;
  ASSERT_TRUE(hostile.ok());
  int32_t ignored = 0;
  USM forger(0, OctetStr("forger"), nullptr, ignored, status);
  const int kForged = 1100;
  const uint16_t managerPort = localPort(snmp.ipv4Socket());
  for (int i = 0; i < kForged; ++i) {
    WirePdu record = wireRequest(kGetRequestPdu, 77000 + i);
    const Bytes datagram =
        secureMessage(forger, V3Header{100000 + i, 4096, 0x04, 3},
                      V3Security{OctetStr("TovarinEvict"), OctetStr("evict"), noAuthNoPriv, true},
                      encodeScoped(record, OctetStr("TovarinEvict"), OctetStr()));
    ASSERT_FALSE(datagram.empty());
    ASSERT_TRUE(hostile.sendTo(datagram, loopbackAddress(managerPort)));
    if (i % 64 == 63) {
      (void)snmp.events().poll(5);  // the socket's buffer holds only so many
    }
  }
  // Take the flood in: until the cache has not changed for a while.
  size_t last = 0;
  for (int quiet = 0; quiet < 20;) {
    (void)snmp.events().poll(10);
    const size_t now = mp.cacheSize();
    quiet = now == last ? quiet + 1 : 0;
    last = now;
  }
  EXPECT_EQ(mp.cacheSize(), 1 + OutstandingMessageCache::kMaxReceivedEntries);
  EXPECT_EQ(answer.first, 0) << "the GET ended before its answer";

  // Now the GET reaches the agent, and its answer the manager.
  ASSERT_TRUE(relay.sendTo(request.bytes, loopbackAddress(agent.port())));
  FakeAgent::Datagram response;
  ASSERT_TRUE(relay.receive(response, 2000));
  ASSERT_TRUE(relay.sendTo(response.bytes, request.from));
  for (int i = 0; i < 300 && answer.first == 0; ++i) {
    (void)snmp.events().poll(10);
  }
  ASSERT_EQ(answer.first, StatusResponseArrived);
  VarBind value;
  ASSERT_TRUE(answer.second.getBinding(value, 0));
  EXPECT_STREQ(value.valueText(), kAgentDescr);
  EXPECT_EQ(answer.second.securityLevel(), authPriv);
  // The request's row went with its answer; only forged rows remain.
  EXPECT_EQ(mp.cacheSize(), OutstandingMessageCache::kMaxReceivedEntries);
}

}  // namespace
