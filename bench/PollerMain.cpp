// tovarin_poller: CPU time per completed GET while N asynchronous GETs are
// kept in flight against a set of agents, for our session and for the same
// poller written on the Net-SNMP library, in one process. The two alternate
// (ours, theirs, ours, ...), each configuration is run `repeat` times per
// side, and the median of each side goes into a markdown table.
//
//   tovarin_poller --agents PORT,PORT,... --community C --user U
//                  --auth PASSWORD --priv PASSWORD
//                  [--in-flight 1,100,1000,2000] [--versions v2c,v3]
//                  [--repeat 3] [--scale 1.0] [--timeout-ms 1000] [--retries 2]
//                  [--sides ours,netsnmp]
//
// The agents listen on 127.0.0.1. Exit code 1 when a run could not be set up
// (an agent that does not answer, for example). --scale multiplies the number of GETs of
// every run (20,000 for v2c and 5,000 for v3 at 100 or more in flight; 2,000
// and 1,000 with one in flight). --sides ours runs only our side (to profile
// it or count its system calls); the other column then reads n/a.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "NetSnmpPoller.h"
#include "OurPoller.h"
#include "PollerRun.h"

namespace {

struct Options {
  PollerSettings base;
  std::vector<int32_t> inFlight = {1, 100, 1000, 2000};
  std::vector<bool> versions = {false, true};  // v3?
  int repeat = 3;
  double scale = 1.0;
  bool runOurs = true;
  bool runTheirs = true;
};

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    if (!part.empty()) {
      parts.push_back(part);
    }
  }
  return parts;
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--agents") {
      for (const std::string& port : split(value)) {
        options.base.agents.push_back(
            {"127.0.0.1", static_cast<uint16_t>(std::atoi(port.c_str()))});
      }
    } else if (name == "--community") {
      options.base.community = value;
    } else if (name == "--user") {
      options.base.user = value;
    } else if (name == "--auth") {
      options.base.authPassword = value;
    } else if (name == "--priv") {
      options.base.privPassword = value;
    } else if (name == "--in-flight") {
      options.inFlight.clear();
      for (const std::string& n : split(value)) {
        options.inFlight.push_back(std::atoi(n.c_str()));
      }
    } else if (name == "--versions") {
      options.versions.clear();
      for (const std::string& v : split(value)) {
        options.versions.push_back(v == "v3");
      }
    } else if (name == "--repeat") {
      options.repeat = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--scale") {
      options.scale = std::atof(value.c_str());
    } else if (name == "--sides") {
      const std::vector<std::string> sides = split(value);
      options.runOurs = std::find(sides.begin(), sides.end(), "ours") != sides.end();
      options.runTheirs = std::find(sides.begin(), sides.end(), "netsnmp") != sides.end();
    } else if (name == "--timeout-ms") {
      options.base.timeoutMs = std::atoi(value.c_str());
    } else if (name == "--retries") {
      options.base.retries = std::atoi(value.c_str());
    } else {
      return false;
    }
  }
  return !options.base.agents.empty() && (argc % 2) == 1;
}

int64_t getsFor(bool v3, int32_t inFlight, double scale) {
  const int64_t gets = v3 ? (inFlight == 1 ? 1000 : 5000) : (inFlight == 1 ? 2000 : 20000);
  return std::max<int64_t>(1, static_cast<int64_t>(gets * scale));
}

// The runs of one side in one configuration.
struct Side {
  std::vector<PollerResult> runs;

  double microsPerGet(const PollerResult& r) const {
    return r.completed > 0 ? r.cpuSeconds * 1e6 / r.completed : 0;
  }
  // median is the run with the median CPU time per completed GET.
  // median is an empty result when the side did not run.
  PollerResult median() const {
    if (runs.empty()) {
      return PollerResult{};
    }
    std::vector<PollerResult> sorted = runs;
    std::sort(sorted.begin(), sorted.end(), [&](const PollerResult& a, const PollerResult& b) {
      return microsPerGet(a) < microsPerGet(b);
    });
    return sorted[sorted.size() / 2];
  }
  int64_t failures() const {
    int64_t sum = 0;
    for (const PollerResult& r : runs) {
      sum += r.failed;
    }
    return sum;
  }
};

struct Row {
  std::string name;
  int64_t gets = 0;
  Side ours;
  Side theirs;
};

void report(const char* side, const PollerResult& r) {
  if (r.setupFailed) {
    std::fprintf(stderr, "  %-8s setup failed: %s\n", side, r.setupError.c_str());
    return;
  }
  std::fprintf(stderr,
               "  %-8s %7.2f us/GET  %8.0f GET/s  %lld completed, %lld failed (%lld timeouts, "
               "%lld not sent, last other status %lld); %lld UDP receive-buffer drops\n",
               side, r.completed > 0 ? r.cpuSeconds * 1e6 / r.completed : 0.0,
               r.wallSeconds > 0 ? r.completed / r.wallSeconds : 0.0,
               static_cast<long long>(r.completed), static_cast<long long>(r.failed),
               static_cast<long long>(r.timeouts), static_cast<long long>(r.sendFailures),
               static_cast<long long>(r.lastFailure), static_cast<long long>(r.receiveDrops));
}

std::string cell(const Side& side) {
  const PollerResult m = side.median();
  if (m.setupFailed || m.completed == 0) {
    return "n/a";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f µs", side.microsPerGet(m));
  return text;
}

void printTable(const std::vector<Row>& rows, int repeat) {
  std::printf("\nCPU time (user + system) per completed GET, median of %d runs per side:\n\n",
              repeat);
  std::printf(
      "| | ours | Net-SNMP | ratio | failures (ours / Net-SNMP) | GET/s (ours / Net-SNMP) |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  for (const Row& row : rows) {
    const PollerResult ours = row.ours.median();
    const PollerResult theirs = row.theirs.median();
    const double a = row.ours.microsPerGet(ours);
    const double b = row.theirs.microsPerGet(theirs);
    char ratio[16] = "n/a";
    if (a > 0 && b > 0) {
      std::snprintf(ratio, sizeof ratio, "%.2f", a / b);
    }
    std::printf("| %s (%lld GETs) | %s | %s | %s | %lld / %lld | %.0f / %.0f |\n", row.name.c_str(),
                static_cast<long long>(row.gets), cell(row.ours).c_str(), cell(row.theirs).c_str(),
                ratio, static_cast<long long>(row.ours.failures()),
                static_cast<long long>(row.theirs.failures()),
                ours.wallSeconds > 0 ? ours.completed / ours.wallSeconds : 0.0,
                theirs.wallSeconds > 0 ? theirs.completed / theirs.wallSeconds : 0.0);
  }
  std::printf(
      "\nratio: ours / Net-SNMP (below 1: we spend less CPU per GET). Failures are\n"
      "summed over the runs: timeouts, error answers and GETs that could not be sent.\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s --agents PORT,... --community C --user U --auth PASSWORD --priv "
                 "PASSWORD [--in-flight 1,100,1000,2000] [--versions v2c,v3] [--repeat 3] "
                 "[--scale 1.0] [--timeout-ms 1000] [--retries 2] [--sides ours,netsnmp]\n",
                 argv[0]);
    return 2;
  }
  startNetSnmp();
  if (std::find(options.versions.begin(), options.versions.end(), true) != options.versions.end()) {
    std::string error;
    if (!startOurV3(options.base, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  std::vector<Row> rows;
  bool setupFailed = false;
  for (bool v3 : options.versions) {
    for (int32_t inFlight : options.inFlight) {
      PollerSettings settings = options.base;
      settings.v3 = v3;
      settings.inFlight = inFlight;
      settings.gets = getsFor(v3, inFlight, options.scale);
      Row row;
      row.name = std::string(v3 ? "v3 authPriv" : "v2c") + ", N=" + std::to_string(inFlight);
      row.gets = settings.gets;
      std::fprintf(stderr, "%s, %lld GETs per run\n", row.name.c_str(),
                   static_cast<long long>(settings.gets));
      for (int i = 0; i < options.repeat; ++i) {
        if (options.runOurs) {
          row.ours.runs.push_back(runOurPoller(settings));
          report("ours", row.ours.runs.back());
          setupFailed = setupFailed || row.ours.runs.back().setupFailed;
        }
        if (options.runTheirs) {
          row.theirs.runs.push_back(runNetSnmpPoller(settings));
          report("Net-SNMP", row.theirs.runs.back());
          setupFailed = setupFailed || row.theirs.runs.back().setupFailed;
        }
      }
      rows.push_back(std::move(row));
    }
  }
  printTable(rows, options.repeat);
  return setupFailed ? 1 : 0;
}
