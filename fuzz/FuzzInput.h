#pragma once

// Helpers shared by the fuzz targets: a reader that takes choices and
// values off the front of the fuzz input and never fails (an exhausted input
// yields zeros), and a way to silence standard output.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

// FuzzInput hands out the fuzz input front to back.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // byte returns the next octet, 0 when none is left.
  uint8_t byte() {
    if (offset_ >= size_) {
      return 0;
    }
    return data_[offset_++];
  }
  // u32 returns the next four octets, big-endian.
  uint32_t u32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value = (value << 8) | byte();
    }
    return value;
  }
  // bytes returns up to count octets.
  std::vector<uint8_t> bytes(size_t count) {
    const size_t take = count < remaining() ? count : remaining();
    std::vector<uint8_t> out(data_ + offset_, data_ + offset_ + take);
    offset_ += take;
    return out;
  }
  // rest returns everything not taken yet.
  std::vector<uint8_t> rest() { return bytes(remaining()); }
  size_t remaining() const { return size_ - offset_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

// fail reports a property of the code under test that does not hold and
// aborts, which the fuzzer records as a crash.
[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace fuzz

// FUZZ_CHECK aborts with the condition's text when it is false.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::fail(#condition, __FILE__, __LINE__))

namespace fuzz {

// silenceOutput points standard output at /dev/null for the rest of the
// process, so that code under test that prints does not flood the fuzzer's
// log. Standard error stays: libFuzzer and the sanitizers report there.
inline void silenceOutput() {
  (void)std::fflush(stdout);
  const int sink = open("/dev/null", O_WRONLY);
  if (sink >= 0) {
    (void)dup2(sink, STDOUT_FILENO);
    close(sink);
  }
}

}  // namespace fuzz
