#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tovarin {

// ArcVector holds the arcs of an object identifier. Most OIDs are short, so
// up to kInlineArcs arcs live inside the object and only longer ones take
// heap storage; copying and building short OIDs then never allocates.
class ArcVector {
 public:
  static constexpr uint32_t kInlineArcs = 16;

  // ArcVector starts empty; the inline arcs are written before being read.
  ArcVector() {}
  ArcVector(const ArcVector& other) { assign(other.data(), other.size()); }
  ArcVector& operator=(const ArcVector& other) {
    if (&other != this) {
      assign(other.data(), other.size());
    }
    return *this;
  }
  ArcVector(ArcVector&& other) noexcept
      : heap_(std::move(other.heap_)), size_(other.size_), capacity_(other.capacity_) {
    if (heap_ == nullptr) {
      // The whole inline block in one fixed-size copy, cheaper than counting
      // arcs; the octets past size_ are never read as arcs.
      std::memcpy(inline_.data(), other.inline_.data(), sizeof(inline_));
    }
    other.size_ = 0;
    other.capacity_ = kInlineArcs;
  }
  ArcVector& operator=(ArcVector&& other) noexcept {
    if (&other == this) {
      return *this;
    }
    if (other.heap_ != nullptr) {
      heap_ = std::move(other.heap_);
      capacity_ = other.capacity_;
      size_ = other.size_;
    } else {
      assign(other.data(), other.size());
    }
    other.release();
    return *this;
  }

  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint32_t* data() const { return heap_ != nullptr ? heap_.get() : inline_.data(); }
  uint32_t operator[](uint32_t index) const { return data()[index]; }
  const uint32_t* begin() const { return data(); }
  const uint32_t* end() const { return data() + size_; }

  // assign replaces the arcs with count arcs from arcs, which may point into
  // this vector.
  void assign(const uint32_t* arcs, uint32_t count) {
    if (count > capacity_) {
      std::unique_ptr<uint32_t[]> grown(new uint32_t[count]);
      std::memcpy(grown.get(), arcs, count * sizeof(uint32_t));
      heap_ = std::move(grown);
      capacity_ = count;
    } else if (count != 0) {
      std::memmove(mutableData(), arcs, count * sizeof(uint32_t));
    }
    size_ = count;
  }
  // pushBack appends one arc, doubling the storage when it is full.
  void pushBack(uint32_t arc) {
    if (size_ == capacity_) {
      grow(capacity_ * 2);
    }
    mutableData()[size_++] = arc;
  }
  // shrinkTo drops the arcs from count on; nothing when count is not smaller.
  void shrinkTo(uint32_t count) {
    if (count < size_) {
      size_ = count;
    }
  }
  // clear drops the arcs and keeps the storage.
  void clear() { size_ = 0; }
  // release drops the arcs and any heap storage.
  void release() {
    heap_.reset();
    capacity_ = kInlineArcs;
    size_ = 0;
  }

 private:
  uint32_t* mutableData() { return heap_ != nullptr ? heap_.get() : inline_.data(); }
  void grow(uint32_t capacity) {
    std::unique_ptr<uint32_t[]> grown(new uint32_t[capacity]);
    if (size_ != 0) {
      std::memcpy(grown.get(), data(), size_ * sizeof(uint32_t));
    }
    heap_ = std::move(grown);
    capacity_ = capacity;
  }

  std::array<uint32_t, kInlineArcs> inline_;
  std::unique_ptr<uint32_t[]> heap_;
  uint32_t size_ = 0;
  uint32_t capacity_ = kInlineArcs;
};

}  // namespace tovarin
