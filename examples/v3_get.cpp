// v3_get: reads one SNMP variable with an SNMPv3 GET at authPriv.
//
//   v3_get HOST[:PORT] USER MD5|SHA AUTHPASS DES|3DES|AES128|AES192|AES256|IDEA PRIVPASS OID
//
// The agent's engine ID and time are discovered first. The passwords are
// wiped from the argument vector once the user is set up.

#include <tovarin/tovarin.h>

#include <cstdio>
#include <cstring>

using namespace tovarin;

namespace {

struct ProtocolName {
  const char* name;
  int32_t id;
};

constexpr ProtocolName kAuthProtocols[] = {{"MD5", authMD5}, {"SHA", authSHA}};
constexpr ProtocolName kPrivProtocols[] = {{"DES", privDES},       {"3DES", priv3DES},
                                           {"AES128", privAES128}, {"AES192", privAES192},
                                           {"AES256", privAES256}, {"IDEA", privIDEA}};

template <size_t N>
bool findProtocol(const char* name, const ProtocolName (&table)[N], int32_t& id) {
  for (const ProtocolName& entry : table) {
    if (std::strcmp(name, entry.name) == 0) {
      id = entry.id;
      return true;
    }
  }
  return false;
}

void wipeArgument(char* text) { secureWipe(text, std::strlen(text)); }

struct Request {
  const char* agent;
  const char* user;
  int32_t auth;
  char* authPassword;
  int32_t priv;
  char* privPassword;
  const char* oid;
};

void printAnswer(Pdu& pdu) {
  VarBind binding;
  (void)pdu.getBinding(binding, 0);
  Oid name = binding.getName();
  // An agent that refuses the request answers with a report whose binding
  // names the reason (a usmStats counter).
  const char* kind = pdu.pduType() == kReportPdu ? "report " : "";
  std::printf("%s.%s = %s: %s\n", kind, name.toText(), syntaxTypeName(binding.valueSyntax()),
              binding.valueText());
}

int getV3(const Request& request) {
  UdpAddress agent(request.agent);
  Oid name(request.oid);
  if (!agent.isValid() || !name.isValid()) {
    std::printf("Not an address or not an OID: %s %s\n", request.agent, request.oid);
    return 2;
  }
  // One SNMPv3 engine per process; every session uses it while it lives, so
  // it is made before the session and goes after it.
  int32_t status = MpFailure;
  MPv3 v3(OctetStr("TovarinExample"), 0, status);
  if (!status::succeeded(status)) {
    std::printf("Cannot start SNMPv3: %s\n", status::name(status));
    return 1;
  }
  status = v3.usm()->addUser(OctetStr(request.user), request.auth, request.priv,
                             OctetStr(request.authPassword), OctetStr(request.privPassword));
  wipeArgument(request.authPassword);
  wipeArgument(request.privPassword);
  if (!status::succeeded(status)) {
    std::printf("Cannot add the user: %s\n", status::name(status));
    return 1;
  }

  Snmp session(status, 0, agent.ipFamily() == IpFamily::V6);
  if (status != StatusSuccess) {
    std::printf("Cannot open the session: status %d\n", status);
    return 1;
  }
  UTarget target(agent);
  target.setVersion(version3);
  target.setSecurityModel(securityModelUsm);
  target.setSecurityName(request.user);
  target.setTimeout(200);
  target.setRetries(1);
  Pdu pdu;
  pdu.addBinding(VarBind(name));
  pdu.setSecurityLevel(authPriv);
  status = session.get(pdu, target);
  if (status != StatusSuccess) {
    std::printf("GET failed: status %d\n", status);
    return 1;
  }
  printAnswer(pdu);
  return pdu.pduType() == kReportPdu ? 1 : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  Request request{};
  if (argc != 8 || !findProtocol(argv[3], kAuthProtocols, request.auth) ||
      !findProtocol(argv[5], kPrivProtocols, request.priv)) {
    std::printf(
        "Usage: v3_get HOST[:PORT] USER MD5|SHA AUTHPASS DES|3DES|AES128|AES192|AES256|IDEA "
        "PRIVPASS OID\n");
    return 2;
  }
  request.agent = argv[1];
  request.user = argv[2];
  request.authPassword = argv[4];
  request.privPassword = argv[6];
  request.oid = argv[7];
  if (socketsStartup() != 0) {
    std::printf("Cannot start the socket library\n");
    return 1;
  }
  const int result = getV3(request);
  socketsCleanup();
  return result;
}
