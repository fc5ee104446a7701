// trap_listener: receives SNMP notifications on a UDP port and prints each
// one as a block of lines, answering every inform with a Response.
//
//   trap_listener PORT [COMMUNITY] [-u:USER -a:AUTH -A:AUTHPASS -x:PRIV -X:PRIVPASS]
//
// It runs until SIGINT or SIGTERM, and flushes standard output after every
// block so that a pipe sees each notification as it arrives.

#include <signal.h>
#include <tovarin/tovarin.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace tovarin;

namespace {

constexpr const char* kSysUpTime0 = "1.3.6.1.2.1.1.3.0";
constexpr const char* kSnmpTrapOid0 = "1.3.6.1.6.3.1.1.4.1.0";
// Senders a community or user filter accepts: this host only.
constexpr const char* kLoopback = "127.0.0.1";
// The engine ID of this receiver; informs sent to it are localized for it.
constexpr const char* kLocalEngineId = "TovarinTrapListener";
// How long one wait of the event loop lasts at most, so that a signal is
// noticed quickly.
constexpr int32_t kPollMilliseconds = 200;

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

void printUsage() {
  std::printf(
      "Usage: trap_listener PORT [COMMUNITY] [-u:USER [-a:MD5|SHA|SHA-224..SHA-512 -A:AUTHPASS]"
      " [-x:DES|3DES|AES128|AES192|AES256|AES192C|AES256C|IDEA -X:PRIVPASS]]\n"
      "  PORT       UDP port to listen on (1-65535)\n"
      "  COMMUNITY  accept only v1/v2c notifications from %s with this community\n"
      "  -u:USER    the SNMPv3 user whose notifications are accepted\n"
      "  -a:AUTH    its authentication protocol, -A:AUTHPASS its password\n"
      "  -x:PRIV    its privacy protocol, -X:PRIVPASS its password\n"
      "Without COMMUNITY and -u every v1/v2c notification is printed; with either,\n"
      "only those that match one of them. Stops on SIGINT or SIGTERM.\n",
      kLoopback);
}

const char* versionName(SnmpVersion version) {
  switch (version) {
    case version1:
      return "v1";
    case version2c:
      return "v2c";
    case version3:
      return "v3";
  }
  return "?";
}

const char* kindName(uint16_t pduType) {
  switch (pduType) {
    case kV1TrapPdu:
      return "Trap";
    case kV2TrapPdu:
      return "SNMPv2-Trap";
    case kInformRequestPdu:
      return "InformRequest";
    default:
      return "Other";
  }
}

// Options of the command line. The passwords are wiped when the options
// go away.
struct Options {
  Options() = default;
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;
  ~Options() {
    wipe(authPassword);
    wipe(privPassword);
  }
  static void wipe(std::string& secret) { secureWipe(secret.data(), secret.size()); }

  uint16_t port = 0;
  std::string community;
  std::string user;
  std::string authProtocol;
  std::string authPassword;
  std::string privProtocol;
  std::string privPassword;
};

bool parsePort(const char* text, uint16_t& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 65535) {
    return false;
  }
  port = static_cast<uint16_t>(value);
  return true;
}

// takeOption stores the value of "-k:value" into the matching field.
bool takeOption(const char* argument, Options& options) {
  if (std::strlen(argument) < 3 || argument[0] != '-' || argument[2] != ':') {
    return false;
  }
  const char* value = argument + 3;
  switch (argument[1]) {
    case 'u':
      options.user = value;
      return true;
    case 'a':
      options.authProtocol = value;
      return true;
    case 'A':
      Options::wipe(options.authPassword);
      options.authPassword = value;
      return true;
    case 'x':
      options.privProtocol = value;
      return true;
    case 'X':
      Options::wipe(options.privPassword);
      options.privPassword = value;
      return true;
    default:
      return false;
  }
}

bool parseArguments(int argc, char* argv[], Options& options) {
  if (argc < 2 || !parsePort(argv[1], options.port)) {
    return false;
  }
  for (int i = 2; i < argc; ++i) {
    if (argv[i][0] == '-') {
      if (!takeOption(argv[i], options)) {
        return false;
      }
    } else if (options.community.empty()) {
      options.community = argv[i];
    } else {
      return false;
    }
  }
  return true;
}

// authProtocolId maps the -a name to its identifier; no name is none.
bool authProtocolId(const std::string& name, int32_t& id) {
  static constexpr struct {
    const char* name;
    int32_t id;
  } kAuthentication[] = {{"MD5", authMD5},        {"SHA", authSHA},        {"SHA-224", authSHA224},
                         {"SHA-256", authSHA256}, {"SHA-384", authSHA384}, {"SHA-512", authSHA512}};
  if (name.empty()) {
    id = authNone;
    return true;
  }
  for (const auto& entry : kAuthentication) {
    if (name == entry.name) {
      id = entry.id;
      return true;
    }
  }
  return false;
}

// privProtocolId maps the -x name to its identifier; no name is none.
bool privProtocolId(const std::string& name, int32_t& id) {
  static constexpr struct {
    const char* name;
    int32_t id;
  } kPrivacy[] = {{"DES", privDES},         {"3DES", priv3DES},      {"AES128", privAES128},
                  {"AES192", privAES192},   {"AES256", privAES256},  {"IDEA", privIDEA},
                  {"AES192C", privAES192C}, {"AES256C", privAES256C}};
  if (name.empty()) {
    id = privNone;
    return true;
  }
  for (const auto& entry : kPrivacy) {
    if (name == entry.name) {
      id = entry.id;
      return true;
    }
  }
  return false;
}

// checkV3Options accepts the user options only when they make sense
// together: protocols known, privacy only with authentication.
bool checkV3Options(const Options& options) {
  int32_t auth = authNone;
  int32_t priv = privNone;
  if (!authProtocolId(options.authProtocol, auth) || !privProtocolId(options.privProtocol, priv)) {
    return false;
  }
  const bool anyUserOption = !options.authProtocol.empty() || !options.privProtocol.empty() ||
                             !options.authPassword.empty() || !options.privPassword.empty();
  if (options.user.empty()) {
    return !anyUserOption;
  }
  return !(priv != privNone && auth == authNone);
}

// setUpV3 creates the process's SNMPv3 message processing and, with -u,
// configures its user. The object must live while the session receives.
bool setUpV3(const Options& options, std::unique_ptr<MPv3>& v3) {
  int32_t status = MpFailure;
  v3 = std::make_unique<MPv3>(OctetStr(kLocalEngineId), 0, status);
  if (!status::succeeded(status)) {
    std::printf("%%Cannot start SNMPv3 message processing: status %d\n", status);
    return false;
  }
  if (options.user.empty()) {
    return true;
  }
  int32_t auth = authNone;
  int32_t priv = privNone;
  (void)authProtocolId(options.authProtocol, auth);
  (void)privProtocolId(options.privProtocol, priv);
  status = v3->usm()->addUser(OctetStr(options.user.c_str()), auth, priv,
                              OctetStr(options.authPassword.c_str()),
                              OctetStr(options.privPassword.c_str()));
  if (!status::succeeded(status)) {
    std::printf("%%Cannot add SNMPv3 user %s: status %d\n", options.user.c_str(), status);
    return false;
  }
  return true;
}

void printBinding(VarBind& binding) {
  Oid name = binding.getName();
  std::printf("  OID=.%s Type=%s Value=%s\n", name.toText(), syntaxTypeName(binding.valueSyntax()),
              binding.valueText());
}

void printCredentials(const SnmpTarget& sender) {
  if (sender.kind() == TargetKind::CommunityTarget) {
    OctetStr community = static_cast<const CTarget&>(sender).readCommunity();
    std::printf("  Community: %s\n", community.toText());
  } else if (sender.kind() == TargetKind::UserTarget) {
    OctetStr user = static_cast<const UTarget&>(sender).securityName();
    std::printf("  User: %s\n", user.toText());
  }
}

void printNotification(Pdu& pdu, SnmpTarget& sender) {
  GenAddress from;
  const bool known = sender.getAddress(from);
  std::printf("Notification from %s\n", known ? from.toText() : "?");
  std::printf("  Version: %s\n", versionName(sender.version()));
  std::printf("  PDU: %s\n", kindName(pdu.pduType()));
  printCredentials(sender);
  Oid id = pdu.notifyId();
  std::printf("  Notification ID: .%s\n", id.toText());
  TimeTicks timestamp = pdu.notifyTimestamp();
  std::printf("  Time stamp: %u (%s)\n", timestamp.number(), timestamp.toText());
  if (pdu.pduType() == kV1TrapPdu) {
    Oid enterprise = pdu.notifyEnterprise();
    GenAddress agent;
    std::printf("  Enterprise: .%s\n", enterprise.toText());
    std::printf("  Agent address: %s\n", pdu.getV1AgentAddress(agent) ? agent.toText() : "");
  }
  std::printf("  Bindings: %u\n", pdu.bindingCount());
  for (uint32_t i = 0; i < pdu.bindingCount(); ++i) {
    VarBind binding;
    (void)pdu.getBinding(binding, static_cast<int32_t>(i));
    printBinding(binding);
  }
  std::printf("\n");
  std::fflush(stdout);
}

// answerInform sends the Response an inform asks for: the same request ID
// (and v3 message fields) and the bindings as received, with sysUpTime.0 and snmpTrapOID.0 in front
// again (the decoder took them into the notification fields). It goes out
// through the listening socket, so the sender sees the answer come from the
// address it sent to.
void answerInform(Snmp* session, Pdu& inform, SnmpTarget& sender) {
  // A copy keeps the request ID and, for v3, the message ID, context and
  // security level the answer must carry.
  Pdu answer(inform);
  (void)answer.trimBindings(static_cast<int32_t>(answer.bindingCount()));
  VarBind upTime{Oid(kSysUpTime0)};
  upTime.setValue(inform.notifyTimestamp());
  answer.addBinding(upTime);
  VarBind trapOid{Oid(kSnmpTrapOid0)};
  trapOid.setValue(inform.notifyId());
  answer.addBinding(trapOid);
  for (uint32_t i = 0; i < inform.bindingCount(); ++i) {
    VarBind binding;
    (void)inform.getBinding(binding, static_cast<int32_t>(i));
    answer.addBinding(binding);
  }
  const SocketHandle socket = session->events().notifyQueue().listeningSocket(0);
  const int32_t status = session->response(answer, sender, socket);
  if (status != StatusSuccess) {
    std::printf("%%Could not answer the inform: status %d\n\n", status);
    std::fflush(stdout);
  }
}

void onNotification(int32_t reason, Snmp* session, Pdu& pdu, SnmpTarget& sender, void*) {
  if (reason != StatusNotificationArrived) {
    std::printf("%%Receiving a notification failed: status %d\n\n", reason);
    std::fflush(stdout);
    return;
  }
  printNotification(pdu, sender);
  if (pdu.pduType() == kInformRequestPdu) {
    answerInform(session, pdu, sender);
  }
}

// buildTargetFilter accepts the community and the user given on the command
// line, from this host; empty when neither was given.
TargetCollection buildTargetFilter(const Options& options) {
  TargetCollection targets;
  if (!options.community.empty()) {
    CTarget community{IpAddress(kLoopback)};
    community.setReadCommunity(options.community.c_str());
    (void)targets.append(community);
  }
  if (!options.user.empty()) {
    UTarget user{IpAddress(kLoopback)};
    user.setVersion(version3);
    user.setSecurityName(options.user.c_str());
    (void)targets.append(user);
  }
  return targets;
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  (void)sigaction(SIGINT, &action, nullptr);
  (void)sigaction(SIGTERM, &action, nullptr);
}

int listen(const Options& options) {
  std::unique_ptr<MPv3> v3;
  if (!setUpV3(options, v3)) {
    return 1;
  }
  int32_t status = 0;
  Snmp session(status, 0, false);
  if (status != StatusSuccess) {
    std::printf("%%Cannot create the session: status %d\n", status);
    return 1;
  }
  session.setNotifyListenPort(options.port);
  status =
      session.notifyRegister(OidCollection(), buildTargetFilter(options), onNotification, nullptr);
  if (status != StatusSuccess) {
    std::printf("%%Cannot listen on port %u: status %d\n", options.port, status);
    return 1;
  }
  std::printf("Listening for notifications on port %u\n\n", options.port);
  std::fflush(stdout);
  while (stopRequested == 0) {
    (void)session.events().poll(kPollMilliseconds);
  }
  (void)session.notifyUnregister();
  std::printf("Stopped\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  if (!parseArguments(argc, argv, options) || !checkV3Options(options)) {
    printUsage();
    return 1;
  }
  installSignalHandlers();
  if (socketsStartup() != 0) {
    std::printf("%%Cannot start the socket library\n");
    return 1;
  }
  const int result = listen(options);
  socketsCleanup();
  return result;
}
