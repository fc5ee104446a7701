// The tool's command line: CNetTool's argument splitting, help switches,
// obligatory and default options and warnings, and every CTovarin option
// check (host, port, timeout, version, protocols, OID, hex engine IDs...).
// The input is split at newlines into arguments after the program name.
// The run stops where the work would begin: Execute is replaced, so nothing
// is sent and nothing waited for. Host names go to a resolver hook that
// answers from a fixed rule instead of the system's resolver, and standard
// output goes to /dev/null.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "platform/Resolver.h"
#include "tool/CTovarin.h"

using namespace tovarin;

namespace {

// CheckedTovarin is the command up to the point of execution.
class CheckedTovarin : public CTovarin {
 public:
  bool executed = false;

 protected:
  int32_t Execute() override {
    executed = true;
    // What Execute would use has been checked: a valid OID and address.
    FUZZ_CHECK(oid.isValid() && remote.isValid());
    return 0;
  }
};

bool fakeLookup(const char* name, std::string& dottedText) {
  if (name[0] >= 'a' && name[0] <= 'm') {
    dottedText = "10.1.2.3";
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setHostLookupHook(fakeLookup);
  fuzz::silenceOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) {
    return 0;
  }
  std::vector<std::string> arguments{"tovarin"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      arguments.push_back(current);
      current.clear();
    } else if (data[i] != '\0') {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) {
    arguments.push_back(current);
  }
  if (arguments.size() > 32) {
    return 0;
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);
  CheckedTovarin tool;
  const int result = tool.Run(static_cast<int>(arguments.size()), argv.data());
  FUZZ_CHECK(result == 0 || result == 1);
  FUZZ_CHECK(!tool.executed || result == 0);
  return 0;
}
