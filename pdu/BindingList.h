#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "pdu/VarBind.h"

namespace tovarin {

// BindingList holds the bindings of a Pdu in order. Most PDUs carry one or two
// bindings, so the first kInlineBindings live inside the list itself and only
// longer lists take heap storage, which then grows by doubling.
class BindingList {
 public:
  static constexpr uint32_t kInlineBindings = 2;

  BindingList() = default;
  BindingList(const BindingList&) = delete;
  BindingList& operator=(const BindingList&) = delete;
  // Moving takes other's heap storage over, or moves its inline bindings;
  // other is left empty.
  BindingList(BindingList&& other) noexcept { takeFrom(other); }
  BindingList& operator=(BindingList&& other) noexcept {
    if (&other != this) {
      releaseStorage();
      takeFrom(other);
    }
    return *this;
  }
  ~BindingList() { releaseStorage(); }

  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  VarBind& operator[](uint32_t index) { return data()[index]; }
  const VarBind& operator[](uint32_t index) const { return data()[index]; }
  VarBind* begin() { return data(); }
  VarBind* end() { return data() + size_; }
  const VarBind* begin() const { return data(); }
  const VarBind* end() const { return data() + size_; }

  // emplaceBack builds a binding from args at the end and returns it. args
  // may refer to a binding of this list.
  template <typename... Args>
  VarBind& emplaceBack(Args&&... args) {
    if (size_ == capacity_) {
      return growAndEmplace(std::forward<Args>(args)...);
    }
    VarBind* slot = new (data() + size_) VarBind(std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }
  // popBack drops the last binding; nothing when the list is empty.
  void popBack() {
    if (size_ != 0) {
      data()[--size_].~VarBind();
    }
  }
  // truncate drops the bindings from count on; nothing when count is not
  // smaller than the size.
  void truncate(uint32_t count) {
    while (size_ > count) {
      popBack();
    }
  }
  // erase drops the binding at index (which must be inside the list) and
  // moves the later ones down.
  void erase(uint32_t index) {
    VarBind* bindings = data();
    bindings[index].~VarBind();
    for (uint32_t i = index + 1; i < size_; ++i) {
      new (bindings + i - 1) VarBind(std::move(bindings[i]));
      bindings[i].~VarBind();
    }
    --size_;
  }
  // clear drops the bindings and keeps the storage.
  void clear() { truncate(0); }
  // releaseStorage drops the bindings and any heap storage.
  void releaseStorage() {
    clear();
    ::operator delete(heap_);
    heap_ = nullptr;
    capacity_ = kInlineBindings;
  }

 private:
  // takeFrom moves other's bindings into this empty list with inline storage.
  void takeFrom(BindingList& other) {
    if (other.heap_ != nullptr) {
      heap_ = std::exchange(other.heap_, nullptr);
      capacity_ = std::exchange(other.capacity_, kInlineBindings);
      size_ = std::exchange(other.size_, 0);
      return;
    }
    VarBind* from = other.data();
    for (uint32_t i = 0; i < other.size_; ++i) {
      new (data() + i) VarBind(std::move(from[i]));
    }
    size_ = other.size_;
    other.clear();
  }

  VarBind* data() {
    return heap_ != nullptr ? heap_ : std::launder(reinterpret_cast<VarBind*>(inline_));
  }
  const VarBind* data() const {
    return heap_ != nullptr ? heap_ : std::launder(reinterpret_cast<const VarBind*>(inline_));
  }

  // growAndEmplace doubles the storage, builds the new binding first (args
  // may refer to a binding about to move) and then moves the others over.
  template <typename... Args>
  VarBind& growAndEmplace(Args&&... args) {
    uint32_t capacity = capacity_ * 2;
    auto* grown = static_cast<VarBind*>(::operator new(capacity * sizeof(VarBind)));
    VarBind* slot = new (grown + size_) VarBind(std::forward<Args>(args)...);
    VarBind* old = data();
    for (uint32_t i = 0; i < size_; ++i) {
      new (grown + i) VarBind(std::move(old[i]));
      old[i].~VarBind();
    }
    ::operator delete(heap_);
    heap_ = grown;
    capacity_ = capacity;
    ++size_;
    return *slot;
  }

  alignas(VarBind) unsigned char inline_[kInlineBindings * sizeof(VarBind)];
  VarBind* heap_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = kInlineBindings;
};

}  // namespace tovarin
