#pragma once

// What the tests of the tool compare its output with: golden files from
// tests/tool/data and the lines every GET test meets.

#include <fstream>
#include <sstream>
#include <string>

// readData returns the contents of a file in tests/tool/data (empty when it
// cannot be read).
inline std::string readData(const char* name) {
  std::ifstream file(std::string(TOVARIN_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The header the tool prints before a result (not in quiet mode).
inline const std::string kHeader = readData("header.txt");
inline constexpr char kTimeout[] = "%Failed to get value of SNMP variable. Timeout.\n";
