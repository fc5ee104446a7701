#pragma once

// What the two pollers of tovarin_poller share: the settings of one run, its
// result, the tally that fills it, and the clocks it is measured with. Kept
// free of any SNMP header, so that our headers and the Net-SNMP headers never
// meet in one source.

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// The object every GET asks for: sysUpTime.0, cheap for the agent.
inline constexpr const char* kPolledOid = "1.3.6.1.2.1.1.3.0";

struct PollerAgent {
  std::string host;  // an IPv4 address
  uint16_t port = 0;
};

// PollerSettings describe one run: `gets` GETs spread round-robin over the
// agents, `inFlight` of them outstanding at any time.
struct PollerSettings {
  std::vector<PollerAgent> agents;
  bool v3 = false;  // v3 authPriv (SHA, AES-128) instead of v2c
  std::string community;
  std::string user;
  std::string authPassword;
  std::string privPassword;
  int32_t inFlight = 1;
  int64_t gets = 0;
  int32_t timeoutMs = 1000;
  int32_t retries = 2;
  // A run still going after this long is ended; what is outstanding then
  // counts as failed.
  int32_t limitSeconds = 120;
};

// PollerResult counts what one run did. A GET is completed when a
// Response without error arrived for it; it failed when it timed out, was
// answered with an error or an exception, or could not be sent (the slot
// that sent it then stays idle for the rest of the run).
struct PollerResult {
  int64_t completed = 0;
  int64_t failed = 0;
  int64_t timeouts = 0;      // part of failed
  int64_t sendFailures = 0;  // part of failed
  int64_t lastFailure = 0;   // the status of the last other failure
  // Datagrams the system dropped for want of receive-buffer room during the
  // run, on any UDP socket of the machine (RcvbufErrors).
  int64_t receiveDrops = 0;
  double cpuSeconds = 0;  // process user + system time
  double wallSeconds = 0;
  bool setupFailed = false;
  std::string setupError;
};

// PollerTally keeps the counts of one run: the GETs issued and finished,
// and how each one ended, in result.
class PollerTally {
 public:
  PollerTally(const PollerSettings& settings, PollerResult& result)
      : settings_(settings), result_(result) {}

  // mayIssue tells whether the run has GETs left to send; issue counts one.
  bool mayIssue() const { return issued_ < settings_.gets && !stopped_; }
  void issue() { ++issued_; }
  // outstanding tells whether GETs are still awaited.
  bool outstanding() const { return issued_ > finished_; }

  void sendFailed() {
    ++finished_;
    ++result_.failed;
    ++result_.sendFailures;
  }
  // finish counts a GET that ended: answered with a value, timed out, or
  // ended otherwise with status.
  void finish(bool answered, bool timedOut, int64_t status) {
    if (stopped_) {
      return;
    }
    ++finished_;
    if (answered) {
      ++result_.completed;
      return;
    }
    ++result_.failed;
    if (timedOut) {
      ++result_.timeouts;
    } else {
      result_.lastFailure = status;
    }
  }
  // stop ends the counting: what is still awaited counts as failed, and
  // later reports (a session closed with requests pending) are ignored.
  void stop() {
    if (!stopped_) {
      result_.failed += issued_ - finished_;
      stopped_ = true;
    }
  }

 private:
  const PollerSettings& settings_;
  PollerResult& result_;
  int64_t issued_ = 0;
  int64_t finished_ = 0;
  bool stopped_ = false;
};

// udpReceiveDrops reads the system's count of UDP datagrams dropped for want
// of receive-buffer room (0 where it cannot be read).
inline int64_t udpReceiveDrops() {
  FILE* file = std::fopen("/proc/net/snmp", "r");
  if (file == nullptr) {
    return 0;
  }
  char line[1024];
  int64_t drops = 0;
  bool header = true;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, "Udp: ", 5) != 0) {
      continue;
    }
    if (header) {  // the names line comes first, then the values
      header = false;
      continue;
    }
    // InDatagrams NoPorts InErrors OutDatagrams RcvbufErrors ...
    long long values[5] = {};
    if (std::sscanf(line + 5, "%lld %lld %lld %lld %lld", &values[0], &values[1], &values[2],
                    &values[3], &values[4]) == 5) {
      drops = values[4];
    }
  }
  std::fclose(file);
  return drops;
}

// ProcessClock reads the process CPU time (user + system, getrusage) and the
// monotonic wall time at its construction and tells what has passed since.
class ProcessClock {
 public:
  ProcessClock() : cpu_(cpuNow()), wall_(wallNow()) {}
  double cpuSeconds() const { return cpuNow() - cpu_; }
  double wallSeconds() const { return wallNow() - wall_; }

 private:
  static double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }
  static double cpuNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  static double wallNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
  }

  double cpu_;
  double wall_;
};
