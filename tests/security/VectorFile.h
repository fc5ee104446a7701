#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Reading of the known-answer files in tests/security/data: one record per
// line, fields separated by blanks, '#' starts a comment line.

using Bytes = std::vector<uint8_t>;
using Record = std::vector<std::string>;

// readVectorFile returns the records of a data file (fails the test when it
// cannot be read).
inline std::vector<Record> readVectorFile(const std::string& name) {
  std::vector<Record> records;
  std::ifstream in(std::string(TOVARIN_TEST_DATA) + "/" + name);
  EXPECT_TRUE(in.good()) << "cannot read " << name;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream fields(line);
    Record record;
    for (std::string field; fields >> field;) {
      record.push_back(field);
    }
    records.push_back(record);
  }
  return records;
}

// fromHex decodes an even-length hex string.
inline Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// toHex is the lower-case hex form, for readable failures.
inline std::string toHex(const uint8_t* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    hex += digits[data[i] >> 4];
    hex += digits[data[i] & 15];
  }
  return hex;
}

inline std::string toHex(const Bytes& bytes) { return toHex(bytes.data(), bytes.size()); }

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
