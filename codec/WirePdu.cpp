/*
 * Converts VarBind values into the flat wire form shared by the message codecs, and manages
 * WirePdu records. toWireValue fills a WireValue from a binding, and addWireVariable appends a
 * copy of it with a name to a record. releaseWireValue resets a value between conversions.
 * clearWirePdu and freeWirePdu drop a record's variables, zeroing its numbers when asked.
 */
#include "codec/WirePdu.h"

#include <new>
#include <span>

#include "base/StatusCode.h"
#include "smi/Counter64.h"
#include "smi/Oid.h"
#include "smi/SnmpSyntax.h"
#include "pdu/VarBind.h"

namespace tovarin {

namespace {

// These three markers carry no data, so the tag alone is the value.
bool isExceptionSyntax(uint32_t syntax) {
  return syntax == kSyntaxNoSuchObject || syntax == kSyntaxNoSuchInstance ||
         syntax == kSyntaxEndOfMibView;
}

void takeOctets(const SnmpSyntax& syntax, WireValue& value) {
  std::span<const uint8_t> bytes = syntax.octets();
  value.octets.assign(bytes.begin(), bytes.end());
  value.number = static_cast<int32_t>(bytes.size());
}

// takeArcs copies the arcs of an OID value; false when the value is not an
// Oid although it claims the OID syntax.
bool takeArcs(const SnmpSyntax& syntax, WireValue& value) {
  // The cast confirms that the held object is an Oid before its arcs are read.
  const auto* oid = dynamic_cast<const Oid*>(&syntax);
  if (oid == nullptr) {
    return false;
  }
  const uint32_t* arcs = oid->arcs();
  // A null arc array gives an empty range instead of arithmetic on a null pointer.
  value.arcs.assign(arcs, arcs == nullptr ? arcs : arcs + oid->arcCount());
  value.number = static_cast<int32_t>(value.arcs.size());
  return true;
}

bool takeCounter64(const SnmpSyntax& syntax, WireValue& value) {
  const auto* counter = dynamic_cast<const Counter64*>(&syntax);
  if (counter == nullptr) {
    return false;
  }
  // The high word is kept by bit pattern: 0xFFFFFFFF becomes -1 here and 0xFFFFFFFF again in
  // addWireVariable.
  value.number = static_cast<int32_t>(counter->high());
  value.low = counter->low();
  return true;
}

}  // namespace

std::unique_ptr<WirePdu> newWirePdu(int32_t type) {
  // With nothrow new, a failed allocation returns null rather than throwing.
  return std::unique_ptr<WirePdu>(new (std::nothrow) WirePdu(type));
}

void clearWirePdu(WirePdu& record, bool wipe) {
  record.variables.clear();
  // shrink_to_fit also gives up the vector's storage, not just its elements.
  record.variables.shrink_to_fit();
  record.enterprise.clear();
  if (!wipe) {
    return;
  }
  record.type = 0;
  record.requestId = 0;
  record.messageId = 0;
  record.maxResponseSize = 0;
  record.errorStatus = 0;
  record.errorIndex = 0;
  record.genericTrap = 0;
  record.specificTrap = 0;
  record.timeStamp = 0;
}

void freeWirePdu(std::unique_ptr<WirePdu>& record) {
  if (record != nullptr) {
    clearWirePdu(*record, true);
    record.reset();
  }
}

int32_t addWireVariable(WirePdu& record, const uint32_t* arcs, uint32_t arcCount,
                        const WireValue& value) {
  // A null array is accepted only with a zero count, which gives an empty name.
  if (arcs == nullptr && arcCount != 0) {
    return StatusNoResources;
  }
  WireVariable& variable = record.variables.emplace_back();
  variable.name.assign(arcs, arcs == nullptr ? arcs : arcs + arcCount);
  variable.valueType = static_cast<uint8_t>(value.type);
  // The bit pattern is kept: an INTEGER of -1 is stored as 0xFFFFFFFF.
  variable.number = static_cast<uint32_t>(value.number);
  variable.low = value.low;
  if (!value.octets.empty()) {
    variable.octets = value.octets;
  }
  if (!value.arcs.empty()) {
    variable.arcs = value.arcs;
  }
  return StatusSuccess;
}

int32_t toWireValue(const VarBind& binding, WireValue& value) {
  // Released first, so data from an earlier conversion cannot remain in value.
  releaseWireValue(value);
  uint32_t syntax = binding.valueSyntax();
  const SnmpSyntax* held = binding.value();
  if (isExceptionSyntax(syntax) || held == nullptr) {
    value.type = static_cast<int32_t>(syntax);
    return StatusSuccess;
  }
  bool taken = true;
  switch (syntax) {
    case kSyntaxNull:
      break;
    case kSyntaxInt32:
    case kSyntaxCounter32:
    case kSyntaxGauge32:
    case kSyntaxTimeTicks:
      // Unsigned values are stored by bit pattern in the signed number.
      value.number = static_cast<int32_t>(held->number32());
      break;
    case kSyntaxOctets:
    case kSyntaxIpAddress:
    case kSyntaxOpaque:
      takeOctets(*held, value);
      break;
    case kSyntaxOid:
      taken = takeArcs(*held, value);
      break;
    case kSyntaxCounter64:
      taken = takeCounter64(*held, value);
      break;
    // Returning here leaves value as released at the start, with type NULL.
    default:
      return StatusOtherFailure;
  }
  if (!taken) {
    return StatusOtherFailure;
  }
  value.type = static_cast<int32_t>(syntax);
  return StatusSuccess;
}

void releaseWireValue(WireValue& value) {
  value.octets.clear();
  value.arcs.clear();
  value.number = 0;
  value.low = 0;
  value.type = kBerNull;
}

}  // namespace tovarin
