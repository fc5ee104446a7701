/*
 * Tests the SNMPv3 message processing model against a stand-alone USM that plays the agent.
 * sendRequest drives prepareOutgoingMessage and reads the message ID and flags back out of the
 * encoded header. agentMessage and secureMessage build the agent's datagrams, which receive hands
 * to prepareDataElements. The outstanding message cache ties the two directions together:
 * confirmed outgoing requests and incoming requests each leave a row, matched by message ID and
 * security data, until answerAccepted, dropRequest or a response removes it. Further tests cover
 * the engine ID table, the USM time table fed by discovery reports, reports sent back through a
 * real socket, and the cache's bounds on its own.
 */
#include "security/MPv3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "codec/MessageFixture.h"
#include "codec/V3MessageProcessor.h"
#include "security/USM.h"
#include "security/UsmSecurityParameters.h"
#include "security/V3MessageKit.h"
#include "session/CEventHub.h"
#include "session/FakeAgent.h"
#include "session/Snmp.h"
#include "base/StatusCode.h"
#include "session/V3Layer.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

// Engine ID of the manager under test. Traps it sends and requests addressed to it use this engine
// as the authoritative one.
const OctetStr kLocalEngine("Tovarin");
// Engine ID the agent's USM is built with. Requests and responses to the agent use it as security
// and context engine.
const OctetStr kAgentEngine("agent-engine-01");

// Users known to both sides alike. Together they cover MD5 and SHA authentication, SHA with AES
// privacy, and dave with no security at all.
const UserSpec kUsers[] = {
    {"alice", authMD5, privNone, "alice-auth-pass", ""},
    {"bob", authSHA, privNone, "bob-auth-pass", ""},
    {"carol", authSHA, privAES128, "carol-auth-pass", "carol-priv-pass"},
    {"dave", authNone, privNone, "", ""},
};

// Everything prepareDataElements hands back.
struct Decoded {
  // Tests read this even after a failed call, where it can still carry the request and message IDs
  // of an unmatched or faulty message.
  WirePdu record;
  OctetStr securityEngineId;
  OctetStr securityName;
  OctetStr contextEngineId;
  OctetStr contextName;
  int32_t securityLevel = 1;
  int32_t securityModel = 0;
  int32_t version = 0;
};

// The manager is the MPv3 under test; the agent a USM of its own that
// secures the datagrams the manager receives.
class MPv3Test : public ::testing::Test {
 protected:
  // Both sides hold the same users and passwords. That way keys localized to the agent's engine
  // agree on both ends and the agent's messages verify.
  void SetUp() override {
    int32_t status = 0;
    mp_ = std::make_unique<MPv3>(kLocalEngine, 0, status);
    ASSERT_EQ(status, MpSuccess);
    ASSERT_TRUE(addUsers(*mp_->usm(), kUsers));
    int32_t firstId = 0;
    agent_ = std::make_unique<USM>(0, kAgentEngine, nullptr, firstId, status);
    ASSERT_EQ(status, UsmSuccess);
    ASSERT_TRUE(addUsers(*agent_, kUsers));
  }

  // sendRequest has the manager build a GetRequest to the agent and returns
  // its message ID.
  int32_t sendRequest(const char* user, int32_t level, int32_t requestId = 4711,
                      const OctetStr& engineId = kAgentEngine) {
    // Builds a GET with the given request ID. The engine ID passed in serves as both security and
    // context engine; an empty one makes the request a discovery.
    WirePdu record = wireRequest(kGetRequestPdu, requestId);
    Bytes out(kMessageCapacity);
    // length goes in as the buffer's capacity and comes back as the encoded size, which is why
    // lastSent_ copies only that much.
    uint32_t length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(mp_->prepareOutgoingMessage(record, out.data(), length, engineId, OctetStr(user), 3,
                                          level, engineId, OctetStr()),
              MpSuccess);
    lastSent_.assign(out.data(), out.data() + length);
    int32_t messageId = -1;
    MessageParts parts;
    // Returns -1 when the message cannot be split. Otherwise the header decode fills the message
    // ID and keeps the flags for tests that check them.
    if (splitMessage(lastSent_, parts)) {
      uint32_t available = static_cast<uint32_t>(parts.header.size());
      int32_t maxSize = 0;
      uint8_t flags = 0;
      int32_t model = 0;
      (void)decodeHeaderData(parts.header.data(), available, messageId, maxSize, flags, model);
      lastFlags_ = flags;
    }
    return messageId;
  }

  // agentMessage builds a datagram of the agent.
  Bytes agentMessage(int32_t type, int32_t requestId, const V3Header& header,
                     const V3Security& security, const OctetStr& contextEngineId = kAgentEngine) {
    // Reports come from wireReport with their own binding. Every other type comes from wireRequest
    // with the given type and request ID.
    WirePdu record = type == kReportPdu ? wireReport(requestId) : wireRequest(type, requestId);
    // The agent's USM secures the scoped PDU, so authentication and encryption happen with the
    // agent-side keys, as a real peer would produce them.
    return secureMessage(*agent_, header, security,
                         encodeScoped(record, contextEngineId, OctetStr()));
  }

  // The default source is the agent's usual address. Tests that pass a session and address let the
  // processor send reports back there.
  int32_t receive(const Bytes& message, Decoded& out, Snmp* session = nullptr,
                  const UdpAddress& from = UdpAddress("127.0.0.1/161")) {
    return mp_->prepareDataElements(session, out.record, message.data(),
                                    static_cast<uint32_t>(message.size()), out.securityEngineId,
                                    out.securityName, out.contextEngineId, out.contextName,
                                    out.securityLevel, out.securityModel, out.version, from);
  }

  std::unique_ptr<MPv3> mp_;
  std::unique_ptr<USM> agent_;
  Bytes lastSent_;
  uint8_t lastFlags_ = 0;
};

// Security fields for a message the agent sends as the named user at the given level, under the
// agent's engine ID.
V3Security agentUser(const char* name, int32_t level) {
  return V3Security{kAgentEngine, OctetStr(name), level, false};
}

TEST_F(MPv3Test, OnlyOneInstancePerProcess) {
  EXPECT_EQ(MPv3::instance(), mp_.get());
  EXPECT_EQ(v3Layer(), mp_.get());
  int32_t status = 0;
  // A second MPv3 in the process fails with MpFailure, gets no USM, and leaves the first one
  // registered.
  MPv3 second(OctetStr("other"), 0, status);
  EXPECT_EQ(status, MpFailure);
  EXPECT_EQ(second.usm(), nullptr);
  EXPECT_EQ(MPv3::instance(), mp_.get());
}

TEST_F(MPv3Test, DestroyingTheInstanceUnregistersIt) {
  // Destroying the registered instance clears both the instance pointer and the v3 layer, so a new
  // one can be constructed.
  mp_.reset();
  EXPECT_EQ(MPv3::instance(), nullptr);
  EXPECT_EQ(v3Layer(), nullptr);
  int32_t status = 0;
  MPv3 next(kLocalEngine, 0, status);
  EXPECT_EQ(status, MpSuccess);
}

// Message IDs start at a random point of 1 ... 2^31-1 in every instance
// (whatever the boots), then count up.
TEST_F(MPv3Test, MessageIdsStartAtRandomAndCount) {
  std::vector<int32_t> starts;
  // Four instances, each started fresh, so their starting message IDs can be compared.
  for (int instance = 0; instance < 4; ++instance) {
    const int32_t first = sendRequest("alice", authNoPriv);
    EXPECT_GE(first, 1);
    // Consecutive requests count up by one. If the first were 2147483647, the next would wrap to
    // 1, since IDs stay within 1 ... 2^31-1.
    EXPECT_EQ(sendRequest("alice", authNoPriv), first == 2147483647 ? 1 : first + 1);
    starts.push_back(first);
    // The old instance has to go before the next is built, since only one may be registered at a
    // time.
    mp_.reset();
    int32_t status = 0;
    mp_ = std::make_unique<MPv3>(kLocalEngine, 0, status);
    ASSERT_EQ(status, MpSuccess);
    ASSERT_TRUE(addUsers(*mp_->usm(), kUsers));
  }
  std::sort(starts.begin(), starts.end());
  // After sorting, std::unique returns end() only when no two neighbours are equal, so all four
  // starts differ.
  EXPECT_EQ(std::unique(starts.begin(), starts.end()), starts.end())
      << "two instances started at the same message ID";
  // Far from the old fixed start of (boots AND 0x7fff) << 16.
  EXPECT_GT(starts.back(), 1 << 16);
}

// A message ID still held by a pending request is never handed out again
// (as after a wrap-around of the counter).
TEST_F(MPv3Test, MessageIdsOfPendingRequestsAreSkipped) {
  const int32_t first = sendRequest("alice", authNoPriv);
  ASSERT_GT(first, 0);
  // Keeps first+3 below the wrap point, so the expected ID is plain arithmetic.
  ASSERT_LT(first, 2147483640);
  // Sent rows under the next two IDs make them look pending, as if the counter had wrapped onto
  // live requests.
  for (int32_t taken : {first + 1, first + 2}) {
    OutstandingMessage pending;
    pending.messageId = taken;
    pending.requestId = taken;
    pending.origin = kOriginSent;
    ASSERT_EQ(mp_->addCacheEntry(std::move(pending)), MpSuccess);
  }
  // The counter steps over first+1 and first+2 because both are still held by pending rows.
  EXPECT_EQ(sendRequest("alice", authNoPriv), first + 3);
}

// A message counts as v3 only if it is a SEQUENCE (0x30) whose declared length fits the data and
// whose first element is INTEGER 3. A SET tag (0x31), an OCTET STRING (0x04) or version 1 all
// fail.
TEST_F(MPv3Test, IsV3MessageLooksAtTagAndVersion) {
  const struct {
    Bytes bytes;
    bool expected;
  } cases[] = {
      {{0x30, 0x03, 0x02, 0x01, 0x03}, true},
      {{0x30, 0x03, 0x02, 0x01, 0x01}, false},
      {{0x31, 0x03, 0x02, 0x01, 0x03}, false},
      {{0x30, 0x03, 0x04, 0x01, 0x03}, false},
      {{0x30, 0x05, 0x02, 0x01, 0x03}, false},  // length beyond the data
      {{0x30}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(mp_->isV3Message(c.bytes.data(), c.bytes.size()), c.expected);
  }
  // A message the manager actually encoded passes the same check.
  ASSERT_GE(sendRequest("alice", authNoPriv), 0);
  EXPECT_TRUE(mp_->isV3Message(lastSent_.data(), lastSent_.size()));
}

// Without an engine ID the request becomes a discovery probe: its bindings are emptied, it goes
// out unauthenticated, and it still waits in the cache for the report.
TEST_F(MPv3Test, DiscoveryRequestIsNoAuthWithoutBindingsAndCached) {
  WirePdu record = wireRequest(kGetRequestPdu, 1234);
  Bytes out(kMessageCapacity);
  uint32_t length = static_cast<uint32_t>(out.size());
  ASSERT_EQ(mp_->prepareOutgoingMessage(record, out.data(), length, OctetStr(), OctetStr("carol"),
                                        3, authPriv, OctetStr(), OctetStr()),
            MpSuccess);
  EXPECT_TRUE(record.variables.empty());
  EXPECT_EQ(mp_->cacheSize(), 1u);
  out.resize(length);
  MessageParts parts;
  ASSERT_TRUE(splitMessage(out, parts));
  uint32_t available = static_cast<uint32_t>(parts.header.size());
  int32_t id = -1, maxSize = 0, model = 0;
  uint8_t flags = 0xFF;
  ASSERT_NE(decodeHeaderData(parts.header.data(), available, id, maxSize, flags, model), nullptr);
  // 0x04 is the reportable flag alone. The authPriv asked for is not applied, since there is no
  // engine to localize keys for.
  EXPECT_EQ(flags, 0x04);
  EXPECT_EQ(maxSize, 4096);
  EXPECT_EQ(model, 3);

  // The agent's unknown-engine report with request ID 0 gets the request's.
  V3Security report{kAgentEngine, OctetStr(), noAuthNoPriv, true};
  Decoded in;
  // The report carries request ID 0; the request ID 1234 comes back from the cached row that
  // matches message ID id.
  ASSERT_EQ(receive(agentMessage(kReportPdu, 0, V3Header{id, 4096, 0x00, 3}, report), in),
            MpSuccess);
  EXPECT_EQ(in.record.type, kReportPdu);
  EXPECT_EQ(in.record.requestId, 1234);
  EXPECT_EQ(in.securityEngineId, kAgentEngine);
  EXPECT_EQ(in.version, 3);
  // The entry stays until the receiver accepts the answer.
  EXPECT_EQ(mp_->cacheSize(), 1u);
  // Only acceptance removes the row; decoding the report left it in place.
  mp_->answerAccepted(id);
  EXPECT_EQ(mp_->cacheSize(), 0u);
}

// A discovery report carries the engine's boots and time. They seed the
// time table only when the session accepts the report (it came from where
// the discovery went), and only for a request that went out without an
// engine ID; a report that is never accepted, say a forged one from
// another address, leaves no trace.
TEST_F(MPv3Test, AcceptedDiscoveryReportSeedsTheEngineTime) {
  // The time table that discovery reports may seed, read through engineTimeFor.
  USMTimeTable& times = mp_->usm()->timeTable();
  // An unknown-engine report of an engine at the given boots (time 500).
  auto report = [this](int32_t engineBoots, int32_t messageId, const OctetStr& engineId) {
    MessageParts parts;
    const Bytes plain = secureMessage(*agent_, V3Header{messageId, 4096, 0x00, 3},
                                      V3Security{engineId, OctetStr(), noAuthNoPriv, true},
                                      encodeScoped(wireReport(0), engineId, OctetStr()));
    UsmSecurityParameters params;
    EXPECT_TRUE(splitMessage(plain, parts) && params.setEngineId(engineId.octets()));
    params.engineBoots = engineBoots;
    params.engineTime = 500;
    uint32_t length = 0;
    // A 256-octet scratch buffer for the encoder, cut back to the length it reports.
    parts.securityParameters.assign(256, 0);
    EXPECT_EQ(encodeUsmSecurityParameters(params, parts.securityParameters.data(), 256, length),
              UsmSuccess);
    parts.securityParameters.resize(length);
    return assembleMessage(parts);
  };
  const int32_t genuine = 17;
  const int32_t forged = 999;
  int32_t boots = -1;
  int32_t time = -1;

  // The empty engine ID makes this a discovery request, so its report is eligible to seed the time
  // table.
  const int32_t discovery = sendRequest("carol", authPriv, 1234, OctetStr());
  Decoded in;
  ASSERT_EQ(receive(report(forged, discovery, kAgentEngine), in), MpSuccess);
  // Both reports decode, and the table stays empty until acceptance. On acceptance the boots come
  // from the report received last (17), not from the first (999).
  ASSERT_EQ(receive(report(genuine, discovery, kAgentEngine), in), MpSuccess);
  EXPECT_EQ(times.engineTimeFor(kAgentEngine.octets(), boots, time), UsmUnknownEngineId);
  mp_->answerAccepted(discovery);
  ASSERT_EQ(times.engineTimeFor(kAgentEngine.octets(), boots, time), UsmSuccess);
  EXPECT_EQ(boots, genuine);
  // A late forgery for the same message ID changes nothing.
  ASSERT_EQ(receive(report(forged, discovery, kAgentEngine), in), MpUnknownPduHandler);
  mp_->answerAccepted(discovery);
  ASSERT_EQ(times.engineTimeFor(kAgentEngine.octets(), boots, time), UsmSuccess);
  EXPECT_EQ(boots, genuine);

  // A report to a request that named its engine is no discovery report.
  const OctetStr named("named-engine");
  // This request named its engine, so its report is not treated as discovery, and acceptance
  // leaves the table without that engine.
  const int32_t request = sendRequest("dave", noAuthNoPriv, 1235, named);
  ASSERT_EQ(receive(report(forged, request, named), in), MpSuccess);
  mp_->answerAccepted(request);
  EXPECT_EQ(times.engineTimeFor(named.octets(), boots, time), UsmUnknownEngineId);

  // A discovery report that is never accepted seeds nothing.
  const OctetStr unaccepted("unaccepted");
  // This discovery report is decoded but never accepted, so its engine never reaches the table.
  const int32_t ignored = sendRequest("carol", authPriv, 1236, OctetStr());
  ASSERT_EQ(receive(report(forged, ignored, unaccepted), in), MpSuccess);
  EXPECT_EQ(times.engineTimeFor(unaccepted.octets(), boots, time), UsmUnknownEngineId);
}

// Over real sockets: while the session's discovery is in flight, a
// stranger on another port answers with a report claiming absurd boots;
// the agent's own report comes after it. Only the agent's values go into
// the authenticated request that follows.
TEST_F(MPv3Test, ForgedDiscoveryReportFromAnotherPortDoesNotSetTheTime) {
  // Two fake agents on real sockets, each on its own port, so the stranger's reply comes from an
  // address the discovery never went to.
  FakeAgent agent;
  FakeAgent stranger;
  ASSERT_TRUE(agent.ok() && stranger.ok());
  int calls = 0;  // outlives the session, which may call back as it closes
  int32_t status = -1;
  Snmp session(status, 0, false);
  ASSERT_EQ(status, 0);
  UTarget target{UdpAddress(agent.address().c_str())};
  target.setVersion(version3);
  target.setSecurityModel(securityModelUsm);
  target.setSecurityName("carol");
  target.setTimeout(300);
  // No retries and a short timeout. The callback counter is expected to stay at 0 for the whole
  // test.
  target.setRetries(0);
  Pdu pdu;
  pdu.addBinding(VarBind(Oid("1.3.6.1.2.1.1.1.0")));
  pdu.setSecurityLevel(authPriv);
  // The completion callback only counts its calls through the data pointer.
  auto done = [](int32_t, Snmp*, Pdu&, SnmpTarget&, void* data) { ++*static_cast<int*>(data); };
  ASSERT_EQ(session.getAsync(pdu, target, done, &calls), StatusSuccess);

  // readRequest takes the next request off the agent: its message ID and
  // security parameters.
  auto readRequest = [&agent](FakeAgent::Datagram& datagram, int32_t& messageId,
                              UsmSecurityParameters& params) {
    MessageParts parts;
    uint32_t available = 0;
    int32_t maxSize = 0;
    int32_t model = 0;
    uint8_t flags = 0;
    // Fails when nothing arrives in time, or when the datagram cannot be split into message parts.
    if (!agent.receive(datagram, 2000) || !splitMessage(datagram.bytes, parts)) {
      return false;
    }
    available = static_cast<uint32_t>(parts.header.size());
    return decodeHeaderData(parts.header.data(), available, messageId, maxSize, flags, model) !=
               nullptr &&
           parseUsmSecurityParameters(parts.securityParameters, params) == UsmSuccess;
  };
  // Builds an unknown-engine report whose counter binding is 1, with the requested boots and a
  // time of 500 written into its security parameters.
  auto report = [this](int32_t engineBoots, int32_t messageId) {
    WirePdu unknownEngine(kReportPdu);
    WireValue count;
    count.type = kBerCounter32;
    count.number = 1;
    const uint32_t usmStatsUnknownEngineIds[] = {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0};
    EXPECT_EQ(addWireVariable(unknownEngine, usmStatsUnknownEngineIds, 11, count), 0);
    MessageParts parts;
    const Bytes plain = secureMessage(*agent_, V3Header{messageId, 4096, 0x00, 3},
                                      V3Security{kAgentEngine, OctetStr(), noAuthNoPriv, true},
                                      encodeScoped(unknownEngine, kAgentEngine, OctetStr()));
    UsmSecurityParameters params;
    EXPECT_TRUE(splitMessage(plain, parts) && params.setEngineId(kAgentEngine.octets()));
    params.engineBoots = engineBoots;
    params.engineTime = 500;
    uint32_t length = 0;
    parts.securityParameters.assign(256, 0);
    EXPECT_EQ(encodeUsmSecurityParameters(params, parts.securityParameters.data(), 256, length),
              UsmSuccess);
    parts.securityParameters.resize(length);
    return assembleMessage(parts);
  };

  FakeAgent::Datagram discovery;
  int32_t discoveryId = 0;
  UsmSecurityParameters discoveryParams;
  ASSERT_TRUE(readRequest(discovery, discoveryId, discoveryParams));
  // The first request out is the discovery probe, so its engine ID is empty.
  EXPECT_EQ(discoveryParams.engineIdLength, 0u);
  // The stranger answers first, aimed at the session's own source address.
  ASSERT_TRUE(stranger.sendTo(report(999, discoveryId), discovery.from));
  // Polling lets the session process the stranger's report before the agent's arrives.
  for (int i = 0; i < 3; ++i) {
    (void)session.events().poll(20);
  }
  ASSERT_TRUE(agent.sendTo(report(17, discoveryId), discovery.from));
  FakeAgent::Datagram authenticated;
  UsmSecurityParameters authenticatedParams;
  // Up to 20 rounds of polling until the follow-up request shows up with an engine ID.
  for (int i = 0; i < 20 && authenticatedParams.engineIdLength == 0; ++i) {
    (void)session.events().poll(20);
    if (agent.receive(authenticated, 10)) {
      MessageParts parts;
      ASSERT_TRUE(splitMessage(authenticated.bytes, parts));
      ASSERT_EQ(parseUsmSecurityParameters(parts.securityParameters, authenticatedParams),
                UsmSuccess);
    }
  }
  // The follow-up names the agent's engine with the agent's boots of 17. Its time is 500 plus the
  // time since the report, allowed up to 510.
  ASSERT_EQ(authenticatedParams.engineIdLength, kAgentEngine.byteCount());
  EXPECT_EQ(authenticatedParams.engineBoots, 17);
  EXPECT_GE(authenticatedParams.engineTime, 500);
  EXPECT_LE(authenticatedParams.engineTime, 510);
  // Nobody answers the authenticated GET during the test, so the callback has not run.
  EXPECT_EQ(calls, 0);
}

// 0x05 is authentication plus reportable. A trap carries authentication alone (0x01), and only the
// five confirmed types leave cache rows.
TEST_F(MPv3Test, ReportableBitOnlyOnConfirmedTypes) {
  const struct {
    int32_t type;
    uint8_t flags;
  } cases[] = {
      {kGetRequestPdu, 0x05},     {kGetNextRequestPdu, 0x05}, {kSetRequestPdu, 0x05},
      {kGetBulkRequestPdu, 0x05}, {kInformRequestPdu, 0x05},  {kV2TrapPdu, 0x01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    WirePdu record = wireRequest(c.type, 9);
    Bytes out(kMessageCapacity);
    uint32_t length = static_cast<uint32_t>(out.size());
    // A trap's authoritative engine is the sender's own, so it is secured under the local engine
    // ID.
    const OctetStr& engine = c.type == kV2TrapPdu ? kLocalEngine : kAgentEngine;
    ASSERT_EQ(mp_->prepareOutgoingMessage(record, out.data(), length, engine, OctetStr("bob"), 3,
                                          authNoPriv, engine, OctetStr()),
              MpSuccess);
    out.resize(length);
    MessageParts parts;
    ASSERT_TRUE(splitMessage(out, parts));
    uint32_t available = static_cast<uint32_t>(parts.header.size());
    int32_t id = 0, maxSize = 0, model = 0;
    uint8_t flags = 0;
    ASSERT_NE(decodeHeaderData(parts.header.data(), available, id, maxSize, flags, model), nullptr);
    EXPECT_EQ(flags, c.flags);
  }
  // Five requests wait for answers; the trap does not.
  EXPECT_EQ(mp_->cacheSize(), 5u);
}

TEST_F(MPv3Test, OutgoingFailures) {
  WirePdu record = wireRequest(kGetRequestPdu, 9);
  Bytes out(kMessageCapacity);
  uint32_t length = static_cast<uint32_t>(out.size());
  // Security model 2 is refused before any user lookup.
  EXPECT_EQ(mp_->prepareOutgoingMessage(record, out.data(), length, kAgentEngine, OctetStr("alice"),
                                        2, authNoPriv, kAgentEngine, OctetStr()),
            MpUnsupportedSecurityModel);
  EXPECT_EQ(
      mp_->prepareOutgoingMessage(record, out.data(), length, kAgentEngine, OctetStr("nobody"), 3,
                                  authNoPriv, kAgentEngine, OctetStr()),
      UsmUnknownUserName);
  // alice has no privacy key.
  EXPECT_EQ(mp_->prepareOutgoingMessage(record, out.data(), length, kAgentEngine, OctetStr("alice"),
                                        3, authPriv, kAgentEngine, OctetStr()),
            UsmUnsupportedSecurityLevel);
  // A response that answers nothing received.
  WirePdu response = wireRequest(kResponsePdu, 9);
  response.messageId = 77;
  // Message ID 77 has no received row to answer, so the response is refused as unmatched.
  EXPECT_EQ(mp_->prepareOutgoingMessage(response, out.data(), length, kLocalEngine,
                                        OctetStr("alice"), 3, authNoPriv, kLocalEngine, OctetStr()),
            MpUnmatchedMessage);
  // None of the failures left a row behind.
  EXPECT_EQ(mp_->cacheSize(), 0u);
}

TEST_F(MPv3Test, AuthenticatedAndEncryptedResponsesAreAccepted) {
  // The flags follow the level: 0x00 none, 0x01 authentication, 0x03 authentication and privacy.
  const struct {
    const char* user;
    int32_t level;
    uint8_t flags;
  } cases[] = {
      {"dave", noAuthNoPriv, 0x00},
      {"alice", authNoPriv, 0x01},
      {"bob", authNoPriv, 0x01},
      {"carol", authPriv, 0x03},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    const int32_t id = sendRequest(c.user, c.level, 500);
    Decoded in;
    ASSERT_EQ(receive(agentMessage(kResponsePdu, 500, V3Header{id, 4096, c.flags, 3},
                                   agentUser(c.user, c.level)),
                      in),
              MpSuccess);
    EXPECT_EQ(in.record.type, kResponsePdu);
    EXPECT_EQ(in.record.requestId, 500);
    EXPECT_EQ(in.record.messageId, id);
    ASSERT_EQ(in.record.variables.size(), 1u);
    EXPECT_EQ(in.securityName, OctetStr(c.user));
    EXPECT_EQ(in.securityLevel, c.level);
    EXPECT_EQ(in.securityModel, 3);
    EXPECT_EQ(in.contextEngineId, kAgentEngine);
    // The decode kept the row; accepting each answer empties the cache by the end of the loop.
    mp_->answerAccepted(id);
  }
  EXPECT_EQ(mp_->cacheSize(), 0u);
}

TEST_F(MPv3Test, ResponseMustMatchTheRequest) {
  // Each case changes one thing the response has to share with the request: security name, a level
  // at or above the request's, or context engine ID.
  const struct {
    const char* name;
    const char* responder;
    int32_t level;
    OctetStr contextEngineId;
  } cases[] = {
      {"other security name", "bob", authNoPriv, kAgentEngine},
      {"lower level", "alice", noAuthNoPriv, kAgentEngine},
      {"other context engine", "alice", authNoPriv, OctetStr("elsewhere")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t id = sendRequest("alice", authNoPriv, 600);
    Decoded in;
    // The flags have to agree with the level, or the header check would refuse the message before
    // matching is reached.
    const uint8_t flags = c.level == authNoPriv ? 0x01 : 0x00;
    EXPECT_EQ(receive(agentMessage(kResponsePdu, 600, V3Header{id, 4096, flags, 3},
                                   agentUser(c.responder, c.level), c.contextEngineId),
                      in),
              MpUnmatchedMessage);
    // The session still learns which request failed.
    EXPECT_EQ(in.record.requestId, 600);
    // The request still waits for a matching answer.
    EXPECT_EQ(mp_->cacheSize(), 1u);
    // The unmatched response left the row alone, so it is removed by hand for the next case.
    mp_->answerAccepted(id);
    EXPECT_EQ(mp_->cacheSize(), 0u);
  }
}

// Anyone who guesses a message ID can send an unauthenticated report or
// answer for it; none of them may use up the request's entry before the
// genuine answer arrives.
TEST_F(MPv3Test, ForgedAnswersDoNotUseUpTheRequest) {
  const int32_t id = sendRequest("alice", authNoPriv, 700);
  // An unauthenticated identity under an engine ID the request never went to.
  const V3Security anonymous{OctetStr("forged-engine"), OctetStr(), noAuthNoPriv, true};
  const struct {
    const char* name;
    Bytes message;
    int32_t status;
  } forged[] = {
      {"report with another engine ID",
       agentMessage(kReportPdu, 0, V3Header{id, 4096, 0x00, 3}, anonymous), MpSuccess},
      {"response without authentication",
       agentMessage(kResponsePdu, 700, V3Header{id, 4096, 0x00, 3},
                    agentUser("alice", noAuthNoPriv)),
       MpUnmatchedMessage},
  };
  for (const auto& f : forged) {
    SCOPED_TRACE(f.name);
    Decoded in;
    // Sent from port 4000 rather than the agent's usual 161. Whatever status they get, the row
    // still waits.
    EXPECT_EQ(receive(f.message, in, nullptr, UdpAddress("127.0.0.1/4000")), f.status);
    EXPECT_EQ(mp_->cacheSize(), 1u);
  }
  Decoded genuine;
  // The authenticated answer from the agent's usual address still finds the row the others could
  // not consume.
  ASSERT_EQ(receive(agentMessage(kResponsePdu, 700, V3Header{id, 4096, 0x01, 3},
                                 agentUser("alice", authNoPriv)),
                    genuine),
            MpSuccess);
  EXPECT_EQ(genuine.record.requestId, 700);
  mp_->answerAccepted(id);
  EXPECT_EQ(mp_->cacheSize(), 0u);
}

TEST_F(MPv3Test, ReportForUnknownMessageIdIsRefused) {
  const int32_t id = sendRequest("alice", authNoPriv);
  // Keeps 999 distinct from the only pending message ID.
  ASSERT_NE(id, 999);
  const int32_t before = mp_->snmpUnknownPDUHandlers();
  Decoded in;
  V3Security report{kAgentEngine, OctetStr(), noAuthNoPriv, true};
  EXPECT_EQ(receive(agentMessage(kReportPdu, 0, V3Header{999, 4096, 0x00, 3}, report), in),
            MpUnknownPduHandler);
  // A report matching no pending message ID raises snmpUnknownPDUHandlers by one and leaves the
  // real row in place.
  EXPECT_EQ(mp_->snmpUnknownPDUHandlers(), before + 1);
  EXPECT_EQ(mp_->cacheSize(), 1u);  // the real request still waits
}

TEST_F(MPv3Test, ReportFromAnotherUserIsRefused) {
  const int32_t id = sendRequest("alice", authNoPriv, 42);
  Decoded in;
  // bob's authenticated report cannot answer alice's request, even with the right message ID and
  // request ID.
  EXPECT_EQ(receive(agentMessage(kReportPdu, 42, V3Header{id, 4096, 0x01, 3},
                                 agentUser("bob", authNoPriv)),
                    in),
            MpUnmatchedMessage);
}

TEST_F(MPv3Test, HeaderChecks) {
  const struct {
    const char* name;
    V3Header header;
    int32_t expected;
  } cases[] = {
      {"msgMaxSize 483", {0, 483, 0x01, 3}, MpParseError},
      {"msgMaxSize negative", {0, -5, 0x01, 3}, MpParseError},
      {"privacy without authentication", {0, 4096, 0x02, 3}, MpInvalidMessage},
      {"privacy without authentication, reportable", {0, 4096, 0x06, 3}, MpInvalidMessage},
      {"security model 2", {0, 4096, 0x01, 2}, MpUnsupportedSecurityModel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t id = sendRequest("alice", authNoPriv, 5);
    V3Header header = c.header;
    header.messageId = id;
    const int32_t invalid = mp_->snmpInvalidMsgs();
    const int32_t models = mp_->snmpUnknownSecurityModels();
    Decoded in;
    EXPECT_EQ(receive(agentMessage(kResponsePdu, 5, header, agentUser("alice", authNoPriv)), in),
              c.expected);
    // Only the invalid-flags cases raise snmpInvalidMsgs, and only the model case raises
    // snmpUnknownSecurityModels.
    EXPECT_EQ(mp_->snmpInvalidMsgs(), invalid + (c.expected == MpInvalidMessage ? 1 : 0));
    EXPECT_EQ(mp_->snmpUnknownSecurityModels(),
              models + (c.expected == MpUnsupportedSecurityModel ? 1 : 0));
    // The message ID is filled in even when the header is refused.
    EXPECT_EQ(in.record.messageId, id);
  }
}

TEST_F(MPv3Test, LargeMsgMaxSizeCountsAs4096) {
  const int32_t id = sendRequest("alice", authNoPriv, 8);
  const Bytes message =
      agentMessage(kResponsePdu, 8, V3Header{id, 65535, 0x01, 3}, agentUser("alice", authNoPriv));
  Decoded in;
  ASSERT_EQ(receive(message, in), MpSuccess);
  MessageParts parts;
  ASSERT_TRUE(splitMessage(message, parts));
  // The largest response is what remains of 4096 octets after the envelope.
  const int32_t envelope = static_cast<int32_t>(message.size() - parts.data.size());
  // The room left for a response is 4096 minus the envelope, so an envelope of 100 octets would
  // leave 3996.
  EXPECT_EQ(in.record.maxResponseSize, 4096 - envelope);
}

TEST_F(MPv3Test, OversizedAndMalformedDatagrams) {
  // More than a UDP datagram over IPv4 carries.
  Bytes big(65508, 0x30);
  Decoded in;
  EXPECT_EQ(receive(big, in), MpFailure);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"length past the end", {0x30, 0x10, 0x02, 0x01, 0x03}},
      {"bytes after the message", {0x30, 0x03, 0x02, 0x01, 0x03, 0x00}},
      {"version 1", {0x30, 0x03, 0x02, 0x01, 0x01}},
      {"no header data", {0x30, 0x03, 0x02, 0x01, 0x03}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded out;
    // Each malformed case fails with MpParseError: a bad length, trailing bytes, a wrong version,
    // or a message that stops after the version.
    EXPECT_EQ(receive(c.bytes, out), MpParseError);
  }
}

TEST_F(MPv3Test, AnswersLongerThanAnyRequestAreDecoded) {
  using namespace fixture;
  // The agent's answer to a noAuthNoPriv request, its scoped PDU replaced by
  // one with a 60000-octet value (the agent ignored the 4096 octets asked).
  const int32_t id = sendRequest("dave", noAuthNoPriv, 77);
  const Bytes small =
      agentMessage(kResponsePdu, 77, V3Header{id, 4096, 0x00, 3}, agentUser("dave", noAuthNoPriv));
  MessageParts parts;
  ASSERT_TRUE(splitMessage(small, parts));
  const std::string text(60000, 'v');
  // A hand-built scoped PDU: the agent's context engine, an empty context name, and a Response
  // (0xA2) for request 77 whose single value is 60000 octets.
  const Bytes scoped =
      seq({tlv(0x04, Bytes(kAgentEngine.octets().begin(), kAgentEngine.octets().end())), octets(""),
           pdu(0xA2, 77, 0, 0, bindingList({binding(oid("1.3.6.1.2.1.1.1.0"), octets(text))}))});
  // The header and security parameters are reused unchanged. At noAuthNoPriv no MAC covers the
  // swapped-in data.
  const Bytes message =
      seq({integer(3), parts.header, tlv(0x04, parts.securityParameters), scoped});
  ASSERT_GT(message.size(), 60000u);
  Decoded in;
  ASSERT_EQ(receive(message, in), MpSuccess);
  EXPECT_EQ(in.record.requestId, 77);
  ASSERT_EQ(in.record.variables.size(), 1u);
  EXPECT_EQ(in.record.variables[0].octets.size(), text.size());
  mp_->answerAccepted(id);
}

TEST_F(MPv3Test, AMacOfThirteenOctetsIsRefused) {
  const int32_t id = sendRequest("alice", authNoPriv, 13);
  const Bytes message =
      agentMessage(kResponsePdu, 13, V3Header{id, 4096, 0x01, 3}, agentUser("alice", authNoPriv));
  MessageParts parts;
  ASSERT_TRUE(splitMessage(message, parts));
  UsmSecurityParameters params;
  ASSERT_EQ(parseUsmSecurityParameters(parts.securityParameters, params), UsmSuccess);
  // USM MACs are 12 octets. Adding a 13th, and re-encoding, has to make the digest check fail.
  ASSERT_EQ(params.authParametersLength, 12u);
  params.authParametersLength = 13;
  params.authParameters[12] = 0x5A;
  Bytes encoded(512);
  uint32_t length = 0;
  ASSERT_EQ(encodeUsmSecurityParameters(params, encoded.data(), 512, length), UsmSuccess);
  encoded.resize(length);
  parts.securityParameters = encoded;
  const uint32_t wrongDigests = mp_->usm()->usmStatsWrongDigests();
  Decoded in;
  EXPECT_EQ(receive(assembleMessage(parts), in), UsmAuthenticationFailure);
  // The refusal is counted as a wrong digest, and the request's row stays.
  EXPECT_EQ(mp_->usm()->usmStatsWrongDigests(), wrongDigests + 1);
  EXPECT_EQ(mp_->cacheSize(), 1u);
}

TEST_F(MPv3Test, EveryFlippedOctetOfAnAuthenticatedMessageIsRefused) {
  const struct {
    const char* user;
    int32_t level;
    uint8_t flags;
  } cases[] = {{"bob", authNoPriv, 0x01}, {"carol", authPriv, 0x03}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    const int32_t id = sendRequest(c.user, c.level, 77);
    const Bytes message =
        agentMessage(kResponsePdu, 77, V3Header{id, 4096, c.flags, 3}, agentUser(c.user, c.level));
    ASSERT_FALSE(message.empty());
    // Each copy inverts exactly one octet. For both the authenticated and the encrypted user, none
    // of them may decode successfully.
    for (size_t i = 0; i < message.size(); ++i) {
      Bytes flipped = message;
      flipped[i] ^= 0xFF;
      Decoded in;
      const int32_t status = receive(flipped, in);
      ASSERT_NE(status, MpSuccess) << "octet " << i;
    }
    // The untouched message still finds its request.
    Decoded in;
    // The loop did not consume the row, so the original still matches.
    EXPECT_EQ(receive(message, in), MpSuccess);
  }
}

TEST_F(MPv3Test, RandomDatagramsOnlyYieldCodes) {
  const int32_t id = sendRequest("carol", authPriv, 31);
  const Bytes message =
      agentMessage(kResponsePdu, 31, V3Header{id, 4096, 0x03, 3}, agentUser("carol", authPriv));
  // A fixed seed makes the 2000 rounds repeat identically on each run.
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    Bytes bytes = message;
    // Cut, then scribble a few octets.
    bytes.resize(random() % (bytes.size() + 1));
    const int scribbles = 1 + static_cast<int>(random() % 4);
    for (int s = 0; s < scribbles && !bytes.empty(); ++s) {
      bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    }
    Decoded in;
    const int32_t status = receive(bytes, in);
    if (status == MpSuccess) {
      // A scribble can write back the octet that was there, so success is allowed only when the
      // bytes equal the original.
      ASSERT_EQ(bytes, message);
    }
  }
}

TEST_F(MPv3Test, ReceivedRequestIsAnsweredWithItsKeys) {
  // A request from another manager to this engine, as an inform would be.
  WirePdu request = wireRequest(kInformRequestPdu, 88);
  // An authPriv request to this engine as carol. The flags 0x07 set authentication, privacy and
  // reportable.
  const V3Security security{kLocalEngine, OctetStr("carol"), authPriv, false};
  // The peer learns this engine's (boots, time) as 0, 0: within the window.
  const Bytes message = secureMessage(*agent_, V3Header{5000, 4096, 0x07, 3}, security,
                                      encodeScoped(request, kLocalEngine, OctetStr("ctx")));
  ASSERT_FALSE(message.empty());
  Decoded in;
  ASSERT_EQ(receive(message, in), MpSuccess);
  EXPECT_EQ(in.record.type, kInformRequestPdu);
  EXPECT_EQ(in.contextName, OctetStr("ctx"));
  // The incoming request leaves one received row, holding what its answer needs.
  EXPECT_EQ(mp_->cacheSize(), 1u);
  // A retransmission is cached once.
  Decoded again;
  ASSERT_EQ(receive(message, again), MpSuccess);
  // Receiving the identical message again does not add a second row.
  EXPECT_EQ(mp_->cacheSize(), 1u);

  WirePdu response = wireRequest(kResponsePdu, 88);
  // Message ID 5000 ties the response to the received row; without it the response would be
  // unmatched.
  response.messageId = 5000;
  Bytes out(kMessageCapacity);
  uint32_t length = static_cast<uint32_t>(out.size());
  ASSERT_EQ(
      mp_->prepareOutgoingMessage(response, out.data(), length, kLocalEngine, OctetStr("carol"), 3,
                                  authPriv, kLocalEngine, OctetStr("ctx")),
      MpSuccess);
  // Encoding the response took the row.
  EXPECT_EQ(mp_->cacheSize(), 0u);
  out.resize(length);
  MessageParts parts;
  ASSERT_TRUE(splitMessage(out, parts));
  UsmSecurityParameters params;
  ASSERT_EQ(parseUsmSecurityParameters(parts.securityParameters, params), UsmSuccess);
  // The response is secured under the local engine, which is the authoritative side for a received
  // request.
  EXPECT_EQ(OctetStr(params.engineId.data(), params.engineIdLength), kLocalEngine);
  EXPECT_EQ(params.authParametersLength, 12u);
  // With privacy the scoped PDU travels as an OCTET STRING of ciphertext instead of a SEQUENCE.
  EXPECT_EQ(parts.data.front(), kBerOctetString);  // encrypted
}

TEST_F(MPv3Test, RequestWithoutContextEngineIdIsRefused) {
  WirePdu request = wireRequest(kGetRequestPdu, 3);
  // A GET addressed to this engine whose scoped PDU carries an empty context engine ID.
  const Bytes message = secureMessage(*agent_, V3Header{6000, 4096, 0x01, 3},
                                      V3Security{kLocalEngine, OctetStr("bob"), authNoPriv},
                                      encodeScoped(request, OctetStr(), OctetStr()));
  const int32_t before = mp_->snmpUnknownPDUHandlers();
  Decoded in;
  EXPECT_EQ(receive(message, in), MpUnknownPduHandler);
  // The refusal is counted as an unknown PDU handler, and no row is made.
  EXPECT_EQ(mp_->snmpUnknownPDUHandlers(), before + 1);
  EXPECT_EQ(mp_->cacheSize(), 0u);
}

TEST_F(MPv3Test, TrapIsAcceptedWithoutCacheEntry) {
  WirePdu trap = wireRequest(kV2TrapPdu, 3);
  const Bytes message = secureMessage(*agent_, V3Header{7000, 4096, 0x01, 3},
                                      V3Security{kAgentEngine, OctetStr("bob"), authNoPriv},
                                      encodeScoped(trap, kAgentEngine, OctetStr()));
  Decoded in;
  EXPECT_EQ(receive(message, in), MpSuccess);
  EXPECT_EQ(in.record.type, kV2TrapPdu);
  EXPECT_EQ(in.securityEngineId, kAgentEngine);
  // A trap is unconfirmed, so receiving it creates no row.
  EXPECT_EQ(mp_->cacheSize(), 0u);
}

// Reads the report a FakeAgent received: its header flags and the one
// binding's name and counter.
struct ReceivedReport {
  // The flags octet of the report's header.
  uint8_t flags = 0;
  // The report PDU together with its bindings.
  WirePdu record;
};

// Works only on unencrypted reports, since it decodes the scoped PDU directly.
bool decodePlainReport(const Bytes& message, ReceivedReport& report) {
  MessageParts parts;
  if (!splitMessage(message, parts)) {
    return false;
  }
  uint32_t available = static_cast<uint32_t>(parts.header.size());
  int32_t id = 0, maxSize = 0, model = 0;
  if (decodeHeaderData(parts.header.data(), available, id, maxSize, report.flags, model) ==
      nullptr) {
    return false;
  }
  // 33-octet buffers for the context engine ID and context name; their lengths go in as capacity.
  std::array<uint8_t, 33> engine{}, name{};
  uint32_t engineLength = 33, nameLength = 33;
  available = static_cast<uint32_t>(parts.data.size());
  const uint8_t* next = decodeScopedPduHeader(parts.data.data(), available, engine.data(),
                                              engineLength, name.data(), nameLength);
  return next != nullptr && decodePdu(next, available, report.record) == 0 &&
         decodeBindingList(next, available, report.record) == 0;
}

TEST_F(MPv3Test, FaultyReportableRequestsAreAnsweredWithReports) {
  FakeAgent peer;
  ASSERT_TRUE(peer.ok());
  int32_t status = -1;
  Snmp session(status, 0, false);
  ASSERT_EQ(status, 0);
  const UdpAddress from(peer.address().c_str());

  const struct {
    const char* name;
    V3Security security;
    uint8_t flags;
    int32_t expected;
    std::vector<uint32_t> reportOid;
    // Pointer to the USM counter the report's single binding has to equal.
    uint32_t (USM::*counter)() const;
  } cases[] = {
      {"foreign engine (discovery)",
       {kAgentEngine, OctetStr("dave"), noAuthNoPriv},
       0x04,
       MpUnknownEngineId,
       {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0},
       &USM::usmStatsUnknownEngineIDs},
      {"unknown user",
       {kLocalEngine, OctetStr("mallory"), noAuthNoPriv, true},
       0x04,
       UsmUnknownUserName,
       {1, 3, 6, 1, 6, 3, 15, 1, 1, 3, 0},
       &USM::usmStatsUnknownUserNames},
      {"not reportable",
       {kAgentEngine, OctetStr("dave"), noAuthNoPriv},
       0x00,
       MpUnknownEngineId,
       {},
       nullptr},
  };
  // Each case gets a fresh message ID, starting from 8001.
  int32_t messageId = 8000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WirePdu request = wireRequest(kGetRequestPdu, 1234);
    const Bytes message =
        secureMessage(*agent_, V3Header{++messageId, 4096, c.flags, 3}, c.security,
                      encodeScoped(request, c.security.engineId, OctetStr()));
    ASSERT_FALSE(message.empty());
    Decoded in;
    // With a session and source address given, the processor can send its report back to the peer.
    EXPECT_EQ(receive(message, in, &session, from), c.expected);
    EXPECT_EQ(mp_->cacheSize(), 0u);
    FakeAgent::Datagram datagram;
    if (c.reportOid.empty()) {
      // Without the reportable flag, nothing comes back.
      EXPECT_FALSE(peer.receive(datagram, 200));
      continue;
    }
    // After a report has been sent, the request ID in the decoded record is cleared.
    EXPECT_EQ(in.record.requestId, 0);  // cleared after the report
    ASSERT_TRUE(peer.receive(datagram, 2000));
    ReceivedReport report;
    ASSERT_TRUE(decodePlainReport(datagram.bytes, report));
    // Reports go back at noAuthNoPriv and are not themselves reportable.
    EXPECT_EQ(report.flags, 0x00);
    EXPECT_EQ(report.record.type, kReportPdu);
    EXPECT_EQ(report.record.requestId, 1234);
    ASSERT_EQ(report.record.variables.size(), 1u);
    EXPECT_EQ(report.record.variables[0].name, c.reportOid);
    EXPECT_EQ(report.record.variables[0].valueType, kBerCounter32);
    // The binding carries the counter's value after this request raised it.
    EXPECT_EQ(report.record.variables[0].number, (mp_->usm()->*c.counter)());
  }
}

TEST_F(MPv3Test, EngineIdTableRemembersPerAddress) {
  const OctetStr x("engine-x"), y("engine-y"), z("engine-z");
  EXPECT_EQ(mp_->rememberEngineId(x, OctetStr("10.0.0.1"), 161), MpSuccess);
  // Same address and port: the second engine replaces the first, so one row remains.
  EXPECT_EQ(mp_->rememberEngineId(y, OctetStr("10.0.0.1"), 161), MpSuccess);
  EXPECT_EQ(mp_->engineTableSize(), 1u);
  // An IPv6 address in the form a session uses adds a second row.
  mp_->rememberEngineId(z, "::1", 161);  // the session's form
  EXPECT_EQ(mp_->engineTableSize(), 2u);

  const struct {
    const char* text;
    int32_t status;
    OctetStr engine;
  } cases[] = {
      {"10.0.0.1/161", MpSuccess, y},
      {"[::1]/161", MpSuccess, z},
      {"::1/161", MpSuccess, z},
      {"10.0.0.1/162", MpFailure, OctetStr()},
      {"10.0.0.2/161", MpFailure, OctetStr()},
      {"10.0.0.1", MpFailure, OctetStr()},
      {"[::1/161", MpFailure, OctetStr()},
      {"10.0.0.1/16x", MpFailure, OctetStr()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OctetStr found;
    EXPECT_EQ(mp_->engineIdForAddress(found, OctetStr(c.text)), c.status);
    EXPECT_EQ(found, c.engine);
    OctetStr viaSeam;
    // The argument order of the other overload, which should give the same status.
    EXPECT_EQ(mp_->engineIdForAddress(c.text, viaSeam), c.status);
  }
  // A 130-digit port is refused rather than parsed.
  const std::string tooLong = "10.0.0.1/" + std::string(130, '1');
  OctetStr found;
  EXPECT_EQ(mp_->engineIdForAddress(found, OctetStr(tooLong.c_str())), MpFailure);

  // An agent that moved keeps one row under its engine ID.
  EXPECT_EQ(mp_->rememberEngineId(y, OctetStr("10.0.0.9"), 1161), MpSuccess);
  EXPECT_EQ(mp_->engineTableSize(), 2u);
  EXPECT_EQ(mp_->lookupEngineId(found, OctetStr("10.0.0.9"), 1161), MpSuccess);
  EXPECT_EQ(found, y);
  EXPECT_EQ(mp_->lookupEngineId(found, OctetStr("10.0.0.1"), 161), MpFailure);
}

TEST_F(MPv3Test, EngineIdTableIsBounded) {
  const size_t limit = EngineIdTable::kMaxEntries;
  // Ten more rows than the limit, each under its own port, starting at 1000.
  for (size_t i = 0; i < limit + 10; ++i) {
    const std::string engine = "engine-" + std::to_string(i);
    ASSERT_EQ(mp_->rememberEngineId(OctetStr(engine.c_str()), OctetStr("10.1.1.1"),
                                    static_cast<int32_t>(1000 + i)),
              MpSuccess);
  }
  EXPECT_EQ(mp_->engineTableSize(), limit);
  OctetStr found;
  // The oldest rows made room; the newest are there.
  EXPECT_EQ(mp_->lookupEngineId(found, OctetStr("10.1.1.1"), 1000), MpFailure);
  EXPECT_EQ(mp_->lookupEngineId(found, OctetStr("10.1.1.1"), 1009), MpFailure);
  EXPECT_EQ(mp_->lookupEngineId(found, OctetStr("10.1.1.1"), 1010), MpSuccess);
  const std::string last = "engine-" + std::to_string(limit + 9);
  // The last row added sits at port 1009 + limit and holds engine-(limit+9).
  EXPECT_EQ(mp_->lookupEngineId(found, OctetStr("10.1.1.1"), static_cast<int32_t>(1009 + limit)),
            MpSuccess);
  EXPECT_EQ(found, OctetStr(last.c_str()));
}

// A cache row for alice at authNoPriv under the agent's engine; only message ID, request ID and
// origin vary.
OutstandingMessage cacheEntry(int32_t messageId, int32_t requestId, int32_t origin) {
  OutstandingMessage entry;
  entry.messageId = messageId;
  entry.requestId = requestId;
  entry.securityEngineId = kAgentEngine;
  entry.securityModel = 3;
  entry.securityName = OctetStr("alice");
  entry.securityLevel = authNoPriv;
  entry.status = MpSuccess;
  entry.origin = origin;
  return entry;
}

TEST(OutstandingMessageCacheTest, DuplicatesAreRefusedAndTakesFindTheOldest) {
  OutstandingMessageCache cache;
  EXPECT_EQ(cache.add(cacheEntry(1, 10, kOriginSent)), MpSuccess);
  // The same message ID, origin and level is a duplicate. A different level or origin makes a new
  // row.
  EXPECT_EQ(cache.add(cacheEntry(1, 10, kOriginSent)), MpDuplicateEntry);
  OutstandingMessage otherLevel = cacheEntry(1, 10, kOriginSent);
  otherLevel.securityLevel = authPriv;
  EXPECT_EQ(cache.add(std::move(otherLevel)), MpSuccess);
  EXPECT_EQ(cache.add(cacheEntry(1, 10, kOriginReceived)), MpSuccess);
  EXPECT_EQ(cache.count(), 3u);

  OutstandingMessage taken;
  // take finds the oldest matching row first, so the authNoPriv row comes back before the authPriv
  // one.
  ASSERT_TRUE(cache.take(1, kOriginSent, taken));
  EXPECT_EQ(taken.securityLevel, authNoPriv);
  ASSERT_TRUE(cache.take(1, kOriginSent, taken));
  EXPECT_EQ(taken.securityLevel, authPriv);
  EXPECT_FALSE(cache.take(1, kOriginSent, taken));
  // dropRequest removes by request ID within one origin, and reports whether a row was found.
  EXPECT_TRUE(cache.dropRequest(10, kOriginReceived));
  EXPECT_FALSE(cache.dropRequest(10, kOriginReceived));
  EXPECT_EQ(cache.count(), 0u);
}

// A resent request keeps its request ID under a new message ID: dropping the
// request removes its rows oldest first, and a row already taken through its
// message ID is not found again by request ID.
TEST(OutstandingMessageCacheTest, DropRequestFindsRowsByRequestIdOldestFirst) {
  OutstandingMessageCache cache;
  ASSERT_EQ(cache.add(cacheEntry(1, 10, kOriginSent)), MpSuccess);
  ASSERT_EQ(cache.add(cacheEntry(2, 20, kOriginSent)), MpSuccess);
  ASSERT_EQ(cache.add(cacheEntry(3, 10, kOriginSent)), MpSuccess);
  ASSERT_EQ(cache.add(cacheEntry(4, 10, kOriginSent)), MpSuccess);
  ASSERT_EQ(cache.add(cacheEntry(5, 10, kOriginReceived)), MpSuccess);

  OutstandingMessage taken;
  // Taking row 3 leaves rows 1 and 4 under request ID 10.
  ASSERT_TRUE(cache.take(3, kOriginSent, taken));  // the middle resend is answered
  EXPECT_TRUE(cache.dropRequest(10, kOriginSent));
  EXPECT_FALSE(cache.hasSent(1));  // the oldest went first
  EXPECT_TRUE(cache.hasSent(4));
  EXPECT_TRUE(cache.dropRequest(10, kOriginSent));
  EXPECT_FALSE(cache.hasSent(4));
  EXPECT_FALSE(cache.dropRequest(10, kOriginSent));
  EXPECT_TRUE(cache.hasSent(2));
  // The received row under request ID 10 survived every drop for the sent origin.
  EXPECT_EQ(cache.receivedCount(), 1u);  // the other origin keeps its row
  EXPECT_TRUE(cache.dropRequest(10, kOriginReceived));
  EXPECT_TRUE(cache.dropRequest(20, kOriginSent));
  EXPECT_EQ(cache.count(), 0u);
}

TEST_F(MPv3Test, DuplicateCacheEntryThroughTheProcessor) {
  // Through the processor, a duplicate is refused the same way as in the cache, and the count
  // stays one.
  EXPECT_EQ(mp_->addCacheEntry(cacheEntry(5, 50, kOriginReceived)), MpSuccess);
  EXPECT_EQ(mp_->addCacheEntry(cacheEntry(5, 50, kOriginReceived)), MpDuplicateEntry);
  EXPECT_EQ(mp_->cacheSize(), 1u);
}

// Received rows are made by whoever sends requests: they are bounded and
// the oldest gives way. Sent rows are never pushed out by them.
TEST(OutstandingMessageCacheTest, ReceivedRowsAreBoundedAndNeverEvictSentOnes) {
  OutstandingMessageCache cache;
  ASSERT_EQ(cache.add(cacheEntry(7, 70, kOriginSent)), MpSuccess);
  const size_t limit = OutstandingMessageCache::kMaxReceivedEntries;
  // 100 more received rows than the bound, with message IDs 0 up to limit+99.
  for (size_t i = 0; i < limit + 100; ++i) {
    auto entry = cacheEntry(static_cast<int32_t>(i), static_cast<int32_t>(i), kOriginReceived);
    entry.securityState = USM::newSecurityState();
    ASSERT_EQ(cache.add(std::move(entry)), MpSuccess);
  }
  EXPECT_EQ(cache.receivedCount(), limit);
  EXPECT_EQ(cache.sentCount(), 1u);
  OutstandingMessage taken;
  // The 100 oldest received rows (IDs 0 to 99) were evicted, while the sent row 7 survived every
  // eviction.
  EXPECT_FALSE(cache.take(99, kOriginReceived, taken));
  EXPECT_TRUE(cache.take(100, kOriginReceived, taken));
  EXPECT_TRUE(cache.take(static_cast<int32_t>(limit + 99), kOriginReceived, taken));
  ASSERT_TRUE(cache.take(7, kOriginSent, taken));
  EXPECT_EQ(taken.requestId, 70);
}

// Sent rows stay until answered or dropped; past kMaxSentEntries pending a
// new one is refused rather than an old one evicted.
TEST(OutstandingMessageCacheTest, SentRowsAreRefusedNotEvictedAtTheirBound) {
  OutstandingMessageCache cache;
  const size_t limit = OutstandingMessageCache::kMaxSentEntries;
  for (size_t i = 0; i < limit; ++i) {
    ASSERT_EQ(cache.add(cacheEntry(static_cast<int32_t>(i), static_cast<int32_t>(i), kOriginSent)),
              MpSuccess);
  }
  // At the bound a new sent row is refused, and the existing rows stay.
  EXPECT_EQ(cache.add(cacheEntry(-5, -5, kOriginSent)), MpFailure);
  EXPECT_TRUE(cache.hasSent(0));
  EXPECT_FALSE(cache.hasSent(-5));
  // Dropping one sent row frees the slot the refused row then takes.
  EXPECT_TRUE(cache.dropRequest(0, kOriginSent));
  EXPECT_EQ(cache.add(cacheEntry(-5, -5, kOriginSent)), MpSuccess);
  EXPECT_EQ(cache.sentCount(), limit);
}

// Two senders' messages with the same message ID: each answer takes the
// row of its own sender, whatever the order.
TEST(OutstandingMessageCacheTest, AnswersTakeTheRowOfTheirOwnSender) {
  OutstandingMessageCache cache;
  // Builds rows under one message ID that differ only in security name and level. A marker byte in
  // the auth key shows which row came back.
  auto rowOf = [](const char* name, int32_t level, uint8_t keyByte) {
    OutstandingMessage entry = cacheEntry(42, 1, kOriginReceived);
    entry.securityEngineId = kLocalEngine;
    entry.securityName = OctetStr(name);
    entry.securityLevel = level;
    entry.securityState = USM::newSecurityState();
    entry.securityState->authKey.assign(20, keyByte);
    return entry;
  };
  ASSERT_EQ(cache.add(rowOf("alice", authNoPriv, 0xA1)), MpSuccess);
  ASSERT_EQ(cache.add(rowOf("carol", authPriv, 0xC3)), MpSuccess);
  ASSERT_EQ(cache.add(rowOf("carol", authNoPriv, 0xC2)), MpSuccess);
  OutstandingMessage taken;
  // Matching also needs the security engine ID and a known security name, so a wrong engine or an
  // unknown name takes nothing.
  EXPECT_FALSE(cache.takeReceived(42, kAgentEngine, 3, OctetStr("carol"), authPriv, taken));
  EXPECT_FALSE(cache.takeReceived(42, kLocalEngine, 3, OctetStr("mallory"), authPriv, taken));
  // Each take picks the row with its own name and level, whatever the insertion order.
  ASSERT_TRUE(cache.takeReceived(42, kLocalEngine, 3, OctetStr("carol"), authPriv, taken));
  EXPECT_EQ(taken.securityState->authKey.front(), 0xC3);
  ASSERT_TRUE(cache.takeReceived(42, kLocalEngine, 3, OctetStr("alice"), authNoPriv, taken));
  EXPECT_EQ(taken.securityState->authKey.front(), 0xA1);
  ASSERT_TRUE(cache.takeReceived(42, kLocalEngine, 3, OctetStr("carol"), authNoPriv, taken));
  EXPECT_EQ(taken.securityState->authKey.front(), 0xC2);
  EXPECT_EQ(cache.count(), 0u);
}

TEST_F(MPv3Test, UnansweredRequestsStayUntilDropped) {
  // More sent rows than the received-row bound: sent rows are not trimmed by that bound.
  for (size_t i = 0; i < OutstandingMessageCache::kMaxReceivedEntries + 20; ++i) {
    WirePdu record = wireRequest(kGetRequestPdu, static_cast<int32_t>(i));
    Bytes out(kMessageCapacity);
    uint32_t length = static_cast<uint32_t>(out.size());
    ASSERT_EQ(
        mp_->prepareOutgoingMessage(record, out.data(), length, kAgentEngine, OctetStr("dave"), 3,
                                    noAuthNoPriv, kAgentEngine, OctetStr()),
        MpSuccess);
  }
  EXPECT_EQ(mp_->cacheSize(), OutstandingMessageCache::kMaxReceivedEntries + 20);
  // Dropping request ID 100 removes just the one row sent under it.
  mp_->dropRequest(100, kOriginSent);
  EXPECT_EQ(mp_->cacheSize(), OutstandingMessageCache::kMaxReceivedEntries + 19);
}

}  // namespace

// An authenticated request is answered only by its own user, from the engine
// it went to, at its level or above. An unauthenticated report may end it
// only with one of the counters an agent reports before it can authenticate;
// a report of anything else (a forged value), an unauthenticated
// notInTimeWindow report, or a counter from another engine is refused.
TEST_F(MPv3Test, UnauthenticatedReportsEndAnAuthenticatedRequestOnlyWithTheirCounter) {
  const std::vector<uint32_t> unknownUser = {1, 3, 6, 1, 6, 3, 15, 1, 1, 3, 0};
  const std::vector<uint32_t> notInTime = {1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0};
  const std::vector<uint32_t> unknownEngine = {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0};
  const std::vector<uint32_t> sysDescr = {1, 3, 6, 1, 2, 1, 1, 1, 0};
  // Unauthenticated, under the agent's own engine ID.
  const V3Security anonymous{kAgentEngine, OctetStr(), noAuthNoPriv, true};
  // Unauthenticated, under an engine ID the request never went to.
  const V3Security otherEngine{OctetStr("forged-engine"), OctetStr(), noAuthNoPriv, true};
  const struct {
    const char* name;
    std::vector<uint32_t> counter;
    V3Security security;
    uint8_t flags;
    int32_t status;
  } cases[] = {
      {"unknown user name", unknownUser, anonymous, 0x00, MpSuccess},
      {"unknown engine ID, naming the agent's real engine", unknownEngine, otherEngine, 0x00,
       MpSuccess},
      {"unknown user name from another engine", unknownUser, otherEngine, 0x00, MpUnmatchedMessage},
      {"a forged value", sysDescr, anonymous, 0x00, MpUnmatchedMessage},
      {"not in time window without authentication", notInTime, anonymous, 0x00, MpUnmatchedMessage},
      {"not in time window, authenticated", notInTime, agentUser("alice", authNoPriv), 0x01,
       MpSuccess},
      {"authenticated by another user", notInTime, agentUser("bob", authNoPriv), 0x01,
       MpUnmatchedMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t id = sendRequest("alice", authNoPriv, 800);
    // Request ID 0, as an agent sends when it could not read the request.
    WirePdu report = wireReport(0, c.counter);
    // A forger's extra binding never reaches the caller.
    WireValue extra;
    // A second binding added after the counter.
    extra.type = kBerOctetString;
    const uint32_t arcs[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
    ASSERT_EQ(addWireVariable(report, arcs, 9, extra), StatusSuccess);
    Decoded in;
    EXPECT_EQ(receive(secureMessage(*agent_, V3Header{id, 4096, c.flags, 3}, c.security,
                                    encodeScoped(report, kAgentEngine, OctetStr())),
                      in),
              c.status);
    // For an accepted unauthenticated report, only the counter binding survives, and the request
    // ID 800 comes from the row.
    if (c.status == MpSuccess && c.flags == 0x00) {
      ASSERT_EQ(in.record.variables.size(), 1u);
      EXPECT_EQ(in.record.requestId, 800);
    }
    // Removes the row whether or not the report matched, so each case starts with an empty cache.
    mp_->answerAccepted(id);
    ASSERT_EQ(mp_->cacheSize(), 0u);
  }
}
