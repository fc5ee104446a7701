/*
 * Tests the Snmp session against fake agents: socket binding, request ID allocation, requests
 * refused before sending, retransmission and timeout, asynchronous callbacks and cancellation,
 * rejection of forged or broken answers, engine and broadcast discovery, notifications and the
 * message size limit. Synchronous calls block while a Responder thread receives the request at the
 * fake agent, decodes it and runs a script that sends back answers built by responseTo or the
 * codec fixture. Asynchronous calls are driven instead by polling the session's event hub,
 * directly or through pollUntil, until a CallbackLog records a call. The fake agent's receive
 * counts then show how many datagrams each case put on the wire.
 */
#include "session/Snmp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "CallbackLog.h"
#include "FakeAgent.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "base/StatusCode.h"
#include "codec/MessageFixture.h"
#include "codec/SnmpPacket.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"
#include "session/CEventHub.h"
#include "session/CSNMPMessageQueue.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "smi/SnmpUInt32.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

constexpr const char* kSysDescr0 = "1.3.6.1.2.1.1.1.0";

// A session bound to a port chosen by the system.
struct Session {
  // status precedes snmp so the constructor's result overwrites its -1; port 0 leaves the choice
  // of port to the system.
  explicit Session(bool ipv6 = false) : snmp(status, 0, ipv6) {}
  int32_t status = -1;
  Snmp snmp;
};

// A get request for one name, sysDescr.0 unless another is given; the binding carries no value.
Pdu getPdu(const char* oid = kSysDescr0) {
  Pdu pdu;
  pdu.addBinding(VarBind(Oid(oid)));
  return pdu;
}

// timeout and retries default to 10 and 0 so that a silent agent ends a request quickly; only the
// read community is set.
CTarget targetFor(const std::string& address, SnmpVersion version, int32_t timeout = 10,
                  int32_t retries = 0) {
  CTarget target{UdpAddress(address.c_str())};
  target.setVersion(version);
  target.setTimeout(timeout);
  target.setRetries(retries);
  target.setReadCommunity("public");
  return target;
}

// A request as the fake agent sees it.
struct Decoded {
  Pdu pdu;
  OctetStr community;
  // Filled by parseToPdu; responseTo reuses the community and version so each answer is framed
  // like the request it answers.
  int32_t version = version1;
};

// Turns a datagram into the request it carries; a load or parse failure returns false, so a
// Responder script only ever sees decodable requests.
bool decode(const std::vector<uint8_t>& bytes, Decoded& out) {
  SnmpPacket packet;
  if (packet.loadBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) {
    return false;
  }
  return packet.parseToPdu(out.pdu, out.community, out.version) == StatusSuccess;
}

// The encoded Response to a request: the request's bindings, each with the
// text value.
std::vector<uint8_t> responseTo(const Decoded& request, const char* value,
                                int32_t requestIdDelta = 0) {
  // requestIdDelta gives an answer whose ID is off by that amount, which the session must not
  // match to the request.
  Pdu answer;
  answer.setPduType(kResponsePdu);
  answer.setRequestId(request.pdu.requestId() + requestIdDelta);
  for (uint32_t i = 0; i < request.pdu.bindingCount(); ++i) {
    VarBind binding;
    (void)request.pdu.getBinding(binding, static_cast<int32_t>(i));
    binding.setValue(OctetStr(value));
    answer.addBinding(binding);
  }
  SnmpPacket packet;
  // An encoding failure gives an empty vector, which a caller can check before relying on the
  // answer.
  if (packet.buildFromPdu(answer, request.community, request.version) != 0) {
    return {};
  }
  return std::vector<uint8_t>(packet.bytes(), packet.bytes() + packet.length());
}

// Responder answers one request from its own thread while the session
// waits: when the agent receives a request that decodes, script runs with the
// datagram (its sender) and the decoded request.
class Responder {
 public:
  using Script = std::function<void(const FakeAgent::Datagram& request, const Decoded& decoded)>;
  // The thread starts at construction and holds agent by reference, so the agent must outlive the
  // Responder; declaring the Responder after the agent makes its destructor join first.
  Responder(FakeAgent& agent, Script script)
      : thread_([&agent, script = std::move(script)] {
          FakeAgent::Datagram request;
          Decoded decoded;
          // Waits up to 2 s for one datagram; on timeout or undecodable bytes the script does not
          // run and the thread just ends.
          if (agent.receive(request, 2000) && decode(request.bytes, decoded)) {
            script(request, decoded);
          }
        }) {}
  // Joining in the destructor keeps the thread from running past the objects its script captured.
  ~Responder() { join(); }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // join waits until the script has run (or the agent gave up waiting).
  void join() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }

 private:
  std::thread thread_;
};

// receiveDecoded waits up to 1 s for the agent's next datagram and decodes it.
bool receiveDecoded(FakeAgent& agent, FakeAgent::Datagram& request, Decoded& decoded) {
  return agent.receive(request, 1000) && decode(request.bytes, decoded);
}

// pollUntil runs the session's event loop until done() or about 5 s passed.
template <typename Done>
void pollUntil(Snmp& snmp, Done done) {
  // At most 100 polls of 50 ms, about 5 s, stopping as soon as done() holds.
  for (int i = 0; i < 100 && !done(); ++i) {
    (void)snmp.events().poll(50);
  }
}

TEST(Snmp, BindsOneSocketOfTheChosenFamily) {
  Session v4;
  ASSERT_EQ(v4.status, StatusSuccess);
  EXPECT_NE(v4.snmp.ipv4Socket(), kNoSocket);
  EXPECT_EQ(v4.snmp.ipv6Socket(), kNoSocket);
  // The counter starts inside the range IDs are drawn from: at least 1 and below 2147483647.
  EXPECT_GE(v4.snmp.requestIdCounter(), 1);
  EXPECT_LE(v4.snmp.requestIdCounter(), 2147483646);

  Session v6(true);
  ASSERT_EQ(v6.status, StatusSuccess);
  EXPECT_EQ(v6.snmp.ipv4Socket(), kNoSocket);
  EXPECT_NE(v6.snmp.ipv6Socket(), kNoSocket);
}

TEST(Snmp, PortInUseIsReported) {
  Session first;
  ASSERT_EQ(first.status, StatusSuccess);
  // A second session on the first one's port must fail, keep the system error and be left without
  // a socket.
  const uint16_t port = localPort(first.snmp.ipv4Socket());
  int32_t status = 0;
  Snmp second(status, port, false);
  EXPECT_EQ(status, StatusAddressInUse);
  EXPECT_EQ(second.lastSystemError(), EADDRINUSE);
  EXPECT_EQ(second.ipv4Socket(), kNoSocket);
}

TEST(Snmp, RequestIdsWrapToTheStartOfTheRangeAndSkipPendingOnes) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  Snmp& snmp = session.snmp;
  // 2147483647 is never drawn: a report carries it for "request ID unknown".
  snmp.setRequestIdCounter(2147483645);
  // From 2147483645 the next ID is 2147483646; the one after that wraps to 1.
  EXPECT_EQ(snmp.newRequestId(), 2147483646);
  EXPECT_EQ(snmp.newRequestId(), 1);

  // With 2 and 3 pending, the ID after 1 is 4.
  CTarget target = targetFor("127.0.0.1/161", version2c, 1000);
  const uint8_t message[] = {0x30, 0x00};
  for (int32_t id : {2, 3}) {
    // Queue entries with IDs 2 and 3 mark those IDs as pending; the message bytes only fill the
    // entry.
    snmp.events().requestQueue().add(id, &snmp, snmp.ipv4Socket(), target, getPdu(), message,
                                     sizeof(message), UdpAddress("127.0.0.1/161"), nullptr,
                                     nullptr);
  }
  // After 1 come 2 and 3, both pending, so the draw moves on to 4.
  EXPECT_EQ(snmp.newRequestId(), 4);
  snmp.setRequestIdCounter(2147483646);
  snmp.events().requestQueue().add(1, &snmp, snmp.ipv4Socket(), target, getPdu(), message,
                                   sizeof(message), UdpAddress("127.0.0.1/161"), nullptr, nullptr);
  // From 2147483646 the draw wraps to 1, now pending as well, then passes 2 and 3 to reach 4.
  EXPECT_EQ(snmp.newRequestId(), 4);
}

// Two sessions (two processes, or one process started twice) draw their
// first request IDs from the system's random source over the whole range.
TEST(Snmp, RequestIdsStartAtRandomOverTheWholeRange) {
  std::set<int32_t> starts;
  bool aboveTheOldRange = false;
  // Eight sessions must give at least seven different starting counters, allowing one repeat, and
  // at least one start must lie above 32767.
  for (int i = 0; i < 8; ++i) {
    Session session;
    ASSERT_EQ(session.status, StatusSuccess);
    starts.insert(session.snmp.requestIdCounter());
    aboveTheOldRange = aboveTheOldRange || session.snmp.requestIdCounter() > 32767;
  }
  EXPECT_GE(starts.size(), 7u);
  EXPECT_TRUE(aboveTheOldRange);
}

TEST(Snmp, RefusedRequestsSendNothing) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  const std::string address = agent.address();

  CTarget v3Community = targetFor(address, version3);
  SnmpTarget generic{UdpAddress(address.c_str())};
  // An empty address text gives a target whose address is invalid.
  CTarget noAddress = targetFor("", version2c);
  CTarget v1 = targetFor(address, version1);
  UTarget userV3{UdpAddress(address.c_str())};
  UTarget userWrongModel{UdpAddress(address.c_str())};
  userWrongModel.setVersion(version2c);  // model stays 3 (USM)

  struct Case {
    const char* name;
    std::function<int32_t(Pdu&)> run;
    int32_t expected;
  };
  Snmp& snmp = session.snmp;
  // Each case is refused by a check made before sending, and the status names the check: a target
  // class or model that does not fit the version, an invalid address, a report over a community
  // target, v3 without message processing, an inform to v1, or an asynchronous call without a
  // callback.
  const std::vector<Case> cases = {
      {"v3 through a community target", [&](Pdu& p) { return snmp.get(p, v3Community); },
       StatusInvalidTarget},
      {"generic target", [&](Pdu& p) { return snmp.get(p, generic); }, StatusInvalidTarget},
      {"invalid address", [&](Pdu& p) { return snmp.get(p, noAddress); }, StatusInvalidTarget},
      {"report through a community target", [&](Pdu& p) { return snmp.report(p, v1); },
       StatusInvalidTarget},
      {"user target whose model does not fit v2c",
       [&](Pdu& p) { return snmp.get(p, userWrongModel); }, StatusInvalidTarget},
      {"v3 without message processing", [&](Pdu& p) { return snmp.get(p, userV3); }, MpFailure},
      {"inform to a v1 target", [&](Pdu& p) { return snmp.inform(p, v1); },
       StatusUnsupportedVersion},
      {"asynchronous get without callback",
       [&](Pdu& p) { return snmp.getAsync(p, v1, nullptr, nullptr); }, StatusInvalidOperation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pdu pdu = getPdu();
    EXPECT_EQ(c.run(pdu), c.expected);
  }
  // One count at the end covers every case: none of them put a datagram on the wire.
  EXPECT_EQ(agent.countReceived(100), 0);
}

TEST(Snmp, SilentAgentGetsOneTransmissionPerRetryThenTimeout) {
  struct Case {
    int32_t retries;
    int datagrams;
  };
  // A silent agent receives retries + 1 datagrams: 0 retries give 1, 2 retries give 3.
  for (const Case& c : {Case{0, 1}, Case{2, 3}}) {
    SCOPED_TRACE(c.retries);
    Session session;
    ASSERT_EQ(session.status, StatusSuccess);
    FakeAgent agent;
    ASSERT_TRUE(agent.ok());
    CTarget target = targetFor(agent.address(), version2c, 10, c.retries);
    Pdu pdu = getPdu();
    EXPECT_EQ(session.snmp.get(pdu, target), StatusTimeout);
    EXPECT_EQ(agent.countReceived(100), c.datagrams);
    // On timeout the pdu holds the request as sent.
    EXPECT_EQ(pdu.pduType(), 0xA0);
    EXPECT_GE(pdu.requestId(), 1000);
    EXPECT_EQ(pdu.bindingCount(), 1u);
  }
}

// Interrupts every other wait, as a signal arriving in the loop would.
class InterruptingPoll : public PollSyscall {
 public:
  // Odd-numbered calls fail at once with EINTR and even ones wait for real, so every second wait
  // is interrupted.
  int poll(pollfd* fds, size_t count, const timespec* timeout) override {
    if (++calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return PollSyscall::poll(fds, count, timeout);
  }
  int calls = 0;
};

TEST(Snmp, InterruptedWaitsChangeNothing) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  InterruptingPoll interrupting;
  // The event hub calls this object for its waits until the pointer is reset to nullptr at the end
  // of the test.
  session.snmp.events().setPollSyscall(&interrupting);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());

  CTarget target = targetFor(agent.address(), version2c, 10, 2);
  Pdu pdu = getPdu();
  EXPECT_EQ(session.snmp.get(pdu, target), StatusTimeout);
  // Even with interrupted waits, 2 retries still send exactly 3 datagrams and end in a timeout.
  EXPECT_EQ(agent.countReceived(100), 3);
  // More than 3 poll calls for 3 transmissions shows the loop went back to waiting after the
  // interruptions.
  EXPECT_GT(interrupting.calls, 3);

  // An answered asynchronous request completes through the interrupted loop.
  CallbackLog log;
  Pdu request = getPdu();
  CTarget patient = targetFor(agent.address(), version2c, 500, 0);
  ASSERT_EQ(session.snmp.getAsync(request, patient, recordCallback, &log), StatusSuccess);
  FakeAgent::Datagram datagram;
  Decoded decoded;
  ASSERT_TRUE(receiveDecoded(agent, datagram, decoded));
  ASSERT_TRUE(agent.sendTo(responseTo(decoded, "answer"), datagram.from));
  pollUntil(session.snmp, [&] { return log.calls > 0; });
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.reason, StatusResponseArrived);
  // interrupting is destroyed before session, so the hub must stop calling it first.
  session.snmp.events().setPollSyscall(nullptr);
}

TEST(Snmp, AsynchronousTimeoutReachesTheCallbackOnce) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  CallbackLog log;
  CTarget target = targetFor(agent.address(), version2c, 10, 2);
  Pdu pdu = getPdu();
  ASSERT_EQ(session.snmp.getAsync(pdu, target, recordCallback, &log), StatusSuccess);
  pollUntil(session.snmp, [&] { return log.calls > 0; });
  (void)session.snmp.events().poll(50);
  // The extra poll after the report would have shown a second one; with 2 retries the agent saw 3
  // datagrams before the timeout was reported.
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.reason, StatusTimeout);
  EXPECT_EQ(agent.countReceived(100), 3);
}

TEST(Snmp, CancelledRequestIsNeverReported) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  CallbackLog log;
  CTarget target = targetFor(agent.address(), version2c, 10, 0);
  Pdu pdu = getPdu();
  ASSERT_EQ(session.snmp.getAsync(pdu, target, recordCallback, &log), StatusSuccess);
  // cancel removes the pending request; a second cancel of the same ID finds nothing to remove.
  EXPECT_EQ(session.snmp.cancel(pdu.requestId()), StatusSuccess);
  EXPECT_EQ(session.snmp.cancel(pdu.requestId()), StatusRequestNotFound);
  // Four polls give the loop chances to report the request; with it cancelled, none comes.
  for (int i = 0; i < 4; ++i) {
    (void)session.snmp.events().poll(50);
  }
  EXPECT_EQ(log.calls, 0);
}

TEST(Snmp, ClosingTheSessionTellsPendingRequests) {
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  // log is declared outside the session's scope, so the callback run while the session is
  // destroyed still writes into a live object.
  CallbackLog log;
  {
    Session session;
    ASSERT_EQ(session.status, StatusSuccess);
    // A long timeout keeps the request pending until the session is destroyed.
    CTarget target = targetFor(agent.address(), version2c, 1000, 0);
    Pdu pdu = getPdu();
    ASSERT_EQ(session.snmp.getAsync(pdu, target, recordCallback, &log), StatusSuccess);
  }
  // Leaving the scope destroyed the session, which reported the still-pending request once with
  // StatusSessionClosed.
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.reason, StatusSessionClosed);
}

TEST(Snmp, HostileDatagramsDoNotCompleteTheRequest) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  FakeAgent stranger;
  ASSERT_TRUE(agent.ok() && stranger.ok());
  CallbackLog log;
  CTarget target = targetFor(agent.address(), version2c, 500, 0);
  Pdu pdu = getPdu();
  ASSERT_EQ(session.snmp.getAsync(pdu, target, recordCallback, &log), StatusSuccess);

  FakeAgent::Datagram request;
  Decoded decoded;
  // The real request is read first, so forged answers can carry its request ID and be sent back to
  // its source address.
  ASSERT_TRUE(receiveDecoded(agent, request, decoded));
  const std::vector<uint8_t> genuine = responseTo(decoded, "genuine");
  const std::vector<uint8_t> forged = responseTo(decoded, "forged");
  ASSERT_FALSE(genuine.empty());

  const std::vector<uint8_t> garbage = {0xFF, 0x00, 0x13, 0x37, 0x30, 0x82, 0xFF, 0xFF};
  // The first half of a valid answer, cut off in the middle of its encoding.
  const std::vector<uint8_t> truncated(forged.begin(), forged.begin() + forged.size() / 2);
  // A lone SEQUENCE header that claims more than the datagram holds.
  const std::vector<uint8_t> overlong = {0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x02, 0x01};
  const std::vector<uint8_t> wrongId = responseTo(decoded, "wrong id", 1);
  struct Hostile {
    const char* name;
    FakeAgent* from;
    const std::vector<uint8_t>* bytes;
  };
  // Each entry is sent in turn to the session's socket and must leave the request pending; the
  // sender matters, as the forged answer has the right ID but comes from another port.
  const Hostile hostile[] = {
      {"garbage", &stranger, &garbage},
      {"truncated response", &agent, &truncated},
      {"overlong length", &agent, &overlong},
      {"empty datagram", &agent, nullptr},
      {"right request ID from the wrong port", &stranger, &forged},
      {"wrong request ID from the agent", &agent, &wrongId},
  };
  const std::vector<uint8_t> empty;
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.name);
    ASSERT_TRUE(h.from->sendTo(h.bytes != nullptr ? *h.bytes : empty, request.from));
    // Three short polls give the session the chance to read and drop the datagram.
    for (int i = 0; i < 3; ++i) {
      (void)session.snmp.events().poll(20);
    }
    EXPECT_EQ(log.calls, 0);
  }

  ASSERT_TRUE(agent.sendTo(genuine, request.from));
  ASSERT_TRUE(agent.sendTo(forged, request.from));  // a second answer
  pollUntil(session.snmp, [&] { return log.calls > 0; });
  for (int i = 0; i < 3; ++i) {
    (void)session.snmp.events().poll(20);
  }
  // The genuine answer completed the request, and the forged one sent after it found nothing left
  // to complete.
  ASSERT_EQ(log.calls, 1);
  EXPECT_EQ(log.reason, StatusResponseArrived);
  VarBind answer;
  ASSERT_TRUE(log.pdu.getBinding(answer, 0));
  EXPECT_STREQ(answer.valueText(), "genuine");
}

TEST(Snmp, SynchronousGetReturnsTheAnswer) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  FakeAgent stranger;
  ASSERT_TRUE(agent.ok() && stranger.ok());
  // The agent answers from its own thread while the session waits; a
  // stranger's forged answer arrives first and is ignored.
  Responder responder(agent, [&](const FakeAgent::Datagram& request, const Decoded& decoded) {
    (void)stranger.sendTo(responseTo(decoded, "forged"), request.from);
    // The pause makes the forged answer arrive first, so the session must drop it and keep waiting
    // for the agent's own.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    (void)agent.sendTo(responseTo(decoded, "genuine"), request.from);
  });
  // A timeout of 300 leaves room for the 20 ms pause before the genuine answer.
  CTarget target = targetFor(agent.address(), version2c, 300, 0);
  Pdu pdu = getPdu();
  EXPECT_EQ(session.snmp.get(pdu, target), StatusSuccess);
  // Joined before the checks so the script has finished sending.
  responder.join();
  EXPECT_EQ(pdu.pduType(), kResponsePdu);
  VarBind answer;
  ASSERT_TRUE(pdu.getBinding(answer, 0));
  EXPECT_STREQ(answer.valueText(), "genuine");
}

TEST(Snmp, TimedOutGetTellsWhyTheAgentsDatagramsWereUnusable) {
  using fixture::bindingList;
  using fixture::message;
  using fixture::pdu;
  // One session for all cases: each request starts without the reason of
  // the one before.
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  using Script = std::function<void(FakeAgent & agent, FakeAgent & stranger, const Decoded& request,
                                    const SocketAddress& to)>;
  // cut keeps the first half of an encoding, enough to make decoding fail.
  const auto cut = [](const std::vector<uint8_t>& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2);
  };
  struct Case {
    const char* name;
    int32_t retries;
    Script script;
    int32_t status;
    int32_t reason;
  };
  // Datagrams from the stranger leave the reason at 0, a good answer after a broken one also
  // leaves it at 0, and a reason noted in the first transmission survives a silent retry.
  const std::vector<Case> cases = {
      {"silence", 0, [](FakeAgent&, FakeAgent&, const Decoded&, const SocketAddress&) {},
       StatusTimeout, 0},
      {"cut short", 0,
       [&](FakeAgent& agent, FakeAgent&, const Decoded& request, const SocketAddress& to) {
         (void)agent.sendTo(cut(responseTo(request, "cut")), to);
       },
       StatusTimeout, StatusDecodeError},
      {"community message of version 2", 0,
       [](FakeAgent& agent, FakeAgent&, const Decoded& request, const SocketAddress& to) {
         (void)agent.sendTo(
             message(2, "public", pdu(0xA2, request.pdu.requestId(), 0, 0, bindingList({}))), to);
       },
       StatusTimeout, StatusBadMessageVersion},
      {"garbage from a stranger", 0,
       [&](FakeAgent&, FakeAgent& stranger, const Decoded& request, const SocketAddress& to) {
         (void)stranger.sendTo(cut(responseTo(request, "cut")), to);
       },
       StatusTimeout, 0},
      {"a good answer after a broken one", 0,
       [&](FakeAgent& agent, FakeAgent&, const Decoded& request, const SocketAddress& to) {
         (void)agent.sendTo(cut(responseTo(request, "cut")), to);
         (void)agent.sendTo(responseTo(request, "genuine"), to);
       },
       StatusSuccess, 0},
      // Noted during the first transmission, the reason outlives the retry.
      {"broken, then silent on the retry", 1,
       [&](FakeAgent& agent, FakeAgent&, const Decoded& request, const SocketAddress& to) {
         (void)agent.sendTo(cut(responseTo(request, "cut")), to);
       },
       StatusTimeout, StatusDecodeError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAgent agent;
    FakeAgent stranger;
    ASSERT_TRUE(agent.ok() && stranger.ok());
    // Declared inside the loop after agent and stranger, so it joins before they are destroyed at
    // the end of each round.
    Responder responder(agent, [&](const FakeAgent::Datagram& request, const Decoded& decoded) {
      c.script(agent, stranger, decoded, request.from);
    });
    CTarget target = targetFor(agent.address(), version2c, 30, c.retries);
    Pdu request = getPdu();
    EXPECT_EQ(session.snmp.get(request, target), c.status);
    responder.join();
    // lastUndecodableAnswer gives the status for why the agent's datagrams were dropped during the
    // last request, or 0.
    EXPECT_EQ(session.snmp.lastUndecodableAnswer(), c.reason);
  }
}

TEST(Snmp, AnswersUpToTheUdpMaximumAreDecoded) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  // A 65000-byte value brings the encoded answer close to the largest UDP payload.
  const std::string text(65000, 'x');
  Responder responder(agent, [&](const FakeAgent::Datagram& request, const Decoded& decoded) {
    using namespace fixture;
    (void)agent.sendTo(message(1, "public",
                               pdu(0xA2, decoded.pdu.requestId(), 0, 0,
                                   bindingList({binding(oid(kSysDescr0), octets(text))}))),
                       request.from);
  });
  CTarget target = targetFor(agent.address(), version2c, 300, 0);
  Pdu pdu = getPdu();
  EXPECT_EQ(session.snmp.get(pdu, target), StatusSuccess);
  responder.join();
  VarBind answer;
  ASSERT_TRUE(pdu.getBinding(answer, 0));
  // The whole value arrives: both its length and its content match.
  EXPECT_EQ(std::string(answer.valueText()).size(), text.size());
  EXPECT_TRUE(answer.valueText() == text);
}

TEST(Snmp, GetBulkOnVersion1GoesOutAsGetNext) {
  struct Case {
    SnmpVersion version;
    uint16_t type;
    int32_t errorStatus;
    int32_t errorIndex;
  };
  // For v1 the bulk request leaves as get-next with both error fields 0; for v2c it stays get-bulk
  // and its two arguments, 1 and 7, travel in the error-status and error-index fields.
  for (const Case& c :
       {Case{version1, kGetNextRequestPdu, 0, 0}, Case{version2c, kGetBulkRequestPdu, 1, 7}}) {
    SCOPED_TRACE(c.version);
    Session session;
    ASSERT_EQ(session.status, StatusSuccess);
    FakeAgent agent;
    ASSERT_TRUE(agent.ok());
    CallbackLog log;
    CTarget target = targetFor(agent.address(), c.version, 500, 0);
    Pdu pdu = getPdu();
    ASSERT_EQ(session.snmp.getBulkAsync(pdu, target, 1, 7, recordCallback, &log), StatusSuccess);
    FakeAgent::Datagram request;
    Decoded decoded;
    ASSERT_TRUE(receiveDecoded(agent, request, decoded));
    EXPECT_EQ(decoded.pdu.pduType(), c.type);
    EXPECT_EQ(decoded.pdu.errorStatus(), c.errorStatus);
    EXPECT_EQ(decoded.pdu.errorIndex(), c.errorIndex);
    EXPECT_EQ(decoded.version, c.version);
    EXPECT_EQ(session.snmp.cancel(pdu.requestId()), StatusSuccess);
  }
}

TEST(Snmp, Ipv4AgentIsReachedThroughTheIpv6Socket) {
  // The session holds only an IPv6 socket, yet the IPv4 agent receives the request and its answer
  // is matched.
  Session session(true);
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  CallbackLog log;
  CTarget target = targetFor(agent.address(), version2c, 500, 0);
  Pdu pdu = getPdu();
  ASSERT_EQ(session.snmp.getAsync(pdu, target, recordCallback, &log), StatusSuccess);
  FakeAgent::Datagram request;
  Decoded decoded;
  ASSERT_TRUE(receiveDecoded(agent, request, decoded));
  ASSERT_TRUE(agent.sendTo(responseTo(decoded, "mapped"), request.from));
  pollUntil(session.snmp, [&] { return log.calls > 0; });
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.reason, StatusResponseArrived);
}

TEST(Snmp, InformCarriesATimestampAndTheAnswerItsFields) {
  // The two inputs are 86400 s and 500 ms apart and the results 8640050 apart, so the stamp counts
  // hundredths of a second and the 500 ms adds 50.
  EXPECT_EQ(notificationTimestamp(1103846400, 500), 8640050u);  // 2004-12-24 00:00:00.500
  EXPECT_EQ(notificationTimestamp(1103760000, 0), 0u);

  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  CallbackLog log;
  CTarget target = targetFor(agent.address(), version2c, 500, 0);
  Pdu pdu = getPdu();
  pdu.setNotifyId(Oid("1.3.6.1.6.3.1.1.5.4"));
  ASSERT_EQ(session.snmp.informAsync(pdu, target, recordCallback, &log), StatusSuccess);
  // informAsync stamps the pdu before sending; the agent must see the same stamp and notify ID in
  // the datagram.
  EXPECT_NE(pdu.notifyTimestamp().number(), 0u);

  FakeAgent::Datagram request;
  Decoded decoded;
  ASSERT_TRUE(receiveDecoded(agent, request, decoded));
  EXPECT_EQ(decoded.pdu.pduType(), kInformRequestPdu);
  EXPECT_EQ(decoded.pdu.notifyTimestamp().number(), pdu.notifyTimestamp().number());
  EXPECT_TRUE(decoded.pdu.notifyId() == "1.3.6.1.6.3.1.1.5.4");
  EXPECT_EQ(session.snmp.cancel(pdu.requestId()), StatusSuccess);
}

TEST(Snmp, DiscoverEngineIdSendsTheFixedProbe) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  // The stale content must be cleared when discovery times out.
  OctetStr engineId("stale");
  // With 0 retries one probe goes out, and the silent agent makes it time out.
  EXPECT_EQ(session.snmp.discoverEngineId(engineId, 0, UdpAddress(agent.address().c_str())),
            StatusTimeout);
  EXPECT_EQ(engineId.byteCount(), 0u);
  FakeAgent::Datagram probe;
  ASSERT_TRUE(agent.receive(probe, 1000));
  // The probe has a fixed length and fixed bytes; the checks below pin a few of them.
  ASSERT_EQ(probe.bytes.size(), 60u);
  EXPECT_EQ(probe.bytes[0], 0x30);
  EXPECT_EQ(probe.bytes[4], 0x03);   // version 3
  EXPECT_EQ(probe.bytes[50], 0x34);  // request ID 0x3426
  EXPECT_EQ(probe.bytes[51], 0x26);
}

// Discovery runs the session's event loop: an asynchronous request answered
// while it waits completes then, and that answer does not end the discovery.
TEST(Snmp, DiscoveryRunsTheEventLoop) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  FakeAgent silent;
  ASSERT_TRUE(silent.ok());
  CallbackLog log;
  Pdu request = getPdu();
  CTarget target = targetFor(agent.address(), version2c, 500, 0);
  ASSERT_EQ(session.snmp.getAsync(request, target, recordCallback, &log), StatusSuccess);
  Responder responder(agent, [&](const FakeAgent::Datagram& datagram, const Decoded& decoded) {
    (void)agent.sendTo(responseTo(decoded, "answer"), datagram.from);
  });
  OctetStr engineId;
  // Discovery against a silent agent with 1 retry keeps the loop running long enough for the
  // answered request to complete during it.
  EXPECT_EQ(session.snmp.discoverEngineId(engineId, 1, UdpAddress(silent.address().c_str())),
            StatusTimeout);
  responder.join();
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.reason, StatusResponseArrived);
  // The get's answer came from another agent and did not count as a discovery reply.
  EXPECT_EQ(engineId.byteCount(), 0u);
}

// An answer longer than the session's largest message is dropped, and the
// timeout says why; the same answer within the limit completes the request.
TEST(Snmp, LargestMessageBoundsTheAnswersDecoded) {
  const struct {
    size_t largest;
    size_t set;
    bool answered;
  } cases[] = {{600, 600, false}, {100, 484, false}, {1 << 20, 65507, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.largest);
    Session session;
    ASSERT_EQ(session.status, StatusSuccess);
    // A new session starts at 65507, the largest UDP payload.
    EXPECT_EQ(session.snmp.largestMessage(), 65507u);
    EXPECT_EQ(session.snmp.setLargestMessage(c.largest), c.set);
    FakeAgent agent;
    ASSERT_TRUE(agent.ok());
    Responder responder(agent, [&](const FakeAgent::Datagram& datagram, const Decoded& decoded) {
      (void)agent.sendTo(responseTo(decoded, std::string(1000, 'x').c_str()), datagram.from);
    });
    CTarget target = targetFor(agent.address(), version2c, 100, 0);
    Pdu pdu = getPdu();
    EXPECT_EQ(session.snmp.get(pdu, target), c.answered ? StatusSuccess : StatusTimeout);
    // An answer dropped for its size is recorded as StatusError rather than as a decode error.
    EXPECT_EQ(session.snmp.lastUndecodableAnswer(), c.answered ? 0 : StatusError);
  }
}

TEST(Snmp, BroadcastDiscoveryListsEveryAnswer) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  Responder responder(agent, [&](const FakeAgent::Datagram& request, const Decoded& decoded) {
    (void)agent.sendTo(responseTo(decoded, "one"), request.from);
    (void)agent.sendTo(responseTo(decoded, "two"), request.from);
  });
  std::vector<UdpAddress> senders;
  const OctetStr community("public");
  EXPECT_EQ(session.snmp.broadcastDiscovery(senders, 1, UdpAddress(agent.address().c_str()),
                                            version2c, &community),
            StatusSuccess);
  responder.join();
  // Both answers are listed, even though they come from the same sender, and the first sender is
  // the agent's address.
  ASSERT_EQ(senders.size(), 2u);
  EXPECT_STREQ(senders[0].toText(), agent.address().c_str());
}

TEST(Snmp, TrapGoesOutAsTheVersionsNotification) {
  struct Case {
    SnmpVersion version;
    uint16_t type;
  };
  // Each version sends the notification as its own pdu type from the table, with the notify ID and
  // timestamp set on the pdu.
  for (const Case& c : {Case{version1, 0xA4}, Case{version2c, 0xA7}}) {
    SCOPED_TRACE(c.version);
    Session session;
    ASSERT_EQ(session.status, StatusSuccess);
    FakeAgent agent;
    ASSERT_TRUE(agent.ok());
    CTarget target = targetFor(agent.address(), c.version);
    Pdu pdu;
    pdu.setNotifyId(Oid("1.3.6.1.4.1.99.0.17"));
    ASSERT_EQ(session.snmp.trap(pdu, target), StatusSuccess);
    EXPECT_GE(pdu.requestId(), 1000);
    EXPECT_NE(pdu.notifyTimestamp().number(), 0u);
    FakeAgent::Datagram datagram;
    Decoded decoded;
    ASSERT_TRUE(receiveDecoded(agent, datagram, decoded));
    EXPECT_EQ(decoded.pdu.pduType(), c.type);
    EXPECT_TRUE(decoded.pdu.notifyId() == "1.3.6.1.4.1.99.0.17");
    EXPECT_EQ(decoded.pdu.notifyTimestamp().number(), pdu.notifyTimestamp().number());
  }
}

TEST(Snmp, ResponseKeepsTheRequestIdAndIsNotAwaited) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  CTarget target = targetFor(agent.address(), version2c);
  Pdu pdu = getPdu();
  pdu.setRequestId(4711);
  // A response is sent once and not queued to wait for an answer, so the queue stays empty and the
  // request ID given is kept.
  ASSERT_EQ(session.snmp.response(pdu, target, kNoSocket), StatusSuccess);
  EXPECT_EQ(session.snmp.events().requestQueue().entryCount(), 0);
  FakeAgent::Datagram datagram;
  Decoded decoded;
  ASSERT_TRUE(receiveDecoded(agent, datagram, decoded));
  EXPECT_EQ(decoded.pdu.pduType(), kResponsePdu);
  EXPECT_EQ(decoded.pdu.requestId(), 4711);
}

}  // namespace

namespace {

// A v2c agent that answers with a Report naming usmStatsUnknownEngineIDs
// ends the request with that report: engine discovery is v3's, so nothing
// is sent again.
TEST(Snmp, ReportToAV2cRequestIsTheAnswerAndNothingIsResent) {
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  // The agent answers with a Report carrying a counter binding instead of a Response.
  Responder responder(agent, [&](const FakeAgent::Datagram& request, const Decoded& decoded) {
    Pdu report;
    report.setPduType(0xA8);
    report.setRequestId(decoded.pdu.requestId());
    VarBind counter{Oid("1.3.6.1.6.3.15.1.1.4.0")};
    counter.setValue(Counter32(3));
    report.addBinding(counter);
    SnmpPacket packet;
    if (packet.buildFromPdu(report, decoded.community, decoded.version) == 0) {
      (void)agent.sendTo(std::vector<uint8_t>(packet.bytes(), packet.bytes() + packet.length()),
                         request.from);
    }
  });
  CTarget target = targetFor(agent.address(), version2c, 50);
  Pdu pdu = getPdu();
  // The report completes the get successfully and replaces the pdu's contents, so its type reads
  // back as the report's.
  EXPECT_EQ(session.snmp.get(pdu, target), StatusSuccess);
  responder.join();
  EXPECT_EQ(pdu.pduType(), 0xA8);
  EXPECT_EQ(agent.countReceived(200), 0);  // the request went out once
}

// Answers waiting beyond one receive batch are all handled by one process:
// a full batch leads to another pass over the socket, and the pass that
// finds the socket dry ends the call.
TEST(Snmp, OneProcessHandlesAnswersBeyondOneReceiveBatch) {
  constexpr int kRequests = 40;  // two full batches and a short one
  std::vector<CallbackLog> logs(kRequests);  // outlives the session and its callbacks
  Session session;
  ASSERT_EQ(session.status, StatusSuccess);
  FakeAgent agent;
  ASSERT_TRUE(agent.ok());
  CTarget target = targetFor(agent.address(), version2c, 500, 0);
  // Each request gets its own log, so a missing or repeated report shows up for that request.
  for (CallbackLog& log : logs) {
    Pdu pdu = getPdu();
    ASSERT_EQ(session.snmp.getAsync(pdu, target, recordCallback, &log), StatusSuccess);
  }
  for (int i = 0; i < kRequests; ++i) {
    FakeAgent::Datagram datagram;
    Decoded decoded;
    ASSERT_TRUE(receiveDecoded(agent, datagram, decoded));
    ASSERT_TRUE(agent.sendTo(responseTo(decoded, "answer"), datagram.from));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all on the session's socket

  (void)session.snmp.events().process();
  // One process() call must have reported all 40 answers, each once, and left the queue empty.
  for (const CallbackLog& log : logs) {
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.reason, StatusResponseArrived);
  }
  EXPECT_EQ(session.snmp.events().requestQueue().entryCount(), 0);
}

}  // namespace
