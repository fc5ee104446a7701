#pragma once

// Net-SNMP's notification tools as black-box peers: snmptrap and snmpinform
// send, snmptrapd receives. Header-only so that any test program can include
// it (the test build compiles only *_test.cpp files).
//
// Every process runs with a throwaway configuration directory, no MIBs (all
// OIDs are numeric) and its output in a file of that directory. Processes
// still running are stopped when their object goes away.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeAgent.h"
#include "LoggedSpawn.h"


// ScratchDirectory is a temporary directory removed with its contents at the
// end.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tovarin-notify-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) {
      path_ = buffer.data();
      std::filesystem::create_directory(path_ / "persist");
    }
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) {
      std::filesystem::remove_all(path_, ignored);
    }
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// waitForFileText waits up to timeoutMs until the file holds text (a program
// writing it may still be starting).
inline bool waitForFileText(const std::filesystem::path& path, const std::string& text,
                            int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (readWholeFile(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// ChildProcess runs one program with its standard output and error in a
// file; stdin is /dev/null.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // start spawns program with args (args[0] is the program's name) in the
  // environment of this process with the Net-SNMP settings pointing into
  // configDir. False when it cannot be started.
  bool start(const std::string& program, std::vector<std::string> args,
             const std::filesystem::path& configDir, const std::filesystem::path& outputFile) {
    output_ = outputFile;
    std::vector<std::string> env = environmentWithout(
        {"SNMP_PERSISTENT_DIR=", "MIBS=", "SNMPCONFPATH=", "MIBDIRS="});
    env.push_back("SNMP_PERSISTENT_DIR=" + (configDir / "persist").string());
    env.push_back("SNMPCONFPATH=" + configDir.string());
    env.push_back("MIBS=");
    const pid_t pid = spawnLogged(program, std::move(args), std::move(env), output_);
    if (pid < 0) {
      return false;
    }
    pid_ = pid;
    return true;
  }

  // finished tells whether the process has ended, storing its exit code
  // (128 + signal when a signal ended it).
  bool finished(int& exitCode) {
    if (pid_ <= 0) {
      exitCode = exitCode_;
      return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) {
      return false;
    }
    pid_ = -1;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    exitCode = exitCode_;
    return true;
  }

  // waitForOutput waits up to 5 s until the output holds wanted.
  bool waitForOutput(const std::string& wanted) const {
    return waitForFileText(output_, wanted, 5000);
  }

  // waitExit waits up to timeoutMs for the end; false when it still runs.
  bool waitExit(int& exitCode, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!finished(exitCode)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // signal sends sig to the running process.
  void signal(int sig) {
    if (pid_ > 0) {
      ::kill(pid_, sig);
    }
  }

  // stop ends the process (SIGTERM, then SIGKILL after 3 s).
  void stop() {
    if (pid_ <= 0) {
      return;
    }
    ::kill(pid_, SIGTERM);
    int code = 0;
    if (!waitExit(code, 3000)) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  std::string output() const { return readWholeFile(output_); }

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  std::filesystem::path output_;
};

// NetSnmpTool runs snmptrap or snmpinform from its own scratch directory.
class NetSnmpTool {
 public:
  // start launches /usr/bin/<name> with args; false when it cannot start.
  bool start(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> all = {name};
    all.insert(all.end(), args.begin(), args.end());
    return dir_.ok() && process_.start("/usr/bin/" + name, all, dir_.path(), dir_.path() / "out");
  }

  // run starts the tool and waits for its end; its exit code, or -1 when it
  // could not start or ran longer than timeoutMs.
  int run(const std::string& name, const std::vector<std::string>& args, int timeoutMs = 10000) {
    int code = -1;
    if (!start(name, args) || !process_.waitExit(code, timeoutMs)) {
      return -1;
    }
    return code;
  }

  ChildProcess& process() { return process_; }
  std::string output() const { return process_.output(); }

 private:
  ScratchDirectory dir_;
  ChildProcess process_;
};

// SnmptrapdProcess is a Net-SNMP notification receiver on 127.0.0.1 at a
// free port, accepting community "public", logging every notification with
// numeric OIDs to a file. More configuration lines (v3 users) may be given
// to start.
class SnmptrapdProcess {
 public:
  ~SnmptrapdProcess() { process_.stop(); }

  // start writes the configuration, starts snmptrapd in the foreground and
  // waits until it has announced itself. Tried with three ports.
  bool start(const std::string& extraConfig = std::string()) {
    extraConfig_ = extraConfig;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (startOnce()) {
        return true;
      }
      process_.stop();
    }
    return false;
  }

  uint16_t port() const { return port_; }
  std::string log() const { return readWholeFile(dir_.path() / "trapd.log"); }
  std::string output() const { return process_.output(); }

  // waitForLog waits up to timeoutMs until the log contains text.
  bool waitForLog(const std::string& text, int timeoutMs = 5000) const {
    return waitForFileText(dir_.path() / "trapd.log", text, timeoutMs);
  }

 private:
  bool startOnce() {
    port_ = freeUdpPort();
    if (!dir_.ok() || port_ == 0) {
      return false;
    }
    const std::filesystem::path conf = dir_.path() / "snmptrapd.conf";
    std::ofstream config(conf);
    config << "snmpTrapdAddr udp:127.0.0.1:" << port_ << "\n"
           << "authCommunity log public\n"
           << extraConfig_;
    config.close();
    std::error_code ignored;
    std::filesystem::remove(dir_.path() / "trapd.log", ignored);
    const std::string logFile = (dir_.path() / "trapd.log").string();
    if (!process_.start("/usr/sbin/snmptrapd",
                        {"snmptrapd", "-f", "-On", "-Lf", logFile, "-C", "-c", conf.string(), "-p",
                         (dir_.path() / "pid").string()},
                        dir_.path(), dir_.path() / "out")) {
      return false;
    }
    // It writes its version line once its transports are open; an early end
    // means the port was taken.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int code = 0;
      if (process_.finished(code)) {
        return false;
      }
      if (log().find("NET-SNMP version") != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  ScratchDirectory dir_;
  ChildProcess process_;
  uint16_t port_ = 0;
  std::string extraConfig_;
};
