// Several threads share the process's one v3 engine: each runs authPriv GETs
// against a real agent through a session of its own while others encrypt
// with the same protocol suite. Built under ThreadSanitizer by ./test.sh,
// where any data race fails the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "security/AuthPrivSuite.h"
#include "security/MPv3.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "session/Snmp.h"
#include "session/SnmpdFixture.h"
#include "base/StatusCode.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "pdu/VarBind.h"

using namespace tovarin;

namespace {

// The object fetched by each GET; the agent is started with kAgentDescr as its value, so each
// answer can be checked by its text.
constexpr const char* kSysDescr0 = "1.3.6.1.2.1.1.1.0";
constexpr const char* kAgentDescr = "Tovarin concurrency agent";

using Salt = std::array<uint8_t, 8>;

// encryptMany encrypts count times with suite and returns the salts used.
std::vector<Salt> encryptMany(AuthPrivSuite& suite, int32_t privId, int count) {
  // 32 bytes of key with only the first 16 set, and 48 bytes of plaintext with only the first two
  // set; the whole of each is passed.
  const std::array<uint8_t, 32> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::array<uint8_t, 48> plaintext{0x30, 0x2E};
  std::vector<Salt> salts;
  for (int i = 0; i < count; ++i) {
    std::array<uint8_t, 64> out{};
    uint32_t outLength = out.size();
    Salt salt{};
    uint32_t saltLength = salt.size();
    // Any failure returns an empty vector, which callers detect through its size.
    if (suite.encryptPdu(privId, key.data(), key.size(), plaintext.data(), plaintext.size(),
                         out.data(), outLength, salt.data(), saltLength, 1, 100) != UsmSuccess) {
      return {};
    }
    salts.push_back(salt);
  }
  return salts;
}

// Encryptions on several threads at once each draw a salt of their own: a
// salt used twice under one key reuses the IV.
TEST(ConcurrentV3, EncryptionsOnSeveralThreadsNeverShareASalt) {
  int32_t status = 0;
  int32_t firstId = 0;
  USM usm(0, OctetStr("salty"), nullptr, firstId, status);
  ASSERT_EQ(status, UsmSuccess);
  AuthPrivSuite& suite = usm.suite();
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  // Each protocol gets 4 threads × 2000 encryptions, giving 8000 salts that must all differ.
  for (int32_t privId : {privAES128, privDES}) {
    SCOPED_TRACE(privId);
    std::vector<std::vector<Salt>> salts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop variable changes. Each thread writes only its own
      // element of salts, which is sized before any thread starts, so the vector never reallocates
      // while they write.
      threads.emplace_back([&, t] { salts[t] = encryptMany(suite, privId, kEach); });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    std::vector<Salt> all;
    for (const auto& some : salts) {
      ASSERT_EQ(some.size(), static_cast<size_t>(kEach));
      all.insert(all.end(), some.begin(), some.end());
    }
    // After sorting, any repeated salt sits next to its twin, so adjacent_find finds it.
    // std::array compares lexicographically.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a salt was used twice";
  }
}

TEST(ConcurrentV3, AuthPrivGetsFromSeveralThreadsThroughOneEngine) {
  SnmpdProcess agent;
  // The agent's user racer has the same names and passwords that addUser registers below. On
  // failure, the agent's log is printed.
  ASSERT_TRUE(agent.start(std::string("sysDescr ") + kAgentDescr +
                          "\ncreateUser racer SHA racer-auth-pass AES racer-priv-pass\n"
                          "rouser racer priv"))
      << agent.log();
  int32_t status = 0;
  MPv3 mp(OctetStr("TovarinThreads"), 0, status);
  ASSERT_EQ(status, MpSuccess);
  ASSERT_EQ(mp.usm()->addUser(OctetStr("racer"), authSHA, privAES128, OctetStr("racer-auth-pass"),
                              OctetStr("racer-priv-pass")),
            UsmSuccess);

  constexpr int kSessions = 3;
  constexpr int kGets = 8;
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kSessions; ++t) {
    threads.emplace_back([&] {
      int32_t sessionStatus = 0;
      // Each thread builds its own session. If construction fails, the thread returns, and its
      // missing answers show up in the count checked at the end.
      Snmp snmp(sessionStatus, 0, false);
      if (sessionStatus != StatusSuccess) {
        return;
      }
      UTarget target{UdpAddress(agent.ipv4Address().c_str())};
      target.setVersion(version3);
      target.setTimeout(500);
      target.setRetries(2);
      target.setSecurityName("racer");
      target.setSecurityModel(securityModelUsm);
      for (int i = 0; i < kGets; ++i) {
        Pdu pdu;
        pdu.addBinding(VarBind(Oid(kSysDescr0)));
        pdu.setSecurityLevel(authPriv);
        VarBind value;
        // A GET counts only if it succeeds, its first binding can be read, and the returned text
        // is exactly kAgentDescr.
        if (snmp.get(pdu, target) == StatusSuccess && pdu.getBinding(value, 0) &&
            std::string(value.valueText()) == kAgentDescr) {
          answered.fetch_add(1);
        }
      }
    });
  }
  std::vector<Salt> salts;
  // This thread encrypts through the engine's own suite while the sessions run, so both draw salts
  // at the same time.
  std::thread encryptor([&] { salts = encryptMany(mp.usm()->suite(), privAES128, 500); });
  for (std::thread& thread : threads) {
    thread.join();
  }
  encryptor.join();
  EXPECT_EQ(answered.load(), kSessions * kGets);
  EXPECT_EQ(salts.size(), 500u);
  // Once every request has finished, mp's cache is expected to be empty.
  EXPECT_EQ(mp.cacheSize(), 0u);
}

}  // namespace
