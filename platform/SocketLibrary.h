#pragma once

#include <cstdint>

namespace tovarin {

// Start-up and clean-up of the socket library. POSIX sockets need neither,
// so both succeed without doing anything; the calls stay where a socket
// user begins and ends its work. Calls nest: each start-up is paired with
// one clean-up.

// startupSocketLibrary asks for the socket interface version major.minor.
// Returns 0 on success, otherwise a system error code.
[[nodiscard]] int startupSocketLibrary(uint8_t major, uint8_t minor);

// cleanupSocketLibrary ends one start-up. Returns 0 on success.
int cleanupSocketLibrary();

// A test may make the next start-ups fail with the given system error code
// (0 restores success), to drive the callers' failure paths.
void setSocketStartupFailureForTesting(int code);

}  // namespace tovarin
