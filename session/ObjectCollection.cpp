#include "session/ObjectCollection.h"

namespace tovarin {

// The three kinds the session uses are compiled once here, so that a
// mistake in the template shows up in the library build.
template class ObjectCollection<Oid>;
template class ObjectCollection<SnmpTarget>;
template class ObjectCollection<GenAddress>;

}  // namespace tovarin
