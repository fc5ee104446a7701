// sync_get: reads SNMP variables with one synchronous GetRequest (v2c).
//
//   sync_get HOST[:PORT] COMMUNITY OID...
//
// HOST is an IPv4 or IPv6 address ([::1]:1161 with a port); the port is 161
// when not given. Prints one line per variable: OID, type and value.

#include <tovarin/tovarin.h>

#include <cstdio>

using namespace tovarin;

namespace {

int getVariables(const char* agentText, const char* community, char* oids[], int count) {
  UdpAddress agent(agentText);
  if (!agent.isValid()) {
    std::printf("Not an address: %s\n", agentText);
    return 2;
  }
  int32_t status = StatusError;
  Snmp session(status, 0, agent.ipFamily() == IpFamily::V6);
  if (status != StatusSuccess) {
    std::printf("Cannot open the session: status %d\n", status);
    return 1;
  }
  CTarget target(agent);
  target.setVersion(version2c);
  target.setReadCommunity(community);
  target.setTimeout(100);  // hundredths of a second: 1 s per try
  target.setRetries(1);    // one more try after the first timeout
  Pdu pdu;
  for (int i = 0; i < count; ++i) {
    Oid name(oids[i]);
    if (!name.isValid()) {
      std::printf("Not an OID: %s\n", oids[i]);
      return 2;
    }
    pdu.addBinding(VarBind(name));
  }
  status = session.get(pdu, target);
  if (status == StatusTimeout) {
    std::printf("No answer from %s\n", agentText);
    return 1;
  }
  if (status != StatusSuccess) {
    // 1 ... 18: the agent's error-status (binding errorIndex() is wrong);
    // below 0: the stack's own failure.
    std::printf("GET failed: status %d, error index %d\n", status, pdu.errorIndex());
    return 1;
  }
  for (uint32_t i = 0; i < pdu.bindingCount(); ++i) {
    VarBind binding;
    (void)pdu.getBinding(binding, static_cast<int32_t>(i));
    Oid name = binding.getName();
    std::printf(".%s = %s: %s\n", name.toText(), syntaxTypeName(binding.valueSyntax()),
                binding.valueText());
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::printf("Usage: sync_get HOST[:PORT] COMMUNITY OID...\n");
    return 2;
  }
  if (socketsStartup() != 0) {
    std::printf("Cannot start the socket library\n");
    return 1;
  }
  const int result = getVariables(argv[1], argv[2], argv + 3, argc - 3);
  socketsCleanup();
  return result;
}
