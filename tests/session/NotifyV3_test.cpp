// SNMPv3 notifications against real peers: Net-SNMP's snmptrap sends v3
// traps at every security level to a listening session, the session's own
// v3 trap and inform reach snmptrapd, and the listener survives a flood of
// random and mangled datagrams.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FakeAgent.h"
#include "NetSnmpTools.h"
#include "address/IpAddress.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "session/CEventHub.h"
#include "session/CNotifyEventQueue.h"
#include "session/ObjectCollection.h"
#include "session/Snmp.h"
#include "base/StatusCode.h"
#include "session/V3Layer.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "smi/SnmpUInt32.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

constexpr const char* kSysName0 = "1.3.6.1.2.1.1.5.0";
constexpr const char* kAuthPass = "authpass123";
constexpr const char* kPrivPass = "privpass123";

// One v3 user on both sides of an exchange.
struct User {
  const char* name;
  int32_t level;
  int32_t auth;  // AuthProtocolId
  int32_t priv;  // PrivProtocolId
  const char* netSnmpAuth;
  const char* netSnmpPriv;  // null for authNoPriv
};

const User kMd5{"md5user", authNoPriv, authMD5, privNone, "MD5", nullptr};
const User kSha{"shauser", authNoPriv, authSHA, privNone, "SHA", nullptr};
const User kAes{"aesuser", authPriv, authSHA, privAES128, "SHA", "AES"};
const User kDes{"desuser", authPriv, authSHA, privDES, "SHA", "DES"};
const User kMd5Des{"md5desuser", authPriv, authMD5, privDES, "MD5", "DES"};
const User kSha256{"sha256user", authNoPriv, authSHA256, privNone, "SHA-256", nullptr};
// Short SHA-224 keys are extended for AES-192/256, the C kind here.
const User kSha224{"sha224user", authPriv, authSHA224, privAES256C, "SHA-224", "AES-256-C"};
const User kSha512{"sha512user", authPriv, authSHA512, privAES192C, "SHA-512", "AES-192-C"};
const std::vector<User> kUsers = {kMd5, kSha, kAes, kDes, kMd5Des, kSha256, kSha224, kSha512};

std::string text(const OctetStr& value) {
  return std::string(reinterpret_cast<const char*>(value.bytes()), value.byteCount());
}

std::string text(const Oid& value) {
  Oid copy(value);
  return copy.toText();
}

std::vector<uint8_t> bytesOf(const OctetStr& value) {
  return std::vector<uint8_t>(value.bytes(), value.bytes() + value.byteCount());
}

// fromHex turns "0x8000..." into the engine ID bytes.
OctetStr fromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 2; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return OctetStr(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// netSnmpUser gives the snmptrap/snmpinform options of user with the
// passwords given.
std::vector<std::string> netSnmpUser(const User& user, const char* authPass = kAuthPass,
                                     const char* privPass = kPrivPass) {
  std::vector<std::string> args = {"-v", "3",
                                   "-u", user.name,
                                   "-l", user.level == authPriv ? "authPriv" : "authNoPriv",
                                   "-a", user.netSnmpAuth,
                                   "-A", authPass};
  if (user.netSnmpPriv != nullptr) {
    args.insert(args.end(), {"-x", user.netSnmpPriv, "-X", privPass});
  }
  return args;
}

// V3Engine is the process's v3 message processing with engine ID "Tovarin"
// and every user of kUsers configured; it goes away with the test.
class V3Engine {
 public:
  V3Engine() {
    int32_t status = MpFailure;
    mp = std::make_unique<MPv3>(OctetStr("Tovarin"), 0, status);
    ok = status == MpSuccess;
    for (const User& user : kUsers) {
      ok = ok && mp->usm()->addUser(OctetStr(user.name), user.auth, user.priv, OctetStr(kAuthPass),
                                    OctetStr(kPrivPass)) == UsmSuccess;
    }
  }

  std::unique_ptr<MPv3> mp;
  bool ok = false;
};

// One notification as the callback saw it.
struct Received {
  int32_t reason = 0;
  Pdu pdu;
  std::unique_ptr<SnmpTarget> sender;
};

void collect(int32_t reason, Snmp*, Pdu& pdu, SnmpTarget& sender, void* data) {
  Received item;
  item.reason = reason;
  item.pdu = pdu;
  item.sender = sender.copy();
  static_cast<std::vector<Received>*>(data)->push_back(std::move(item));
}

// V3Listener is a session listening on a free loopback port with the v3
// engine in place.
class V3Listener {
 public:
  V3Listener() : snmp(status_, 0, false), port(freeUdpPort()) { snmp.setNotifyListenPort(port); }

  bool ok() const { return engine.ok && status_ == StatusSuccess && port != 0; }
  int32_t listen(const TargetCollection& targets = TargetCollection()) {
    return snmp.notifyRegister(OidCollection(), targets, collect, &inbox);
  }
  bool pollUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      (void)snmp.events().poll(20);
    }
    return true;
  }
  bool waitFor(size_t count) {
    return pollUntil([&] { return inbox.size() >= count; });
  }
  std::string peer() const { return "127.0.0.1:" + std::to_string(port); }

  V3Engine engine;  // before the session: it outlives the session's traffic

 private:
  int32_t status_ = -1;

 public:
  Snmp snmp;
  uint16_t port;
  std::vector<Received> inbox;
};

struct V3TrapCase {
  User user;
  const char* engineId;  // the sender's, given to snmptrap with -e
};

TEST(NotifyV3, NetSnmpV3TrapsReachTheCallbackWithTheSendersUser) {
  // The sender is authoritative for a trap: the listener localizes the
  // user's keys for the engine ID the trap carries, whichever it is.
  const std::vector<V3TrapCase> cases = {
      {kMd5, "0x8000000001020304"},   {kSha, "0x8000000001020304"}, {kAes, "0x80001f8880aabbccdd"},
      {kDes, "0x80001f8880aabbccdd"}, {kMd5Des, "0x0102030405"},
  };
  V3Listener listener;
  ASSERT_TRUE(listener.ok());
  ASSERT_EQ(listener.listen(), StatusSuccess);

  uint32_t timestamp = 100;
  for (const V3TrapCase& c : cases) {
    SCOPED_TRACE(c.user.name);
    listener.inbox.clear();
    ++timestamp;
    const std::string value = std::string("v3 trap of ") + c.user.name;
    std::vector<std::string> args = netSnmpUser(c.user);
    args.insert(args.end(),
                {"-e", c.engineId, listener.peer(), std::to_string(timestamp), "1.3.6.1.4.1.99.0.3",
                 kSysName0, "s", value, "1.3.6.1.2.1.2.2.1.1.1", "i", "42"});
    NetSnmpTool tool;
    ASSERT_EQ(tool.run("snmptrap", args), 0) << tool.output();
    ASSERT_TRUE(listener.waitFor(1)) << "nothing arrived";
    ASSERT_EQ(listener.inbox.size(), 1u);
    Received& got = listener.inbox[0];

    EXPECT_EQ(got.reason, StatusNotificationArrived);
    EXPECT_EQ(got.pdu.pduType(), kV2TrapPdu);
    EXPECT_EQ(got.pdu.securityLevel(), c.user.level);
    EXPECT_EQ(text(got.pdu.notifyId()), "1.3.6.1.4.1.99.0.3");
    EXPECT_EQ(got.pdu.notifyTimestamp().number(), timestamp);
    ASSERT_EQ(got.pdu.bindingCount(), 2u);
    VarBind first;
    ASSERT_TRUE(got.pdu.getBinding(first, 0));
    EXPECT_EQ(text(first.getName()), kSysName0);
    EXPECT_EQ(std::string(first.valueText()), value);
    VarBind second;
    ASSERT_TRUE(got.pdu.getBinding(second, 1));
    EXPECT_STREQ(second.valueText(), "42");

    ASSERT_EQ(got.sender->kind(), TargetKind::UserTarget);
    const auto& sender = static_cast<const UTarget&>(*got.sender);
    EXPECT_EQ(sender.version(), version3);
    EXPECT_EQ(text(sender.securityName()), c.user.name);
    EXPECT_EQ(sender.securityModel(), securityModelUsm);
    EXPECT_EQ(bytesOf(sender.engineId()), bytesOf(fromHex(c.engineId)));
    GenAddress from;
    ASSERT_TRUE(sender.getAddress(from));
    UdpAddress udp(from);
    EXPECT_EQ(std::string(udp.ipText()), "127.0.0.1");
    // The sender's engine ID is now known for its address.
    OctetStr known;
    ASSERT_TRUE(knownEngineIdOf(udp, known));
    EXPECT_EQ(bytesOf(known), bytesOf(fromHex(c.engineId)));
    // The authentic trap left the engine's clock and the user's keys for it.
    const std::vector<uint8_t> engineId = bytesOf(fromHex(c.engineId));
    USM& usm = *listener.engine.mp->usm();
    int32_t boots = -1;
    int32_t time = -1;
    EXPECT_EQ(usm.timeTable().engineTimeFor(engineId, boots, time), UsmSuccess);
    const std::string name = c.user.name;
    EXPECT_NE(usm.userTable().copyLocalized(
                  engineId, UsmSpan(reinterpret_cast<const uint8_t*>(name.data()), name.size())),
              nullptr);
  }
}

TEST(NotifyV3, TrapsFailingSecurityOrTheUserFilterAreDropped) {
  V3Listener listener;
  ASSERT_TRUE(listener.ok());
  TargetCollection targets;
  UTarget aes{IpAddress("127.0.0.1")};
  aes.setVersion(version3);
  aes.setSecurityModel(securityModelUsm);
  aes.setSecurityName(kAes.name);
  ASSERT_EQ(targets.append(aes), StatusSuccess);
  ASSERT_EQ(listener.listen(targets), StatusSuccess);

  const User stranger{"stranger", authNoPriv, authSHA, privNone, "SHA", nullptr};
  const struct {
    const char* name;
    std::vector<std::string> user;
  } dropped[] = {
      {"genuine trap of a user the filter does not name", netSnmpUser(kSha)},
      {"wrong authentication password", netSnmpUser(kAes, "wrongpass123")},
      {"wrong privacy password", netSnmpUser(kAes, kAuthPass, "wrongpass123")},
      {"user not configured", netSnmpUser(stranger)},
  };
  // One sender after another to one socket: everything sent before the
  // genuine trap has been judged when it arrives.
  for (const auto& d : dropped) {
    SCOPED_TRACE(d.name);
    std::vector<std::string> args = d.user;
    args.insert(args.end(),
                {"-e", "0x8000000001020304", listener.peer(), "0", "1.3.6.1.4.1.99.0.66"});
    NetSnmpTool tool;
    ASSERT_EQ(tool.run("snmptrap", args), 0) << tool.output();
  }
  std::vector<std::string> args = netSnmpUser(kAes);
  args.insert(args.end(), {"-e", "0x8000000001020304", listener.peer(), "0", "1.3.6.1.4.1.99.0.7"});
  NetSnmpTool genuine;
  ASSERT_EQ(genuine.run("snmptrap", args), 0) << genuine.output();
  ASSERT_TRUE(listener.waitFor(1));
  (void)listener.pollUntil([] { return false; }, 100);
  ASSERT_EQ(listener.inbox.size(), 1u);
  EXPECT_EQ(text(listener.inbox[0].pdu.notifyId()), "1.3.6.1.4.1.99.0.7");
}

// snmptrap sends in the name of a user configured with authentication and
// privacy, at lower levels than the user's: the filter naming the user drops
// those (anyone can send them, no key needed) and delivers the authPriv one.
TEST(NotifyV3, TrapsBelowTheUsersLevelDoNotPassItsFilter) {
  V3Listener listener;
  ASSERT_TRUE(listener.ok());
  TargetCollection targets;
  UTarget aes{IpAddress("127.0.0.1")};
  aes.setVersion(version3);
  aes.setSecurityModel(securityModelUsm);
  aes.setSecurityName(kAes.name);
  ASSERT_EQ(targets.append(aes), StatusSuccess);
  ASSERT_EQ(listener.listen(targets), StatusSuccess);

  const std::vector<std::string> lower[] = {
      {"-v", "3", "-u", kAes.name, "-l", "noAuthNoPriv"},
      {"-v", "3", "-u", kAes.name, "-l", "authNoPriv", "-a", "SHA", "-A", kAuthPass},
  };
  for (const auto& user : lower) {
    SCOPED_TRACE(user[5]);
    std::vector<std::string> args = user;
    args.insert(args.end(),
                {"-e", "0x8000000001020304", listener.peer(), "0", "1.3.6.1.4.1.99.0.66"});
    NetSnmpTool tool;
    ASSERT_EQ(tool.run("snmptrap", args), 0) << tool.output();
  }
  std::vector<std::string> args = netSnmpUser(kAes);
  args.insert(args.end(), {"-e", "0x8000000001020304", listener.peer(), "0", "1.3.6.1.4.1.99.0.7"});
  NetSnmpTool genuine;
  ASSERT_EQ(genuine.run("snmptrap", args), 0) << genuine.output();
  ASSERT_TRUE(listener.waitFor(1));
  (void)listener.pollUntil([] { return false; }, 100);
  ASSERT_EQ(listener.inbox.size(), 1u);
  EXPECT_EQ(text(listener.inbox[0].pdu.notifyId()), "1.3.6.1.4.1.99.0.7");
  EXPECT_EQ(listener.inbox[0].pdu.securityLevel(), authPriv);
}

// The other direction: the session's v3 trap and inform reach snmptrapd.
// Traps are sent with this engine ("Tovarin") as the authoritative one, so
// snmptrapd knows their users under that engine ID; informs go to
// snmptrapd's own engine, which the session discovers.
class ToSnmptrapdV3 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.ok);
    std::string config;
    for (const User& user : kUsers) {
      config += std::string("createUser -e 0x546f766172696e ") + user.name + " " +
                user.netSnmpAuth + " " + kAuthPass +
                (user.netSnmpPriv != nullptr ? std::string(" ") + user.netSnmpPriv + " " + kPrivPass
                                             : std::string()) +
                "\nauthUser log " + user.name + "\n";
    }
    config += std::string("createUser informer SHA ") + kAuthPass + " AES " + kPrivPass +
              "\nauthUser log informer\n";
    ASSERT_TRUE(trapd.start(config)) << trapd.output();
    ASSERT_EQ(status, StatusSuccess);
    ASSERT_EQ(engine.mp->usm()->addUser(OctetStr("informer"), authSHA, privAES128,
                                        OctetStr(kAuthPass), OctetStr(kPrivPass)),
              UsmSuccess);
  }

  UTarget target(const char* user) {
    UTarget target{UdpAddress(("127.0.0.1/" + std::to_string(trapd.port())).c_str())};
    target.setVersion(version3);
    target.setSecurityModel(securityModelUsm);
    target.setSecurityName(user);
    target.setTimeout(300);
    target.setRetries(1);
    return target;
  }

  static Pdu notification(const char* id, uint32_t timestamp, const std::string& value,
                          int32_t level) {
    Pdu pdu;
    pdu.setNotifyId(Oid(id));
    pdu.setNotifyTimestamp(TimeTicks(timestamp));
    VarBind binding{Oid(kSysName0)};
    binding.setValue(OctetStr(value.c_str()));
    pdu.addBinding(binding);
    pdu.setSecurityLevel(level);
    return pdu;
  }

  V3Engine engine;
  SnmptrapdProcess trapd;
  int32_t status = -1;
  Snmp snmp{status, 0, false};
};

TEST_F(ToSnmptrapdV3, TrapsOfEveryLevelAreLogged) {
  for (const User& user : kUsers) {
    SCOPED_TRACE(user.name);
    const std::string value = std::string("v3 trap from tovarin as ") + user.name;
    Pdu pdu = notification("1.3.6.1.4.1.99.0.5", 4321, value, user.level);
    UTarget to = target(user.name);
    ASSERT_EQ(snmp.trap(pdu, to), StatusSuccess);
    ASSERT_TRUE(trapd.waitForLog(value)) << trapd.log();
  }
  const std::string log = trapd.log();
  EXPECT_NE(log.find(".1.3.6.1.2.1.1.3.0 = Timeticks: (4321) 0:00:43.21"), std::string::npos)
      << log;
  EXPECT_NE(log.find(".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.99.0.5"), std::string::npos)
      << log;
}

TEST_F(ToSnmptrapdV3, TrapWithAWrongKeyIsNotLogged) {
  // Our side holds the wrong password for desuser: snmptrapd rejects the
  // trap, while the genuine one sent after it is logged.
  ASSERT_EQ(engine.mp->usm()->addUser(OctetStr("desuser"), authSHA, privDES,
                                      OctetStr("wrongpass123"), OctetStr(kPrivPass)),
            UsmSuccess);
  Pdu forged = notification("1.3.6.1.4.1.99.0.5", 1, "forged by tovarin", authPriv);
  UTarget wrong = target("desuser");
  ASSERT_EQ(snmp.trap(forged, wrong), StatusSuccess);
  Pdu genuine = notification("1.3.6.1.4.1.99.0.5", 2, "genuine from tovarin", authPriv);
  UTarget right = target(kAes.name);
  ASSERT_EQ(snmp.trap(genuine, right), StatusSuccess);
  ASSERT_TRUE(trapd.waitForLog("genuine from tovarin")) << trapd.log();
  EXPECT_EQ(trapd.log().find("forged by tovarin"), std::string::npos) << trapd.log();
}

TEST_F(ToSnmptrapdV3, InformDiscoversTheReceiverAndCompletesWithTheAnswer) {
  UTarget to = target("informer");
  for (int round = 0; round < 2; ++round) {
    // The first inform learns snmptrapd's engine ID; the second finds it in
    // the engine table.
    SCOPED_TRACE(round);
    const std::string value = "v3 inform from tovarin " + std::to_string(round);
    Pdu pdu = notification("1.3.6.1.4.1.99.0.6", 99, value, authPriv);
    ASSERT_EQ(snmp.inform(pdu, to), StatusSuccess) << trapd.log();
    EXPECT_EQ(pdu.pduType(), kResponsePdu);
    EXPECT_EQ(pdu.securityLevel(), authPriv);
    EXPECT_EQ(text(pdu.notifyId()), "1.3.6.1.4.1.99.0.6");
    EXPECT_EQ(pdu.notifyTimestamp().number(), 99u);
    ASSERT_EQ(pdu.bindingCount(), 1u);
    EXPECT_TRUE(trapd.waitForLog(value)) << trapd.log();

    ASSERT_GT(to.engineId().byteCount(), 0u);
    EXPECT_NE(text(to.engineId()), "Tovarin");
    OctetStr known;
    UdpAddress address(("127.0.0.1/" + std::to_string(trapd.port())).c_str());
    ASSERT_TRUE(knownEngineIdOf(address, known));
    EXPECT_EQ(bytesOf(known), bytesOf(to.engineId()));
    EXPECT_EQ(engine.mp->cacheSize(), 0u);
  }
}

}  // namespace

// captureTrap sends pdu to a local socket through snmp and returns
// the bytes of the message as they went out.
std::vector<uint8_t> captureTrap(Snmp& snmp, Pdu pdu, SnmpTarget& to, FakeAgent& receiver) {
  std::vector<uint8_t> none;
  if (snmp.trap(pdu, to) != StatusSuccess) {
    return none;
  }
  FakeAgent::Datagram datagram;
  return receiver.receive(datagram, 5000) ? datagram.bytes : none;
}

// drain lets the listener take every datagram already queued at its socket.
void drain(V3Listener& listener) {
  const SocketHandle socket = listener.snmp.events().notifyQueue().listeningSocket(0);
  for (;;) {
    SocketSet set;
    set.add(socket);
    if (waitReadable(systemPollSyscall(), set, 0, 0) <= 0) {
      return;
    }
    (void)listener.snmp.events().poll(0);
  }
}

TEST(NotifyV3, FloodOfRandomAndMangledDatagramsLeavesTheListenerWorking) {
  V3Listener listener;
  ASSERT_TRUE(listener.ok());
  ASSERT_EQ(listener.listen(), StatusSuccess);
  int32_t status = -1;
  Snmp sender(status, 0, false);
  ASSERT_EQ(status, StatusSuccess);
  UTarget toListener{UdpAddress(("127.0.0.1/" + std::to_string(listener.port)).c_str())};
  toListener.setVersion(version3);
  toListener.setSecurityModel(securityModelUsm);
  toListener.setSecurityName(kAes.name);
  const auto genuine = [&](int n) {
    Pdu pdu;
    pdu.setNotifyId(Oid("1.3.6.1.4.1.99.0.9"));
    pdu.setNotifyTimestamp(TimeTicks(static_cast<uint32_t>(n + 1)));
    VarBind binding{Oid(kSysName0)};
    binding.setValue(OctetStr(("genuine " + std::to_string(n)).c_str()));
    pdu.addBinding(binding);
    pdu.setSecurityLevel(authPriv);
    return pdu;
  };
  const auto genuineCount = [&] {
    size_t count = 0;
    for (const Received& item : listener.inbox) {
      VarBind binding;
      if (item.pdu.bindingCount() == 1 && item.pdu.getBinding(binding, 0) &&
          std::string(binding.valueText()).rfind("genuine ", 0) == 0) {
        ++count;
      }
    }
    return count;
  };

  // Templates to mangle: a v3 authPriv trap and a v2c trap as sent.
  FakeAgent capture;
  ASSERT_TRUE(capture.ok());
  UTarget toCapture{UdpAddress(capture.address().c_str())};
  toCapture.setVersion(version3);
  toCapture.setSecurityModel(securityModelUsm);
  toCapture.setSecurityName(kAes.name);
  Pdu noise = genuine(0);
  ASSERT_TRUE(noise.trimBindings(1));
  const std::vector<uint8_t> v3Trap = captureTrap(sender, noise, toCapture, capture);
  ASSERT_FALSE(v3Trap.empty());
  CTarget community{UdpAddress(capture.address().c_str())};
  community.setVersion(version2c);
  community.setReadCommunity("public");
  const std::vector<uint8_t> v2cTrap = captureTrap(sender, noise, community, capture);
  ASSERT_FALSE(v2cTrap.empty());

  // The first genuine trap fixes the state every later one must leave as
  // is. Mangled v3 traps name engine IDs never seen before: only an
  // authentic message may add an engine or localized keys, or forged
  // datagrams would grow both tables without end.
  Pdu first = genuine(0);
  ASSERT_EQ(sender.trap(first, toListener), StatusSuccess);
  ASSERT_TRUE(listener.pollUntil([&] { return genuineCount() == 1; }));
  MPv3& mp = *listener.engine.mp;
  const size_t engines = mp.engineTableSize();
  const uint32_t localizedUsers = mp.usm()->userTable().rowCount();
  const uint32_t timeRows = mp.usm()->timeTable().rowCount();

  FakeAgent attacker;
  ASSERT_TRUE(attacker.ok());
  SocketAddress to;
  ASSERT_TRUE(to.setIpv4("127.0.0.1", listener.port));
  std::mt19937 random(20261213);
  const auto mangle = [&](std::vector<uint8_t> bytes) {
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
    }
    if (random() % 4 == 0) {
      bytes.resize(1 + random() % bytes.size());
    }
    return bytes;
  };
  constexpr int kDatagrams = 3000;
  constexpr int kBatch = 30;
  int genuineSent = 1;
  for (int i = 0; i < kDatagrams; ++i) {
    std::vector<uint8_t> bytes;
    switch (i % 3) {
      case 0:
        bytes.resize(1 + random() % 600);
        for (uint8_t& b : bytes) {
          b = static_cast<uint8_t>(random());
        }
        break;
      case 1:
        bytes = mangle(v3Trap);
        break;
      default:
        bytes = mangle(v2cTrap);
        break;
    }
    ASSERT_TRUE(attacker.sendTo(bytes, to));
    if (i % kBatch == kBatch - 1) {
      drain(listener);
    }
    if (i % 300 == 299) {
      Pdu pdu = genuine(genuineSent);
      ASSERT_EQ(sender.trap(pdu, toListener), StatusSuccess);
      ++genuineSent;
    }
  }
  ASSERT_TRUE(listener.pollUntil([&] {
    return genuineCount() == static_cast<size_t>(genuineSent);
  })) << genuineCount()
      << " of " << genuineSent;

  EXPECT_EQ(listener.snmp.events().notifyQueue().listeningSocketCount(), 1);
  EXPECT_EQ(listener.snmp.events().notifyQueue().entryCount(), 1);
  EXPECT_EQ(mp.cacheSize(), 0u);
  EXPECT_EQ(mp.engineTableSize(), engines);
  EXPECT_EQ(mp.usm()->timeTable().rowCount(), timeRows);
  EXPECT_EQ(mp.usm()->userTable().rowCount(), localizedUsers);
}
