#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "session/CEvents.h"

namespace tovarin {

// CEventList holds the event sources of one session (newest first) and runs
// each pass of the event loop over those that have entries. It owns the
// sources.
class CEventList : public SnmpSynchronized {
 public:
  CEventList() = default;
  ~CEventList() override;

  // add takes ownership of a source and puts it at the front.
  void add(std::unique_ptr<CEvents> source);

  // nextTimeout stores the smallest deadline any source reports (infinite
  // when none does) and returns 0.
  int32_t nextTimeout(TimeValue& deadline);

  // fillSelectSets empties the three sets and maxSocketPlusOne, then lets
  // every source add its sockets.
  void fillSelectSets(int& maxSocketPlusOne, SocketSet& readSet, SocketSet& writeSet,
                      SocketSet& exceptSet);

  // dispatchReady hands the ready sets to every source; the list lock is
  // released while a source works.
  int32_t dispatchReady(int count, const SocketSet& readSet, const SocketSet& writeSet,
                        const SocketSet& exceptSet);

  // dispatchTimeouts lets every source process its expired entries; the
  // result is that of the last source called.
  int32_t dispatchTimeouts(const TimeValue& now);

  size_t size() const { return sources_.size(); }

 private:
  std::list<std::unique_ptr<CEvents>> sources_;
};

}  // namespace tovarin
