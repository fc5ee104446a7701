// tovarin_walk: walks an agent's subtree over SNMP v2c with our session's
// synchronous GetNext or GetBulk and prints one row per object, its name in
// numeric form with a leading dot, a blank and its value on the same line:
//
//   tovarin_walk next|bulk HOST/PORT [COMMUNITY [ROOT [MAX_REPETITIONS]]]
//
// (defaults: public, .1, 10). The walk ends where the subtree ends, at the
// end of the agent's MIB view, or when a name does not increase (reported on
// standard error, exit code 1). Timeout one second, five retries. Exit code 1
// also when a request fails.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "address/SnmpTarget.h"
#include "address/UdpAddress.h"
#include "session/Snmp.h"
#include "session/SnmpDatagram.h"
#include "base/StatusCode.h"
#include "smi/Oid.h"
#include "pdu/Pdu.h"
#include "smi/SnmpSyntax.h"
#include "pdu/VarBind.h"

using namespace tovarin;

namespace {

int compare(const Oid& a, const Oid& b) {
  return a.compareFirst(std::max(a.arcCount(), b.arcCount()), b);
}

bool inSubtree(const Oid& name, const Oid& root) {
  return name.arcCount() >= root.arcCount() && name.compareFirst(root.arcCount(), root) == 0;
}

class Walk {
 public:
  Walk(Snmp& snmp, CTarget& target, const Oid& root, bool bulk, int32_t maxRepetitions)
      : snmp_(snmp),
        target_(target),
        root_(root),
        cursor_(root),
        bulk_(bulk),
        maxRepetitions_(maxRepetitions) {}

  // run walks to the end; 0, or 1 after a failure (reported on stderr).
  int run() {
    for (;;) {
      Pdu pdu;
      pdu.addBinding(VarBind(cursor_));
      const int32_t status =
          bulk_ ? snmp_.getBulk(pdu, target_, 0, maxRepetitions_) : snmp_.getNext(pdu, target_);
      if (status != StatusSuccess) {
        std::fprintf(stderr, "request after %s failed: %d\n", cursor_.toText(), status);
        return 1;
      }
      if (pdu.bindingCount() == 0) {
        std::fprintf(stderr, "empty answer after %s\n", cursor_.toText());
        return 1;
      }
      for (int32_t i = 0; i < static_cast<int32_t>(pdu.bindingCount()); ++i) {
        VarBind binding;
        if (!pdu.getBinding(binding, i)) {
          return 1;
        }
        switch (take(binding)) {
          case Step::More:
            break;
          case Step::Done:
            return 0;
          case Step::Failed:
            return 1;
        }
      }
    }
  }

  long rows() const { return rows_; }

 private:
  enum class Step { More, Done, Failed };

  // take prints one binding of an answer and moves the cursor to it.
  Step take(VarBind& binding) {
    const Oid& name = binding.getName();
    if (binding.valueSyntax() == kSyntaxEndOfMibView || !inSubtree(name, root_)) {
      return Step::Done;
    }
    if (rows_ > 0 && compare(name, cursor_) <= 0) {
      Oid copy = name;
      std::fprintf(stderr, "name not increasing: %s after %s\n", copy.toText(), cursor_.toText());
      return Step::Failed;
    }
    cursor_ = name;
    ++rows_;
    std::printf(".%s ", cursor_.toText());
    printOneLine(binding.valueText());
    return Step::More;
  }

  // printOneLine prints text with its line breaks written as \n and \r, so
  // that each row stays one line.
  static void printOneLine(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
      if (*c == '\n') {
        std::fputs("\\n", stdout);
      } else if (*c == '\r') {
        std::fputs("\\r", stdout);
      } else {
        std::putchar(*c);
      }
    }
    std::putchar('\n');
  }

  Snmp& snmp_;
  CTarget& target_;
  Oid root_;
  Oid cursor_;
  bool bulk_;
  int32_t maxRepetitions_;
  long rows_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "next") != 0 && std::strcmp(argv[1], "bulk") != 0)) {
    std::fprintf(stderr, "usage: %s next|bulk HOST/PORT [COMMUNITY [ROOT [MAX_REPETITIONS]]]\n",
                 argv[0]);
    return 2;
  }
  const bool bulk = std::strcmp(argv[1], "bulk") == 0;
  const char* community = argc > 3 ? argv[3] : "public";
  const char* rootText = argc > 4 ? argv[4] : "1";
  const int32_t maxRepetitions = argc > 5 ? std::atoi(argv[5]) : 10;
  const Oid root(rootText[0] == '.' ? rootText + 1 : rootText);
  UdpAddress address(argv[2]);
  if (!root.isValid() || !address.isValid()) {
    std::fprintf(stderr, "invalid root or address\n");
    return 2;
  }
  (void)socketsStartup();
  int32_t status = 0;
  Snmp snmp(status, 0, address.ipFamily() == IpFamily::V6);
  if (status != StatusSuccess) {
    std::fprintf(stderr, "session failed: %d\n", status);
    return 1;
  }
  CTarget target(address);
  target.setVersion(version2c);
  target.setReadCommunity(community);
  target.setTimeout(100);
  target.setRetries(5);
  Walk walk(snmp, target, root, bulk, maxRepetitions);
  const int result = walk.run();
  std::fflush(stdout);
  return result;
}
