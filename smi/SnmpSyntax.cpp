/*
 * syntaxTypeName maps a syntax code to a printable name. The exception codes 128 to 130 and every
 * unlisted code fall to the default.
 */
#include "smi/SnmpSyntax.h"

namespace tovarin {

const char* syntaxTypeName(uint32_t syntax) {
  switch (syntax) {
    case kSyntaxInt32:
      return "Integer";
    case kSyntaxBits:
      return "Bits";
    case kSyntaxOctets:
      return "OctetString";
    case kSyntaxNull:
      return "Null";
    case kSyntaxOid:
      return "OID";
    case kSyntaxIpAddress:
      return "IpAddress";
    case kSyntaxCounter32:
      return "Counter32";
    case kSyntaxGauge32:
      return "Gauge32";
    case kSyntaxTimeTicks:
      return "TimeTicks";
    case kSyntaxOpaque:
      return "Opaque";
    case kSyntaxCounter64:
      return "Counter64";
    default:
      return "<Unknown>";
  }
}

}  // namespace tovarin
