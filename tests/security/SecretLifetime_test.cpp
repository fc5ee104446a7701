// No secret outlives its use on the heap: a whole SNMPv3 session lifetime
// (user added with passwords, keys localized for a real agent's engine, an
// authPriv GET, session and message processing released) runs under a
// replacement of the global allocator that looks into every block it takes
// back. A block released while it still holds a password, a password digest
// (Ku) or a localized key is a secret left in freed memory; a block still
// alive at the end that holds one is a secret never released.
//
// The replacement operators of SecretScan.h serve the whole security_tests
// program; they only look at anything while a scan is armed.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SecretScan.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "codec/SnmpPacket.h"
#include "security/AuthPrivSuite.h"
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "session/CEventHub.h"
#include "session/ObjectCollection.h"
#include "session/Snmp.h"
#include "session/SnmpdFixture.h"
#include "base/StatusCode.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"

using namespace tovarin;

namespace {

constexpr const char* kSysDescr0 = "1.3.6.1.2.1.1.1.0";
constexpr const char* kAgentDescr = "Tovarin wipe agent";
constexpr const char* kUser = "wipeuser";
// Long and unusual enough to match nothing else by chance.
constexpr char kAuthPassword[] = "auth-Qx7pW2mZ-secret";
constexpr char kPrivPassword[] = "priv-Lr4tK9vB-secret";

std::string agentConfig() {
  return authPrivAgentConfig(kAgentDescr, kUser, kAuthPassword, kPrivPassword);
}

const uint8_t* bytesOf(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// learnEngineId asks the agent for its engine ID through a throwaway message
// processing without users.
OctetStr learnEngineId(const SnmpdProcess& agent) {
  int32_t status = 0;
  MPv3 probe(OctetStr("TovarinProbe"), 0, status);
  EXPECT_EQ(status, MpSuccess);
  Snmp snmp(status, 0, false);
  EXPECT_EQ(status, StatusSuccess);
  OctetStr engineId;
  EXPECT_EQ(snmp.discoverEngineId(engineId, 2, UdpAddress(agent.ipv4Address().c_str())),
            StatusSuccess);
  return engineId;
}

// addSecretPatterns records the passwords, their digests (Ku) and the keys
// localized for engineId that the stack is going to hold.
void addSecretPatterns(const OctetStr& engineId) {
  int32_t status = 0;
  AuthPrivSuite suite(status);
  ASSERT_EQ(status, UsmSuccess);
  ASSERT_EQ(suite.registerDefaults(), 0);
  ASSERT_TRUE(
      secretscan::addPattern("auth password", bytesOf(kAuthPassword), std::strlen(kAuthPassword)));
  ASSERT_TRUE(
      secretscan::addPattern("priv password", bytesOf(kPrivPassword), std::strlen(kPrivPassword)));

  std::array<uint8_t, 64> key{};
  uint32_t length = key.size();
  ASSERT_EQ(suite.passwordToKey(authSHA, bytesOf(kAuthPassword), std::strlen(kAuthPassword),
                                key.data(), length),
            UsmSuccess);
  ASSERT_TRUE(secretscan::addPattern("Ku of the auth password", key.data(), length));
  length = key.size();
  ASSERT_EQ(suite.passwordToKey(authSHA, bytesOf(kPrivPassword), std::strlen(kPrivPassword),
                                key.data(), length),
            UsmSuccess);
  ASSERT_TRUE(secretscan::addPattern("Ku of the priv password", key.data(), length));
  length = key.size();
  ASSERT_EQ(suite.localizeAuthKey(authSHA, bytesOf(kAuthPassword), std::strlen(kAuthPassword),
                                  engineId.bytes(), engineId.byteCount(), key.data(), length),
            UsmSuccess);
  ASSERT_TRUE(secretscan::addPattern("localized auth key", key.data(), length));
  length = key.size();
  ASSERT_EQ(
      suite.localizePrivKey(authSHA, privAES128, bytesOf(kPrivPassword), std::strlen(kPrivPassword),
                            engineId.bytes(), engineId.byteCount(), key.data(), length),
      UsmSuccess);
  ASSERT_EQ(length, 16u);
  ASSERT_TRUE(secretscan::addPattern("localized priv key", key.data(), length));
  secureWipe(key.data(), key.size());
}

// oneSessionLifetime adds the user, makes an authPriv GET with discovery
// and releases everything again.
void oneSessionLifetime(const SnmpdProcess& agent) {
  int32_t status = 0;
  auto mp = std::make_unique<MPv3>(OctetStr("TovarinWipe"), 0, status);
  ASSERT_EQ(status, MpSuccess);
  ASSERT_EQ(mp->usm()->addUser(OctetStr(kUser), authSHA, privAES128, OctetStr(kAuthPassword),
                               OctetStr(kPrivPassword)),
            UsmSuccess);
  {
    Snmp snmp(status, 0, false);
    ASSERT_EQ(status, StatusSuccess);
    UTarget target{UdpAddress(agent.ipv4Address().c_str())};
    target.setVersion(version3);
    target.setTimeout(200);
    target.setRetries(1);
    target.setSecurityName(kUser);
    target.setSecurityModel(securityModelUsm);
    for (int round = 0; round < 2; ++round) {  // with discovery, then without
      Pdu pdu;
      pdu.addBinding(VarBind(Oid(kSysDescr0)));
      pdu.setSecurityLevel(authPriv);
      ASSERT_EQ(snmp.get(pdu, target), StatusSuccess) << agent.log();
      VarBind answer;
      ASSERT_TRUE(pdu.getBinding(answer, 0));
      EXPECT_STREQ(answer.valueText(), kAgentDescr);
    }
    // While the user is configured, the stack holds every secret on the
    // heap (so the scan below looks at real copies).
    secretscan::scanLive();
    for (size_t i = 0; i < secretscan::patternCount; ++i) {
      EXPECT_GT(secretscan::liveHolding[i], 0) << secretscan::patterns[i].name;
    }
  }
  mp.reset();
}

TEST(SecretLifetime, AV3SessionLeavesNoSecretOnTheHeap) {
  SnmpdProcess agent;
  ASSERT_TRUE(agent.start(agentConfig())) << agent.log();
  const OctetStr engineId = learnEngineId(agent);
  ASSERT_GT(engineId.byteCount(), 0u);
  addSecretPatterns(engineId);
  ASSERT_FALSE(HasFatalFailure());

  secretscan::arm();
  oneSessionLifetime(agent);
  secretscan::disarm();
  ASSERT_FALSE(HasFatalFailure());

  EXPECT_FALSE(secretscan::overflow.load()) << "more live blocks than the scan can follow";
  for (size_t i = 0; i < secretscan::patternCount; ++i) {
    SCOPED_TRACE(secretscan::patterns[i].name);
    EXPECT_EQ(secretscan::releasedHolding[i].load(), 0) << "released without a wipe";
    EXPECT_EQ(secretscan::liveHolding[i], 0) << "still on the heap after the release";
  }
  secretscan::clearPatterns();
}

// What an authPriv answer carries is secret too, and so is the community
// of a notification: neither the decrypted scoped PDU nor the community is
// left in freed memory, nor alive once the sessions are gone.
void countTrap(int32_t, Snmp*, Pdu&, SnmpTarget& sender, void* data) {
  if (sender.kind() == TargetKind::CommunityTarget) {
    ++*static_cast<int*>(data);
  }
}

TEST(SecretLifetime, DecryptedPdusAndCommunitiesLeaveNoCopyOnTheHeap) {
  constexpr char kContact[] = "contact-Jf3kS8wQ-private";
  constexpr char kCommunity[] = "comm-Vb6nH2xP-secret";
  SnmpdProcess agent;
  ASSERT_TRUE(agent.start(agentConfig() + "sysContact " + kContact + "\n")) << agent.log();
  ASSERT_TRUE(secretscan::addPattern("decrypted value", bytesOf(kContact), std::strlen(kContact)));
  ASSERT_TRUE(secretscan::addPattern("community", bytesOf(kCommunity), std::strlen(kCommunity)));

  secretscan::arm();
  {
    int32_t status = 0;
    auto mp = std::make_unique<MPv3>(OctetStr("TovarinWipe"), 0, status);
    ASSERT_EQ(status, MpSuccess);
    ASSERT_EQ(mp->usm()->addUser(OctetStr(kUser), authSHA, privAES128, OctetStr(kAuthPassword),
                                 OctetStr(kPrivPassword)),
              UsmSuccess);
    Snmp snmp(status, 0, false);
    ASSERT_EQ(status, StatusSuccess);
    UTarget user{UdpAddress(agent.ipv4Address().c_str())};
    user.setVersion(version3);
    user.setTimeout(200);
    user.setRetries(1);
    user.setSecurityName(kUser);
    user.setSecurityModel(securityModelUsm);
    for (int round = 0; round < 2; ++round) {  // with discovery, then without
      Pdu pdu;
      pdu.addBinding(VarBind(Oid("1.3.6.1.2.1.1.4.0")));
      pdu.setSecurityLevel(authPriv);
      ASSERT_EQ(snmp.get(pdu, user), StatusSuccess) << agent.log();
      VarBind answer;
      ASSERT_TRUE(pdu.getBinding(answer, 0));
      EXPECT_STREQ(answer.valueText(), kContact);
    }

    // A v2c trap with the community, from one session to another's listener.
    Snmp listener(status, 0, false);
    ASSERT_EQ(status, StatusSuccess);
    const uint16_t port = freeUdpPort();
    ASSERT_NE(port, 0);
    listener.setNotifyListenPort(port);
    int traps = 0;
    ASSERT_EQ(listener.notifyRegister(OidCollection(), TargetCollection(), countTrap, &traps),
              StatusSuccess);
    CTarget community{UdpAddress(("127.0.0.1/" + std::to_string(port)).c_str())};
    community.setVersion(version2c);
    community.setReadCommunity(kCommunity);
    Pdu trap;
    trap.setNotifyId(Oid("1.3.6.1.4.1.99.0.5"));
    ASSERT_EQ(snmp.trap(trap, community), StatusSuccess);
    for (int i = 0; i < 200 && traps == 0; ++i) {
      (void)listener.events().poll(10);
    }
    EXPECT_EQ(traps, 1);
    (void)listener.notifyUnregister();

    // A v2c GET with the community, answered by the agent: the request kept
    // for retransmission carries the community too.
    CTarget reader{UdpAddress(agent.ipv4Address().c_str())};
    reader.setVersion(version2c);
    reader.setReadCommunity(kCommunity);
    reader.setTimeout(50);
    reader.setRetries(0);
    Pdu get;
    get.addBinding(VarBind(Oid("1.3.6.1.2.1.1.4.0")));
    (void)snmp.get(get, reader);  // the agent does not know it: a timeout
  }
  secretscan::disarm();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(secretscan::overflow.load());
  for (size_t i = 0; i < secretscan::patternCount; ++i) {
    SCOPED_TRACE(secretscan::patterns[i].name);
    EXPECT_EQ(secretscan::releasedHolding[i].load(), 0) << "released without a wipe";
    EXPECT_EQ(secretscan::liveHolding[i], 0) << "still on the heap after the release";
  }
  secretscan::clearPatterns();
}

// A received v2c message too large for the packet's own buffer is kept on
// the heap; its community goes with it, wiped.
TEST(SecretLifetime, ALargeReceivedMessageLeavesNoCommunityOnTheHeap) {
  constexpr char kCommunity[] = "comm-Lq7rT2vN-large";
  // tlv encodes one BER element with a definite length.
  auto tlv = [](uint8_t tag, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> out{tag};
    if (content.size() < 0x80) {
      out.push_back(static_cast<uint8_t>(content.size()));
    } else {
      out.insert(out.end(), {0x82, static_cast<uint8_t>(content.size() >> 8),
                             static_cast<uint8_t>(content.size() & 0xFF)});
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
  };
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) {
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  };
  const std::vector<uint8_t> binding = tlv(
      0x30,
      join({tlv(0x06, {0x2B, 6, 1, 2, 1, 1, 1, 0}), tlv(0x04, std::vector<uint8_t>(5000, 'd'))}));
  const std::vector<uint8_t> pdu =
      tlv(0xA2, join({tlv(0x02, {77}), tlv(0x02, {0}), tlv(0x02, {0}), tlv(0x30, binding)}));
  std::vector<uint8_t> message = tlv(
      0x30, join({tlv(0x02, {1}),
                  tlv(0x04, std::vector<uint8_t>(kCommunity, kCommunity + std::strlen(kCommunity))),
                  pdu}));
  ASSERT_GT(message.size(), SnmpPacket::kCapacity);
  ASSERT_TRUE(secretscan::addPattern("community", bytesOf(kCommunity), std::strlen(kCommunity)));
  secretscan::arm();
  {
    SnmpPacket received;
    ASSERT_EQ(received.loadBytes(message.data(), static_cast<uint32_t>(message.size())), 0);
    Pdu pdu;
    OctetStr community;
    int32_t version = 0;
    ASSERT_EQ(received.parseToPdu(pdu, community, version), 0);
  }
  secretscan::disarm();
  EXPECT_EQ(secretscan::releasedHolding[0].load(), 0) << "released without a wipe";
  EXPECT_EQ(secretscan::liveHolding[0], 0) << "still on the heap after the release";
  secureWipe(message.data(), message.size());
  secretscan::clearPatterns();
}

// The scan itself: a copy released without a wipe, and one left alive, are
// both seen.
TEST(SecretLifetime, TheScanSeesUnwipedCopies) {
  ASSERT_TRUE(
      secretscan::addPattern("auth password", bytesOf(kAuthPassword), std::strlen(kAuthPassword)));
  secretscan::arm();
  auto released = std::make_unique<std::string>(kAuthPassword);
  released.reset();
  auto kept = std::make_unique<std::string>(std::string("prefix ") + kAuthPassword);
  secretscan::disarm();
  EXPECT_EQ(secretscan::releasedHolding[0].load(), 1);
  EXPECT_EQ(secretscan::liveHolding[0], 1);
  secureWipe(kept->data(), kept->size());
  secretscan::clearPatterns();
}

}  // namespace
