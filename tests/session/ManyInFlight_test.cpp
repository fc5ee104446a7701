// Thousands of asynchronous GETs in flight at once against a real agent,
// through a relay that loses every seventh request datagram: each lost
// request times out and goes out again, and every callback still runs
// exactly once, with the answer to its own request.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FakeAgent.h"
#include "SnmpdFixture.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "session/CEventHub.h"
#include "session/CSNMPMessageQueue.h"
#include "session/Snmp.h"
#include "base/StatusCode.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"

using namespace tovarin;

namespace {

constexpr int kInFlight = 3000;
constexpr int kLoseEvery = 7;
// The agent's variables the requests ask for, in turn: each answer names
// the variable its request asked for.
const char* const kVariables[] = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0",
                                  "1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0"};

// LossyRelay forwards between the session and the agent and drops the first
// transmission of every kLoseEvery-th request on the way to the agent (a
// retransmission, the same octets again, always gets through).
class LossyRelay {
 public:
  explicit LossyRelay(uint16_t agentPort) : agent_(loopbackAddress(agentPort)) {
    socket_.growReceiveBuffer();
    thread_ = std::thread([this] { run(); });
  }
  ~LossyRelay() {
    stop_ = true;
    thread_.join();
  }
  std::string address() const { return socket_.address(); }
  int dropped() const { return dropped_.load(); }

 private:
  void run() {
    SocketAddress client;
    int requests = 0;
    while (!stop_) {
      FakeAgent::Datagram datagram;
      if (!socket_.receive(datagram, 20)) {
        continue;
      }
      if (datagram.from.port() == agent_.port()) {
        (void)socket_.sendTo(datagram.bytes, client);
      } else if (seen_.insert(datagram.bytes).second && ++requests % kLoseEvery == 0) {
        dropped_.fetch_add(1);
      } else {
        client = datagram.from;
        (void)socket_.sendTo(datagram.bytes, agent_);
      }
    }
  }

  FakeAgent socket_;
  SocketAddress agent_;
  std::atomic<bool> stop_{false};
  std::set<std::vector<uint8_t>> seen_;
  std::atomic<int> dropped_{0};
  std::thread thread_;
};

struct Expected {
  std::string variable;
  int calls = 0;
  int32_t reason = 0;
  bool ownAnswer = false;
};

void check(int32_t reason, Snmp*, Pdu& pdu, SnmpTarget&, void* data) {
  auto* expected = static_cast<Expected*>(data);
  ++expected->calls;
  expected->reason = reason;
  VarBind answer;
  expected->ownAnswer = pdu.bindingCount() == 1 && pdu.getBinding(answer, 0) &&
                        answer.getName() == expected->variable.c_str();
}

TEST(ManyInFlight, EveryAnswerReachesItsOwnRequestThroughLossAndRetransmission) {
  SnmpdProcess agent;
  ASSERT_TRUE(agent.start("[snmp] serverRecvBuf 8388608\n")) << agent.log();
  LossyRelay relay(agent.port());
  int32_t status = 0;
  Snmp snmp(status, 0, false);
  ASSERT_EQ(status, StatusSuccess);
  CTarget target{UdpAddress(relay.address().c_str())};
  target.setVersion(version2c);
  target.setReadCommunity("public");
  target.setTimeout(100);  // 1 s, then up to two more transmissions
  target.setRetries(2);

  std::vector<Expected> expected(kInFlight);
  for (int i = 0; i < kInFlight; ++i) {
    expected[i].variable = kVariables[i % std::size(kVariables)];
    Pdu pdu;
    pdu.addBinding(VarBind(Oid(expected[i].variable.c_str())));
    ASSERT_EQ(snmp.getAsync(pdu, target, check, &expected[i]), StatusSuccess);
  }
  EXPECT_EQ(snmp.events().requestQueue().entryCount(), kInFlight);

  auto allCalled = [&] {
    for (const Expected& e : expected) {
      if (e.calls == 0) {
        return false;
      }
    }
    return true;
  };
  for (int i = 0; i < 1000 && !allCalled(); ++i) {
    (void)snmp.events().poll(50);
  }
  int answered = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.variable);
    ASSERT_EQ(e.calls, 1);
    EXPECT_EQ(e.reason, StatusResponseArrived);
    EXPECT_TRUE(e.ownAnswer);
    answered += e.ownAnswer ? 1 : 0;
  }
  EXPECT_EQ(answered, kInFlight);
  EXPECT_GE(relay.dropped(), kInFlight / kLoseEvery);  // the retransmissions were needed
  EXPECT_EQ(snmp.events().requestQueue().entryCount(), 0);
}

}  // namespace
