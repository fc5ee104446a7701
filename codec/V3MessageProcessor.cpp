/*
 * Holds one process-wide V3MessageProcessor pointer in an atomic: installing stores it, and
 * v3MessageProcessor reads it, null until installed.
 */
#include "codec/V3MessageProcessor.h"

#include <atomic>

namespace tovarin {

namespace {
std::atomic<V3MessageProcessor*> installed{nullptr};
}  // namespace

void installV3MessageProcessor(V3MessageProcessor* processor) { installed.store(processor); }

V3MessageProcessor* v3MessageProcessor() { return installed.load(); }

}  // namespace tovarin
