// walk: prints every variable of a subtree, read with GetNext or GetBulk
// requests (v2c).
//
//   walk [-b] HOST[:PORT] COMMUNITY ROOT
//
// -b reads up to 10 variables per GetBulk request; without it each
// GetNext request reads one. Prints one line per variable.

#include <tovarin/tovarin.h>

#include <cstdio>
#include <cstring>

using namespace tovarin;

namespace {

constexpr int32_t kBulkRepetitions = 10;

// inSubtree is true when name lies below root.
bool inSubtree(const Oid& root, const Oid& name) {
  return name.arcCount() > root.arcCount() && root.compareFirst(root.arcCount(), name) == 0;
}

// Walker asks for what follows `last` until the agent leaves the subtree.
class Walker {
 public:
  Walker(Snmp& session, SnmpTarget& target, const Oid& root, bool bulk)
      : session_(session), target_(target), root_(root), last_(root), bulk_(bulk) {}

  // run returns 0 when the subtree was read to its end, else 1.
  int run() {
    for (;;) {
      Pdu pdu;
      pdu.addBinding(VarBind(last_));
      const int32_t status = bulk_ ? session_.getBulk(pdu, target_, 0, kBulkRepetitions)
                                   : session_.getNext(pdu, target_);
      if (status == ErrNoSuchName) {
        return 0;  // a v1 agent's way of saying the MIB ends here
      }
      if (status != StatusSuccess) {
        std::printf("Request failed: status %d\n", status);
        return 1;
      }
      bool more = false;
      if (!takeBindings(pdu, more)) {
        return 1;
      }
      if (!more) {
        return 0;
      }
    }
  }

 private:
  // takeBindings prints the answer's bindings that lie in the subtree; more
  // tells whether the walk goes on after them.
  bool takeBindings(Pdu& pdu, bool& more) {
    more = false;
    for (uint32_t i = 0; i < pdu.bindingCount(); ++i) {
      VarBind binding;
      (void)pdu.getBinding(binding, static_cast<int32_t>(i));
      Oid name = binding.getName();
      if (binding.exceptionStatus() == kSyntaxEndOfMibView || !inSubtree(root_, name)) {
        return true;
      }
      // An agent that does not move forward would keep the walk going forever.
      if (name.compareFirst(name.arcCount() + last_.arcCount(), last_) <= 0) {
        std::printf("The agent answered .%s, which does not follow .%s\n", name.toText(),
                    last_.toText());
        return false;
      }
      std::printf(".%s = %s: %s\n", name.toText(), syntaxTypeName(binding.valueSyntax()),
                  binding.valueText());
      last_ = name;
    }
    more = pdu.bindingCount() > 0;
    return true;
  }

  Snmp& session_;
  SnmpTarget& target_;
  const Oid root_;
  Oid last_;
  const bool bulk_;
};

int walk(const char* agentText, const char* community, const char* rootText, bool bulk) {
  UdpAddress agent(agentText);
  Oid root(rootText);
  if (!agent.isValid() || !root.isValid()) {
    std::printf("Not an address or not an OID: %s %s\n", agentText, rootText);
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
  target.setTimeout(100);
  target.setRetries(1);
  return Walker(session, target, root, bulk).run();
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool bulk = argc > 1 && std::strcmp(argv[1], "-b") == 0;
  if (argc != 4 + (bulk ? 1 : 0)) {
    std::printf("Usage: walk [-b] HOST[:PORT] COMMUNITY ROOT\n");
    return 2;
  }
  char** arguments = argv + (bulk ? 2 : 1);
  if (socketsStartup() != 0) {
    std::printf("Cannot start the socket library\n");
    return 1;
  }
  const int result = walk(arguments[0], arguments[1], arguments[2], bulk);
  socketsCleanup();
  return result;
}
