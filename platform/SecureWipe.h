#pragma once

#include <cstddef>

namespace tovarin {

// secureWipe overwrites size bytes at data with zeros in a way the compiler
// may not remove, even when the memory is released right after. Use it for
// every buffer that held a password, a key or cipher state.
void secureWipe(void* data, size_t size);

// A test build may install a hook that sees every wiped range after it was
// zeroed (to prove that secrets are gone). Null removes it.
using WipeHook = void (*)(const void* data, size_t size);
void setWipeHook(WipeHook hook);

}  // namespace tovarin
