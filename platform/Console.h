#pragma once

#include <cstdint>
#include <cstdio>

namespace tovarin {

// The console seen by the tool: standard output plus colour attributes.
// Colours are shown as ANSI SGR sequences, and only when standard output is
// a terminal and NO_COLOR is not set, so that piped output stays byte-exact.
using ConsoleOut = FILE*;

// Colour attributes the tool uses.
enum ConsoleAttribute : uint16_t {
  kConsoleNormal = 7,   // default colours
  kConsoleTitle = 14,   // bright yellow
  kConsoleHeader = 15,  // bright white
};

// standardOutputHandle returns the handle of standard output.
ConsoleOut standardOutputHandle();

// setConsoleTextAttribute switches the colour of what is printed next to
// out. Returns false, printing nothing, when out is null, is not a terminal,
// NO_COLOR is set or the attribute is unknown.
bool setConsoleTextAttribute(ConsoleOut out, uint16_t attribute);

// flushConsoleBuffers writes out everything buffered for out.
void flushConsoleBuffers(ConsoleOut out);

}  // namespace tovarin
