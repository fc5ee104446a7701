// A session under a flood of hostile datagrams on its own port still
// completes real GETs against a real agent, keeps its memory flat and keeps
// the v3 tables within their bounds.
//
// A sender thread blasts random bytes and mutations of real messages (the
// agent's own v2c and v3 traffic, captured through a relay beforehand) from
// several loopback sockets at the session's port, for a bounded time, while
// the test thread runs GETs. Forged answers carry the request ID (v2c) or
// message ID (v3) of the pending GET, from ports that are not the agent's.

#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's allocator interface (g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "FakeAgent.h"
#include "SnmpdFixture.h"
#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "codec/SnmpPacket.h"
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "session/CEventHub.h"
#include "session/Snmp.h"
#include "base/StatusCode.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"
#include "pdu/PduType.h"

using namespace tovarin;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kSysDescr0 = "1.3.6.1.2.1.1.1.0";
constexpr const char* kAgentDescr = "Tovarin flood agent";
constexpr const char* kUser = "flooder";
constexpr const char* kAuthPassword = "flood-auth-pass";
constexpr const char* kPrivPassword = "flood-priv-pass";
// The request ID every v2c GET of the test is given (the forged answers
// carry it too).
constexpr int32_t kForgedRequestId = 4242;
// Growth of the heap between the short and the long flood that is still
// taken as flat (allocator bookkeeping, lazily grown containers of the
// test's own helpers).
constexpr size_t kHeapSlack = 64 * 1024;
// A flood never lasts longer than this, even when the test thread is stuck.
constexpr auto kFloodCap = std::chrono::seconds(30);
// The short flood that warms up every lazily grown buffer, and the much
// longer one after which the heap must be where it was.
constexpr auto kWarmUp = std::chrono::milliseconds(1000);
constexpr auto kLongFlood = std::chrono::milliseconds(5000);
// Datagrams per burst and the pause between bursts: about 3000 a second,
// less than the session takes apart in the sanitized debug build (a faster
// flood only fills the socket's buffer, and the agent's answers are then
// lost with the rest).
constexpr int kBurst = 16;
constexpr auto kBurstPause = std::chrono::milliseconds(4);

size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::string agentConfig() {
  return authPrivAgentConfig(kAgentDescr, kUser, kAuthPassword, kPrivPassword);
}

// Relay forwards datagrams between the session and the agent and keeps a
// copy of each: the real messages that the flood then mutates.
class Relay {
 public:
  explicit Relay(uint16_t agentPort) : agent_(loopbackAddress(agentPort)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() { stop(); }

  std::string address() const { return socket_.address(); }

  // stop ends the relay; requests and answers are complete afterwards.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  std::vector<Bytes> requests;
  std::vector<Bytes> answers;

 private:
  void run() {
    SocketAddress client;
    while (!stop_) {
      FakeAgent::Datagram datagram;
      if (!socket_.receive(datagram, 20)) {
        continue;
      }
      if (datagram.from.port() == agent_.port()) {
        answers.push_back(datagram.bytes);
        (void)socket_.sendTo(datagram.bytes, client);
      } else {
        client = datagram.from;
        requests.push_back(datagram.bytes);
        (void)socket_.sendTo(datagram.bytes, agent_);
      }
    }
  }

  FakeAgent socket_;
  SocketAddress agent_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Mutator turns real messages into hostile ones.
class Mutator {
 public:
  Mutator(std::vector<Bytes> templates, uint32_t seed)
      : templates_(std::move(templates)), random_(seed) {}

  Bytes next() {
    const Bytes& base = templates_[pick(templates_.size())];
    switch (pick(6)) {
      case 0:
        return randomBytes(pick(8) == 0 ? 4200 : 600);
      case 1:
        return flipped(base);
      case 2:
        return Bytes(base.begin(), base.begin() + static_cast<ptrdiff_t>(pick(base.size())));
      case 3:
        return hugeLength(base);
      case 4: {
        Bytes longer = base;
        const Bytes tail = randomBytes(64);
        longer.insert(longer.end(), tail.begin(), tail.end());
        return longer;
      }
      default:
        return base;  // a replay from a port that is not the agent's
    }
  }

 private:
  size_t pick(size_t bound) { return bound == 0 ? 0 : random_() % bound; }

  Bytes randomBytes(size_t maxLength) {
    Bytes bytes(pick(maxLength + 1));
    for (uint8_t& b : bytes) {
      b = static_cast<uint8_t>(random_());
    }
    return bytes;
  }

  Bytes flipped(const Bytes& base) {
    Bytes bytes = base;
    const size_t flips = 1 + pick(4);
    for (size_t i = 0; i < flips && !bytes.empty(); ++i) {
      bytes[pick(bytes.size())] ^= static_cast<uint8_t>(1 + pick(255));
    }
    return bytes;
  }

  // hugeLength makes one length field claim far more than the datagram
  // holds (or a length form that is not allowed).
  Bytes hugeLength(const Bytes& base) {
    Bytes bytes = base;
    if (bytes.size() < 8) {
      return bytes;
    }
    const size_t at = 1 + pick(bytes.size() - 6);
    static constexpr uint8_t kForms[] = {0x84, 0x82, 0x88, 0x80, 0xFF};
    bytes[at] = kForms[pick(sizeof(kForms))];
    for (size_t i = 1; i <= 4; ++i) {
      bytes[at + i] = pick(2) == 0 ? 0xFF : static_cast<uint8_t>(random_());
    }
    return bytes;
  }

  std::vector<Bytes> templates_;
  std::mt19937 random_;
};

// Flood sends mutated datagrams at the victim from several sockets in
// bursts (some thousands a second) until stopped or kFloodCap passed.
class Flood {
 public:
  Flood(uint16_t victimPort, std::vector<Bytes> templates, std::vector<Bytes> forgeries,
        uint32_t seed)
      : victim_(loopbackAddress(victimPort)),
        mutator_(std::move(templates), seed),
        forgeries_(std::move(forgeries)) {
    for (auto& sender : senders_) {
      sender = std::make_unique<FakeAgent>();
    }
    thread_ = std::thread([this] { run(); });
  }
  ~Flood() { (void)stop(); }

  // stop ends the flood; true when it was still running (it was not cut off
  // by kFloodCap, so the caller's work finished while it went on).
  bool stop() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    return !cappedOff_;
  }

  uint64_t sent() const { return sent_; }

 private:
  void run() {
    const auto end = std::chrono::steady_clock::now() + kFloodCap;
    size_t forgery = 0;
    while (!stop_) {
      if (std::chrono::steady_clock::now() > end) {
        cappedOff_ = true;
        return;
      }
      for (int i = 0; i < kBurst; ++i) {
        FakeAgent& sender = *senders_[sent_ % senders_.size()];
        // Every fourth datagram is an exact forgery of the pending answer.
        const bool forge = i % 4 == 0 && !forgeries_.empty();
        const Bytes bytes = forge ? forgeries_[forgery++ % forgeries_.size()] : mutator_.next();
        if (sender.sendTo(bytes, victim_)) {
          ++sent_;
        }
      }
      std::this_thread::sleep_for(kBurstPause);
    }
  }

  SocketAddress victim_;
  Mutator mutator_;
  std::vector<Bytes> forgeries_;
  std::array<std::unique_ptr<FakeAgent>, 4> senders_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  bool cappedOff_ = false;
  std::thread thread_;
};

// v3 message fields the forgeries rewrite in place.
struct V3Fields {
  size_t messageIdAt = 0;  // first content octet of msgID
  size_t messageIdLength = 0;
  size_t engineIdAt = 0;  // first content octet of msgAuthoritativeEngineID
  size_t engineIdLength = 0;
};

// readHeader reads a BER tag and a short or long definite length at pos.
bool readHeader(const Bytes& m, size_t& pos, uint8_t& tag, size_t& length) {
  if (pos + 2 > m.size()) {
    return false;
  }
  tag = m[pos++];
  const uint8_t first = m[pos++];
  if (first < 0x80) {
    length = first;
  } else {
    const size_t count = first & 0x7F;
    if (count == 0 || count > 2 || pos + count > m.size()) {
      return false;
    }
    length = 0;
    for (size_t i = 0; i < count; ++i) {
      length = length << 8 | m[pos++];
    }
  }
  return pos + length <= m.size();
}

// locateV3Fields finds msgID and the authoritative engine ID of a v3
// message.
bool locateV3Fields(const Bytes& m, V3Fields& fields) {
  size_t pos = 0;
  uint8_t tag = 0;
  size_t length = 0;
  if (!readHeader(m, pos, tag, length) || tag != 0x30) {
    return false;
  }
  if (!readHeader(m, pos, tag, length) || tag != 0x02) {  // msgVersion
    return false;
  }
  pos += length;
  if (!readHeader(m, pos, tag, length) || tag != 0x30) {  // msgGlobalData
    return false;
  }
  const size_t afterGlobal = pos + length;
  if (!readHeader(m, pos, tag, length) || tag != 0x02) {  // msgID
    return false;
  }
  fields.messageIdAt = pos;
  fields.messageIdLength = length;
  pos = afterGlobal;
  if (!readHeader(m, pos, tag, length) || tag != 0x04) {  // msgSecurityParameters
    return false;
  }
  if (!readHeader(m, pos, tag, length) || tag != 0x30) {
    return false;
  }
  if (!readHeader(m, pos, tag, length) || tag != 0x04) {  // msgAuthoritativeEngineID
    return false;
  }
  fields.engineIdAt = pos;
  fields.engineIdLength = length;
  return true;
}

// withMessageId gives a copy of message with msgID replaced by id (same
// encoded length); empty when id does not fit.
Bytes withMessageId(const Bytes& message, const V3Fields& fields, int64_t id) {
  Bytes out = message;
  for (size_t i = fields.messageIdLength; i-- > 0;) {
    out[fields.messageIdAt + i] = static_cast<uint8_t>(id & 0xFF);
    id >>= 8;
  }
  if (id != 0 || (out[fields.messageIdAt] & 0x80) != 0) {
    return {};
  }
  return out;
}

int64_t messageIdOf(const Bytes& message, const V3Fields& fields) {
  int64_t id = 0;
  for (size_t i = 0; i < fields.messageIdLength; ++i) {
    id = id << 8 | message[fields.messageIdAt + i];
  }
  return id;
}

class SessionFlood : public testing::Test {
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
    ASSERT_EQ(status_, StatusSuccess);
  }

  static Pdu getPdu(int32_t level = noAuthNoPriv) {
    Pdu pdu;
    pdu.addBinding(VarBind(Oid(kSysDescr0)));
    pdu.setSecurityLevel(level);
    return pdu;
  }

  static void expectAgentDescr(const Pdu& pdu) {
    EXPECT_EQ(pdu.pduType(), kResponsePdu);
    VarBind answer;
    ASSERT_TRUE(pdu.getBinding(answer, 0));
    EXPECT_TRUE(answer.getName() == kSysDescr0);
    EXPECT_STREQ(answer.valueText(), kAgentDescr);
  }

  // expectFlatHeap floods the session twice (a warm-up, then a longer
  // flood) while getOnce runs GETs, prints the figures (kept in the test
  // log) and expects the heap in use not to have grown between the two.
  template <typename GetOnce>
  void expectFlatHeap(const char* kind, const std::vector<Bytes>& templates,
                      const std::vector<Bytes>& forgeries, uint32_t seed, GetOnce getOnce) {
    const size_t afterWarmUp = floodFor(kWarmUp, templates, forgeries, seed, getOnce);
    ASSERT_FALSE(HasFatalFailure());
    const size_t afterLongFlood = floodFor(kLongFlood, templates, forgeries, seed + 1, getOnce);
    ASSERT_FALSE(HasFatalFailure());
    std::printf(
        "%s flood: %llu datagrams, %d GETs; heap in use %zu bytes after the warm-up, "
        "%zu after the long flood\n",
        kind, static_cast<unsigned long long>(sent_), gets_, afterWarmUp, afterLongFlood);
    RecordProperty("datagrams", std::to_string(sent_));
    RecordProperty("heapAfterWarmUp", std::to_string(afterWarmUp));
    RecordProperty("heapAfterLongFlood", std::to_string(afterLongFlood));
    EXPECT_LE(afterLongFlood, afterWarmUp + kHeapSlack);
  }

  uint16_t sessionPort() const { return localPort(snmp_.ipv4Socket()); }

  // floodFor runs a flood for about the given time while getOnce runs GETs
  // one after the other, and returns the heap in use right after.
  template <typename GetOnce>
  size_t floodFor(std::chrono::milliseconds duration, const std::vector<Bytes>& templates,
                  const std::vector<Bytes>& forgeries, uint32_t seed, GetOnce getOnce) {
    Flood flood(sessionPort(), templates, forgeries, seed);
    const auto end = std::chrono::steady_clock::now() + duration;
    int count = 0;
    while (std::chrono::steady_clock::now() < end) {
      SCOPED_TRACE(testing::Message() << "GET " << count << " under the flood");
      getOnce();
      ++count;
      if (testing::Test::HasFatalFailure()) {
        break;
      }
    }
    gets_ += count;
    // The GETs finished while the flood still ran: none waited for a pause.
    EXPECT_TRUE(flood.stop()) << "the session only answered after the flood ended";
    // The flood kept going at a good part of its rate (more than one
    // datagram a millisecond) while the GETs ran.
    EXPECT_GT(flood.sent(), static_cast<uint64_t>(duration.count()));
    // What the flood left in the socket is read and dropped by one more GET.
    getOnce();
    sent_ += flood.sent();
    return heapInUse();
  }

  static SnmpdProcess* agent_;
  static bool started_;
  int32_t status_ = -1;
  Snmp snmp_{status_, 0, false};
  uint64_t sent_ = 0;
  int gets_ = 0;
};

SnmpdProcess* SessionFlood::agent_ = nullptr;
bool SessionFlood::started_ = false;

TEST_F(SessionFlood, V2cGetSucceedsAndMemoryStaysFlat) {
  auto targetFor = [](const std::string& address) {
    CTarget target{UdpAddress(address.c_str())};
    target.setVersion(version2c);
    target.setTimeout(300);  // 3 s: room for a loaded machine
    target.setRetries(2);
    target.setReadCommunity("public");
    return target;
  };

  // Real traffic to mutate: one GET through the relay.
  Relay relay(agent_->port());
  {
    CTarget viaRelay = targetFor(relay.address());
    Pdu pdu = getPdu();
    ASSERT_EQ(snmp_.get(pdu, viaRelay), StatusSuccess);
    expectAgentDescr(pdu);
  }
  relay.stop();
  ASSERT_FALSE(relay.requests.empty());
  ASSERT_FALSE(relay.answers.empty());
  std::vector<Bytes> templates = relay.requests;
  templates.insert(templates.end(), relay.answers.begin(), relay.answers.end());

  // The exact answer every GET below waits for, with another value.
  Pdu forged;
  forged.setPduType(kResponsePdu);
  forged.setRequestId(kForgedRequestId);
  VarBind binding{Oid(kSysDescr0)};
  binding.setValue(OctetStr("forged"));
  forged.addBinding(binding);
  SnmpPacket packet;
  ASSERT_EQ(packet.buildFromPdu(forged, OctetStr("public"), version2c), 0);
  const std::vector<Bytes> forgeries = {Bytes(packet.bytes(), packet.bytes() + packet.length())};
  templates.push_back(forgeries.front());

  CTarget target = targetFor(agent_->ipv4Address());
  auto getOnce = [&] {
    snmp_.setRequestIdCounter(kForgedRequestId - 1);
    Pdu pdu = getPdu();
    ASSERT_EQ(snmp_.get(pdu, target), StatusSuccess);
    EXPECT_EQ(pdu.requestId(), kForgedRequestId);
    expectAgentDescr(pdu);
  };

  expectFlatHeap("v2c", templates, forgeries, 1, getOnce);
  ASSERT_FALSE(HasFatalFailure());
}

TEST_F(SessionFlood, V3AuthPrivGetSucceedsAndTablesStayBounded) {
  int32_t mpStatus = 0;
  MPv3 mp(OctetStr("TovarinFlood"), 1, mpStatus);
  ASSERT_EQ(mpStatus, MpSuccess);
  ASSERT_EQ(mp.usm()->addUser(OctetStr(kUser), authSHA, privAES128, OctetStr(kAuthPassword),
                              OctetStr(kPrivPassword)),
            UsmSuccess);
  auto targetFor = [](const std::string& address) {
    UTarget target{UdpAddress(address.c_str())};
    target.setVersion(version3);
    target.setTimeout(300);  // 3 s: room for a loaded machine
    target.setRetries(2);
    target.setSecurityName(kUser);
    target.setSecurityModel(securityModelUsm);
    return target;
  };

  // Real traffic to mutate: discovery and an authPriv GET through the relay.
  Relay relay(agent_->port());
  {
    UTarget viaRelay = targetFor(relay.address());
    Pdu pdu = getPdu(authPriv);
    ASSERT_EQ(snmp_.get(pdu, viaRelay), StatusSuccess);
    expectAgentDescr(pdu);
  }
  relay.stop();
  ASSERT_GE(relay.requests.size(), 2u);
  ASSERT_GE(relay.answers.size(), 2u);
  std::vector<Bytes> templates = relay.requests;
  templates.insert(templates.end(), relay.answers.begin(), relay.answers.end());

  // Forged answers to the GETs below: the agent's report (no security, so
  // anyone can make one) and its authPriv response, with the message IDs the
  // next requests get, random engine IDs in the reports.
  const Bytes& report = relay.answers.front();
  const Bytes& response = relay.answers.back();
  V3Fields reportFields;
  V3Fields responseFields;
  ASSERT_TRUE(locateV3Fields(report, reportFields));
  ASSERT_TRUE(locateV3Fields(response, responseFields));
  const int64_t lastMessageId = messageIdOf(response, responseFields);
  std::mt19937 random(3);
  std::vector<Bytes> forgeries;
  for (int64_t ahead = 1; ahead <= 400; ++ahead) {
    Bytes forgedReport = withMessageId(report, reportFields, lastMessageId + ahead);
    Bytes forgedResponse = withMessageId(response, responseFields, lastMessageId + ahead);
    if (forgedReport.empty() || forgedResponse.empty()) {
      break;
    }
    for (size_t i = 0; i < reportFields.engineIdLength; ++i) {
      forgedReport[reportFields.engineIdAt + i] = static_cast<uint8_t>(random());
    }
    forgeries.push_back(std::move(forgedReport));
    forgeries.push_back(std::move(forgedResponse));
  }
  ASSERT_FALSE(forgeries.empty());

  UTarget target = targetFor(agent_->ipv4Address());
  auto getOnce = [&] {
    Pdu pdu = getPdu(authPriv);
    ASSERT_EQ(snmp_.get(pdu, target), StatusSuccess);
    EXPECT_EQ(pdu.securityLevel(), authPriv);
    expectAgentDescr(pdu);
  };

  expectFlatHeap("v3 authPriv", templates, forgeries, 4, getOnce);
  ASSERT_FALSE(HasFatalFailure());

  // Forged reports with random engine IDs and message IDs taught nothing:
  // the relay's and the agent's rows only; every GET left the cache.
  EXPECT_LE(mp.engineTableSize(), 2u);
  EXPECT_EQ(mp.cacheSize(), 0u);
}

// EverReady reports every socket readable, as under a flood that never
// pauses, for at most kLimit calls (so that a loop that never gives up still
// ends, and the test can tell).
class EverReady : public PollSyscall {
 public:
  static constexpr int kLimit = 100000;
  int poll(pollfd* fds, size_t count, const timespec*) override {
    if (++calls > kLimit) {
      return 0;
    }
    for (size_t i = 0; i < count; ++i) {
      fds[i].revents = POLLIN;
    }
    return static_cast<int>(count);
  }
  int calls = 0;
};

struct Outcome {
  int calls = 0;
  int32_t reason = 0;
};

void recordOutcome(int32_t reason, Snmp*, Pdu&, SnmpTarget&, void* data) {
  auto* outcome = static_cast<Outcome*>(data);
  ++outcome->calls;
  outcome->reason = reason;
}

TEST(SessionFloodLoop, SocketsThatNeverRunDryDoNotHoldTheLoopOrTheTimeouts) {
  int32_t status = -1;
  Snmp snmp(status, 0, false);
  ASSERT_EQ(status, StatusSuccess);
  FakeAgent silent;
  ASSERT_TRUE(silent.ok());
  CTarget target{UdpAddress(silent.address().c_str())};
  target.setVersion(version2c);
  target.setTimeout(1);  // 10 ms
  target.setRetries(0);
  target.setReadCommunity("public");
  Outcome outcome;
  Pdu pdu;
  pdu.addBinding(VarBind(Oid(kSysDescr0)));
  ASSERT_EQ(snmp.getAsync(pdu, target, recordOutcome, &outcome), StatusSuccess);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));

  EverReady everReady;
  snmp.events().setPollSyscall(&everReady);
  (void)snmp.events().process();
  snmp.events().setPollSyscall(nullptr);
  // process came back on its own after a bounded number of passes, and the
  // expired request was reported in the same call.
  EXPECT_LT(everReady.calls, 1000);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.reason, StatusTimeout);
}

}  // namespace
