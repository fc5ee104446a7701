/*
 * Runs two tasks at once by starting one extra pthread for the first, and runs both in order on
 * the calling thread when that thread cannot be created.
 */
#include "platform/ParallelPair.h"

#include <pthread.h>

namespace tovarin {

namespace {

void* runTask(void* task) {
  (*static_cast<const std::function<void()>*>(task))();
  return nullptr;
}

}  // namespace

void runInParallel(const std::function<void()>& first, const std::function<void()>& second) {
  pthread_t thread;
  auto* task = const_cast<std::function<void()>*>(&first);
  // When creation fails nothing has run yet, so running first and then second here gives the same
  // outcome.
  if (pthread_create(&thread, nullptr, runTask, task) != 0) {
    first();
    second();
    return;
  }
  second();
  pthread_join(thread, nullptr);
}

}  // namespace tovarin
