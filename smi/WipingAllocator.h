#pragma once

#include <cstddef>
#include <new>

#include "platform/SecureWipe.h"

namespace tovarin {

// WipingAllocator hands out plain heap memory and overwrites every block with
// zeros before releasing it. Containers that may hold passwords or keys use it,
// so that no copy survives a reallocation, a shrink or the container's end.
template <typename T>
class WipingAllocator {
 public:
  using value_type = T;

  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) {}

  // allocate returns room for count elements; like every allocation in this
  // build it ends the program when memory runs out.
  T* allocate(std::size_t count) { return static_cast<T*>(::operator new(count * sizeof(T))); }

  // deallocate wipes the whole block, then releases it.
  void deallocate(T* block, std::size_t count) {
    secureWipe(block, count * sizeof(T));
    ::operator delete(block);
  }

  template <typename U>
  bool operator==(const WipingAllocator<U>&) const {
    return true;
  }
};

}  // namespace tovarin
