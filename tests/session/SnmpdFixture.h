#pragma once

// A real Net-SNMP agent for end-to-end tests. Header-only so that any test
// program can include it (the test build compiles only *_test.cpp files).
//
// Usage: SnmpdProcess agent; ASSERT_TRUE(agent.start()) << agent.log();
// The agent listens on 127.0.0.1 and ::1 at agent.port(), with the
// communities "public" (read-only) and "private" (read-write) on both, and
// any extra configuration lines given to start (v3 users, for example). It
// is stopped and its temporary directory removed by stop or the destructor.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeAgent.h"
#include "LoggedSpawn.h"

class SnmpdProcess {
 public:
  SnmpdProcess() = default;
  ~SnmpdProcess() { stop(); }
  SnmpdProcess(const SnmpdProcess&) = delete;
  SnmpdProcess& operator=(const SnmpdProcess&) = delete;

  // start writes a throwaway configuration, starts snmpd in the foreground
  // and waits until it answers on both loopback addresses. False when it
  // cannot be started or does not answer within a few seconds.
  bool start(const std::string& extraConfig = "") {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (startOnce(extraConfig)) {
        return true;
      }
      stop();
    }
    return false;
  }

  // stop ends the agent and removes its directory.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (!dir_.empty()) {
      lastLog_ = readFile(dir_ / "snmpd.log");
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
      dir_.clear();
    }
  }

  uint16_t port() const { return port_; }
  std::string ipv4Address() const { return "127.0.0.1/" + std::to_string(port_); }
  std::string ipv6Address() const { return "[::1]/" + std::to_string(port_); }

  // log returns what the agent wrote (for failure messages).
  std::string log() const { return dir_.empty() ? lastLog_ : readFile(dir_ / "snmpd.log"); }

 private:
  bool startOnce(const std::string& extraConfig) {
    port_ = freeUdpPort();
    if (port_ == 0 || !makeDirectory()) {
      return false;
    }
    const std::string p = std::to_string(port_);
    std::ofstream config(dir_ / "snmpd.conf");
    config << "agentAddress udp:127.0.0.1:" << p << ",udp6:[::1]:" << p << "\n"
           << "rocommunity public 127.0.0.1\n"
           << "rocommunity6 public ::1\n"
           << "rwcommunity private 127.0.0.1\n"
           << "rwcommunity6 private ::1\n"
           << extraConfig << "\n";
    config.close();
    if (!spawn()) {
      return false;
    }
    return waitUntilAnswering();
  }

  bool makeDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tovarin-snmpd-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
      return false;
    }
    dir_ = buffer.data();
    std::filesystem::create_directory(dir_ / "persist");
    return true;
  }

  // Debian's snmpd, installed by scripts/install-deps.sh.
  static constexpr const char* kSnmpdProgram = "/usr/sbin/snmpd";

  bool spawn() {
    const std::string conf = (dir_ / "snmpd.conf").string();
    const std::string pidFile = (dir_ / "snmpd.pid").string();
    const std::string logFile = (dir_ / "snmpd.log").string();
    std::vector<std::string> args = {"snmpd", "-f", "-Lo", "-C", "-c", conf, "-p", pidFile};
    std::vector<std::string> env = environmentWithout({"SNMP_PERSISTENT_DIR=", "MIBS="});
    env.push_back("SNMP_PERSISTENT_DIR=" + (dir_ / "persist").string());
    env.push_back("MIBS=");
    const pid_t pid = spawnLogged(kSnmpdProgram, std::move(args), std::move(env), logFile);
    if (pid < 0) {
      return false;
    }
    pid_ = pid;
    return true;
  }

  // A v2c GetRequest for sysUpTime.0 with community "public".
  static std::vector<uint8_t> probe() {
    return {0x30, 0x26, 0x02, 0x01, 0x01, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',  0xA0,
            0x19, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C,
            0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00, 0x05, 0x00};
  }

  bool answers(bool ipv6) {
    FakeAgent client(ipv6);
    SocketAddress agent;
    const bool converted =
        ipv6 ? agent.setIpv6("::1", port_, 0) : agent.setIpv4("127.0.0.1", port_);
    if (!client.ok() || !converted || !client.sendTo(probe(), agent)) {
      return false;
    }
    FakeAgent::Datagram reply;
    return client.receive(reply, 200) && reply.bytes.size() > 2 && reply.bytes[0] == 0x30;
  }

  bool waitUntilAnswering() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool v4 = false;
    bool v6 = false;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;  // it ended on its own (port taken, bad configuration)
        return false;
      }
      v4 = v4 || answers(false);
      v6 = v6 || answers(true);
      if (v4 && v6) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string lastLog_;
};

// authPrivAgentConfig is the configuration of an agent with the given
// sysDescr and one read-only v3 user at authPriv with SHA and AES-128.
inline std::string authPrivAgentConfig(const char* description, const char* user,
                                       const char* authPassword, const char* privPassword) {
  return std::string("sysDescr ") + description + "\ncreateUser " + user + " SHA " + authPassword +
         " AES " + privPassword + "\nrouser " + user + " priv\n";
}
