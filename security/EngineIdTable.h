#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/SnmpSynchronized.h"
#include "smi/OctetStr.h"

namespace tovarin {

// EngineIdEntry ties the engine ID of an SNMPv3 agent to the address it
// answered from: host text (no port, no brackets) and UDP port.
struct EngineIdEntry {
  OctetStr engineId;
  OctetStr host;
  int32_t port = 0;
};

// EngineIdTable remembers the engine ID learnt for each agent address so that
// later requests to the address skip discovery. Rows keep their insertion
// order. The table holds at most kMaxEntries rows: answers and notifications
// from ever new addresses (spoofed ones included) would otherwise grow it
// without end, so the oldest row gives way to a new one.
class EngineIdTable {
 public:
  static constexpr size_t kMaxEntries = 1024;

  // remember overwrites the first row with the same host and port, or with
  // the same engine ID, with all three values; otherwise it appends a row.
  // Returns -1401 (MpSuccess).
  [[nodiscard]] int32_t remember(const OctetStr& engineId, const OctetStr& host, int32_t port);

  // lookup gives the engine ID of the first row with host and port: -1401
  // (MpSuccess), or -1400 (MpFailure) when there is none.
  [[nodiscard]] int32_t lookup(OctetStr& engineId, const OctetStr& host, int32_t port);

  // count is the number of rows.
  size_t count();

 private:
  SnmpSynchronized lock_;
  std::vector<EngineIdEntry> rows_;
};

}  // namespace tovarin
