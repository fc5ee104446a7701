// End-to-end tests of 3DES-EDE privacy: the tovarin program against a pysnmp
// command responder (tests/tool/data/des3-agent.py), the one peer at hand
// that speaks 3DES-EDE with our key extension.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session/LoggedSpawn.h"
#include "tool/ExpectedOutput.h"
#include "tool/ProgramRun.h"


namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Des3Agent runs the pysnmp responder with Debian's interpreter (where
// python3-pysnmp4 lives), its output in a throwaway directory. It picks its
// own port and announces it once bound; stopped by the destructor.
class Des3Agent {
 public:
  Des3Agent() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovarin-3des-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    dir_ = pattern;
    running_ = spawn() && waitForPort();
  }
  ~Des3Agent() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  Des3Agent(const Des3Agent&) = delete;
  Des3Agent& operator=(const Des3Agent&) = delete;

  bool running() const { return running_; }
  std::string portText() const { return std::to_string(port_); }
  std::string log() const { return dir_.empty() ? "" : readFile(dir_ / "agent.log"); }

 private:
  bool spawn() {
    const std::string logFile = (dir_ / "agent.log").string();
    std::vector<std::string> args = {"/usr/bin/python3", "-u",
                                     std::string(TOVARIN_TEST_DATA) + "/des3-agent.py"};
    const pid_t pid = spawnLogged(args[0], args, environmentWithout({}), logFile);
    if (pid < 0) {
      return false;
    }
    pid_ = pid;
    return true;
  }

  // waitForPort waits for the "port N" line, written once the socket is
  // bound (requests sent from then on are queued for the responder).
  bool waitForPort() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::istringstream lines(log());
      std::string word;
      int port = 0;
      if (lines >> word >> port && word == "port" && port > 0 && port < 65536) {
        port_ = port;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool running_ = false;
};

TEST(TovarinDes3, ReadsFromPysnmpWithMd5AndShaAuthentication) {
  Des3Agent agent;
  ASSERT_TRUE(agent.running()) << agent.log();
  const std::string block =
      "OID=.1.3.6.1.4.1.99999.10.0\nType=OctetString\nValue=Tovarin 3DES peer\n";
  struct Des3Case {
    const char* user;
    const char* auth;
    const char* privPassword;
    std::string out;
  };
  const std::vector<Des3Case> cases = {
      {"tov3desmd5", "MD5", "3desPrivPass", kHeader + block},
      {"tov3dessha", "SHA", "3desPrivPass", kHeader + block},
      // The responder drops what it cannot decrypt, without a report.
      {"tov3dessha", "SHA", "wrongPrivPass",
       kHeader + "%Failed to get value of SNMP variable. Timeout.\n"},
  };
  for (const Des3Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.privPassword);
    ProgramResult result =
        runTovarin({"-r:127.0.0.1", "-p:" + agent.portText(), "-v:3", "-t:3",
                    std::string("-sn:") + c.user, std::string("-ap:") + c.auth, "-aw:3desAuthPass",
                    "-pp:3DES", std::string("-pw:") + c.privPassword, "-o:1.3.6.1.4.1.99999.10.0"});
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.out, c.out) << agent.log();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
  }
}

// SHA-2 authentication with 3DES and with AES-192/256 under both key
// extensions (the C variants chain password-to-key as 3DES does); short
// SHA-224 keys need the extension for AES-256.
TEST(TovarinPysnmp, ReadsWithSha2AndEveryAesKeyExtension) {
  Des3Agent agent;
  ASSERT_TRUE(agent.running()) << agent.log();
  const std::string block =
      "OID=.1.3.6.1.4.1.99999.10.0\nType=OctetString\nValue=Tovarin 3DES peer\n";
  // This responder sends no report for a wrong MAC: its answer (secured
  // with the right key) cannot be verified with the wrong one.
  const std::string authFailure =
      "%Failed to get value of SNMP variable. Timeout.\n"
      "%An answer arrived from the agent but could not be used: SNMPv3 processing refused it "
      "(code=1408).\n";
  struct PeerCase {
    const char* user;
    const char* auth;
    const char* priv;
    const char* authPassword;
    std::string out;
  };
  const std::vector<PeerCase> cases = {
      {"tovsha5123des", "SHA-512", "3DES", "3desAuthPass", kHeader + block},
      {"tovsha224aes192c", "sha224", "AES192C", "3desAuthPass", kHeader + block},
      {"tovsha224aes256c", "SHA-224", "AES-256-C", "3desAuthPass", kHeader + block},
      {"tovsha384aes256c", "SHA384", "aes256c", "3desAuthPass", kHeader + block},
      {"tovshaaes192c", "SHA", "AES192C", "3desAuthPass", kHeader + block},
      {"tovsha256aes256", "SHA-256", "AES256", "3desAuthPass", kHeader + block},
      {"tovsha224aes256", "SHA-224", "AES256", "3desAuthPass", kHeader + block},
      {"tovmd5aes192", "MD5", "AES192", "3desAuthPass", kHeader + block},
      {"tovsha384aes256c", "SHA-384", "AES256C", "wrongAuthPass", kHeader + authFailure},
  };
  for (const PeerCase& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.authPassword);
    ProgramResult result = runTovarin(
        {"-r:127.0.0.1", "-p:" + agent.portText(), "-v:3", "-t:3", std::string("-sn:") + c.user,
         std::string("-ap:") + c.auth, std::string("-aw:") + c.authPassword,
         std::string("-pp:") + c.priv, "-pw:3desPrivPass", "-o:1.3.6.1.4.1.99999.10.0"});
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.out, c.out) << agent.log();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
  }
}

}  // namespace
