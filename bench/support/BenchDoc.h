// BenchDoc: the open project as a benchmark's records see it: the tables it registers, found by
// their codes, and nothing else (core/services/TableDoc.h).
#pragma once

#include "core/services/TableDoc.h"

namespace bench {

using BenchDoc = CTableDoc;

}  // namespace bench
