/*
 * Tests USM message handling between two USM instances built in the fixture: a manager and an
 * agent that is authoritative for kAgentEngine, both holding the same users. Tests either let the
 * manager produce a message with send, or hand-build one with msg and params, then give it to the
 * agent's receive. They check the result code, the security state, the statistics counters and the
 * bytes that come out. Time comes from gNow through fakeClock, so a test moves an engine's clock
 * just by adding seconds to gNow. Counters are compared as whole Counters values, so a test also
 * fails when an unexpected counter moves.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "UsmTestSupport.h"
#include "security/AuthPrivSuite.h"
#include "security/USM.h"
#include "base/StatusCode.h"

using namespace tovarin;

namespace {

using namespace usmtest;

// kAgentEngine is the engine the agent is authoritative for, and request always addresses it. Both
// IDs are under the 32-byte limit that later tests probe with 33 bytes.
const Bytes kManagerEngine = bytesOf("manager-engine");
const Bytes kAgentEngine = bytesOf("agent-engine-0001");
// Every user on both sides shares these passwords unless a test gives others. That is why the
// manager's keys localized for kAgentEngine equal the agent's own.
const std::string kAuthPassword = "maplesyrup-auth";
const std::string kPrivPassword = "maplesyrup-priv";

// name is also the user name that SetUp registers for this protocol pair, so a test picks a
// protocol combination just by naming the user.
struct Protocols {
  int32_t auth;
  int32_t priv;
  const char* name;
};

// Twelve pairs: each of the two authentication protocols with each of the six privacy protocols.
const Protocols kAllProtocols[] = {
    {authMD5, privDES, "md5-des"},       {authMD5, priv3DES, "md5-3des"},
    {authMD5, privAES128, "md5-aes128"}, {authMD5, privAES192, "md5-aes192"},
    {authMD5, privAES256, "md5-aes256"}, {authMD5, privIDEA, "md5-idea"},
    {authSHA, privDES, "sha-des"},       {authSHA, priv3DES, "sha-3des"},
    {authSHA, privAES128, "sha-aes128"}, {authSHA, privAES192, "sha-aes192"},
    {authSHA, privAES256, "sha-aes256"}, {authSHA, privIDEA, "sha-idea"},
};

// msg assembles a v3 message around given security parameters.
Bytes msg(int32_t level, const Bytes& parameters, const Bytes& msgData) {
  // Wraps the parameters as an OCTET STRING and appends msgData unchanged. Nothing is signed or
  // encrypted here, so a MAC or ciphertext must already be inside parameters and msgData.
  return tlv(kBerSequence,
             concat({integer(3), headerData(level), tlv(kBerOctetString, parameters), msgData}));
}

// params builds msgSecurityParameters from its fields.
Bytes params(const Bytes& engineId, int32_t boots, int32_t time, const std::string& user,
             const Bytes& auth = {}, const Bytes& priv = {}) {
  // Fields go in wire order: engine ID, boots, time, user name, authentication parameters, privacy
  // parameters. The defaults give empty auth and priv strings, which is the form the discovery
  // request is compared against.
  return tlv(kBerSequence, concat({tlv(kBerOctetString, engineId), integer(boots), integer(time),
                                   tlv(kBerOctetString, bytesOf(user)), tlv(kBerOctetString, auth),
                                   tlv(kBerOctetString, priv)}));
}

// parsedParams reads msgSecurityParameters back out of a sent message.
UsmSecurityParameters parsedParams(const Bytes& message) {
  // Failures are reported with EXPECT, not ASSERT, so a caller gets a default-constructed result
  // and keeps running rather than stopping.
  const MessageParts parts = splitMessage(message);
  UsmSecurityParameters parsed;
  EXPECT_TRUE(parts.ok);
  EXPECT_EQ(parseUsmSecurityParameters(
                UsmSpan(message.data() + parts.parametersPosition, parts.parametersLength), parsed),
            UsmSuccess);
  return parsed;
}

// Everything from msgDataPosition to the end. Under authPriv this is the encryptedPDU OCTET
// STRING; otherwise it is the plain scoped PDU.
Bytes msgDataOf(const Bytes& message) {
  const MessageParts parts = splitMessage(message);
  return Bytes(message.begin() + parts.msgDataPosition, message.end());
}

// These overloads turn library byte types into Bytes, so EXPECT_EQ compares plain vectors and
// prints the differences.
Bytes toBytes(const UsmBytes& bytes) { return Bytes(bytes.begin(), bytes.end()); }
Bytes toBytes(const OctetStr& text) { return Bytes(text.octets().begin(), text.octets().end()); }

// A manager (not authoritative) and an agent (authoritative for
// kAgentEngine) that share the same users.
class USMMessageTest : public ::testing::Test {
 protected:
  // The fake clock is fixed before either USM is built. Every test therefore starts from the same
  // time and moves only by what it adds.
  void SetUp() override {
    gNow = 1700000000;
    manager_ = makeUsm(kManagerEngine, 0);
    agent_ = makeUsm(kAgentEngine, 0);
    for (const Protocols& p : kAllProtocols) {
      addBoth(p.name, p.auth, p.priv);
    }
    // "plain" has neither protocol and empty passwords. It serves the noAuthNoPriv tests and the
    // outgoing refusal of authentication without a protocol.
    addBoth("plain", authNone, privNone, "", "");
  }

  // Each call gives a fresh USM. Tests that need a different boots value, or counters starting
  // from zero, build their own agent with this.
  static std::unique_ptr<USM> makeUsm(const Bytes& engineId, int32_t boots) {
    int32_t status = 0;
    int32_t firstMessageId = 0;
    auto usm = std::make_unique<USM>(
        boots, OctetStr(engineId.data(), static_cast<uint32_t>(engineId.size())), nullptr,
        firstMessageId, status, fakeClock);
    EXPECT_EQ(status, UsmSuccess);
    return usm;
  }

  // ASSERT_EQ inside this void helper ends only the helper on failure. The calling test goes on,
  // and a later step then fails for the missing user.
  static void addUser(USM& usm, const std::string& name, int32_t auth, int32_t priv,
                      const std::string& authPw = kAuthPassword,
                      const std::string& privPw = kPrivPassword) {
    ASSERT_EQ(usm.addUser(OctetStr(name.c_str()), auth, priv, OctetStr(authPw.c_str()),
                          OctetStr(privPw.c_str())),
              UsmSuccess);
  }

  // Adds identical entries to both sides. The agent can only verify and decrypt what the manager
  // signed and encrypted if the protocols and passwords match.
  void addBoth(const std::string& name, int32_t auth, int32_t priv,
               const std::string& authPw = kAuthPassword,
               const std::string& privPw = kPrivPassword) {
    addUser(*manager_, name, auth, priv, authPw, privPw);
    addUser(*agent_, name, auth, priv, authPw, privPw);
  }

  // request is a message from the manager to the agent.
  Bytes request(const std::string& user, int32_t level, const Bytes& scoped = scopedPdu()) {
    // A failed send gives back whatever send returned; other tests show that this is an empty
    // message. The test is marked failed but keeps running.
    int32_t result = 0;
    Bytes message = send(*manager_, kAgentEngine, user, level, scoped, result);
    EXPECT_EQ(result, UsmSuccess);
    return message;
  }

  std::unique_ptr<USM> manager_;
  std::unique_ptr<USM> agent_;
};

// The plaintext comes back, with block-cipher padding (zero bytes) behind it.
void expectScopedPdu(const Bytes& received, const Bytes& sent) {
  // Block ciphers round the plaintext up to their block size. A 10-byte PDU under an 8-byte block,
  // for example, comes back as 16 bytes, and the six bytes after the PDU must be zero.
  ASSERT_GE(received.size(), sent.size());
  EXPECT_EQ(Bytes(received.begin(), received.begin() + static_cast<long>(sent.size())), sent);
  for (size_t i = sent.size(); i < received.size(); ++i) {
    EXPECT_EQ(received[i], 0) << i;
  }
}

// For each protocol pair and each level, a full exchange is run: manager to agent, then the
// agent's answer built from the state it received, back to the manager.
TEST_F(USMMessageTest, RoundTripAtEveryLevelWithEveryProtocol) {
  const Bytes requestPdu = scopedPdu();
  const Bytes responsePdu = scopedPdu("response-context");
  for (const Protocols& p : kAllProtocols) {
    for (int32_t level : {noAuthNoPriv, authNoPriv, authPriv}) {
      SCOPED_TRACE(testing::Message() << p.name << " level " << level);
      Bytes sent = request(p.name, level, requestPdu);
      ASSERT_FALSE(sent.empty());
      const UsmSecurityParameters outgoing = parsedParams(sent);
      // A MAC is 12 bytes whenever there is authentication, and the privacy parameters are 8 bytes
      // only with privacy; noAuthNoPriv leaves both empty.
      EXPECT_EQ(outgoing.authParametersLength, level > noAuthNoPriv ? 12u : 0u);
      EXPECT_EQ(outgoing.privParametersLength, level == authPriv ? 8u : 0u);
      // Only privacy changes msgData; at the two lower levels the scoped PDU travels as it was
      // given.
      if (level == authPriv) {
        EXPECT_NE(msgDataOf(sent), requestPdu);
      } else {
        EXPECT_EQ(msgDataOf(sent), requestPdu);
      }

      Received atAgent = receive(*agent_, sent, level);
      ASSERT_EQ(atAgent.result, UsmSuccess);
      EXPECT_EQ(toBytes(atAgent.securityEngineId), kAgentEngine);
      EXPECT_EQ(toBytes(atAgent.securityName), bytesOf(p.name));
      expectScopedPdu(atAgent.scopedPdu, requestPdu);
      // The state must carry exactly the keys the agent holds for this engine and user, because
      // the answer below is secured with them.
      auto agentKeys = agent_->findLocalizedUser(spanOf(kAgentEngine), spanOf(p.name));
      ASSERT_NE(agentKeys, nullptr);
      EXPECT_EQ(atAgent.state->securityLevel, level);
      EXPECT_EQ(atAgent.state->authProtocol, p.auth);
      EXPECT_EQ(atAgent.state->privProtocol, p.priv);
      EXPECT_EQ(toBytes(atAgent.state->authKey), toBytes(agentKeys->authKey));
      EXPECT_EQ(toBytes(atAgent.state->privKey), toBytes(agentKeys->privKey));

      // The answer reuses the request's user and keys through the state.
      int32_t result = 0;
      // The user name passed in is empty, so user and keys can only come from the moved state. The
      // next line checks that the right name went out.
      Bytes answer =
          send(*agent_, kAgentEngine, "", level, responsePdu, result, std::move(atAgent.state));
      ASSERT_EQ(result, UsmSuccess);
      EXPECT_EQ(parsedParams(answer).userNameSpan().size(), std::string(p.name).size());
      Received atManager = receive(*manager_, answer, level);
      ASSERT_EQ(atManager.result, UsmSuccess);
      EXPECT_EQ(toBytes(atManager.securityName), bytesOf(p.name));
      expectScopedPdu(atManager.scopedPdu, responsePdu);
    }
  }
  // A whole run over every pair and level must leave every counter at zero on both sides.
  EXPECT_EQ(countersOf(*agent_), Counters{});
  EXPECT_EQ(countersOf(*manager_), Counters{});
}

// The message is laid out from measured lengths: scoped PDUs on both sides
// of every length-form boundary of the message, the parameters and the
// encrypted PDU come back whole, padded by the block ciphers.
TEST_F(USMMessageTest, LayoutHoldsAcrossLengthForms) {
  // Covers a DES user and an AES user at all three levels. The content sizes put the scoped PDU,
  // the parameters, the ciphertext and the whole message on both sides of the points where a BER
  // definite length grows by a byte. For example, 127 and 128 content bytes straddle the switch
  // from one length byte to 0x81 plus one byte.
  for (const char* user : {"sha-aes128", "md5-des"}) {
    for (int32_t level : {noAuthNoPriv, authNoPriv, authPriv}) {
      for (size_t content : {0u,   40u,  60u,  61u,  62u,  63u,  64u,  65u,  70u,   120u,
                             125u, 126u, 127u, 128u, 180u, 190u, 191u, 192u, 193u,  194u,
                             195u, 196u, 250u, 253u, 254u, 255u, 256u, 257u, 1000u, 3900u}) {
        SCOPED_TRACE(testing::Message() << user << " level " << level << " " << content);
        // The filler is 0x2A rather than zero, so block-cipher zero padding cannot be mistaken for
        // content.
        const Bytes scoped = tlv(kBerSequence, Bytes(content, 0x2A));
        int32_t result = 0;
        Bytes sent = send(*manager_, kAgentEngine, user, level, scoped, result);
        ASSERT_EQ(result, UsmSuccess);
        // splitMessage finding every part shows that the lengths written into the headers agree
        // with the bytes actually laid out.
        const MessageParts parts = splitMessage(sent);
        ASSERT_TRUE(parts.ok);
        Received atAgent = receive(*agent_, sent, level);
        ASSERT_EQ(atAgent.result, UsmSuccess);
        expectScopedPdu(atAgent.scopedPdu, scoped);
      }
    }
  }
}

// FailingParts measure fine but cannot write one of their parts.
class FailingParts final : public V3MessageParts {
 public:
  explicit FailingParts(bool headerFails) : headerFails_(headerFails) {}
  uint32_t headerDataLength() const override { return 5; }
  bool writeHeaderData(uint8_t* at) const override {
    std::fill_n(at, 5, 0);
    return !headerFails_;
  }
  uint32_t scopedPduLength() const override { return 20; }
  // The scoped PDU write always fails. With headerFails false, the failure therefore comes after a
  // header that was written successfully.
  bool writeScopedPdu(uint8_t*) const override { return false; }

 private:
  bool headerFails_;
};

// Whichever part fails, the call must report UsmFailure and leave length at 0, so no partly
// written message is passed on.
TEST_F(USMMessageTest, PartsThatCannotBeWrittenFailTheMessage) {
  for (bool headerFails : {true, false}) {
    Bytes out(USM::workBufferSize);
    uint32_t length = 0;
    EXPECT_EQ(manager_->secureOutgoingMessage(FailingParts(headerFails), 4096, spanOf(kAgentEngine),
                                              spanOf("sha-aes128"), authPriv, nullptr, out, length),
              UsmFailure);
    EXPECT_EQ(length, 0u);
  }
}

TEST_F(USMMessageTest, DiscoveryRequestCarriesNothing) {
  int32_t result = 0;
  // An empty engine ID and an empty user ask for discovery. The message must be exactly the
  // hand-built one: zero boots and time, and no MAC or salt.
  Bytes sent = send(*manager_, {}, "", noAuthNoPriv, scopedPdu(), result);
  ASSERT_EQ(result, UsmSuccess);
  EXPECT_EQ(sent, msg(noAuthNoPriv, params({}, 0, 0, ""), scopedPdu()));

  // The agent counts it as an unknown engine and lowers the level.
  Received received = receive(*agent_, sent, noAuthNoPriv);
  EXPECT_EQ(received.result, UsmUnknownEngineId);
  EXPECT_EQ(agent_->usmStatsUnknownEngineIDs(), 1u);
  // The state is lowered to noAuthNoPriv, so whatever answers the discovery goes out without
  // authentication.
  EXPECT_EQ(received.state->securityLevel, noAuthNoPriv);
  EXPECT_EQ(received.securityName.byteCount(), 0u);
}

TEST_F(USMMessageTest, FirstAuthenticatedRequestAddsTheEngineWithZeroes) {
  // One row exists before any request. Securing for the unknown kAgentEngine adds the second row.
  EXPECT_EQ(manager_->timeTable().rowCount(), 1u);
  gNow += 1000;
  Bytes sent = request("md5-des", authNoPriv);
  EXPECT_EQ(manager_->timeTable().rowCount(), 2u);
  const UsmSecurityParameters outgoing = parsedParams(sent);
  EXPECT_EQ(outgoing.engineBoots, 0);
  EXPECT_EQ(outgoing.engineTime, 0);
  // The estimate of the engine's time runs on from there.
  gNow += 10;
  sent = request("md5-des", authNoPriv);
  EXPECT_EQ(parsedParams(sent).engineTime, 10);
  EXPECT_EQ(manager_->timeTable().rowCount(), 2u);
  // noAuthNoPriv always carries zeroes.
  EXPECT_EQ(parsedParams(request("md5-des", noAuthNoPriv)).engineTime, 0);
}

TEST_F(USMMessageTest, MacCoversTheWholeMessage) {
  Bytes sent = request("sha-aes128", authPriv);
  const UsmSecurityParameters outgoing = parsedParams(sent);
  // The MAC sits at the parameters' position within the message plus its offset within the
  // parameters.
  const uint32_t macPosition =
      splitMessage(sent).parametersPosition + outgoing.authParametersOffset;
  // Recompute the MAC with the 12 bytes zeroed: it must be what was sent.
  auto keys = manager_->findLocalizedUser(spanOf(kAgentEngine), spanOf("sha-aes128"));
  ASSERT_NE(keys, nullptr);
  Bytes copy = sent;
  std::fill_n(copy.begin() + macPosition, 12, 0);
  // signMessage writes the MAC at macPosition over the whole copy. If the result matches what was
  // sent, the original MAC covered every byte, header and encrypted data included.
  ASSERT_EQ(manager_->suite().signMessage(authSHA, keys->authKey.data(),
                                          static_cast<uint32_t>(keys->authKey.size()), copy.data(),
                                          static_cast<uint32_t>(copy.size()), macPosition),
            UsmSuccess);
  EXPECT_EQ(copy, sent);
}

// Which counter a failure code moves (RFC 3414 3.2).
Counters expectedCounters(Counters before, int32_t result) {
  switch (result) {
    case UsmAuthenticationFailure:
      ++before.wrongDigests;
      break;
    case UsmUnknownUserName:
      ++before.unknownUserNames;
      break;
    case UsmUnknownEngineId:
      ++before.unknownEngineIds;
      break;
    case UsmUnsupportedSecurityLevel:
    case UsmUnsupportedAuthProtocol:
    case UsmUnsupportedPrivProtocol:
      ++before.unsupportedSecLevels;
      break;
    case UsmDecryptionError:
      ++before.decryptionErrors;
      break;
    default:
      break;
  }
  return before;
}

// Each byte of three real messages is flipped in turn. Outside the parameters only an
// authentication failure is acceptable; inside them, parse and lookup failures are acceptable too.
TEST_F(USMMessageTest, AnyFlippedByteFailsWithItsCounter) {
  struct Case {
    const char* user;
    int32_t level;
  } cases[] = {{"md5-des", authNoPriv}, {"sha-aes128", authPriv}, {"md5-idea", authPriv}};
  const std::set<int32_t> allowed = {UsmAuthenticationFailure, UsmParseError, UsmUnknownUserName,
                                     UsmUnknownEngineId};
  for (const Case& c : cases) {
    const Bytes original = request(c.user, c.level);
    const MessageParts parts = splitMessage(original);
    const uint32_t parametersEnd = parts.parametersPosition + parts.parametersLength;
    const uint64_t digests = agent_->passwordDigestCount();
    for (size_t i = 0; i < original.size(); ++i) {
      SCOPED_TRACE(testing::Message() << c.user << " byte " << i);
      Bytes flipped = original;
      flipped[i] ^= 0xff;
      const Counters before = countersOf(*agent_);
      Received received = receive(*agent_, flipped, c.level, &parts);
      // parametersEnd is one past the last parameter byte, so the test is a half-open range.
      const bool inParameters = i >= parts.parametersPosition && i < parametersEnd;
      if (inParameters) {
        EXPECT_TRUE(allowed.count(received.result)) << received.result;
      } else {
        EXPECT_EQ(received.result, UsmAuthenticationFailure);
      }
      EXPECT_EQ(countersOf(*agent_), expectedCounters(before, received.result));
    }
    // Forged engine IDs were localized from the cached digests.
    EXPECT_EQ(agent_->passwordDigestCount(), digests);
  }
}

TEST_F(USMMessageTest, MacMustBeTwelveBytes) {
  const Bytes original = request("md5-des", authNoPriv);
  const UsmSecurityParameters sent = parsedParams(original);
  const Bytes scoped = msgDataOf(original);
  struct Case {
    uint32_t macLength;
    int32_t result;
    uint32_t wrongDigests;
  } cases[] = {{11, UsmAuthenticationFailure, 1},
               {13, UsmAuthenticationFailure, 1},
               {0, UsmAuthenticationFailure, 1},
               {128, UsmAuthenticationFailure, 1},
               {129, UsmParseError, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macLength);
    // A fresh agent per case lets wrongDigests be compared with absolute values, 1 or 0.
    auto agent = makeUsm(kAgentEngine, 0);
    addUser(*agent, "md5-des", authMD5, privDES);
    // Boots and time are copied from a real request, so the time window passes and only the MAC
    // length decides the result.
    Bytes message = msg(authNoPriv,
                        params(kAgentEngine, sent.engineBoots, sent.engineTime, "md5-des",
                               Bytes(c.macLength, 0x11)),
                        scoped);
    Received received = receive(*agent, message, authNoPriv);
    EXPECT_EQ(received.result, c.result);
    EXPECT_EQ(agent->usmStatsWrongDigests(), c.wrongDigests);
    // After an authentication failure the state is lowered to noAuthNoPriv, as after discovery.
    if (c.result == UsmAuthenticationFailure) {
      EXPECT_EQ(received.state->securityLevel, noAuthNoPriv);
    }
  }
}

TEST_F(USMMessageTest, UnknownUserNames) {
  addUser(*manager_, "ghost", authMD5, privNone);
  addUser(*manager_, "half", authMD5, privNone);
  // Known to the agent, but its keys cannot be localized; the security name
  // out is then the mapped one (here equal to the user name).
  addUser(*agent_, "half", authNone, privDES);
  // "ghost" is unknown to the agent. "half" is known but has no authentication protocol there, so
  // the manager's authNoPriv request cannot be checked. Both count as unknown user names.
  for (const std::string user : {"ghost", "half"}) {
    SCOPED_TRACE(user);
    const uint32_t before = agent_->usmStatsUnknownUserNames();
    Bytes sent = request(user, authNoPriv);
    Received received = receive(*agent_, sent, authNoPriv);
    EXPECT_EQ(received.result, UsmUnknownUserName);
    EXPECT_EQ(agent_->usmStatsUnknownUserNames(), before + 1);
    EXPECT_EQ(toBytes(received.securityName), bytesOf(user));
  }
  // Sending for a user that is not configured fails the same way.
  int32_t result = 0;
  EXPECT_TRUE(send(*manager_, kAgentEngine, "nobody", authNoPriv, scopedPdu(), result).empty());
  EXPECT_EQ(result, UsmUnknownUserName);
}

TEST_F(USMMessageTest, EmptyEngineIdIsAnUnknownEngine) {
  // The user and a 12-byte MAC are present, but the empty engine ID alone decides the result.
  Bytes message = msg(authNoPriv, params({}, 0, 0, "md5-des", Bytes(12, 0)), scopedPdu());
  Received received = receive(*agent_, message, authNoPriv);
  EXPECT_EQ(received.result, UsmUnknownEngineId);
  // Exactly one counter moves. The security name is still returned, while the engine ID stays
  // empty.
  EXPECT_EQ(countersOf(*agent_), (Counters{0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(toBytes(received.securityName), bytesOf("md5-des"));
  EXPECT_EQ(received.state->securityLevel, noAuthNoPriv);
  EXPECT_EQ(received.securityEngineId.byteCount(), 0u);
}

// One byte over the 32-byte limit is refused as a parse error before any digest, user row, time
// row or counter is touched.
TEST_F(USMMessageTest, EngineIdOf33BytesIsRefusedBeforeLocalization) {
  const uint64_t digests = agent_->passwordDigestCount();
  const uint32_t userRows = agent_->userTable().rowCount();
  const uint32_t engineRows = agent_->timeTable().rowCount();
  Bytes message =
      msg(authNoPriv, params(Bytes(33, 0x42), 0, 0, "md5-des", Bytes(12, 0)), scopedPdu());
  Received received = receive(*agent_, message, authNoPriv);
  EXPECT_EQ(received.result, UsmParseError);
  EXPECT_EQ(agent_->passwordDigestCount(), digests);
  EXPECT_EQ(agent_->userTable().rowCount(), userRows);
  EXPECT_EQ(agent_->timeTable().rowCount(), engineRows);
  EXPECT_EQ(countersOf(*agent_), Counters{});
}

TEST_F(USMMessageTest, AgentRefusesWrongBootsAndTheManagerResynchronises) {
  // This agent starts at boots 1, while the manager has never heard of the engine and sends boots
  // 0 and time 0.
  auto agent = makeUsm(kAgentEngine, 1);
  addUser(*agent, "sha-aes128", authSHA, privAES128);
  gNow += 500;  // agent time 500, the manager still believes 0

  Bytes sent = request("sha-aes128", authPriv);
  Received late = receive(*agent, sent, authPriv);
  EXPECT_EQ(late.result, UsmNotInTimeWindow);
  EXPECT_EQ(countersOf(*agent), (Counters{0, 1, 0, 0, 0, 0}));
  // Still encrypted, but the user is known and the state can sign a report.
  EXPECT_EQ(late.scopedPdu, msgDataOf(sent));
  EXPECT_EQ(toBytes(late.securityName), bytesOf("sha-aes128"));
  EXPECT_EQ(late.state->authProtocol, authSHA);
  EXPECT_FALSE(late.state->authKey.empty());

  // The agent's answer (a report, in practice) carries its boots and time;
  // the manager adopts them because the boots are newer.
  int32_t result = 0;
  Bytes report = send(*agent, kAgentEngine, "", authNoPriv, scopedPdu("report"), result,
                      std::move(late.state));
  ASSERT_EQ(result, UsmSuccess);
  Received atManager = receive(*manager_, report, authNoPriv);
  ASSERT_EQ(atManager.result, UsmSuccess);
  int32_t boots = 0;
  int32_t time = 0;
  ASSERT_EQ(manager_->timeTable().engineTimeFor(spanOf(kAgentEngine), boots, time), UsmSuccess);
  EXPECT_EQ(boots, 1);
  EXPECT_EQ(time, 500);

  // With boots 1 and time 500 adopted, the new request falls inside the agent's window.
  sent = request("sha-aes128", authPriv);
  Received retry = receive(*agent, sent, authPriv);
  EXPECT_EQ(retry.result, UsmSuccess);
  expectScopedPdu(retry.scopedPdu, scopedPdu());
}

TEST_F(USMMessageTest, AgentWindowIs150Seconds) {
  for (int64_t lag : {150, 151}) {
    SCOPED_TRACE(lag);
    // Both sides start afresh: the manager believes the agent's time is 0.
    manager_ = makeUsm(kManagerEngine, 0);
    addUser(*manager_, "md5-des", authMD5, privDES);
    auto agent = makeUsm(kAgentEngine, 0);
    addUser(*agent, "md5-des", authMD5, privDES);
    Bytes sent = request("md5-des", authNoPriv);
    gNow += lag;  // the message now lies lag seconds in the agent's past
    EXPECT_EQ(receive(*agent, sent, authNoPriv).result,
              lag <= 150 ? UsmSuccess : UsmNotInTimeWindow);
  }
}

// The agent's entries allow less than the manager asks for: no privacy for lowuser, and no
// authentication for noauth. Each refusal adds one to the unsupported-levels counter.
TEST_F(USMMessageTest, UnsupportedSecurityLevels) {
  addUser(*manager_, "lowuser", authMD5, privDES);
  addUser(*agent_, "lowuser", authMD5, privNone);
  addUser(*manager_, "noauth", authMD5, privNone);
  addUser(*agent_, "noauth", authNone, privNone);
  struct Case {
    const char* user;
    int32_t level;
  } cases[] = {{"lowuser", authPriv}, {"noauth", authNoPriv}};
  uint32_t expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    Bytes sent = request(c.user, c.level);
    EXPECT_EQ(receive(*agent_, sent, c.level).result, UsmUnsupportedSecurityLevel);
    EXPECT_EQ(agent_->usmStatsUnsupportedSecLevels(), ++expected);
  }
  // Outgoing: privacy or authentication asked of protocol none.
  int32_t result = 0;
  // Outgoing checks use the agent's own entries. lowuser has privNone there, and "plain" has
  // authNone.
  EXPECT_TRUE(send(*agent_, kManagerEngine, "lowuser", authPriv, scopedPdu(), result).empty());
  EXPECT_EQ(result, UsmUnsupportedSecurityLevel);
  EXPECT_TRUE(send(*agent_, kManagerEngine, "plain", authNoPriv, scopedPdu(), result).empty());
  EXPECT_EQ(result, UsmUnsupportedSecurityLevel);
}

TEST_F(USMMessageTest, DecryptionFailures) {
  // A plaintext that is not a SEQUENCE.
  const Bytes notSequence = tlv(kBerOctetString, bytesOf("hello"));
  // Encryption succeeds, but the decrypted text does not start with a SEQUENCE. The agent gives
  // back the ciphertext unchanged as the scoped PDU.
  Bytes sent = request("sha-aes128", authPriv, notSequence);
  Received received = receive(*agent_, sent, authPriv);
  EXPECT_EQ(received.result, UsmDecryptionError);
  EXPECT_EQ(countersOf(*agent_), (Counters{0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(received.scopedPdu, msgDataOf(sent));

  // Privacy claimed for a message that carries no salt.
  sent = request("md5-des", authNoPriv, tlv(kBerOctetString, Bytes(13, 1)));
  // receive is told authPriv although the message was sent at authNoPriv. The msgData is an OCTET
  // STRING, but there is no salt to decrypt with.
  EXPECT_EQ(receive(*agent_, sent, authPriv).result, UsmDecryptionError);
  EXPECT_EQ(agent_->usmStatsDecryptionErrors(), 2u);

  // Privacy claimed for a plain scoped PDU: not an encryptedPDU at all.
  sent = request("md5-des", authNoPriv);
  // Here msgData is a plain SEQUENCE and not an OCTET STRING at all. This counts as a parse error,
  // and the decryption counter stays at 2.
  EXPECT_EQ(receive(*agent_, sent, authPriv).result, UsmParseError);
  EXPECT_EQ(countersOf(*agent_), (Counters{0, 0, 0, 0, 0, 2}));
}

TEST_F(USMMessageTest, EmptyUserNameWithoutSecurityPasses) {
  const Bytes scoped = scopedPdu();
  Bytes message = msg(noAuthNoPriv, params(kAgentEngine, 0, 0, ""), scoped);
  Received received = receive(*agent_, message, noAuthNoPriv);
  ASSERT_EQ(received.result, UsmSuccess);
  EXPECT_EQ(received.securityName.byteCount(), 0u);
  EXPECT_EQ(received.scopedPdu, scoped);
  // The response limit is 4096 minus everything in the message that is not the scoped PDU.
  EXPECT_EQ(received.maxResponseSize, 4096 - static_cast<int32_t>(message.size() - scoped.size()));
}

TEST_F(USMMessageTest, MaximumResponseSize) {
  // A 300-byte message around a 200-byte scoped PDU leaves 3996 bytes.
  Bytes scoped = tlv(kBerSequence, Bytes(197, 0));
  ASSERT_EQ(scoped.size(), 200u);
  Bytes message = msg(noAuthNoPriv, params(kAgentEngine, 0, 0, "plain"), scoped);
  // Pad the user-free header so that the whole message is 300 bytes.
  const size_t missing = 300 - message.size();
  message = msg(noAuthNoPriv, params(kAgentEngine, 0, 0, "plain", {}, Bytes(missing, 0)), scoped);
  ASSERT_EQ(message.size(), 300u);
  EXPECT_EQ(receive(*agent_, message, noAuthNoPriv).maxResponseSize, 3996);
  // The 100-byte overhead is taken from whichever limit applies: 4096 gives 3996, and the 1000
  // passed to receive gives 900.
  EXPECT_EQ(receive(*agent_, message, noAuthNoPriv, nullptr, 1000).maxResponseSize, 900);
}

TEST_F(USMMessageTest, OutgoingLimits) {
  int32_t result = 0;
  // The message must fit msgMaxSize.
  Bytes full = request("md5-des", authPriv);
  // The same user, level and PDU give a message of the same size. msgMaxSize one byte below that
  // size fails, and exactly that size succeeds.
  EXPECT_TRUE(send(*manager_, kAgentEngine, "md5-des", authPriv, scopedPdu(), result, nullptr,
                   static_cast<int32_t>(full.size()) - 1)
                  .empty());
  EXPECT_EQ(result, UsmFailure);
  EXPECT_FALSE(send(*manager_, kAgentEngine, "md5-des", authPriv, scopedPdu(), result, nullptr,
                    static_cast<int32_t>(full.size()))
                   .empty());

  // A user name over 32 bytes cannot go out.
  const std::string longName(33, 'x');
  // Adding a 33-byte name is accepted; only sending with it is refused.
  addUser(*manager_, longName, authMD5, privNone);
  EXPECT_TRUE(send(*manager_, kAgentEngine, longName, authNoPriv, scopedPdu(), result).empty());
  EXPECT_EQ(result, UsmFailure);

  // Neither can an engine ID over 32 bytes (no keys exist for it).
  EXPECT_TRUE(send(*manager_, Bytes(33, 1), "md5-des", authNoPriv, scopedPdu(), result).empty());
  EXPECT_NE(result, UsmSuccess);
  // A state that already names the user skips the key lookup, yet the 33-byte engine ID is still
  // refused.
  auto state = USM::newSecurityState();
  state->securityName = usm::bytesOf(spanOf("md5-des"));
  EXPECT_TRUE(
      send(*agent_, Bytes(33, 1), "", noAuthNoPriv, scopedPdu(), result, std::move(state)).empty());
  EXPECT_EQ(result, UsmFailure);
}

TEST_F(USMMessageTest, StateWithoutSecurityNameMapsTheArgument) {
  auto state = USM::newSecurityState();
  int32_t result = 0;
  // The state has no security name, so the name passed in is the one written into the message.
  Bytes answer =
      send(*agent_, kAgentEngine, "md5-des", noAuthNoPriv, scopedPdu(), result, std::move(state));
  ASSERT_EQ(result, UsmSuccess);
  const UsmSecurityParameters sent = parsedParams(answer);
  EXPECT_EQ(Bytes(sent.userNameSpan().begin(), sent.userNameSpan().end()), bytesOf("md5-des"));
}

// Random security parameters inside otherwise valid messages: only codes
// come back, nothing passes authentication, and forged engine IDs never
// cost a password digest.
TEST_F(USMMessageTest, RandomSecurityParametersOnlyYieldCodes) {
  // The fixed seed makes all 3000 rounds the same on every run. Every third round uses fresh
  // random bytes of 0 to 119; the others make 1 to 3 XOR edits to the valid parameters. Each
  // edit's mask is between 1 and 255, so a single edit always changes its byte.
  std::mt19937 random(77);
  const Bytes original = request("sha-aes128", authPriv);
  const MessageParts parts = splitMessage(original);
  const Bytes validParameters(original.begin() + parts.parametersPosition,
                              original.begin() + parts.parametersPosition + parts.parametersLength);
  const Bytes msgData = msgDataOf(original);
  const uint64_t digests = agent_->passwordDigestCount();
  const std::set<int32_t> allowed = {UsmUnsupportedSecurityLevel,
                                     UsmUnknownUserName,
                                     UsmDecryptionError,
                                     UsmAuthenticationFailure,
                                     UsmParseError,
                                     UsmUnknownEngineId,
                                     UsmUnsupportedAuthProtocol,
                                     UsmUnsupportedPrivProtocol};
  for (int round = 0; round < 3000; ++round) {
    Bytes parameters;
    if (round % 3 == 0) {
      parameters.resize(random() % 120);
      for (uint8_t& byte : parameters) {
        byte = static_cast<uint8_t>(random());
      }
    } else {
      parameters = validParameters;
      const int edits = 1 + static_cast<int>(random() % 3);
      for (int e = 0; e < edits; ++e) {
        parameters[random() % parameters.size()] ^= static_cast<uint8_t>(1 + random() % 255);
      }
      if (parameters == validParameters) {
        continue;  // two edits cancelled out
      }
    }
    // Every fourth round is sent at authNoPriv. Round 0, for example, is random bytes at
    // authNoPriv, and round 1 is edited parameters at authPriv.
    const int32_t level = round % 4 == 0 ? authNoPriv : authPriv;
    Bytes message = msg(level, parameters, msgData);
    Received received = receive(*agent_, message, level);
    // UsmSuccess and UsmNotInTimeWindow are not in the allowed set. Any round that passed
    // authentication, or got as far as the time check, would fail here.
    ASSERT_TRUE(allowed.count(received.result)) << round << ": " << received.result;
  }
  EXPECT_EQ(agent_->passwordDigestCount(), digests);
}

TEST_F(USMMessageTest, InconsistentPositionsAreRefused) {
  Bytes sent = request("md5-des", authNoPriv);
  const MessageParts parts = splitMessage(sent);
  // The arguments to processIncomingMessage are the maximum size, the parameters span, the
  // parameters' position in the message, the level, the whole message and msgData, followed by the
  // outputs.
  const UsmSpan whole(sent.data(), sent.size());
  UsmBytes plaintext;
  UsmSpan scoped;
  int32_t maxSize = 0;
  OctetStr engineId;
  OctetStr securityName;
  auto state = USM::newSecurityState();
  // The parameters' position would put the MAC past the end of the message.
  EXPECT_EQ(agent_->processIncomingMessage(
                4096, whole.subspan(parts.parametersPosition, parts.parametersLength),
                static_cast<uint32_t>(sent.size()), authNoPriv, whole,
                whole.subspan(parts.msgDataPosition), engineId, securityName, plaintext, scoped,
                maxSize, *state),
            UsmFailure);
  // msgData longer than the whole message.
  EXPECT_EQ(agent_->processIncomingMessage(
                4096, whole.subspan(parts.parametersPosition, parts.parametersLength),
                parts.parametersPosition, authNoPriv,
                whole.first(parts.parametersPosition + parts.parametersLength), whole, engineId,
                securityName, plaintext, scoped, maxSize, *state),
            UsmFailure);
}

// The received bytes are read in place and never written, whether the
// message is authentic or not; the scoped PDU is a view into the message
// without privacy and into the one plaintext buffer with it.
TEST_F(USMMessageTest, ReceivedBytesAreNeverWritten) {
  // The last byte of a message belongs to msgData, so tampering with it breaks only the MAC and
  // leaves the parsing intact.
  for (const auto& [user, level] :
       {std::pair{"md5-des", authNoPriv}, std::pair{"sha-aes128", authPriv}}) {
    SCOPED_TRACE(user);
    for (bool tampered : {false, true}) {
      Bytes sent = request(user, level);
      if (tampered) {
        sent.back() ^= 0x01;
      }
      const Bytes original = sent;
      const MessageParts parts = splitMessage(sent);
      const UsmSpan whole(sent.data(), sent.size());
      UsmBytes plaintext;
      UsmSpan scoped;
      int32_t maxSize = 0;
      OctetStr engineId;
      OctetStr securityName;
      auto state = USM::newSecurityState();
      const int32_t result = agent_->processIncomingMessage(
          4096, whole.subspan(parts.parametersPosition, parts.parametersLength),
          parts.parametersPosition, level, whole, whole.subspan(parts.msgDataPosition), engineId,
          securityName, plaintext, scoped, maxSize, *state);
      EXPECT_EQ(result, tampered ? UsmAuthenticationFailure : UsmSuccess);
      EXPECT_EQ(sent, original);
      const bool inMessage = scoped.data() >= sent.data() &&
                             scoped.data() + scoped.size() <= sent.data() + sent.size();
      const bool inPlaintext = !plaintext.empty() && scoped.data() >= plaintext.data() &&
                               scoped.data() + scoped.size() <= plaintext.data() + plaintext.size();
      // An untampered authPriv message decrypts, so the view points into plaintext. In every other
      // case, including a tampered authPriv message that is never decrypted, the view points into
      // the received bytes.
      EXPECT_TRUE(level == authPriv && !tampered ? inPlaintext : inMessage);
      ASSERT_FALSE(scoped.empty());
      // A tampered authPriv view still shows the encryptedPDU, whose first byte is the OCTET
      // STRING tag.
      EXPECT_EQ(scoped.front(), tampered && level == authPriv ? kBerOctetString : kBerSequence);
    }
  }
}

}  // namespace
