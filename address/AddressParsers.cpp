#include "address/AddressParsers.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/InterfaceIndex.h"

namespace tovarin {

namespace {

// Input limits of the grammar (lengths in characters).
constexpr size_t kMaxDottedText = 30;   // whole text, before trimming
constexpr size_t kMaxDottedWord = 15;   // "255.255.255.255"
constexpr size_t kMaxIpv6Text = 60;     // whole text, before trimming
constexpr size_t kMaxIpv6Literal = 39;  // eight full groups and seven colons
constexpr size_t kMaxUdpText = 79;      // fits the 80-character text buffer
constexpr size_t kMaxHexGroupDigits = 4;
constexpr size_t kMaxDecimalPartDigits = 3;

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDecimalDigit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Ipv6Builder reads an IPv6 literal one character at a time. Bytes before the
// "::" gap and bytes behind it are collected apart and joined at the end.
class Ipv6Builder {
 public:
  [[nodiscard]] bool feed(char c) {
    bool accepted = false;
    if (hexValue(c) >= 0) {
      accepted = addDigit(c);
    } else if (c == ':') {
      accepted = onColon();
    } else if (c == '.') {
      accepted = onDot();
    }
    previous_ = c;
    return accepted;
  }

  [[nodiscard]] bool finish(std::array<uint8_t, 16>& bytes) {
    if (groupLength_ > 0) {
      bool converted = false;
      if (lastSeparator_ == ':') {
        converted = flushHexGroup();
      } else if (lastSeparator_ == '.') {
        converted = flushDottedPart();
      }
      if (!converted) {  // a lone group with no separator at all
        return false;
      }
    }
    if (colons_ < 2 || colons_ > 7 || (dots_ != 0 && dots_ != 3)) {
      return false;
    }
    bytes.fill(0);
    if (!gap_) {
      if (headCount_ != bytes.size()) {
        return false;
      }
      memcpy(bytes.data(), head_.data(), headCount_);
      return true;
    }
    if (headCount_ + tailCount_ > bytes.size()) {
      return false;
    }
    memcpy(bytes.data(), head_.data(), headCount_);
    memcpy(bytes.data() + bytes.size() - tailCount_, tail_.data(), tailCount_);
    return true;
  }

 private:
  bool addDigit(char c) {
    if (groupLength_ == kMaxHexGroupDigits) {
      return false;
    }
    group_[groupLength_++] = c;
    return true;
  }

  bool onColon() {
    if (dots_ > 0) {  // the IPv4 tail must come last
      return false;
    }
    ++colons_;
    lastSeparator_ = ':';
    if (groupLength_ > 0) {
      return flushHexGroup();
    }
    if (previous_ == ':') {
      if (gap_) {  // only one "::" per literal
        return false;
      }
      gap_ = true;
    }
    return true;
  }

  bool onDot() {
    ++dots_;
    lastSeparator_ = '.';
    return flushDottedPart();
  }

  // A hex group becomes two bytes, right-aligned ("abc" is 0A BC).
  bool flushHexGroup() {
    uint32_t value = 0;
    for (size_t i = 0; i < groupLength_; ++i) {
      value = value * 16 + static_cast<uint32_t>(hexValue(group_[i]));
    }
    groupLength_ = 0;
    return append(static_cast<uint8_t>(value >> 8)) && append(static_cast<uint8_t>(value & 0xFF));
  }

  // A part of the IPv4 tail: 1 to 3 decimal digits worth 1 to 255, or "0".
  bool flushDottedPart() {
    size_t length = groupLength_;
    groupLength_ = 0;
    if (length == 0 || length > kMaxDecimalPartDigits) {
      return false;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
      if (!isDecimalDigit(group_[i])) {
        return false;
      }
      value = value * 10 + static_cast<uint32_t>(group_[i] - '0');
    }
    bool isSingleZero = length == 1 && value == 0;
    if (!isSingleZero && (value < 1 || value > 255)) {
      return false;
    }
    return append(static_cast<uint8_t>(value));
  }

  bool append(uint8_t byte) {
    std::array<uint8_t, 16>& part = gap_ ? tail_ : head_;
    size_t& count = gap_ ? tailCount_ : headCount_;
    if (count >= part.size()) {  // more than 16 bytes
      return false;
    }
    part[count++] = byte;
    return true;
  }

  std::array<uint8_t, 16> head_{};
  std::array<uint8_t, 16> tail_{};
  size_t headCount_ = 0;
  size_t tailCount_ = 0;
  bool gap_ = false;
  std::array<char, kMaxHexGroupDigits> group_{};
  size_t groupLength_ = 0;
  int colons_ = 0;
  int dots_ = 0;
  char lastSeparator_ = 0;
  char previous_ = 0;
};

// Scope digits in decimal; values beyond 32 bits stop at the largest one.
uint32_t decimalScope(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) {
      return UINT32_MAX;
    }
  }
  return static_cast<uint32_t>(value);
}

// The port is read up to the first non-digit; only its low 16 bits count.
uint16_t decimalPort(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    if (!isDecimalDigit(c)) {
      break;
    }
    value = (value * 10 + static_cast<uint32_t>(c - '0')) % 65536;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

std::string firstWord(const char* text) {
  if (text == nullptr) {
    return std::string();
  }
  std::string_view rest(text);
  size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return std::string();
  }
  rest.remove_prefix(start);
  return std::string(rest.substr(0, rest.find(' ')));
}

bool parseDottedIpv4(const char* text, std::array<uint8_t, 4>& bytes) {
  if (text == nullptr || strlen(text) > kMaxDottedText) {
    return false;
  }
  std::string word = firstWord(text);
  if (word.size() > kMaxDottedWord) {
    return false;
  }
  std::array<uint8_t, 4> parsed{};
  size_t part = 0;
  size_t digits = 0;
  uint32_t value = 0;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c == '.') {
      // A dot needs a part before it, and a fourth dot is one too many.
      if (digits == 0 || part == 3) {
        return false;
      }
      parsed[part++] = static_cast<uint8_t>(value);
      digits = 0;
      value = 0;
      continue;
    }
    if (!isDecimalDigit(c) || digits == kMaxDecimalPartDigits) {
      return false;
    }
    value = value * 10 + static_cast<uint32_t>(c - '0');
    ++digits;
    if (value > 255) {
      return false;
    }
  }
  if (part != 3 || digits == 0) {  // three dots, and not last
    return false;
  }
  parsed[3] = static_cast<uint8_t>(value);
  bytes = parsed;
  return true;
}

bool parseIpv6Literal(const char* text, Ipv6Literal& result) {
  if (text == nullptr || strlen(text) > kMaxIpv6Text) {
    return false;
  }
  std::string word = firstWord(text);
  Ipv6Literal parsed;
  const size_t percent = word.rfind('%');
  if (percent != std::string::npos) {
    // The scope is a decimal number or the name of a network interface.
    const std::string suffix = word.substr(percent + 1);
    parsed.hasScope = true;
    if (std::all_of(suffix.begin(), suffix.end(), isDecimalDigit)) {
      parsed.scope = decimalScope(suffix);
    } else if (!interfaceIndexOf(suffix, parsed.scope)) {
      return false;
    }
    word.resize(percent);
  }
  if (word.size() > kMaxIpv6Literal) {
    return false;
  }
  Ipv6Builder builder;
  for (char c : word) {
    if (!builder.feed(c)) {
      return false;
    }
  }
  if (!builder.finish(parsed.bytes)) {
    return false;
  }
  result = parsed;
  return true;
}

bool splitUdpText(const char* text, UdpTextParts& parts) {
  if (text == nullptr || strlen(text) > kMaxUdpText) {
    return false;
  }
  std::string word = firstWord(text);
  if (word.empty()) {
    return false;
  }
  constexpr size_t kNone = std::string::npos;
  size_t separator = kNone;     // position of the port separator
  size_t closeBracket = kNone;  // position of the "]" of a bracketed host
  for (size_t i = word.size(); i-- > 0;) {
    char c = word[i];
    if (c == '/') {
      separator = i;
      if (i > 0 && word[i - 1] == ']') {
        closeBracket = i - 1;
      }
      break;
    }
    if (c == ':') {
      if (i > 1 && word[i - 1] == ']') {
        separator = i;
        closeBracket = i - 1;
        break;
      }
      // A colon after a colon-free host or after a scope suffix separates the
      // port; otherwise it belongs to an IPv6 literal.
      std::string_view before = std::string_view(word).substr(0, i);
      if (before.find(':') == std::string_view::npos ||
          before.find('%') != std::string_view::npos) {
        separator = i;
      }
      break;
    }
    if (c == ']') {
      closeBracket = i;
      break;
    }
  }
  UdpTextParts split;
  if (separator != kNone) {
    split.hasPort = true;
    split.port = decimalPort(std::string_view(word).substr(separator + 1));
  }
  if (closeBracket != kNone) {
    // Drop the opening bracket (the first character) and everything from "]".
    split.host = closeBracket > 0 ? word.substr(1, closeBracket - 1) : std::string();
  } else {
    split.host = word.substr(0, separator == kNone ? word.size() : separator);
  }
  parts = split;
  return true;
}

}  // namespace tovarin
