#pragma once

// A replacement of the global allocator that looks for secrets in the heap,
// for tests that prove no password or key outlives its use. While a scan is
// armed, every block taken back is searched for the secret byte patterns
// (a block released while it still holds one was not wiped), and every
// block handed out is remembered so that the blocks still alive can be
// searched too. Unarmed, the operators only pass through to malloc and free.
//
// The operators replace the program's: include this header in exactly one
// source file of a test program. Header-only because the test build
// compiles only *_test.cpp files.

#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/SecureWipe.h"

using namespace tovarin;

namespace secretscan {

// Secret byte patterns, kept outside the heap so that the scan never finds
// its own copies.
struct Pattern {
  const char* name = nullptr;
  std::array<uint8_t, 64> bytes{};
  size_t size = 0;
};
constexpr size_t kMaxPatterns = 8;
std::array<Pattern, kMaxPatterns> patterns;
size_t patternCount = 0;

// Per pattern: released blocks that still held it, live blocks holding it.
std::array<std::atomic<int>, kMaxPatterns> releasedHolding{};
std::array<int, kMaxPatterns> liveHolding{};

// The blocks handed out while armed (open addressing; kTombstone marks a
// released slot).
struct Slot {
  void* block;
  size_t size;
};
constexpr size_t kSlots = size_t{1} << 18;
void* const kTombstone = reinterpret_cast<void*>(uintptr_t{1});
Slot slots[kSlots];
std::atomic<bool> overflow{false};
std::atomic<bool> armed{false};
std::atomic_flag lock = ATOMIC_FLAG_INIT;

struct Locked {
  Locked() {
    while (lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Locked() { lock.clear(std::memory_order_release); }
};

size_t slotOf(const void* block) {
  return (reinterpret_cast<uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull % kSlots;
}

void track(void* block, size_t size) {
  Locked guard;
  for (size_t i = 0, at = slotOf(block); i < kSlots; ++i, at = (at + 1) % kSlots) {
    if (slots[at].block == nullptr || slots[at].block == kTombstone) {
      slots[at] = {block, size};
      return;
    }
  }
  overflow = true;
}

void untrack(void* block) {
  Locked guard;
  for (size_t i = 0, at = slotOf(block); i < kSlots; ++i, at = (at + 1) % kSlots) {
    if (slots[at].block == nullptr) {
      return;  // handed out before the scan was armed
    }
    if (slots[at].block == block) {
      slots[at].block = kTombstone;
      return;
    }
  }
}

bool holds(const void* block, size_t size, const Pattern& pattern) {
  return pattern.size > 0 && size >= pattern.size &&
         ::memmem(block, size, pattern.bytes.data(), pattern.size) != nullptr;
}

void inspectReleased(void* block) {
  const size_t size = ::malloc_usable_size(block);
  for (size_t i = 0; i < patternCount; ++i) {
    if (holds(block, size, patterns[i])) {
      releasedHolding[i].fetch_add(1);
    }
  }
}

void* allocate(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    std::abort();  // no exceptions in this build
  }
  if (armed.load(std::memory_order_relaxed)) {
    track(block, size);
  }
  return block;
}

void release(void* block) {
  if (block == nullptr) {
    return;
  }
  if (armed.load(std::memory_order_relaxed)) {
    untrack(block);
    inspectReleased(block);
  }
  std::free(block);
}

// addPattern adds a secret to look for (8 to 64 bytes); false when it does
// not fit.
[[nodiscard]] bool addPattern(const char* name, const uint8_t* bytes, size_t size) {
  if (patternCount >= kMaxPatterns || size > patterns[0].bytes.size() || size < 8) {
    return false;
  }
  Pattern& pattern = patterns[patternCount++];
  pattern.name = name;
  std::memcpy(pattern.bytes.data(), bytes, size);
  pattern.size = size;
  return true;
}

void arm() {
  for (auto& count : releasedHolding) {
    count = 0;
  }
  liveHolding.fill(0);
  std::memset(static_cast<void*>(slots), 0, sizeof slots);
  overflow = false;
  armed = true;
}

// scanLive looks into every live block handed out since arm.
void scanLive() {
  Locked guard;
  liveHolding.fill(0);
  for (const Slot& slot : slots) {
    if (slot.block == nullptr || slot.block == kTombstone) {
      continue;
    }
    for (size_t i = 0; i < patternCount; ++i) {
      liveHolding[i] += holds(slot.block, slot.size, patterns[i]) ? 1 : 0;
    }
  }
}

// disarm stops the scan and looks into every block handed out meanwhile
// that is still alive.
void disarm() {
  armed = false;
  scanLive();
}

void clearPatterns() {
  for (Pattern& pattern : patterns) {
    std::memset(pattern.bytes.data(), 0, pattern.bytes.size());
    pattern.size = 0;
  }
  patternCount = 0;
}

}  // namespace secretscan

void* operator new(size_t size) { return secretscan::allocate(size); }
void* operator new[](size_t size) { return secretscan::allocate(size); }
void operator delete(void* block) noexcept { secretscan::release(block); }
void operator delete[](void* block) noexcept { secretscan::release(block); }
void operator delete(void* block, size_t) noexcept { secretscan::release(block); }
void operator delete[](void* block, size_t) noexcept { secretscan::release(block); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return secretscan::allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return secretscan::allocate(size);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { secretscan::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { secretscan::release(block); }
