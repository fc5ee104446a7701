// async_poller: reads one variable from many agents at once with
// asynchronous GET requests (v2c) and prints each answer as it arrives.
//
//   async_poller COMMUNITY OID HOST[:PORT]...
//
// The agents are IPv4 addresses. Every request is sent before the first
// answer is awaited; the program ends when each agent has answered or timed
// out, with exit code 0 when all answered.

#include <tovarin/tovarin.h>

#include <cstdio>
#include <vector>

using namespace tovarin;

namespace {

// One agent being polled; the callback fills it in.
struct Poll {
  const char* agent = nullptr;
  bool done = false;
  bool answered = false;
};

// isAnswer tells whether a completion reason means that an answer arrived
// (its own error-status is then in the PDU): the response-arrived reason,
// success, or an SNMP error-status.
bool isAnswer(int32_t reason) {
  return reason == StatusResponseArrived || reason == StatusSuccess ||
         (reason >= ErrTooBig && reason <= ErrInconsistentName);
}

// onAnswer runs inside the event loop (events().poll) on the polling
// thread; pdu and target are valid only during the call.
void onAnswer(int32_t reason, Snmp*, Pdu& pdu, SnmpTarget&, void* data) {
  Poll& poll = *static_cast<Poll*>(data);
  poll.done = true;
  if (reason == StatusTimeout) {
    std::printf("%s: no answer\n", poll.agent);
  } else if (!isAnswer(reason)) {
    std::printf("%s: failed, status %d\n", poll.agent, reason);
  } else if (pdu.errorStatus() != StatusSuccess) {
    std::printf("%s: error-status %d at binding %d\n", poll.agent, pdu.errorStatus(),
                pdu.errorIndex());
  } else {
    VarBind binding;
    (void)pdu.getBinding(binding, 0);
    Oid name = binding.getName();
    std::printf("%s: .%s = %s: %s\n", poll.agent, name.toText(),
                syntaxTypeName(binding.valueSyntax()), binding.valueText());
    poll.answered = true;
  }
  std::fflush(stdout);
}

// sendAll starts one GET per agent; an agent whose request cannot be sent
// is reported and marked done.
void sendAll(Snmp& session, const char* community, const Oid& name, std::vector<Poll>& polls) {
  for (Poll& poll : polls) {
    UdpAddress agent(poll.agent);
    CTarget target(agent);
    target.setVersion(version2c);
    target.setReadCommunity(community);
    target.setTimeout(100);
    target.setRetries(1);
    Pdu pdu;
    pdu.addBinding(VarBind(name));
    // The session copies the PDU and the target; both may go at once.
    const int32_t status =
        agent.isValid() ? session.getAsync(pdu, target, onAnswer, &poll) : StatusInvalidTarget;
    if (status != StatusSuccess) {
      std::printf("%s: not sent, status %d\n", poll.agent, status);
      poll.done = true;
    }
  }
}

bool allDone(const std::vector<Poll>& polls) {
  for (const Poll& poll : polls) {
    if (!poll.done) {
      return false;
    }
  }
  return true;
}

int pollAgents(const char* community, const char* oidText, char* agents[], int count) {
  Oid name(oidText);
  if (!name.isValid()) {
    std::printf("Not an OID: %s\n", oidText);
    return 2;
  }
  int32_t status = StatusError;
  Snmp session(status, 0, false);
  if (status != StatusSuccess) {
    std::printf("Cannot open the session: status %d\n", status);
    return 1;
  }
  std::vector<Poll> polls(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    polls[static_cast<size_t>(i)].agent = agents[i];
  }
  sendAll(session, community, name, polls);
  // The callbacks run in here; each wait ends at the next deadline.
  while (!allDone(polls)) {
    (void)session.events().poll(200);
  }
  for (const Poll& poll : polls) {
    if (!poll.answered) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::printf("Usage: async_poller COMMUNITY OID HOST[:PORT]...\n");
    return 2;
  }
  if (socketsStartup() != 0) {
    std::printf("Cannot start the socket library\n");
    return 1;
  }
  const int result = pollAgents(argv[1], argv[2], argv + 3, argc - 3);
  socketsCleanup();
  return result;
}
