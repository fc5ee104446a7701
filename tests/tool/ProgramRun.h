#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Runs a program as a child process with an exact argument vector (no shell
// is involved, so arguments reach it unchanged) and collects what it wrote.
// Meant for end-to-end tests of the tovarin program; header-only so that
// every test folder can include it as "tool/ProgramRun.h".

struct ProgramResult {
  std::string out;    // everything written to standard output
  std::string err;    // everything written to standard error
  int exitCode = -1;  // exit status, or -1 when the program did not exit normally
  bool started = false;
};

struct ProgramOptions {
  // Environment changes: a value sets the variable, nullopt removes it.
  // Everything else is inherited.
  std::map<std::string, std::optional<std::string>> environment;
  // Run with standard output on a pseudo-terminal instead of a pipe (so that
  // the program believes it writes to a console). The terminal turns "\n"
  // into "\r\n"; standard error stays a pipe.
  bool terminal = false;
};

extern char** environ;

namespace program_run_detail {

// The child's environment: ours with the requested changes.
inline std::vector<std::string> childEnvironment(const ProgramOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (!options.environment.contains(name)) {
      entries.push_back(text);
    }
  }
  for (const auto& [name, value] : options.environment) {
    if (value) {
      entries.push_back(name + "=" + *value);
    }
  }
  return entries;
}

inline std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

// Opens a pseudo-terminal; master and slave descriptors out.
inline bool openTerminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) {
    return false;
  }
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    return false;
  }
  const char* name = ptsname(master);
  slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) {
    close(master);
    return false;
  }
  return true;
}

// Reads both descriptors until each reports its end. A terminal master
// reports the end with EIO once the child has closed the slave.
inline void drain(int outFd, int errFd, ProgramResult& result) {
  struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int openCount = 2;
  while (openCount > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --openCount;
      }
    }
  }
}

}  // namespace program_run_detail

// runProgram starts program with args (argv[0] is program itself), waits for
// it to end and returns its output and exit code.
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const ProgramOptions& options = {}) {
  ProgramResult result;
  int outRead = -1;
  int outWrite = -1;
  int errPipe[2];
  if (options.terminal) {
    if (!program_run_detail::openTerminal(outRead, outWrite)) {
      return result;
    }
  } else {
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
      return result;
    }
    outRead = outPipe[0];
    outWrite = outPipe[1];
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outRead);
    close(outWrite);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outWrite, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> argvTexts{program};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<char*> argv = program_run_detail::pointers(argvTexts);
  std::vector<std::string> envTexts = program_run_detail::childEnvironment(options);
  std::vector<char*> envp = program_run_detail::pointers(envTexts);

  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Our copies of the write ends go, so that reading ends when the child ends.
  close(outWrite);
  close(errPipe[1]);
  if (spawned == 0) {
    result.started = true;
    program_run_detail::drain(outRead, errPipe[0], result);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(outRead);
  close(errPipe[0]);
  return result;
}

// runTovarin runs the built tovarin program with args.
inline ProgramResult runTovarin(const std::vector<std::string>& args,
                                const ProgramOptions& options = {}) {
  return runProgram(TOVARIN_BINARY, args, options);
}
