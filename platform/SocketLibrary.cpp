/*
 * Provides no-op start-up and clean-up for POSIX sockets. Start-up only returns the code a test
 * set, which is 0 unless changed.
 */
#include "platform/SocketLibrary.h"

namespace tovarin {

namespace {
int startupFailure = 0;
}

int startupSocketLibrary(uint8_t, uint8_t) { return startupFailure; }

int cleanupSocketLibrary() { return 0; }

void setSocketStartupFailureForTesting(int code) { startupFailure = code; }

}  // namespace tovarin
