#pragma once

// Starting the helper processes of end-to-end tests (agents, receivers,
// command-line tools). Header-only, like the fixtures that use it.

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

// environmentWithout is this process's environment without the variables
// whose "NAME=" prefixes are given.
inline std::vector<std::string> environmentWithout(const std::vector<std::string>& prefixes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    for (const std::string& prefix : prefixes) {
      dropped = dropped || entry.rfind(prefix, 0) == 0;
    }
    if (!dropped) {
      env.push_back(entry);
    }
  }
  return env;
}

// spawnLogged starts program (a path) with args (args[0] included) and the
// environment env, its standard output and error into logFile and its
// standard input from /dev/null. Returns the child's pid, or -1. The child
// runs through setpriv (util-linux), which asks the kernel to kill it when
// the starting thread ends: an agent never outlives a test program that
// aborts. setpriv execs the program, so the pid is the program's own.
inline pid_t spawnLogged(const std::string& program, std::vector<std::string> args,
                         std::vector<std::string> env, const std::filesystem::path& logFile) {
  static const std::string kSetpriv = "/usr/bin/setpriv";
  if (!args.empty()) {
    args.erase(args.begin());  // the program gets its path as its name
  }
  args.insert(args.begin(), {kSetpriv, "--pdeathsig", "KILL", "--", program});
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int failed =
      posix_spawn(&pid, kSetpriv.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}
