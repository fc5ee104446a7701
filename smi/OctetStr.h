#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "smi/SnmpSyntax.h"
#include "smi/WipingAllocator.h"

namespace tovarin {

// OctetStr is the SNMP OCTET STRING: a counted sequence of arbitrary bytes
// (zero included, no terminator). It also carries communities, engine IDs,
// user names and passwords, so every buffer it releases is wiped first.
//
// Its text form is the bytes themselves when all are printable (or CR/LF),
// otherwise a hex dump. A string is not valid after an incompatible
// assignFrom or after copying a string that was not valid.
class OctetStr : public SnmpSyntax {
 public:
  OctetStr() = default;
  // OctetStr copies the characters of text without its terminator; a null
  // text gives an empty string.
  explicit OctetStr(const char* text);
  // OctetStr copies count bytes; a null array gives an empty string.
  OctetStr(const uint8_t* bytes, uint32_t count);
  // OctetStr takes over bytes (decoders hand over what they read without a
  // second copy).
  explicit OctetStr(std::vector<uint8_t, WipingAllocator<uint8_t>>&& bytes);
  // OctetStr copies other; the copy of a non-empty string that is not valid
  // is not valid either.
  OctetStr(const OctetStr& other);
  // OctetStr takes over the bytes and the text of other (left empty) with
  // the validity a copy would have.
  OctetStr(OctetStr&& other) noexcept;
  OctetStr& operator=(const OctetStr& other);
  // operator= (move) wipes this string's bytes, then takes over those of
  // other (left empty) with the validity a copy would have.
  OctetStr& operator=(OctetStr&& other) noexcept;
  ~OctetStr() override = default;

  // toText returns the bytes as text when all are printable, CR or LF,
  // otherwise the hex dump. Owned by the string until its next change.
  const char* toText() override;
  uint32_t syntaxCode() const override { return kSyntaxOctets; }
  std::unique_ptr<SnmpSyntax> copy() const override;
  // assignFrom takes over the bytes of a valid BITS, OCTET STRING, IpAddress
  // or Opaque value; any other value leaves the string empty and not valid.
  SnmpSyntax& assignFrom(const SnmpSyntax& other) override;
  bool isValid() const override { return valid_; }
  uint32_t encodedLength() const override;
  // reset wipes the bytes and the text, leaving an empty string; the
  // validity stays as it was.
  void reset() override;
  std::span<const uint8_t> octets() const override { return {bytes_.data(), bytes_.size()}; }

  // assignBytes replaces the bytes with count bytes from bytes (may point
  // into this string) and makes the string valid.
  OctetStr& assignBytes(const uint8_t* bytes, uint32_t count);
  // assignText replaces the bytes with the characters of text.
  OctetStr& assignText(const char* text);
  // assignOctetStr copies other; nothing when other is not valid.
  OctetStr& assignOctetStr(const OctetStr& other);

  // appendByte adds one byte at the end.
  void appendByte(uint8_t byte);
  // setLength cuts the string to length bytes or pads it with zero bytes.
  // The length is an 8-bit number, so 300 arrives as 44. Returns true.
  bool setLength(uint8_t length);

  // compareFirst orders this string and other over their first n bytes
  // (unsigned) and returns -1, 0 or 1; within n a proper prefix is smaller.
  int compareFirst(uint32_t n, const OctetStr& other) const;
  // equals is true for the same length and the same bytes.
  bool equals(const OctetStr& other) const;
  bool operator==(const OctetStr& other) const { return equals(other); }
  bool operator!=(const OctetStr& other) const { return !equals(other); }

  // byteCount is the number of bytes.
  uint32_t byteCount() const { return static_cast<uint32_t>(bytes_.size()); }
  // bytes points at the bytes (may be null when the string is empty).
  const uint8_t* bytes() const { return bytes_.data(); }

  // hexDump returns the bytes as lines of 16: hex groups, padding and a
  // column of printable characters, each line ending in CR LF.
  const char* hexDump();

  // fromHexText converts hexadecimal text to bytes. Blanks are skipped, an
  // odd first digit forms a byte alone, and any non-hex character counts as
  // the digit 0. The result is always valid.
  static OctetStr fromHexText(const OctetStr& hexText);

 private:
  using Bytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;
  using Text = std::vector<char, WipingAllocator<char>>;
  enum class TextForm { kPlain, kHexDump };

  void replaceBytes(Bytes&& bytes);
  void releaseBytes();
  void markChanged() { textStale_ = true; }
  bool isPlainText() const;

  Bytes bytes_;
  Text text_;
  bool textStale_ = true;
  TextForm textForm_ = TextForm::kPlain;
  bool valid_ = true;
};

// OpaqueStr is the Opaque value: an OctetStr with syntax code 68.
class OpaqueStr : public OctetStr {
 public:
  using OctetStr::OctetStr;
  OpaqueStr() = default;
  OpaqueStr(const OpaqueStr& other) = default;
  OpaqueStr(OpaqueStr&& other) noexcept = default;
  OpaqueStr& operator=(const OpaqueStr& other) = default;
  OpaqueStr& operator=(OpaqueStr&& other) noexcept = default;

  uint32_t syntaxCode() const override { return kSyntaxOpaque; }
  std::unique_ptr<SnmpSyntax> copy() const override;
};

}  // namespace tovarin
