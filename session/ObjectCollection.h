#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "address/GenAddress.h"
#include "address/SnmpTarget.h"
#include "base/StatusCode.h"
#include "smi/Oid.h"

namespace tovarin {

// ObjectCollection is an ordered collection of owned objects of one kind
// (Oid, SnmpTarget or GenAddress): the notification filters of a session and
// the listen addresses of its listener. Every element is a clone made with
// the element's own copy operation, so a collection of targets keeps each
// target's class (community or user target). Nothing handed in is adopted,
// and nothing handed out refers into the collection.
template <typename T>
class ObjectCollection {
 public:
  ObjectCollection() = default;
  ObjectCollection(const ObjectCollection& other) { (void)assign(other); }
  ObjectCollection& operator=(const ObjectCollection& other) {
    (void)assign(other);
    return *this;
  }
  ~ObjectCollection() = default;

  // append adds a clone of object at the end: 0, or -2 when the clone could
  // not be made (the collection is then unchanged).
  [[nodiscard]] int32_t append(const T& object) {
    std::unique_ptr<T> clone = cloneOf(object);
    if (clone == nullptr) {
      return StatusNoResources;
    }
    elements_.push_back(std::move(clone));
    return StatusSuccess;
  }

  // count is the number of elements.
  int32_t count() const { return static_cast<int32_t>(elements_.size()); }
  bool empty() const { return elements_.empty(); }

  // get copies the element at index into out: 0, or -1 for an index outside
  // 0 ... count - 1. A GenAddress out is then made empty (invalid), so that
  // a caller who ignores the result sees no stale address.
  [[nodiscard]] int32_t get(int32_t index, T& out) const {
    const T* element = at(index);
    if (element == nullptr) {
      clearOnMiss(out);
      return StatusError;
    }
    out = *element;
    return StatusSuccess;
  }

  // get hands out a clone of the element at index, keeping its class (the
  // form to use for targets): 0, -1 for an index outside the collection, -2
  // when the clone could not be made.
  [[nodiscard]] int32_t get(int32_t index, std::unique_ptr<T>& out) const {
    const T* element = at(index);
    if (element == nullptr) {
      out.reset();
      return StatusError;
    }
    out = cloneOf(*element);
    return out != nullptr ? StatusSuccess : StatusNoResources;
  }

  // at gives read access to the element at index, or null outside the
  // collection. The element stays owned by the collection.
  const T* at(int32_t index) const {
    if (index < 0 || index >= count()) {
      return nullptr;
    }
    return elements_[static_cast<size_t>(index)].get();
  }

  // assign clears this collection and appends clones of every element of
  // other: 0, or -2 when a clone could not be made (the elements cloned so
  // far stay). Assigning a collection to itself changes nothing.
  [[nodiscard]] int32_t assign(const ObjectCollection& other) {
    if (&other == this) {
      return StatusSuccess;
    }
    clear();
    for (const auto& element : other.elements_) {
      const int32_t status = append(*element);
      if (status != StatusSuccess) {
        return status;
      }
    }
    return StatusSuccess;
  }

  // clear destroys every element; the count is then 0.
  void clear() { elements_.clear(); }

 private:
  // cloneOf copies an element through its virtual copy, which keeps the
  // concrete class; the cast only narrows back to the collection's kind.
  static std::unique_ptr<T> cloneOf(const T& object) {
    auto copied = object.copy();
    return std::unique_ptr<T>(static_cast<T*>(copied.release()));
  }

  static void clearOnMiss(T& out) {
    if constexpr (std::is_same_v<T, GenAddress>) {
      out = GenAddress();
    }
  }

  std::vector<std::unique_ptr<T>> elements_;
};

using OidCollection = ObjectCollection<Oid>;
using TargetCollection = ObjectCollection<SnmpTarget>;
using AddressCollection = ObjectCollection<GenAddress>;

}  // namespace tovarin
