#pragma once

#include <cstddef>

namespace tovarin {

// fillRandom fills size bytes from the operating system's random source.
// Returns false only when the source cannot be read.
[[nodiscard]] bool fillRandom(void* data, size_t size);

}  // namespace tovarin
