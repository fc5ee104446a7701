#pragma once

#include <string>

namespace tovarin {

// systemErrorText gives the operating system's text for the error code
// (an errno value), without a line end. Returns false and leaves text
// unchanged when the system knows no text for the code.
[[nodiscard]] bool systemErrorText(int code, std::string& text);

}  // namespace tovarin
