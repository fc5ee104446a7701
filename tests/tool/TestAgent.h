#pragma once

// The real Net-SNMP agent that the tool's end-to-end tests query. One agent
// per test program, started on first use and stopped when the program ends.

#include <string>

#include "session/SnmpdFixture.h"

// Values the agent serves besides its own MIB: fixed system texts, and the
// values of tests/tool/data/pass-values.sh under .1.3.6.1.4.1.99999.
inline std::string testAgentConfig() {
  return "sysDescr Tovarin test agent\n"
         "sysObjectID .1.3.6.1.4.1.99999.42\n"
         "sysServices 72\n"
         "pass .1.3.6.1.4.1.99999 /bin/sh " +
         std::string(TOVARIN_TEST_DATA) + "/pass-values.sh\n";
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
