// The notification listener end to end: Net-SNMP's snmptrap and snmpinform
// send to a session listening on a free loopback port, the session's own
// trap and inform go to a real snmptrapd, and the filters, the socket life
// cycle and hostile datagrams are checked on the wire.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeAgent.h"
#include "NetSnmpTools.h"
#include "address/IpAddress.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "session/CEventHub.h"
#include "session/CNotifyEventQueue.h"
#include "session/ObjectCollection.h"
#include "session/Snmp.h"
#include "base/StatusCode.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "smi/SnmpInt32.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

// The standard coldStart ID. A v1 trap with generic 0 and specific 0 is expected to arrive under
// this ID, which lets the filter test pass v1ColdStart through an ID filter of kColdStart.
constexpr const char* kColdStart = "1.3.6.1.6.3.1.1.5.1";
constexpr const char* kSysName0 = "1.3.6.1.2.1.1.5.0";

// One notification as the callback saw it.
struct Received {
  int32_t reason = 0;
  Pdu pdu;
  // The callback only lends the sender by reference, so collect stores sender.copy(). This keeps
  // the item usable after the callback has returned.
  std::unique_ptr<SnmpTarget> sender;
};

// Inbox collects what the notification callback is given; it can answer
// informs and run an extra action inside the callback.
struct Inbox {
  std::vector<Received> items;
  // When true, collect answers each InformRequest itself. Without it snmpinform gets no answer,
  // which UnansweredInformFailsAtTheSender relies on.
  bool answerInforms = false;
  // Runs last inside collect, after the item is stored. A test can therefore unregister or
  // re-register while the listener is delivering and still find the notification in the inbox.
  std::function<void(Snmp*)> duringCallback;
};

// The Response copies the inform's request ID and leads with sysUpTime.0 and snmpTrapOID.0, filled
// from the inform's time stamp and ID. It is sent through listening socket 0, so the answer leaves
// from the address and port the inform was sent to.
void answerInform(Snmp* session, const Pdu& inform, SnmpTarget& sender) {
  Pdu answer;
  answer.setRequestId(inform.requestId());
  VarBind upTime{Oid("1.3.6.1.2.1.1.3.0")};
  upTime.setValue(inform.notifyTimestamp());
  answer.addBinding(upTime);
  VarBind trapOid{Oid("1.3.6.1.6.3.1.1.4.1.0")};
  trapOid.setValue(inform.notifyId());
  answer.addBinding(trapOid);
  const SocketHandle socket = session->events().notifyQueue().listeningSocket(0);
  EXPECT_EQ(session->response(answer, sender, socket), StatusSuccess);
}

// The one callback every test registers; data is the Inbox given at registration. The PDU and the
// sender are copied before any answer or extra action, so an action that unregisters cannot take
// the item with it.
void collect(int32_t reason, Snmp* session, Pdu& pdu, SnmpTarget& sender, void* data) {
  auto* inbox = static_cast<Inbox*>(data);
  Received item;
  item.reason = reason;
  item.pdu = pdu;
  item.sender = sender.copy();
  inbox->items.push_back(std::move(item));
  if (inbox->answerInforms && pdu.pduType() == kInformRequestPdu) {
    answerInform(session, pdu, sender);
  }
  if (inbox->duringCallback) {
    inbox->duringCallback(session);
  }
}

// ListeningSession is a session whose listener uses a free port.
class ListeningSession {
 public:
  // status_ is declared before snmp and gets its -1 first, so Snmp's constructor writes its result
  // into a live member that ok() reads later. setNotifyListenPort only records the port; the
  // socket opens at the first registration.
  ListeningSession() : snmp(status_, 0, false), port(freeUdpPort()) {
    snmp.setNotifyListenPort(port);
  }

  int32_t listen(const OidCollection& ids = OidCollection(),
                 const TargetCollection& targets = TargetCollection()) {
    // Empty ID and target collections mean no filtering, so every notification that decodes
    // reaches collect.
    return snmp.notifyRegister(ids, targets, collect, &inbox);
  }

  // waitFor runs the event loop until count notifications have arrived or
  // timeoutMs has passed.
  bool waitFor(size_t count, int timeoutMs = 5000) {
    // Counts all items so far, not new ones. Tests clear inbox.items before each waitFor(1), and
    // the filter test passes a running total.
    return pollUntil([&] { return inbox.items.size() >= count; }, timeoutMs);
  }

  // done is checked before each poll, so a condition that is already true returns at once. A done
  // that stays false makes this a plain drain for timeoutMs, used to let late, unexpected
  // deliveries show up before counting.
  bool pollUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      (void)snmp.events().poll(50);
    }
    return true;
  }

  // peer is the listener's address as Net-SNMP's tools take it.
  std::string peer() const { return "127.0.0.1:" + std::to_string(port); }
  // Port 0 is what counts as "no free port found" here, so a session whose construction succeeded
  // is still unusable without a port.
  bool ok() const { return status_ == StatusSuccess && port != 0; }
  int listeningSockets() { return snmp.events().notifyQueue().listeningSocketCount(); }

 private:
  // Stays -1 unless Snmp's constructor sets it, so ok() fails if construction never reports
  // success.
  int32_t status_ = -1;

 public:
  Snmp snmp;
  uint16_t port;
  Inbox inbox;
};

// snmptrapArgs builds the arguments of a v2c trap with no extra bindings.
std::vector<std::string> v2cTrap(const std::string& peer, const std::string& community,
                                 const std::string& id) {
  // snmptrap's v2c form is peer, uptime, trap ID; "0" is the uptime, so the received time stamp is
  // 0.
  return {"-v", "2c", "-c", community, peer, "0", id};
}

// v1ColdStart builds a v1 coldStart trap (generic 0).
std::vector<std::string> v1ColdStart(const std::string& peer, const std::string& community) {
  // The v1 form is peer, enterprise, agent address, generic, specific, uptime. Generic 0 with
  // specific 0 is coldStart, expected under the ID kColdStart.
  return {"-v", "1", "-c", community, peer, "1.3.6.1.4.1.8072", "127.0.0.1", "0", "0", "0"};
}

std::string text(const OctetStr& value) {
  // Takes byteCount bytes instead of stopping at a NUL, so an embedded zero byte would still be
  // compared.
  return std::string(reinterpret_cast<const char*>(value.bytes()), value.byteCount());
}

std::string text(const Oid& value) {
  Oid copy(value);
  return copy.toText();
}

bool listenerPortIsFree(uint16_t port) {
  SocketHandle socket = openUdpSocket(false);
  SocketAddress any;
  const bool bound = any.setIpv4("0.0.0.0", port) && bindUdpSocket(socket, any);
  closeUdpSocket(socket);
  return bound;
}

struct NetSnmpCase {
  const char* name;
  std::vector<std::string> args;  // after the peer
  bool v1;
  const char* notifyId;
  uint32_t timestamp;
  const char* enterprise;                                     // v1 only
  const char* agent;                                          // v1 only
  std::vector<std::pair<const char*, const char*>> bindings;  // name, value text
};

// Worked translations of the v1 cases: generic 3 becomes snmpTraps plus arc 4
// (1.3.6.1.6.3.1.1.5.4). Enterprise-specific 17 under 1.3.6.1.4.1.8072.2.3 becomes that
// enterprise, 0, 17. In both v1 cases the uptime argument (555, 12345) becomes the time stamp; in
// the v2c case it is the first argument, 4321.
TEST(NotifyListener, NetSnmpTrapsReachTheCallback) {
  const std::vector<NetSnmpCase> cases = {
      {"v1 generic linkUp",
       {"1.3.6.1.4.1.8072", "192.0.2.7", "3", "0", "555", "1.3.6.1.2.1.2.2.1.1.1", "i", "7"},
       true,
       "1.3.6.1.6.3.1.1.5.4",
       555,
       "1.3.6.1.4.1.8072",
       "192.0.2.7",
       {{"1.3.6.1.2.1.2.2.1.1.1", "7"}}},
      {"v1 enterprise-specific",
       {"1.3.6.1.4.1.8072.2.3", "192.0.2.8", "6", "17", "12345", kSysName0, "s", "hello"},
       true,
       "1.3.6.1.4.1.8072.2.3.0.17",
       12345,
       "1.3.6.1.4.1.8072.2.3",
       "192.0.2.8",
       {{kSysName0, "hello"}}},
      {"v2c trap",
       {"4321", "1.3.6.1.4.1.99.0.1", kSysName0, "s", "hi", "1.3.6.1.2.1.2.2.1.1.1", "i", "9"},
       false,
       "1.3.6.1.4.1.99.0.1",
       4321,
       nullptr,
       nullptr,
       {{kSysName0, "hi"}, {"1.3.6.1.2.1.2.2.1.1.1", "9"}}},
  };
  ListeningSession listener;
  ASSERT_TRUE(listener.ok());
  ASSERT_EQ(listener.listen(), StatusSuccess);

  for (const NetSnmpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so waitFor(1) waits for this case's trap and index 0 is that trap.
    listener.inbox.items.clear();
    std::vector<std::string> args = {"-v", c.v1 ? "1" : "2c", "-c", "public", listener.peer()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    NetSnmpTool tool;
    // run returns -1 when the tool could not start or ran longer than 10 s. Any non-zero code
    // prints the tool's own output.
    ASSERT_EQ(tool.run("snmptrap", args), 0) << tool.output();
    ASSERT_TRUE(listener.waitFor(1)) << "nothing arrived";
    ASSERT_EQ(listener.inbox.items.size(), 1u);
    Received& got = listener.inbox.items[0];

    EXPECT_EQ(got.reason, StatusNotificationArrived);
    EXPECT_EQ(got.pdu.pduType(), c.v1 ? kV1TrapPdu : kV2TrapPdu);
    EXPECT_EQ(text(got.pdu.notifyId()), c.notifyId);
    EXPECT_EQ(got.pdu.notifyTimestamp().number(), c.timestamp);
    if (c.v1) {
      EXPECT_EQ(text(got.pdu.notifyEnterprise()), c.enterprise);
      GenAddress agent;
      ASSERT_TRUE(got.pdu.getV1AgentAddress(agent));
      // Only v1 traps carry an agent address. It is expected back as the one given on snmptrap's
      // command line, not the UDP source.
      EXPECT_STREQ(agent.toText(), c.agent);
    }
    ASSERT_EQ(got.pdu.bindingCount(), c.bindings.size());
    for (size_t i = 0; i < c.bindings.size(); ++i) {
      VarBind binding;
      ASSERT_TRUE(got.pdu.getBinding(binding, static_cast<int32_t>(i)));
      EXPECT_EQ(text(binding.getName()), c.bindings[i].first);
      EXPECT_STREQ(binding.valueText(), c.bindings[i].second);
    }

    // Only after kind() has been checked is the static_cast below valid; a user target would fail
    // here first.
    ASSERT_EQ(got.sender->kind(), TargetKind::CommunityTarget);
    const auto& sender = static_cast<const CTarget&>(*got.sender);
    EXPECT_EQ(sender.version(), c.v1 ? version1 : version2c);
    EXPECT_EQ(text(sender.readCommunity()), "public");
    EXPECT_EQ(text(sender.writeCommunity()), "public");
    GenAddress from;
    ASSERT_TRUE(sender.getAddress(from));
    // The sender address is snmptrap's UDP source. The IP is loopback, while the port is whatever
    // the tool's socket got, so only non-zero is checked.
    EXPECT_EQ(UdpAddress(from).ipText(), std::string("127.0.0.1"));
    EXPECT_NE(UdpAddress(from).port(), 0);
  }
}

TEST(NotifyListener, InformIsAnsweredThroughTheListeningSocket) {
  ListeningSession listener;
  ASSERT_TRUE(listener.ok());
  listener.inbox.answerInforms = true;
  ASSERT_EQ(listener.listen(), StatusSuccess);

  NetSnmpTool inform;
  ASSERT_TRUE(
      inform.start("snmpinform", {"-v", "2c", "-c", "public", "-r", "0", "-t", "5", listener.peer(),
                                  "777", "1.3.6.1.4.1.99.0.2", kSysName0, "s", "ask"}));
  ASSERT_TRUE(listener.waitFor(1));
  int exitCode = -1;
  // The session must go on polling while snmpinform waits, since the answer is sent from collect
  // inside the event loop. 8000 ms exceeds the tool's 5 s so a timeout shows up as a non-zero
  // exit, not a hang.
  ASSERT_TRUE(listener.pollUntil([&] { return inform.process().finished(exitCode); }, 8000));
  EXPECT_EQ(exitCode, 0) << inform.output();

  const Received& got = listener.inbox.items[0];
  EXPECT_EQ(got.reason, StatusNotificationArrived);
  EXPECT_EQ(got.pdu.pduType(), kInformRequestPdu);
  EXPECT_EQ(text(got.pdu.notifyId()), "1.3.6.1.4.1.99.0.2");
  EXPECT_EQ(got.pdu.notifyTimestamp().number(), 777u);
  // The request ID is chosen by snmpinform. A non-zero value shows the decoded PDU carries it,
  // which answerInform copies into the Response.
  EXPECT_NE(got.pdu.requestId(), 0);
}

TEST(NotifyListener, UnansweredInformFailsAtTheSender) {
  // The counterpart of the test above: without the application's Response
  // the sender gives up, so its success there is the Response's doing.
  ListeningSession listener;
  ASSERT_TRUE(listener.ok());
  ASSERT_EQ(listener.listen(), StatusSuccess);
  NetSnmpTool inform;
  // With a 1 s timeout and no retry the tool gives up well inside the 8000 ms poll. The single
  // item afterwards shows the inform was delivered, only never answered.
  ASSERT_TRUE(inform.start("snmpinform", {"-v", "2c", "-c", "public", "-r", "0", "-t", "1",
                                          listener.peer(), "0", "1.3.6.1.4.1.99.0.2"}));
  int exitCode = -1;
  ASSERT_TRUE(listener.pollUntil([&] { return inform.process().finished(exitCode); }, 8000));
  EXPECT_NE(exitCode, 0);
  EXPECT_EQ(listener.inbox.items.size(), 1u);
}

struct Send {
  std::vector<std::string> args;  // snmptrap arguments, the peer filled in later
  // Whether the registration's filters should let this trap reach the callback.
  bool delivered;
};

struct FilterCase {
  const char* name;
  std::function<void(TargetCollection&, OidCollection&)> filters;
  // Receives the listener's peer because the port is only known once the ListeningSession exists.
  std::function<std::vector<Send>(const std::string& peer)> sends;
};

// Each case gets its own session, registers its filters and runs its sends in order, waiting after
// each expected delivery. The final count must equal the number of sends marked delivered.
TEST(NotifyListener, FiltersChooseWhatReachesTheCallback) {
  const std::vector<FilterCase> cases = {
      {"community target with a plain IP",
       [](TargetCollection& targets, OidCollection&) {
         CTarget target{IpAddress("127.0.0.1")};
         target.setReadCommunity("public");
         ASSERT_EQ(targets.append(target), StatusSuccess);
       },
       [](const std::string& peer) {
         return std::vector<Send>{{v2cTrap(peer, "other", kColdStart), false},
                                  {v2cTrap(peer, "public", kColdStart), true}};
       }},
      {"community target of another host",
       [](TargetCollection& targets, OidCollection&) {
         // The "public" target names another host, so a "public" trap from loopback is dropped.
         // The loopback target passes only "here", showing that address and community must match
         // within the same target.
         CTarget elsewhere{IpAddress("192.0.2.1")};
         elsewhere.setReadCommunity("public");
         ASSERT_EQ(targets.append(elsewhere), StatusSuccess);
         CTarget here{IpAddress("127.0.0.1")};
         here.setReadCommunity("here");
         ASSERT_EQ(targets.append(here), StatusSuccess);
       },
       [](const std::string& peer) {
         return std::vector<Send>{{v2cTrap(peer, "public", kColdStart), false},
                                  {v2cTrap(peer, "here", kColdStart), true}};
       }},
      {"user target against community senders",
       [](TargetCollection& targets, OidCollection&) {
         // A user target with version1, security model 1 and name "public". It is expected to pass
         // only v1 traps with community public: the v2c trap and the v1 trap with "other" are both
         // dropped.
         UTarget target{IpAddress("127.0.0.1")};
         target.setVersion(version1);
         target.setSecurityModel(1);
         target.setSecurityName("public");
         ASSERT_EQ(targets.append(target), StatusSuccess);
       },
       [](const std::string& peer) {
         return std::vector<Send>{{v2cTrap(peer, "public", kColdStart), false},  // v2c != v1
                                  {v1ColdStart(peer, "other"), false},
                                  {v1ColdStart(peer, "public"), true}};
       }},
      {"notification ID without prefix matching",
       [](TargetCollection&, OidCollection& ids) {
         // An ID filter with no target filter: any community is accepted, only the ID decides.
         ASSERT_EQ(ids.append(Oid(kColdStart)), StatusSuccess);
       },
       [](const std::string& peer) {
         // The first ID extends coldStart by one arc and is refused, so IDs are matched exactly,
         // not by prefix. The v1 coldStart is delivered because its translated ID equals
         // kColdStart.
         return std::vector<Send>{{v2cTrap(peer, "public", "1.3.6.1.6.3.1.1.5.1.0"), false},
                                  {v2cTrap(peer, "public", "1.3.6.1.6.3.1.1.5.2"), false},
                                  {v1ColdStart(peer, "any"), true}};
       }},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    ListeningSession listener;
    ASSERT_TRUE(listener.ok());
    TargetCollection targets;
    OidCollection ids;
    c.filters(targets, ids);
    ASSERT_EQ(listener.listen(ids, targets), StatusSuccess);
    // Running total of sends marked delivered, passed to waitFor as the count to reach.
    size_t expected = 0;
    // Senders go one after another to one socket, so everything sent before
    // a delivered notification has been judged when it arrives.
    for (const Send& send : c.sends(listener.peer())) {
      NetSnmpTool tool;
      ASSERT_EQ(tool.run("snmptrap", send.args), 0) << tool.output();
      if (send.delivered) {
        ++expected;
        ASSERT_TRUE(listener.waitFor(expected));
      }
    }
    (void)listener.pollUntil([] { return false; }, 100);
    EXPECT_EQ(listener.inbox.items.size(), expected);
  }
}

// A second registration replaces the first instead of adding to it. One entry remains, holding
// only the warmStart ID filter and the listen address.
TEST(NotifyListener, RegisteringAgainLeavesOneRegistration) {
  ListeningSession listener;
  ASSERT_TRUE(listener.ok());
  OidCollection coldStartOnly;
  ASSERT_EQ(coldStartOnly.append(Oid(kColdStart)), StatusSuccess);
  ASSERT_EQ(listener.listen(coldStartOnly), StatusSuccess);
  OidCollection warmStartOnly;
  ASSERT_EQ(warmStartOnly.append(Oid("1.3.6.1.6.3.1.1.5.2")), StatusSuccess);
  ASSERT_EQ(listener.listen(warmStartOnly), StatusSuccess);
  EXPECT_EQ(listener.snmp.events().notifyQueue().entryCount(), 1);

  OidCollection ids;
  TargetCollection targets;
  AddressCollection addresses;
  ASSERT_EQ(listener.snmp.notifyFilter(ids, targets, addresses), StatusSuccess);
  ASSERT_EQ(ids.count(), 1);
  EXPECT_EQ(text(*ids.at(0)), "1.3.6.1.6.3.1.1.5.2");
  EXPECT_EQ(targets.count(), 0);
  ASSERT_EQ(addresses.count(), 1);
  // The one listen address is the IPv4 wildcard on the listener port, the same address
  // listenerPortIsFree probes.
  EXPECT_STREQ(GenAddress(*addresses.at(0)).toText(),
               ("0.0.0.0/" + std::to_string(listener.port)).c_str());

  NetSnmpTool cold;
  // The coldStart trap is sent first and must be dropped by the replacing filter. The drain after
  // waitFor(1) shows it was neither delivered nor doubled by a second registration.
  ASSERT_EQ(cold.run("snmptrap", v2cTrap(listener.peer(), "public", kColdStart)), 0);
  NetSnmpTool warm;
  ASSERT_EQ(warm.run("snmptrap", v2cTrap(listener.peer(), "public", "1.3.6.1.6.3.1.1.5.2")), 0);
  ASSERT_TRUE(listener.waitFor(1));
  (void)listener.pollUntil([] { return false; }, 100);
  ASSERT_EQ(listener.inbox.items.size(), 1u) << "one registration delivers once";
  EXPECT_EQ(text(listener.inbox.items[0].pdu.notifyId()), "1.3.6.1.6.3.1.1.5.2");
}

// Walks the socket life cycle. Before any registration there is no filter and no socket.
// Registering opens one and holds the port; unregistering closes it, frees the port and clears
// filter and callback. Registering again reopens it.
TEST(NotifyListener, LastUnregistrationClosesTheSocketsAndTheNextReopensThem) {
  ListeningSession listener;
  ASSERT_TRUE(listener.ok());
  OidCollection ids;
  TargetCollection targets;
  EXPECT_EQ(listener.snmp.notifyFilter(ids, targets), StatusNotAvailable);
  EXPECT_EQ(listener.listeningSockets(), 0);

  ASSERT_EQ(listener.listen(), StatusSuccess);
  EXPECT_EQ(listener.listeningSockets(), 1);
  EXPECT_FALSE(listenerPortIsFree(listener.port));
  EXPECT_EQ(listener.snmp.notifyFilter(ids, targets), StatusSuccess);

  EXPECT_EQ(listener.snmp.notifyUnregister(), StatusSuccess);
  EXPECT_EQ(listener.listeningSockets(), 0);
  // kNoSocket is what answerInform would be handed once the sockets are closed.
  EXPECT_EQ(listener.snmp.events().notifyQueue().listeningSocket(0), kNoSocket);
  EXPECT_TRUE(listenerPortIsFree(listener.port));
  EXPECT_EQ(listener.snmp.notifyFilter(ids, targets), StatusNotAvailable);
  EXPECT_EQ(listener.snmp.notifyCallback(), nullptr);

  // The listen address was fixed by the first opening: a new port is not
  // taken up any more.
  listener.snmp.setNotifyListenPort(static_cast<uint16_t>(freeUdpPort()));
  // The earlier port stays in force. peer() still uses listener.port, the original one, so the
  // trap arriving proves the reopened socket sits on it.
  ASSERT_EQ(listener.listen(), StatusSuccess);
  EXPECT_EQ(listener.listeningSockets(), 1);
  NetSnmpTool tool;
  ASSERT_EQ(tool.run("snmptrap", v2cTrap(listener.peer(), "public", kColdStart)), 0);
  EXPECT_TRUE(listener.waitFor(1));
}

TEST(NotifyListener, SessionBoundToIpv6ListensOnBothFamilies) {
  // A session bound to "::" listens on one dual-stack IPv6 socket; IPv4
  // senders are reported in their IPv4 form, so IPv4 filters apply to them.
  int32_t status = -1;
  // Built with the third argument true, which here yields a session bound to "::". Both targets
  // use community "public", so only the sender address decides the match.
  Snmp snmp(status, 0, true);
  ASSERT_EQ(status, StatusSuccess);
  const uint16_t port = freeUdpPort();
  snmp.setNotifyListenPort(port);
  Inbox inbox;
  TargetCollection targets;
  CTarget v4{IpAddress("127.0.0.1")};
  v4.setReadCommunity("public");
  ASSERT_EQ(targets.append(v4), StatusSuccess);
  CTarget v6{IpAddress("::1")};
  v6.setReadCommunity("public");
  ASSERT_EQ(targets.append(v6), StatusSuccess);
  ASSERT_EQ(snmp.notifyRegister(OidCollection(), targets, collect, &inbox), StatusSuccess);

  const std::string p = std::to_string(port);
  // Net-SNMP's udp6: and udp: prefixes choose the family snmptrap sends from: first IPv6 loopback,
  // then IPv4 loopback, to the same port.
  for (const std::string& peer : {"udp6:[::1]:" + p, "udp:127.0.0.1:" + p}) {
    SCOPED_TRACE(peer);
    inbox.items.clear();
    NetSnmpTool tool;
    ASSERT_EQ(tool.run("snmptrap", v2cTrap(peer, "public", kColdStart)), 0) << tool.output();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls the Snmp directly because this test has no ListeningSession and its pollUntil.
    while (inbox.items.empty() && std::chrono::steady_clock::now() < deadline) {
      (void)snmp.events().poll(50);
    }
    ASSERT_EQ(inbox.items.size(), 1u);
    GenAddress from;
    ASSERT_TRUE(inbox.items[0].sender->getAddress(from));
    // rfind with position 0 is a prefix test for "udp6". The expected text comes from IpAddress
    // itself, so the comparison follows the library's own way of writing each address.
    EXPECT_EQ(std::string(UdpAddress(from).ipText()),
              IpAddress(peer.rfind("udp6", 0) == 0 ? "::1" : "127.0.0.1").ipText());
  }
}

TEST(NotifyListener, PortInUseRefusesTheRegistration) {
  // The listen port is set to the FakeAgent's own port, so opening the listener must fail. The
  // checks after it show the failed registration leaves no socket, no entry and no filter.
  FakeAgent squatter;  // 127.0.0.1 at some port
  ASSERT_TRUE(squatter.ok());
  int32_t status = -1;
  Snmp snmp(status, 0, false);
  ASSERT_EQ(status, StatusSuccess);
  snmp.setNotifyListenPort(squatter.port());
  Inbox inbox;
  EXPECT_EQ(snmp.notifyRegister(OidCollection(), TargetCollection(), collect, &inbox),
            StatusAddressInUse);
  EXPECT_EQ(snmp.events().notifyQueue().listeningSocketCount(), 0);
  EXPECT_EQ(snmp.events().notifyQueue().entryCount(), 0);
  OidCollection ids;
  TargetCollection targets;
  EXPECT_EQ(snmp.notifyFilter(ids, targets), StatusNotAvailable);
}

TEST(NotifyListener, HostileDatagramsAreDroppedAndTheNextTrapArrives) {
  ListeningSession listener;
  ASSERT_TRUE(listener.ok());
  ASSERT_EQ(listener.listen(), StatusSuccess);
  FakeAgent attacker;
  ASSERT_TRUE(attacker.ok());
  SocketAddress to;
  // The listener's IPv4 address; FakeAgent's socket sends the raw datagrams there.
  ASSERT_TRUE(to.setIpv4("127.0.0.1", listener.port));

  const std::vector<std::vector<uint8_t>> hostile = {
      {0xFF, 0x00, 0x13},                                          // not BER at all
      {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF},                        // length far past the end
      {0x30, 0x03, 0x02, 0x01, 0x07},                              // version 7
      {0x30, 0x05, 0x02, 0x01, 0x01, 0x04, 0x00},                  // v2c, no PDU
      std::vector<uint8_t>(4097, 0x30),                            // one octet too long
      {0x30, 0x0B, 0x02, 0x01, 0x01, 0x04, 0x01, 'p', 0xA7, 0x03,  // PDU cut short
       0x02, 0x01},
  };
  // A small flood: every datagram is received and dropped on its own, so
  // nothing piles up however many arrive.
  for (int round = 0; round < 50; ++round) {
    // Each round sends all six datagrams and then polls once, letting a few queue up between
    // polls. 50 rounds send 300 in all, and none may reach the callback.
    for (const auto& bytes : hostile) {
      ASSERT_TRUE(attacker.sendTo(bytes, to));
    }
    (void)listener.snmp.events().poll(1);
  }
  (void)listener.pollUntil([] { return false; }, 100);
  EXPECT_TRUE(listener.inbox.items.empty());

  NetSnmpTool tool;
  ASSERT_EQ(tool.run("snmptrap", v2cTrap(listener.peer(), "public", kColdStart)), 0);
  // A valid trap after the flood must still be delivered, so the dropped datagrams have not
  // stopped the listener.
  ASSERT_TRUE(listener.waitFor(1));
  EXPECT_EQ(listener.inbox.items[0].reason, StatusNotificationArrived);
  EXPECT_EQ(text(listener.inbox.items[0].pdu.notifyId()), kColdStart);
}

TEST(NotifyListener, CallbackMayUnregisterOrRegisterAgain) {
  ListeningSession listener;
  ASSERT_TRUE(listener.ok());
  ASSERT_EQ(listener.listen(), StatusSuccess);

  // Registering again from inside the callback closes and reopens the
  // sockets while the listener is delivering.
  Inbox* inbox = &listener.inbox;
  // Captures the inbox pointer so re-registration passes the same Inbox as data, keeping later
  // items in this listener's inbox.
  listener.inbox.duringCallback = [inbox](Snmp* session) {
    EXPECT_EQ(session->notifyRegister(OidCollection(), TargetCollection(), collect, inbox),
              StatusSuccess);
  };
  NetSnmpTool first;
  ASSERT_EQ(first.run("snmptrap", v2cTrap(listener.peer(), "public", kColdStart)), 0);
  ASSERT_TRUE(listener.waitFor(1));
  // After re-registering from inside the callback, exactly one listening socket is open.
  EXPECT_EQ(listener.listeningSockets(), 1);

  // The second trap unregisters from inside the callback. collect stored the item before running
  // this, so waitFor(2) still succeeds, and afterwards no socket and no entry remain.
  listener.inbox.duringCallback = [](Snmp* session) {
    EXPECT_EQ(session->notifyUnregister(), StatusSuccess);
  };
  NetSnmpTool second;
  ASSERT_EQ(second.run("snmptrap", v2cTrap(listener.peer(), "public", kColdStart)), 0);
  ASSERT_TRUE(listener.waitFor(2));
  EXPECT_EQ(listener.listeningSockets(), 0);
  EXPECT_EQ(listener.snmp.events().notifyQueue().entryCount(), 0);
}

// The other direction: the session's trap and inform reach snmptrapd.
class ToSnmptrapd : public ::testing::Test {
 protected:
  // trapd is declared first and started here. status is declared before snmp, so snmp writes into
  // a live member; it is checked only after the receiver is up.
  void SetUp() override {
    ASSERT_TRUE(trapd.start()) << trapd.output();
    ASSERT_EQ(status, StatusSuccess);
  }

  CTarget target(SnmpVersion version) {
    CTarget target{UdpAddress(("127.0.0.1/" + std::to_string(trapd.port())).c_str())};
    target.setVersion(version);
    target.setReadCommunity("public");
    // Timeout and retries bound how long inform waits for snmptrapd's answer before failing.
    target.setTimeout(300);
    target.setRetries(1);
    return target;
  }

  SnmptrapdProcess trapd;
  int32_t status = -1;
  Snmp snmp{status, 0, false};
};

TEST_F(ToSnmptrapd, Version1TrapIsLogged) {
  Pdu pdu;
  pdu.setNotifyId(Oid("1.3.6.1.4.1.8072.2.3.0.17"));
  pdu.setNotifyEnterprise(Oid("1.3.6.1.4.1.8072.2.3"));
  pdu.setNotifyTimestamp(TimeTicks(555));
  ASSERT_TRUE(pdu.setV1AgentAddress(GenAddress(IpAddress("192.0.2.9"))));
  VarBind binding{Oid(kSysName0)};
  binding.setValue(OctetStr("from tovarin v1"));
  pdu.addBinding(binding);
  CTarget v1 = target(version1);
  ASSERT_EQ(snmp.trap(pdu, v1), StatusSuccess);
  ASSERT_TRUE(trapd.waitForLog("from tovarin v1")) << trapd.log();
  const std::string log = trapd.log();
  EXPECT_NE(log.find("[192.0.2.9]"), std::string::npos) << log;
  EXPECT_NE(log.find("TRAP, SNMP v1, community public"), std::string::npos) << log;
  // TimeTicks count hundredths of a second: 555 is logged as 0:00:05.55. The ID enterprise.0.17 is
  // logged as enterprise plus specific trap 17, so the session turns the ID back into v1 fields.
  // The agent address shows in brackets.
  EXPECT_NE(log.find(".1.3.6.1.4.1.8072.2.3 Enterprise Specific Trap (17) Uptime: 0:00:05.55"),
            std::string::npos)
      << log;
}

TEST_F(ToSnmptrapd, Version2cTrapIsLogged) {
  Pdu pdu;
  pdu.setNotifyId(Oid("1.3.6.1.4.1.99.0.5"));
  pdu.setNotifyTimestamp(TimeTicks(4321));
  VarBind binding{Oid(kSysName0)};
  binding.setValue(OctetStr("from tovarin v2c"));
  pdu.addBinding(binding);
  CTarget v2c = target(version2c);
  ASSERT_EQ(snmp.trap(pdu, v2c), StatusSuccess);
  ASSERT_TRUE(trapd.waitForLog("from tovarin v2c")) << trapd.log();
  const std::string log = trapd.log();
  // 4321 hundredths is 0:00:43.21. The log shows the time stamp as the sysUpTime.0 binding and the
  // ID as the snmpTrapOID.0 binding, the leading pair the session adds to a v2c trap.
  EXPECT_NE(log.find(".1.3.6.1.2.1.1.3.0 = Timeticks: (4321) 0:00:43.21"), std::string::npos)
      << log;
  EXPECT_NE(log.find(".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.99.0.5"), std::string::npos)
      << log;
}

TEST_F(ToSnmptrapd, InformCompletesWithTheAnswer) {
  Pdu pdu;
  pdu.setNotifyId(Oid("1.3.6.1.4.1.99.0.6"));
  pdu.setNotifyTimestamp(TimeTicks(99));
  VarBind binding{Oid(kSysName0)};
  binding.setValue(OctetStr("inform from tovarin"));
  pdu.addBinding(binding);
  CTarget v2c = target(version2c);
  // inform waits for snmptrapd's answer and puts it into pdu. The type becomes Response, while the
  // ID, time stamp and the one application binding are read back from the answer.
  ASSERT_EQ(snmp.inform(pdu, v2c), StatusSuccess) << trapd.log();
  EXPECT_EQ(pdu.pduType(), kResponsePdu);
  EXPECT_EQ(text(pdu.notifyId()), "1.3.6.1.4.1.99.0.6");
  EXPECT_EQ(pdu.notifyTimestamp().number(), 99u);
  ASSERT_EQ(pdu.bindingCount(), 1u);
  EXPECT_TRUE(trapd.waitForLog("inform from tovarin")) << trapd.log();

  CTarget v1 = target(version1);
  // The same PDU to a v1 target is refused, since SNMPv1 has no inform.
  EXPECT_EQ(snmp.inform(pdu, v1), StatusUnsupportedVersion);
}

#ifdef TOVARIN_TRAP_LISTENER
// The example program: one block per notification, informs answered,
// a clean stop on SIGINT.
TEST(TrapListenerProgram, PrintsOneBlockPerNotificationAndAnswersInforms) {
  // A port of 0 means none was found. The program is then started in a scratch directory and must
  // announce that exact port.
  const uint16_t port = freeUdpPort();
  ASSERT_NE(port, 0);
  ScratchDirectory dir;
  ASSERT_TRUE(dir.ok());
  ChildProcess program;
  ASSERT_TRUE(program.start(TOVARIN_TRAP_LISTENER, {"trap_listener", std::to_string(port)},
                            dir.path(), dir.path() / "listener.out"));
  ASSERT_TRUE(
      program.waitForOutput("Listening for notifications on port " + std::to_string(port) + "\n"))
      << program.output();

  const std::string peer = "127.0.0.1:" + std::to_string(port);
  NetSnmpTool trap;
  ASSERT_EQ(trap.run("snmptrap", {"-v", "2c", "-c", "public", peer, "4321", "1.3.6.1.4.1.99.0.1",
                                  kSysName0, "s", "hello", "1.3.6.1.2.1.2.2.1.1.1", "i", "7"}),
            0);
  // Expected block for the v2c trap: the time stamp 4321 as 0:00:43.21, then both bindings with
  // their type names, and a blank line ending the block.
  const std::string block =
      "  Version: v2c\n"
      "  PDU: SNMPv2-Trap\n"
      "  Community: public\n"
      "  Notification ID: .1.3.6.1.4.1.99.0.1\n"
      "  Time stamp: 4321 (0:00:43.21)\n"
      "  Bindings: 2\n"
      "  OID=.1.3.6.1.2.1.1.5.0 Type=OctetString Value=hello\n"
      "  OID=.1.3.6.1.2.1.2.2.1.1.1 Type=Integer Value=7\n"
      "\n";
  ASSERT_TRUE(program.waitForOutput(block)) << program.output();
  // The sender port is the tool's own and varies, so only the address prefix of the header line is
  // checked.
  EXPECT_NE(program.output().find("Notification from 127.0.0.1/"), std::string::npos);

  NetSnmpTool inform;
  // Exit 0 requires the program to answer within 5 s with no retry, which proves it answers
  // informs.
  EXPECT_EQ(inform.run("snmpinform", {"-v", "2c", "-c", "public", "-r", "0", "-t", "5", peer, "0",
                                      "1.3.6.1.4.1.99.0.2"}),
            0)
      << inform.output() << program.output();
  EXPECT_TRUE(program.waitForOutput("  PDU: InformRequest\n")) << program.output();

  NetSnmpTool v1;
  ASSERT_EQ(v1.run("snmptrap", {"-v", "1", "-c", "public", peer, "1.3.6.1.4.1.8072", "192.0.2.7",
                                "3", "0", "555"}),
            0);
  // v1 generic 3 with uptime 555 arrives as ID .1.3.6.1.6.3.1.1.5.4 with time stamp 0:00:05.55,
  // enterprise and agent address shown, and no bindings because none were given.
  EXPECT_TRUE(
      program.waitForOutput("  Notification ID: .1.3.6.1.6.3.1.1.5.4\n"
                 "  Time stamp: 555 (0:00:05.55)\n"
                 "  Enterprise: .1.3.6.1.4.1.8072\n"
                 "  Agent address: 192.0.2.7\n"
                 "  Bindings: 0\n\n"))
      << program.output();

  // SIGINT must end the program with code 0 and its "Stopped" line.
  program.signal(SIGINT);
  int exitCode = -1;
  ASSERT_TRUE(program.waitExit(exitCode, 5000));
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(program.output().find("Stopped\n"), std::string::npos);
}

TEST(TrapListenerProgram, CommunityArgumentFiltersAndBadArgumentsShowUsage) {
  const uint16_t port = freeUdpPort();
  ScratchDirectory dir;
  ASSERT_TRUE(dir.ok());
  ChildProcess bad;
  // 70000 is above the highest 16-bit port, 65535, so the program must refuse it with exit code 1.
  ASSERT_TRUE(bad.start(TOVARIN_TRAP_LISTENER, {"trap_listener", "70000"}, dir.path(),
                        dir.path() / "bad.out"));
  int exitCode = -1;
  ASSERT_TRUE(bad.waitExit(exitCode, 5000));
  EXPECT_EQ(exitCode, 1);
  // rfind at position 0 checks that the output begins with the usage line.
  EXPECT_EQ(bad.output().rfind("Usage: trap_listener PORT [COMMUNITY]", 0), 0u) << bad.output();

  ChildProcess program;
  ASSERT_TRUE(program.start(TOVARIN_TRAP_LISTENER,
                            {"trap_listener", std::to_string(port), "secret"}, dir.path(),
                            dir.path() / "listener.out"));
  ASSERT_TRUE(program.waitForOutput("Listening")) << program.output();
  const std::string peer = "127.0.0.1:" + std::to_string(port);
  NetSnmpTool wrong;
  // The "public" trap goes first to the same socket. Once the "secret" trap has been printed, the
  // earlier one has already been judged, so its absence at the end shows the community filter
  // dropped it.
  ASSERT_EQ(wrong.run("snmptrap", v2cTrap(peer, "public", "1.3.6.1.4.1.99.0.8")), 0);
  NetSnmpTool right;
  ASSERT_EQ(right.run("snmptrap", v2cTrap(peer, "secret", "1.3.6.1.4.1.99.0.9")), 0);
  EXPECT_TRUE(program.waitForOutput(".1.3.6.1.4.1.99.0.9")) << program.output();
  // SIGTERM must also end the program with code 0.
  program.signal(SIGTERM);
  ASSERT_TRUE(program.waitExit(exitCode, 5000));
  EXPECT_EQ(exitCode, 0);
  const std::string output = program.output();
  EXPECT_NE(output.find("  Community: secret\n"), std::string::npos) << output;
  EXPECT_EQ(output.find(".1.3.6.1.4.1.99.0.8"), std::string::npos) << output;
}
TEST(TrapListenerProgram, ReceivesVersion3TrapsAndInformsOfItsUser) {
  const uint16_t port = freeUdpPort();
  ScratchDirectory dir;
  ASSERT_TRUE(dir.ok());
  ChildProcess program;
  ASSERT_TRUE(program.start(TOVARIN_TRAP_LISTENER,
                            {"trap_listener", std::to_string(port), "-u:alice", "-a:SHA",
                             "-A:authpass123", "-x:AES128", "-X:privpass123"},
                            dir.path(), dir.path() / "listener.out"));
  ASSERT_TRUE(program.waitForOutput("Listening")) << program.output();
  const std::string peer = "127.0.0.1:" + std::to_string(port);
  const std::vector<std::string> user = {"-v",       "3",   "-u",  "alice",      "-l",
                                         "authPriv", "-a",  "SHA", "-A",         "authpass123",
                                         "-x",       "AES", "-X",  "privpass123"};
  // Puts the caller's peer and trap arguments after the user's v3 security options.
  const auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> args = user;
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  };

  NetSnmpTool forged;  // right user, wrong key: fails authentication
  // snmptrap exits 0 even though the receiver rejects it, since a trap gets no answer. Only its
  // absent ID (…0.30) in the output, checked after the stop, shows it was dropped.
  ASSERT_EQ(forged.run("snmptrap", {"-v", "3", "-u", "alice", "-l", "authNoPriv", "-a", "SHA", "-A",
                                    "wrongpass123", peer, "0", "1.3.6.1.4.1.99.0.30"}),
            0);
  NetSnmpTool trap;
  ASSERT_EQ(trap.run("snmptrap",
                     with({peer, "321", "1.3.6.1.4.1.99.0.3", kSysName0, "s", "secret trap"})),
            0);
  // A v3 block shows the user name where v1 and v2c show the community.
  EXPECT_TRUE(
      program.waitForOutput("  Version: v3\n"
                 "  PDU: SNMPv2-Trap\n"
                 "  User: alice\n"
                 "  Notification ID: .1.3.6.1.4.1.99.0.3\n"
                 "  Time stamp: 321 (0:00:03.21)\n"
                 "  Bindings: 1\n"
                 "  OID=.1.3.6.1.2.1.1.5.0 Type=OctetString Value=secret trap\n\n"))
      << program.output();

  // An inform makes the sender discover this engine first (a report sent
  // through the listening socket), then the answer completes it.
  NetSnmpTool inform;
  EXPECT_EQ(inform.run("snmpinform", with({"-r", "0", "-t", "5", peer, "0", "1.3.6.1.4.1.99.0.4"})),
            0)
      << inform.output() << program.output();
  EXPECT_TRUE(program.waitForOutput("  PDU: InformRequest\n  User: alice\n")) << program.output();

  program.signal(SIGINT);
  int exitCode = -1;
  ASSERT_TRUE(program.waitExit(exitCode, 5000));
  EXPECT_EQ(exitCode, 0);
  // Checked after the program has stopped, so the output is complete and the failed-authentication
  // trap can no longer appear.
  EXPECT_EQ(program.output().find(".1.3.6.1.4.1.99.0.30"), std::string::npos) << program.output();
}
#endif

}  // namespace
