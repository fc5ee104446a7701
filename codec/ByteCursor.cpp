#include "codec/ByteCursor.h"

#include <cstring>

ByteReader::ByteReader(const uint8_t* data, uint32_t size)
    : cursor_(data), remaining_(data != nullptr ? size : 0) {}

const uint8_t* ByteReader::take(uint32_t count) {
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

bool ByteReader::readByte(uint8_t& out) {
  const uint8_t* byte = take(1);
  if (byte == nullptr) {
    return false;
  }
  out = *byte;
  return true;
}

bool ByteReader::readBytes(uint32_t count, const uint8_t*& out) {
  const uint8_t* start = take(count);
  if (start == nullptr) {
    return false;
  }
  out = start;
  return true;
}

bool ByteReader::readReader(uint32_t count, ByteReader& out) {
  const uint8_t* start = take(count);
  if (start == nullptr) {
    return false;
  }
  out = ByteReader(start, count);
  return true;
}

ByteWriter::ByteWriter(uint8_t* data, int32_t room)
    : cursor_(data), room_(data != nullptr && room > 0 ? static_cast<uint32_t>(room) : 0) {}

uint8_t* ByteWriter::reserve(uint32_t count) {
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

bool ByteWriter::putByte(uint8_t value) {
  uint8_t* target = reserve(1);
  if (target == nullptr) {
    return false;
  }
  *target = value;
  return true;
}

bool ByteWriter::putBytes(const uint8_t* bytes, uint32_t count) {
  if (bytes == nullptr && count != 0) {
    failed_ = true;
    return false;
  }
  uint8_t* target = reserve(count);
  if (target == nullptr) {
    return false;
  }
  if (count != 0) {
    std::memcpy(target, bytes, count);
  }
  return true;
}
