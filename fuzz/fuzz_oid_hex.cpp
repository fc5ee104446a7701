// The text forms of object identifiers and octet strings: Oid from dotted
// text (and appended text), printed back and parsed again; OctetStr from hex
// text (OctetStr::fromHexText), printed as text, hex dump and hex text and
// converted back. The first octet chooses the grammar, the rest is the text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "smi/OctetStr.h"
#include "smi/Oid.h"

using namespace tovarin;

namespace {

void oidText(const std::string& text) {
  Oid oid(text.c_str());
  const std::string printed = oid.toText();
  if (!oid.isValid() || oid.arcCount() == 0) {
    return;  // "." holds no arcs and prints as the empty text
  }
  // The printed form is plain dotted decimal and must read back equal.
  Oid again(printed.c_str());
  FUZZ_CHECK(again.isValid() && again == oid);
  FUZZ_CHECK(std::string(again.toText()) == printed);

  // Appending, trimming and comparing on the parsed value.
  Oid joined(oid);
  joined.appendText(text.c_str());
  (void)joined.toText();
  FUZZ_CHECK(joined.arcCount() >= oid.arcCount());
  FUZZ_CHECK(joined.compareFirst(oid.arcCount(), oid) == 0);
  joined.trimEnd(oid.arcCount());
  (void)joined.toText();
  Oid assigned;
  assigned.assignText(printed.c_str());
  FUZZ_CHECK(assigned == oid);
}

void hexText(const std::string& text) {
  const OctetStr source(text.c_str());
  OctetStr bytes = OctetStr::fromHexText(source);
  FUZZ_CHECK(bytes.isValid());
  (void)bytes.toText();
  (void)bytes.hexDump();

  // Bytes printed as plain hex pairs convert back to themselves.
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint32_t i = 0; i < bytes.byteCount(); ++i) {
    const uint8_t byte = bytes.bytes()[i];
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
    hex += ' ';
  }
  OctetStr again = OctetStr::fromHexText(OctetStr(hex.c_str()));
  FUZZ_CHECK(again == bytes);
}

void octetsAsText(const uint8_t* data, size_t size) {
  OctetStr bytes(data, static_cast<uint32_t>(size));
  (void)bytes.toText();
  (void)bytes.hexDump();
  OctetStr copy;
  copy.assignOctetStr(bytes);
  FUZZ_CHECK(copy == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) {
    return 0;
  }
  // Texts reach these parsers as C strings: stop at the first NUL.
  const char* begin = reinterpret_cast<const char*>(data + 1);
  std::string text(begin, size - 1);
  text = text.c_str();
  switch (data[0] % 3) {
    case 0:
      oidText(text);
      break;
    case 1:
      hexText(text);
      break;
    default:
      octetsAsText(data + 1, size - 1);
      break;
  }
  return 0;
}
