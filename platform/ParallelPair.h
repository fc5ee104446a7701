#pragma once

#include <functional>

namespace tovarin {

// runInParallel runs first on a thread of its own and second on the calling
// thread, and returns when both have finished. When no thread can be started
// both run on the calling thread, first then second, so the results are the
// same either way; only the wall time differs.
void runInParallel(const std::function<void()>& first, const std::function<void()>& second);

}  // namespace tovarin
