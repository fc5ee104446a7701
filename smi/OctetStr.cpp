/*
 * Keeps the bytes and the cached text in vectors whose allocator wipes released storage, and wipes
 * by hand what stays in a reused buffer (assignBytes, setLength, reset). Each mutator calls
 * markChanged, so that toText and hexDump rebuild the cached text, which records which of the two
 * forms it holds. Validity is kept apart from the bytes: assignFrom clears it for unsupported
 * sources, the assign methods set it, and copies and moves treat an empty source as valid.
 */
#include "smi/OctetStr.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace tovarin {

namespace {

constexpr uint32_t kDumpBytesPerLine = 16;
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isPrintable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// Value of one hexadecimal digit; anything else counts as 0 by design.
uint8_t hexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') {
    return static_cast<uint8_t>(c - '0');
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<uint8_t>(c - 'A' + 10);
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<uint8_t>(c - 'a' + 10);
  }
  return 0;
}

// Appends the characters of chars, without the terminator, to the end of text.
template <typename Text>
void appendChars(Text& text, const char* chars) {
  text.insert(text.end(), chars, chars + std::strlen(chars));
}

}  // namespace

OctetStr::OctetStr(const char* text) {
  if (text != nullptr) {
    bytes_.assign(text, text + std::strlen(text));
  }
}

OctetStr::OctetStr(const uint8_t* bytes, uint32_t count) {
  if (bytes != nullptr) {
    bytes_.assign(bytes, bytes + count);
  }
}

OctetStr::OctetStr(std::vector<uint8_t, WipingAllocator<uint8_t>>&& bytes)
    : bytes_(std::move(bytes)) {}

OctetStr::OctetStr(const OctetStr& other)
    : SnmpSyntax(other), bytes_(other.bytes_), valid_(other.valid_ || other.bytes_.empty()) {}

OctetStr::OctetStr(OctetStr&& other) noexcept
    : SnmpSyntax(other),
      bytes_(std::move(other.bytes_)),
      text_(std::move(other.text_)),
      textStale_(other.textStale_),
      textForm_(other.textForm_),
      // bytes_ holds other's bytes by now.
      valid_(other.valid_ || bytes_.empty()) {
  // other is left empty and marked stale, so its next toText rebuilds from no bytes.
  other.bytes_.clear();
  other.text_.clear();
  other.markChanged();
}

OctetStr& OctetStr::operator=(const OctetStr& other) {
  if (&other != this) {
    replaceBytes(Bytes(other.bytes_));
    valid_ = other.valid_ || other.bytes_.empty();
  }
  return *this;
}

OctetStr& OctetStr::operator=(OctetStr&& other) noexcept {
  if (&other != this) {
    // Validity is read before other.bytes_ is moved away, because it depends on whether those
    // bytes are empty.
    valid_ = other.valid_ || other.bytes_.empty();
    replaceBytes(std::move(other.bytes_));
    other.bytes_.clear();
    // releaseBytes drops whatever storage the moved-from vector kept and marks other stale.
    other.releaseBytes();
  }
  return *this;
}

const char* OctetStr::toText() {
  // The cache serves only when it holds the plain form; non-plain bytes go to hexDump, which makes
  // its own cache check.
  if (!textStale_ && textForm_ == TextForm::kPlain) {
    return text_.data();
  }
  if (!isPlainText()) {
    return hexDump();
  }
  // The cached text is the bytes plus a terminator; an empty string gives only '\0'.
  text_.assign(bytes_.begin(), bytes_.end());
  text_.push_back('\0');
  textForm_ = TextForm::kPlain;
  textStale_ = false;
  return text_.data();
}

std::unique_ptr<SnmpSyntax> OctetStr::copy() const {
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) OctetStr(*this));
}

SnmpSyntax& OctetStr::assignFrom(const SnmpSyntax& other) {
  if (&other == this) {
    return *this;
  }
  releaseBytes();
  valid_ = false;
  if (!other.isValid()) {
    return *this;
  }
  switch (other.syntaxCode()) {
    case kSyntaxBits:
    case kSyntaxOctets:
    case kSyntaxIpAddress:
    case kSyntaxOpaque: {
      const std::span<const uint8_t> source = other.octets();
      replaceBytes(Bytes(source.begin(), source.end()));
      valid_ = true;
      break;
    }
    default:
      break;
  }
  return *this;
}

uint32_t OctetStr::encodedLength() const {
  const uint32_t count = byteCount();
  // Size as BER: one tag octet, the length octets, then the content. Below 128 one length octet is
  // used; above it, a count octet plus 1 to 4 length octets, so 200 bytes take 203.
  if (count < 128u) {
    return count + 2;
  }
  if (count < 256u) {
    return count + 3;
  }
  if (count <= 0xFFFFu) {
    return count + 4;
  }
  if (count <= 0xFFFFFFu) {
    return count + 5;
  }
  return count + 6;
}

void OctetStr::reset() {
  secureWipe(bytes_.data(), bytes_.size());
  bytes_.clear();
  secureWipe(text_.data(), text_.size());
  text_.clear();
  markChanged();
}

OctetStr& OctetStr::assignBytes(const uint8_t* bytes, uint32_t count) {
  // fromOutside is true when the source lies wholly outside this string's allocated capacity; only
  // then may that storage be overwritten in place.
  const bool fromOutside = bytes == nullptr || bytes + count <= bytes_.data() ||
                           bytes >= bytes_.data() + bytes_.capacity();
  if (fromOutside && count <= bytes_.capacity()) {
    // The storage is large enough: wipe the old bytes and reuse it.
    secureWipe(bytes_.data(), bytes_.size());
    // A null bytes gives an empty range, whatever count is.
    bytes_.assign(bytes, bytes == nullptr ? bytes : bytes + count);
    markChanged();
    valid_ = true;
    return *this;
  }
  // Copy before releasing: bytes may point into this string.
  Bytes copied;
  // A null or empty source yields an empty string, which is still made valid.
  if (bytes != nullptr && count > 0) {
    copied.assign(bytes, bytes + count);
  }
  replaceBytes(std::move(copied));
  valid_ = true;
  return *this;
}

OctetStr& OctetStr::assignText(const char* text) {
  const uint32_t length = text == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text));
  return assignBytes(reinterpret_cast<const uint8_t*>(text), length);
}

OctetStr& OctetStr::assignOctetStr(const OctetStr& other) {
  if (&other == this || !other.valid_) {
    return *this;
  }
  return assignBytes(other.bytes(), other.byteCount());
}

void OctetStr::appendByte(uint8_t byte) {
  bytes_.push_back(byte);
  markChanged();
}

bool OctetStr::setLength(uint8_t length) {
  if (length == 0) {
    releaseBytes();
  } else {
    if (length < bytes_.size()) {
      // Shortening keeps the storage; clear the dropped tail now.
      secureWipe(bytes_.data() + length, bytes_.size() - length);
    }
    bytes_.resize(length, 0);
  }
  markChanged();
  return true;
}

int OctetStr::compareFirst(uint32_t n, const OctetStr& other) const {
  if (n == 0) {
    return 0;
  }
  const size_t ownLength = bytes_.size();
  const size_t otherLength = other.bytes_.size();
  // When either string is empty, the lengths alone decide (for any nonzero n): the empty one is
  // smaller.
  if (ownLength == 0 || otherLength == 0) {
    if (ownLength == otherLength) {
      return 0;
    }
    return ownLength == 0 ? -1 : 1;
  }
  const size_t common = std::min<size_t>({ownLength, otherLength, n});
  for (size_t i = 0; i < common; ++i) {
    if (bytes_[i] != other.bytes_[i]) {
      return bytes_[i] < other.bytes_[i] ? -1 : 1;
    }
  }
  // The compared part is equal; within n the shorter string comes first.
  if (common < std::min<size_t>(n, std::max(ownLength, otherLength))) {
    // Example: "abc" against "ab" with n 3 gives common 2 and a limit of min(3, 3) = 3, so the
    // result is 1; with n 2 the limit is 2 and they compare equal.
    return ownLength >= otherLength ? 1 : -1;
  }
  return 0;
}

bool OctetStr::equals(const OctetStr& other) const {
  // The lengths are checked first, so comparing over other's length covers every byte of both.
  return byteCount() == other.byteCount() && compareFirst(other.byteCount(), other) == 0;
}

const char* OctetStr::hexDump() {
  if (!textStale_ && textForm_ == TextForm::kHexDump) {
    return text_.data();
  }
  text_.clear();
  // Example: 20 bytes give two lines; the second has 4 hex groups followed by 12 blank groups of
  // three characters.
  for (size_t start = 0; start < bytes_.size(); start += kDumpBytesPerLine) {
    const size_t count = std::min<size_t>(kDumpBytesPerLine, bytes_.size() - start);
    appendChars(text_, "  ");
    for (size_t i = 0; i < count; ++i) {
      const uint8_t byte = bytes_[start + i];
      // The high nibble comes first, then the low one.
      text_.push_back(kHexDigits[byte >> 4]);
      text_.push_back(kHexDigits[byte & 0x0F]);
      text_.push_back(' ');
    }
    // Pad a short last line so that the character column stays aligned.
    for (size_t i = count; i < kDumpBytesPerLine; ++i) {
      appendChars(text_, "   ");
    }
    // Separates the hex groups from the character column.
    appendChars(text_, "   ");
    for (size_t i = 0; i < count; ++i) {
      const uint8_t byte = bytes_[start + i];
      text_.push_back(isPrintable(byte) ? static_cast<char>(byte) : '.');
    }
    appendChars(text_, "\r\n");
  }
  // An empty string gives only the terminator.
  text_.push_back('\0');
  textForm_ = TextForm::kHexDump;
  textStale_ = false;
  return text_.data();
}

OctetStr OctetStr::fromHexText(const OctetStr& hexText) {
  Bytes digits;
  for (uint8_t c : hexText.bytes_) {
    if (c != ' ') {
      digits.push_back(c);
    }
  }
  Bytes result;
  size_t next = 0;
  if (digits.size() % 2 == 1) {
    // An odd count: the first digit alone is the first byte.
    result.push_back(hexDigitValue(digits[0]));
    next = 1;
  }
  // Example: "ABC" gives 0x0A, then 0xBC; "12 34" loses its blank and gives 0x12, 0x34.
  for (; next + 1 < digits.size(); next += 2) {
    result.push_back(
        static_cast<uint8_t>(hexDigitValue(digits[next]) * 16 + hexDigitValue(digits[next + 1])));
  }
  OctetStr converted;
  // converted starts valid by default, which is why the result is always valid.
  converted.replaceBytes(std::move(result));
  return converted;
}

void OctetStr::replaceBytes(Bytes&& bytes) {
  bytes_ = std::move(bytes);
  markChanged();
}

void OctetStr::releaseBytes() {
  // Swapping with an empty array hands the old storage to the allocator,
  // which wipes it.
  Bytes().swap(bytes_);
  markChanged();
}

bool OctetStr::isPlainText() const {
  // An empty string counts as plain text, so toText returns an empty text rather than a dump.
  return std::all_of(bytes_.begin(), bytes_.end(), [](uint8_t byte) {
    return isPrintable(byte) || byte == '\r' || byte == '\n';
  });
}

// The copy keeps the OpaqueStr type, so it still reports the Opaque syntax code.
std::unique_ptr<SnmpSyntax> OpaqueStr::copy() const {
  return std::unique_ptr<SnmpSyntax>(new (std::nothrow) OpaqueStr(*this));
}

}  // namespace tovarin
