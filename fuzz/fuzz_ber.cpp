// Drives the BER primitive readers and the byte reader over the input. The
// first octet chooses the capacities; then each step takes one selector octet
// and applies the chosen reader to what follows. Whatever a reader accepts
// is written back with the matching writer and read again: both values must
// agree.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "codec/Ber.h"
#include "codec/BerTags.h"
#include "codec/ByteCursor.h"

using namespace tovarin;

namespace {

void roundTripInt32(uint8_t tag, int32_t value) {
  std::array<uint8_t, 16> out{};
  int32_t room = static_cast<int32_t>(out.size());
  uint8_t* end = ber::putInt32(out.data(), room, tag, value, sizeof(int32_t));
  FUZZ_CHECK(end != nullptr);
  uint32_t available = static_cast<uint32_t>(end - out.data());
  uint8_t readTag = 0;
  int32_t again = 0;
  FUZZ_CHECK(ber::getInt32(out.data(), available, readTag, again, sizeof(int32_t)) == end);
  FUZZ_CHECK(again == value && readTag == tag && available == 0);
}

void roundTripUInt32(uint8_t tag, uint32_t value) {
  std::array<uint8_t, 16> out{};
  int32_t room = static_cast<int32_t>(out.size());
  uint8_t* end = ber::putUInt32(out.data(), room, tag, value, sizeof(uint32_t));
  FUZZ_CHECK(end != nullptr);
  uint32_t available = static_cast<uint32_t>(end - out.data());
  uint8_t readTag = 0;
  uint32_t again = 0;
  FUZZ_CHECK(ber::getUInt32(out.data(), available, readTag, again, sizeof(uint32_t)) == end);
  FUZZ_CHECK(again == value && available == 0);
}

void roundTripUInt64(uint8_t tag, uint32_t high, uint32_t low) {
  std::array<uint8_t, 16> out{};
  int32_t room = static_cast<int32_t>(out.size());
  uint8_t* end = ber::putUInt64(out.data(), room, tag, high, low, 2 * sizeof(uint32_t));
  FUZZ_CHECK(end != nullptr);
  uint32_t available = static_cast<uint32_t>(end - out.data());
  uint8_t readTag = 0;
  uint32_t againHigh = 0;
  uint32_t againLow = 0;
  FUZZ_CHECK(ber::getUInt64(out.data(), available, readTag, againHigh, againLow,
                            2 * sizeof(uint32_t)) == end);
  FUZZ_CHECK(againHigh == high && againLow == low);
}

void roundTripOctets(uint8_t tag, const uint8_t* bytes, uint32_t count) {
  std::array<uint8_t, 4200> out;
  int32_t room = static_cast<int32_t>(out.size());
  uint8_t* end = ber::putOctets(out.data(), room, tag, bytes, count);
  FUZZ_CHECK(end != nullptr);
  uint32_t available = static_cast<uint32_t>(end - out.data());
  uint8_t readTag = 0;
  std::array<uint8_t, 4200> again;
  uint32_t capacity = static_cast<uint32_t>(again.size());
  FUZZ_CHECK(ber::getOctets(out.data(), available, readTag, again.data(), capacity) == end);
  FUZZ_CHECK(capacity == count && (count == 0 || std::memcmp(again.data(), bytes, count) == 0));
}

void roundTripOid(uint8_t tag, const uint32_t* arcs, uint32_t count) {
  if (count > 128) {
    return;
  }
  std::array<uint8_t, 700> out{};
  int32_t room = static_cast<int32_t>(out.size());
  uint8_t* end = ber::putOid(out.data(), room, tag, arcs, count);
  // An identifier the wire cannot carry as it is never goes out as another.
  if (!ber::oidEncodable(arcs, count)) {
    FUZZ_CHECK(end == nullptr);
    return;
  }
  if (end == nullptr) {
    return;
  }
  uint32_t available = static_cast<uint32_t>(end - out.data());
  uint8_t readTag = 0;
  std::array<uint32_t, 130> again{};
  uint32_t capacity = static_cast<uint32_t>(again.size());
  FUZZ_CHECK(ber::getOid(out.data(), available, readTag, again.data(), capacity) == end);
  // The reader keeps 32 bits of the joined first two arcs.
  if (arcs[0] < 2 || arcs[1] <= 0xFFFFFFFFu - 80) {
    FUZZ_CHECK(capacity == count && std::memcmp(again.data(), arcs, count * sizeof(uint32_t)) == 0);
  }
}

// step applies one reader at in and returns where the next step starts, or
// null when the reader refused (the rest is then skipped by one octet).
const uint8_t* step(uint8_t selector, const uint8_t* in, uint32_t available, uint32_t capacity) {
  uint8_t tag = 0;
  const uint32_t before = available;
  switch (selector % 8) {
    case 0: {
      uint32_t length = 0;
      const uint8_t* next = ber::getLength(in, available, length);
      FUZZ_CHECK(next == nullptr || (next > in && available <= before));
      return next;
    }
    case 1: {
      const uint8_t* next = ber::getHeader(in, available, tag);
      FUZZ_CHECK(next == nullptr || available <= before - static_cast<uint32_t>(next - in));
      return next;
    }
    case 2: {
      int32_t value = 0;
      const uint8_t* next = ber::getInt32(in, available, tag, value, sizeof(int32_t));
      if (next != nullptr) {
        roundTripInt32(tag, value);
      }
      return next;
    }
    case 3: {
      uint32_t value = 0;
      const uint8_t* next = ber::getUInt32(in, available, tag, value, sizeof(uint32_t));
      if (next != nullptr) {
        roundTripUInt32(tag, value);
      }
      return next;
    }
    case 4: {
      uint32_t high = 0;
      uint32_t low = 0;
      const uint8_t* next = ber::getUInt64(in, available, tag, high, low, 2 * sizeof(uint32_t));
      if (next != nullptr) {
        roundTripUInt64(tag, high, low);
      }
      return next;
    }
    case 5: {
      std::array<uint8_t, 4096> buffer;
      uint32_t count = capacity % (buffer.size() + 1);
      const uint8_t* next = ber::getOctets(in, available, tag, buffer.data(), count);
      if (next != nullptr) {
        FUZZ_CHECK(available == before - static_cast<uint32_t>(next - in));
        roundTripOctets(tag, buffer.data(), count);
      }
      return next;
    }
    case 6: {
      std::array<uint32_t, 128> arcs{};
      uint32_t count = capacity % (arcs.size() + 1);
      const uint8_t* next = ber::getOid(in, available, tag, arcs.data(), count);
      if (next != nullptr) {
        FUZZ_CHECK(count <= arcs.size());
        roundTripOid(tag, arcs.data(), count);
      }
      return next;
    }
    default: {
      // The byte reader: a nested region and single octets.
      ByteReader reader(in, available);
      uint8_t length = 0;
      ByteReader inner(nullptr, 0);
      if (!reader.readByte(length) || !reader.readReader(length, inner)) {
        FUZZ_CHECK(reader.failed() && reader.remaining() == 0);
        return nullptr;
      }
      uint8_t octet = 0;
      while (inner.readByte(octet)) {
      }
      FUZZ_CHECK(inner.failed() && inner.remaining() == 0 && !inner.readByte(octet));
      return reader.position();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) {
    return 0;
  }
  const uint32_t capacity = data[0] * 17u;
  // libFuzzer's input buffer ends exactly at size, so any read past the end
  // of the region given to a reader is caught.
  size_t offset = 1;
  while (offset + 1 < size) {
    const uint8_t selector = data[offset++];
    const uint32_t available = static_cast<uint32_t>(size - offset);
    const uint8_t* next = step(selector, data + offset, available, capacity);
    if (next == nullptr) {
      ++offset;
      continue;
    }
    const size_t used = static_cast<size_t>(next - (data + offset));
    FUZZ_CHECK(used <= available);
    offset += used > 0 ? used : 1;
  }
  return 0;
}
