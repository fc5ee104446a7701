#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "security/UsmBytes.h"
#include "base/SnmpSynchronized.h"
#include "smi/OctetStr.h"

namespace tovarin {

// UsmLocalizedUser is a user with keys localized to one authoritative engine
// ID: a row of USMUserTable and the record that lookups hand out. Its keys
// are wiped when the record is destroyed.
struct UsmLocalizedUser {
  UsmBytes engineId;
  UsmBytes userName;
  UsmBytes securityName;
  int32_t authProtocol = 0;
  UsmBytes authKey;
  int32_t privProtocol = 0;
  UsmBytes privKey;
};

// USMUserTable caches localized keys: at most one row per (user name, engine
// ID), and at most maxRows rows (the oldest gives way; its keys are
// localized again when needed). Lookups copy a row, so a cached key costs
// one scan and one copy.
// Every operation takes the table's lock; results are USM codes.
class USMUserTable : public SnmpSynchronized {
 public:
  static constexpr size_t maxRows = 1024;

  USMUserTable();

  // addLocalized stores copies of all values, replacing the row with the
  // same user name and engine ID. 1400.
  [[nodiscard]] int32_t addLocalized(UsmSpan engineId, UsmSpan userName, UsmSpan securityName,
                                     int32_t authProtocol, UsmSpan authKey, int32_t privProtocol,
                                     UsmSpan privKey);

  // copyLocalized returns a copy of the row whose security name and engine
  // ID both equal the arguments, or null.
  std::unique_ptr<UsmLocalizedUser> copyLocalized(UsmSpan engineId, UsmSpan securityName);

  // findBySecurityName returns the first row with this security name (any
  // engine ID) or null. No copy: the caller holds the table lock while it
  // uses the row.
  const UsmLocalizedUser* findBySecurityName(UsmSpan securityName);

  // removeUser removes every row with this user name (their keys are
  // wiped). 1400.
  [[nodiscard]] int32_t removeUser(UsmSpan userName);

  // securityNameFor / userNameFor map the names as USMUserNameTable does,
  // on this table's rows: 1400 or 1401.
  [[nodiscard]] int32_t securityNameFor(UsmSpan userName, OctetStr& out);
  [[nodiscard]] int32_t userNameFor(UsmSpan securityName, uint32_t capacity, OctetStr& out);

  // rowCount / capacity describe the row array (capacity 10, then x4).
  uint32_t rowCount();
  uint32_t capacity();

 private:
  std::vector<UsmLocalizedUser> rows_;
  uint32_t capacity_;
};

}  // namespace tovarin
