#include "platform/Console.h"

#include <unistd.h>

#include <cstdlib>

namespace tovarin {

namespace {

// The SGR sequence for an attribute, or null for an unknown one.
const char* sgrSequence(uint16_t attribute) {
  switch (attribute) {
    case kConsoleNormal:
      return "\x1b[0m";
    case kConsoleTitle:
      return "\x1b[93m";
    case kConsoleHeader:
      return "\x1b[97m";
    default:
      return nullptr;
  }
}

bool showsColours(ConsoleOut out) {
  return std::getenv("NO_COLOR") == nullptr && isatty(fileno(out)) == 1;
}

}  // namespace

ConsoleOut standardOutputHandle() { return stdout; }

bool setConsoleTextAttribute(ConsoleOut out, uint16_t attribute) {
  const char* sequence = sgrSequence(attribute);
  if (out == nullptr || sequence == nullptr || !showsColours(out)) {
    return false;
  }
  // Through the same stream as the text, so that order is kept.
  return std::fputs(sequence, out) >= 0;
}

void flushConsoleBuffers(ConsoleOut out) {
  if (out != nullptr) {
    std::fflush(out);
  }
}

}  // namespace tovarin
