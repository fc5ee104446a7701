#pragma once

#include <cstdint>

namespace tovarin {

// V3MessageParts hands the USM the two parts of an outgoing v3 message that
// the message processing encodes: the header data and the scoped PDU. Each
// is measured first and then written once, straight to its final place in
// the message the USM lays out around them (the scoped PDU is encrypted
// there in place), so neither is built elsewhere and copied.
class V3MessageParts {
 public:
  virtual ~V3MessageParts() = default;

  // headerDataLength is the exact length writeHeaderData writes.
  virtual uint32_t headerDataLength() const = 0;
  // writeHeaderData writes headerDataLength() octets at at; false on failure.
  [[nodiscard]] virtual bool writeHeaderData(uint8_t* at) const = 0;

  // scopedPduLength is the exact length writeScopedPdu writes.
  virtual uint32_t scopedPduLength() const = 0;
  // writeScopedPdu writes scopedPduLength() octets at at; false on failure.
  [[nodiscard]] virtual bool writeScopedPdu(uint8_t* at) const = 0;
};

}  // namespace tovarin
