#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace tovarin {

// Syntax codes of the SMI value classes. Each is also the BER tag octet the
// value is written with.
enum SyntaxCode : uint32_t {
  kSyntaxInt32 = 2,
  kSyntaxBits = 3,
  kSyntaxOctets = 4,
  kSyntaxNull = 5,
  kSyntaxOid = 6,
  kSyntaxIpAddress = 64,
  kSyntaxCounter32 = 65,
  kSyntaxGauge32 = 66,
  kSyntaxTimeTicks = 67,
  kSyntaxOpaque = 68,
  kSyntaxCounter64 = 70,
  kSyntaxNoSuchObject = 128,
  kSyntaxNoSuchInstance = 129,
  kSyntaxEndOfMibView = 130,
};

// syntaxTypeName is the name the tools print for a value's syntax code;
// exception markers and unknown codes are "<Unknown>".
const char* syntaxTypeName(uint32_t syntax);

// SnmpSyntax is the abstract base of every SMI value: OIDs, octet strings,
// integers, counters and addresses. Values never throw; a value that could
// not be built or assigned reports it through isValid().
class SnmpSyntax {
 public:
  virtual ~SnmpSyntax() = default;

  // toText returns the value's text form. The text is owned by the object and
  // stays valid until the object changes or is destroyed.
  virtual const char* toText() = 0;
  virtual uint32_t syntaxCode() const = 0;
  // copy returns a new object of the same class and value, or null when
  // memory runs out. The caller owns it.
  virtual std::unique_ptr<SnmpSyntax> copy() const = 0;
  // assignFrom takes over another value when the classes are compatible.
  virtual SnmpSyntax& assignFrom(const SnmpSyntax&) { return *this; }
  virtual bool isValid() const = 0;
  // encodedLength is the number of octets (tag, length, content) the value
  // occupies when BER-encoded.
  virtual uint32_t encodedLength() const = 0;
  virtual void reset() = 0;

  // Raw views of the value, so that one class can take over another's value
  // in assignFrom without knowing its concrete type: the 32-bit number of the
  // integer-valued classes, and the byte form of strings and addresses.
  virtual uint32_t number32() const { return 0; }
  virtual std::span<const uint8_t> octets() const { return {}; }

 protected:
  SnmpSyntax() = default;
  SnmpSyntax(const SnmpSyntax&) = default;
  SnmpSyntax& operator=(const SnmpSyntax&) = default;
};

}  // namespace tovarin
