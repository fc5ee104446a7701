// SNMPv3 GETs through the whole stack (session, codec, message processing,
// USM) against a real agent, with engine discovery on the first request.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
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

// The one variable every GET in this file asks for. The tests only check that it comes back as an
// octet string, not what it says.
constexpr const char* kSysDescr0 = "1.3.6.1.2.1.1.1.0";

// One USM user as both sides know it: the manager's protocols and level, plus the agent
// configuration lines that create the user and grant read access at that level.
struct User {
  const char* name;
  int32_t level;
  int32_t auth;
  int32_t priv;
  const char* agentLine;
};

// Users configured in the agent and in the manager alike.
const User kUsers[] = {
    {"plainuser", noAuthNoPriv, authNone, privNone,
     "createUser plainuser\nrouser plainuser noauth"},
    {"md5user", authNoPriv, authMD5, privNone,
     "createUser md5user MD5 md5-auth-pass\nrouser md5user auth"},
    {"shauser", authNoPriv, authSHA, privNone,
     "createUser shauser SHA sha-auth-pass\nrouser shauser auth"},
    {"desuser", authPriv, authMD5, privDES,
     "createUser desuser MD5 des-auth-pass DES des-priv-pass\nrouser desuser priv"},
    {"aesuser", authPriv, authSHA, privAES128,
     "createUser aesuser SHA aes-auth-pass AES aes-priv-pass\nrouser aesuser priv"},
};

// Rebuilds the agent-side password from the first three letters of the name, so "md5user" gives
// "md5-auth-pass". This matches only because every agentLine follows that pattern. A user with
// authNone gets an empty string.
std::string authPassword(const User& user) {
  return user.auth == authNone ? std::string() : std::string(user.name).substr(0, 3) + "-auth-pass";
}

// Same derivation for privacy, so "aesuser" gives "aes-priv-pass". A user with privNone gets an
// empty string.
std::string privPassword(const User& user) {
  return user.priv == privNone ? std::string() : std::string(user.name).substr(0, 3) + "-priv-pass";
}

// Joins every user's lines, each ending in a newline, into the single configuration text the agent
// starts with.
std::string agentConfig() {
  std::string config;
  for (const User& user : kUsers) {
    config += std::string(user.agentLine) + "\n";
  }
  return config;
}

class MPv3SnmpdTest : public ::testing::Test {
 protected:
  // One agent process serves the whole suite. Its start result is stored rather than asserted, so
  // each test can fail on it and print the agent's log.
  static void SetUpTestSuite() {
    agent_ = new SnmpdProcess();
    started_ = agent_->start(agentConfig());
  }
  // Deleting the process object is what stops the agent. The pointer is cleared so nothing later
  // reaches a freed process.
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
  }

  // A fresh MPv3 per test, with local engine ID "Tovarin". The users have to be in its USM before
  // any get, or requests could not be secured at their level.
  void SetUp() override {
    ASSERT_TRUE(started_) << agent_->log();
    int32_t status = 0;
    mp_ = std::make_unique<MPv3>(OctetStr("Tovarin"), 0, status);
    ASSERT_EQ(status, MpSuccess);
    for (const User& user : kUsers) {
      ASSERT_EQ(mp_->usm()->addUser(OctetStr(user.name), user.auth, user.priv,
                                    OctetStr(authPassword(user).c_str()),
                                    OctetStr(privPassword(user).c_str())),
                UsmSuccess);
    }
  }

  // The short timeout and single retry keep a failing case quick. The target names no engine ID,
  // so the first get to an address has to discover it.
  static UTarget targetFor(const std::string& address, const User& user) {
    UTarget target{UdpAddress(address.c_str())};
    target.setVersion(version3);
    target.setTimeout(200);
    target.setRetries(1);
    target.setSecurityName(user.name);
    target.setSecurityModel(securityModelUsm);
    return target;
  }

  // The level on the PDU has to match what the agent grants the user (noauth, auth or priv). The
  // response is later checked to carry the same level back.
  static Pdu getPdu(int32_t level) {
    Pdu pdu;
    pdu.addBinding(VarBind(Oid(kSysDescr0)));
    pdu.setSecurityLevel(level);
    return pdu;
  }

  static SnmpdProcess* agent_;
  static bool started_;
  // Owned per test. Resetting it between tests leaves room for the next instance.
  std::unique_ptr<MPv3> mp_;
};

SnmpdProcess* MPv3SnmpdTest::agent_ = nullptr;
bool MPv3SnmpdTest::started_ = false;

TEST_F(MPv3SnmpdTest, GetWithDiscoveryAtEveryLevelOverBothFamilies) {
  // The same users are run over IPv4 first and then over IPv6, each with its own session.
  for (bool ipv6 : {false, true}) {
    const std::string address = ipv6 ? agent_->ipv6Address() : agent_->ipv4Address();
    int32_t status = -1;
    // The session is opened for the family under test, matching the address picked above.
    Snmp snmp(status, 0, ipv6);
    ASSERT_EQ(status, StatusSuccess);
    for (const User& user : kUsers) {
      SCOPED_TRACE(address + " " + user.name);
      UTarget target = targetFor(address, user);
      Pdu pdu = getPdu(user.level);
      // get blocks until the agent answers and overwrites pdu with the response, which is why the
      // response checks below read pdu itself.
      ASSERT_EQ(snmp.get(pdu, target), StatusSuccess) << agent_->log();
      EXPECT_EQ(pdu.pduType(), kResponsePdu);
      EXPECT_EQ(pdu.securityLevel(), user.level);
      VarBind answer;
      ASSERT_TRUE(pdu.getBinding(answer, 0));
      EXPECT_EQ(answer.valueSyntax(), kSyntaxOctets);
      // Discovery left the agent's engine ID in the caller's target.
      EXPECT_GT(target.engineId().byteCount(), 0u);

      // The next request to the address needs no discovery: the engine ID
      // comes from the table even for a fresh target.
      OctetStr known;
      // The table is keyed by address, so a UdpAddress built from the same text finds the row that
      // discovery wrote.
      UdpAddress udp(address.c_str());
      ASSERT_TRUE(knownEngineIdOf(udp, known));
      EXPECT_EQ(known, target.engineId());
      UTarget fresh = targetFor(address, user);
      Pdu again = getPdu(user.level);
      ASSERT_EQ(snmp.get(again, fresh), StatusSuccess);
      EXPECT_EQ(fresh.engineId(), target.engineId());
    }
    // Every answered request left the cache.
    EXPECT_EQ(mp_->cacheSize(), 0u);
  }
}

TEST_F(MPv3SnmpdTest, WrongPasswordAndUnknownUserFail) {
  int32_t status = -1;
  Snmp snmp(status, 0, false);
  ASSERT_EQ(status, StatusSuccess);
  // Adding shauser again with another password gives the manager a key the agent's user does not
  // share, so its digest fails on the agent.
  ASSERT_EQ(mp_->usm()->addUser(OctetStr("shauser"), authSHA, privNone,
                                OctetStr("not-the-password"), OctetStr()),
            UsmSuccess);
  // ghost exists only on the manager side; the agent configuration never creates it.
  ASSERT_EQ(mp_->usm()->addUser(OctetStr("ghost"), authSHA, privNone, OctetStr("ghost-auth-pass"),
                                OctetStr()),
            UsmSuccess);
  const struct {
    const char* name;
    const char* report;
  } cases[] = {
      {"shauser", "1.3.6.1.6.3.15.1.1.5.0"},  // usmStatsWrongDigests
      {"ghost", "1.3.6.1.6.3.15.1.1.3.0"},    // usmStatsUnknownUserNames
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The agent line is left empty because only the name goes into the target.
    const User user{c.name, authNoPriv, authSHA, privNone, ""};
    UTarget target = targetFor(agent_->ipv4Address(), user);
    Pdu pdu = getPdu(authNoPriv);
    // The agent's report is the answer the caller gets.
    EXPECT_EQ(snmp.get(pdu, target), StatusSuccess);
    EXPECT_EQ(pdu.pduType(), kReportPdu);
    VarBind binding;
    ASSERT_TRUE(pdu.getBinding(binding, 0));
    EXPECT_TRUE(binding.getName() == c.report);
  }
  // Report answers also remove the request's outstanding row.
  EXPECT_EQ(mp_->cacheSize(), 0u);
}

}  // namespace
