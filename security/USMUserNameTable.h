#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "security/UsmBytes.h"
#include "base/SnmpSynchronized.h"
#include "smi/OctetStr.h"

namespace tovarin {

// UsmUserNameEntry is one configured user: names, protocol ids and the two
// passwords. The passwords are wiped when the entry (or a copy) goes away.
struct UsmUserNameEntry {
  OctetStr userName;
  OctetStr securityName;
  int32_t authProtocol = 0;
  int32_t privProtocol = 0;
  UsmBytes authPassword;
  UsmBytes privPassword;
};

// USMUserNameTable holds the users that were configured, keyed by user name.
// Every operation takes the table's lock; results are USM codes.
class USMUserNameTable : public SnmpSynchronized {
 public:
  USMUserNameTable();

  // addOrReplace stores a user: an existing row with this user name gets the
  // new security name, protocols and passwords (the old passwords are
  // wiped); otherwise a row is appended. 1400.
  [[nodiscard]] int32_t addOrReplace(UsmSpan userName, UsmSpan securityName, int32_t authProtocol,
                                     int32_t privProtocol, UsmSpan authPassword,
                                     UsmSpan privPassword);

  // copyBySecurityName returns a copy of the first row with this security
  // name, or null. Destroying the copy wipes its passwords.
  std::unique_ptr<UsmUserNameEntry> copyBySecurityName(UsmSpan securityName);

  // securityNameFor sets out to the security name of the first row with this
  // user name: 1400, or 1401 when there is none.
  [[nodiscard]] int32_t securityNameFor(UsmSpan userName, OctetStr& out);

  // userNameFor sets out to the user name of the first row with this
  // security name: 1400, or 1401 when there is none or when that name is
  // longer than capacity bytes.
  [[nodiscard]] int32_t userNameFor(UsmSpan securityName, uint32_t capacity, OctetStr& out);

  // rowCount / capacity describe the row array (capacity 10, then x4).
  uint32_t rowCount();
  uint32_t capacity();

 private:
  std::vector<UsmUserNameEntry> rows_;
  uint32_t capacity_;
};

}  // namespace tovarin
