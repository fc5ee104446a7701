#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/BerTags.h"
#include "smi/ArcVector.h"
#include "smi/WipingAllocator.h"

namespace tovarin {

class VarBind;

// Octet storage of decoded and encoded values. A binding may carry secrets
// (a key change in a SET, a decrypted scoped PDU), so released octets are
// wiped.
using WireOctets = std::vector<uint8_t, WipingAllocator<uint8_t>>;

// WireArcs holds the arcs of a binding's name. Names are short, so they live
// inside the variable (ArcVector) and building or decoding one does not
// allocate; it reads like a vector of arcs and compares with one.
class WireArcs {
 public:
  using value_type = uint32_t;
  using iterator = const uint32_t*;
  using const_iterator = const uint32_t*;

  WireArcs() = default;
  // WireArcs copies the arcs of arcs.
  WireArcs(const std::vector<uint32_t>& arcs) {  // NOLINT: reads like the vector it replaces
    assign(arcs.data(), arcs.data() + arcs.size());
  }

  // assign replaces the arcs with those from first up to last.
  void assign(const uint32_t* first, const uint32_t* last) {
    arcs_.assign(first, static_cast<uint32_t>(last - first));
  }
  void clear() { arcs_.clear(); }

  const uint32_t* data() const { return arcs_.data(); }
  size_t size() const { return arcs_.size(); }
  bool empty() const { return arcs_.empty(); }
  uint32_t operator[](size_t index) const { return arcs_[static_cast<uint32_t>(index)]; }
  const uint32_t* begin() const { return arcs_.begin(); }
  const uint32_t* end() const { return arcs_.end(); }

  bool operator==(const WireArcs& other) const { return equals(other.data(), other.size()); }
  bool operator==(const std::vector<uint32_t>& other) const {
    return equals(other.data(), other.size());
  }

 private:
  bool equals(const uint32_t* arcs, size_t count) const {
    return count == size() &&
           (count == 0 || std::memcmp(arcs, data(), count * sizeof(uint32_t)) == 0);
  }

  ArcVector arcs_;
};

// WireVariable is one variable binding in wire terms: the name's arcs, the
// value's tag and the value's data. Which data field is used depends on the
// tag:
//   INTEGER                            number (two's complement bit pattern)
//   Counter32, Gauge32, TimeTicks,
//   UInteger32                         number
//   Counter64                          number (high word) and low
//   OCTET STRING, IpAddress, Opaque,
//   NsapAddress                        octets
//   OBJECT IDENTIFIER                  arcs
//   NULL and the exception markers     nothing
struct WireVariable {
  WireArcs name;
  uint8_t valueType = kBerNull;
  uint32_t number = 0;
  uint32_t low = 0;
  WireOctets octets;
  std::vector<uint32_t> arcs;
};

// WirePdu is one PDU in wire terms, shared by the v1/v2c message codec and
// the v3 message processing: the PDU tag, the header integers, the fields of
// an SNMPv1 Trap-PDU and the variables in binding order. It owns everything
// it holds.
struct WirePdu {
  WirePdu() = default;
  explicit WirePdu(int32_t pduType) : type(pduType) {}

  int32_t type = 0;
  int32_t requestId = 0;
  // v3 only: msgID of the message (set when parsing, taken from the Pdu when
  // building) and the largest response scoped PDU the peer accepts.
  int32_t messageId = 0;
  int32_t maxResponseSize = 0;
  // For a GetBulkRequest these two carry non-repeaters and max-repetitions.
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;

  // SNMPv1 Trap-PDU only. Only the four address octets travel on the wire.
  std::vector<uint32_t> enterprise;
  std::array<uint8_t, 4> agentAddress{};
  int32_t genericTrap = 0;
  int32_t specificTrap = 0;
  uint32_t timeStamp = 0;

  std::vector<WireVariable> variables;
};

// WireValue is one binding value on its way from a VarBind to a
// WireVariable. type is the syntax code (also the tag); number is the
// INTEGER or unsigned value, the octet count, the arc count or the high word
// of a Counter64; low is the low word of a Counter64.
struct WireValue {
  int32_t type = kBerNull;
  int32_t number = 0;
  uint32_t low = 0;
  WireOctets octets;
  std::vector<uint32_t> arcs;
};

// newWirePdu returns an empty record of the given PDU type with all numbers
// 0 and no variables, or null when memory runs out.
std::unique_ptr<WirePdu> newWirePdu(int32_t type);

// clearWirePdu drops the variables and the enterprise arcs. With wipe set it
// also zeroes type, request ID, message ID, maximum response size, error
// status and index, generic and specific trap and time stamp.
void clearWirePdu(WirePdu& record, bool wipe);

// freeWirePdu clears the record completely and releases it; record is null
// afterwards.
void freeWirePdu(std::unique_ptr<WirePdu>& record);

// addWireVariable appends a variable holding copies of arcCount arcs as its
// name and of the value's data. Returns 0, or -2 (StatusNoResources) for a
// null arc array with a non-zero count.
[[nodiscard]] int32_t addWireVariable(WirePdu& record, const uint32_t* arcs, uint32_t arcCount,
                                      const WireValue& value);

// toWireValue converts the value of binding into value: an exception marker
// becomes its tag, a binding without value NULL. Returns 0, -2
// (StatusNoResources, value type then NULL) when the value's data cannot be
// had, or -3 (StatusOtherFailure) for a syntax that has no wire encoding here
// (for example BITS).
[[nodiscard]] int32_t toWireValue(const VarBind& binding, WireValue& value);

// releaseWireValue drops the octets or arcs of value and makes it NULL.
void releaseWireValue(WireValue& value);

}  // namespace tovarin
