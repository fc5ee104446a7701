#pragma once

#include <cstdint>

namespace tovarin {

// ByteReader reads a borrowed byte range front to back. Every read goes through
// one bounds check that compares the wanted count with what remains. A read that
// does not fit fails and the reader then fails every later call as well (sticky
// failure), so a caller that misses one check cannot go on reading garbage.
// The reader never copies or owns the bytes; they must outlive it.
//
// The small reads and writes are defined here so that they inline into the
// BER loops, which call them once per octet.
class ByteReader {
 public:
  // ByteReader covers size bytes at data. A null data pointer covers nothing.
  ByteReader(const uint8_t* data, uint32_t size)
      : cursor_(data), remaining_(data != nullptr ? size : 0) {}

  // readByte reads one octet into out. Fails when none remains.
  [[nodiscard]] bool readByte(uint8_t& out) {
    const uint8_t* byte = take(1);
    if (byte == nullptr) {
      return false;
    }
    out = *byte;
    return true;
  }
  // readBytes borrows the next count octets: out points into the reader's range.
  [[nodiscard]] bool readBytes(uint32_t count, const uint8_t*& out) {
    const uint8_t* start = take(count);
    if (start == nullptr) {
      return false;
    }
    out = start;
    return true;
  }
  // readReader hands the next count octets to out as a reader of their own and
  // moves this reader past them.
  [[nodiscard]] bool readReader(uint32_t count, ByteReader& out) {
    const uint8_t* start = take(count);
    if (start == nullptr) {
      return false;
    }
    out = ByteReader(start, count);
    return true;
  }

  // remaining is the number of octets left (0 after a failure).
  uint32_t remaining() const { return remaining_; }
  // position is the next octet to be read.
  const uint8_t* position() const { return cursor_; }
  bool failed() const { return failed_; }

 private:
  // take is the single bounds check: it returns the start of count octets and
  // advances, or fails the reader and returns null.
  const uint8_t* take(uint32_t count) {
    if (failed_ || count > remaining_) {
      failed_ = true;
      remaining_ = 0;
      return nullptr;
    }
    const uint8_t* start = cursor_;
    cursor_ += count;
    remaining_ -= count;
    return start;
  }

  const uint8_t* cursor_;
  uint32_t remaining_;
  bool failed_ = false;
};

// ByteWriter writes into a borrowed buffer that has a fixed number of octets of
// room. Each write checks the room first and writes nothing when it is short;
// the failure is sticky like the reader's.
class ByteWriter {
 public:
  // ByteWriter may write room octets at data. A negative room means none.
  ByteWriter(uint8_t* data, int32_t room)
      : cursor_(data), room_(data != nullptr && room > 0 ? static_cast<uint32_t>(room) : 0) {}

  // putByte writes one octet. Fails without writing when there is no room.
  [[nodiscard]] bool putByte(uint8_t value) {
    uint8_t* target = reserve(1);
    if (target == nullptr) {
      return false;
    }
    *target = value;
    return true;
  }
  // putBytes writes count octets from bytes. Fails without writing when they
  // do not all fit or when bytes is null and count is not 0.
  [[nodiscard]] bool putBytes(const uint8_t* bytes, uint32_t count);

  // written is the number of octets written so far.
  uint32_t written() const { return written_; }
  // room is the number of octets that may still be written.
  uint32_t room() const { return room_; }
  // position is where the next octet goes.
  uint8_t* position() const { return cursor_; }
  bool failed() const { return failed_; }

 private:
  // reserve is the single room check: it returns where count octets go and
  // advances, or fails the writer and returns null.
  uint8_t* reserve(uint32_t count) {
    if (failed_ || count > room_) {
      failed_ = true;
      return nullptr;
    }
    uint8_t* start = cursor_;
    cursor_ += count;
    room_ -= count;
    written_ += count;
    return start;
  }

  uint8_t* cursor_;
  uint32_t room_;
  uint32_t written_ = 0;
  bool failed_ = false;
};

}  // namespace tovarin
