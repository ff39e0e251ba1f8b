// The benchmarks of bench_server besides the web defect list, which owns the program's main.
#pragma once

#include <string>

namespace serverbench {

// The customer page's data against SQLite (RecordPageBench.cpp): makes or reuses its fixture and
// registers its case; answers the lines the banner shows of its fixture.
std::string RegisterRecordPageBench();
// Prints its figures and goals after the run.
void PrintRecordPageSummary();

}  // namespace serverbench
