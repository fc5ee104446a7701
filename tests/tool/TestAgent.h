#pragma once

// The real Net-SNMP agent that the tool's end-to-end tests query. One agent
// per test program, started on first use and stopped when the program ends.

#include <string>
#include <vector>

#include "session/SnmpdFixture.h"

using namespace tovarin;

// A v3 user of the test agent, with tovarin's protocol option values ("" for
// none) and the level the agent grants it ("noauth", "auth" or "priv").
struct V3TestUser {
  const char* name;
  const char* auth;  // -ap value
  const char* authPassword;
  const char* priv;  // -pp value
  const char* privPassword;
  const char* level;
};

// v3TestUsers lists the agent's v3 users: one without security, one per
// authentication protocol without privacy, and every authentication protocol
// with every privacy protocol the agent knows.
inline const std::vector<V3TestUser>& v3TestUsers() {
  static const std::vector<V3TestUser> users = {
      {"tovnone", "", "", "", "", "noauth"},
      {"tovmd5", "MD5", "md5AuthPass1", "", "", "auth"},
      {"tovsha", "SHA", "shaAuthPass1", "", "", "auth"},
      {"tovmd5des", "MD5", "md5AuthPass2", "DES", "desPrivPass2", "priv"},
      {"tovmd5aes128", "MD5", "md5AuthPass3", "AES128", "aesPrivPass3", "priv"},
      {"tovmd5aes192", "MD5", "md5AuthPass4", "AES192", "aesPrivPass4", "priv"},
      {"tovmd5aes256", "MD5", "md5AuthPass5", "AES256", "aesPrivPass5", "priv"},
      {"tovshades", "SHA", "shaAuthPass2", "DES", "desPrivPass6", "priv"},
      {"tovshaaes128", "SHA", "shaAuthPass3", "AES128", "aesPrivPass7", "priv"},
      {"tovshaaes192", "SHA", "shaAuthPass4", "AES192", "aesPrivPass8", "priv"},
      {"tovshaaes256", "SHA", "shaAuthPass5", "AES256", "aesPrivPass9", "priv"},
      {"tovsha256", "SHA-256", "sha2AuthPass1", "", "", "auth"},
      {"tovsha224aes128", "SHA-224", "sha2AuthPass2", "AES128", "aesPrivPass10", "priv"},
      {"tovsha224aes256c", "SHA-224", "sha2AuthPass3", "AES256C", "aesPrivPass11", "priv"},
      {"tovsha256aes256c", "SHA-256", "sha2AuthPass4", "AES256C", "aesPrivPass12", "priv"},
      {"tovsha384des", "SHA-384", "sha2AuthPass5", "DES", "desPrivPass13", "priv"},
      {"tovsha512aes192c", "SHA-512", "sha2AuthPass6", "AES192C", "aesPrivPass14", "priv"},
      {"tovshaaes192c", "SHA", "shaAuthPass6", "AES192C", "aesPrivPass15", "priv"},
      {"tovmd5aes256c", "MD5", "md5AuthPass6", "AES256C", "aesPrivPass16", "priv"},
  };
  return users;
}

// The agent's name for a privacy protocol (it calls AES-128 "AES" and
// AES192C "AES-192-C").
inline std::string agentPrivName(const std::string& priv) {
  if (priv == "AES192C" || priv == "AES256C") {
    return priv.substr(0, 3) + "-" + priv.substr(3, 3) + "-C";
  }
  return priv == "AES128" ? "AES" : priv;
}

// Values the agent serves besides its own MIB: fixed system texts, and the
// values of tests/tool/data/pass-values.sh under .1.3.6.1.4.1.99999; and the
// v3 users.
inline std::string testAgentConfig() {
  std::string config =
      "sysDescr Tovarin test agent\n"
      "sysObjectID .1.3.6.1.4.1.99999.42\n"
      "sysServices 72\n"
      "pass .1.3.6.1.4.1.99999 /bin/sh " +
      std::string(TOVARIN_TEST_DATA) + "/pass-values.sh\n";
  for (const V3TestUser& user : v3TestUsers()) {
    config += std::string("createUser ") + user.name;
    if (*user.auth != '\0') {
      config += std::string(" ") + user.auth + " " + user.authPassword;
    }
    if (*user.priv != '\0') {
      config += " " + agentPrivName(user.priv) + " " + user.privPassword;
    }
    config += std::string("\nrouser ") + user.name + " " + user.level + "\n";
  }
  return config;
}

// TestAgent gives the shared agent. Tests call ASSERT_TRUE(agent.running())
// << agent.log() before using its port: an agent that cannot start fails the
// test.
class TestAgent {
 public:
  static TestAgent& shared() {
    static TestAgent agent;
    return agent;
  }

  bool running() const { return running_; }
  uint16_t port() const { return process_.port(); }
  std::string portText() const { return std::to_string(process_.port()); }
  std::string log() const { return process_.log(); }

 private:
  TestAgent() { running_ = process_.start(testAgentConfig()); }

  SnmpdProcess process_;
  bool running_ = false;
};
