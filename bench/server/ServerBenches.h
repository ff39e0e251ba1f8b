// The benchmarks of bench_server besides the web defect list (WebRecordListBench.cpp, which holds
// the program's main): each registers its cases before the run and prints its summary after it.
#pragma once

#include <string>

namespace serverbench {

// The bulk and tool commands of the defect list in process (BulkToolsBench.cpp): prepares its
// fixture and registers its cases.
void RegisterBulkToolsBench();
// Prints what its cases measured, both sides of each case and their ratio.
void PrintBulkToolsSummary();
// Closes its project and removes its working copies.
void EndBulkToolsBench();

// The customer page's data against SQLite (RecordPageBench.cpp): makes or reuses its fixture and
// registers its case; answers the lines the banner shows of its fixture.
std::string RegisterRecordPageBench();
// Prints its figures and goals after the run.
void PrintRecordPageSummary();

// A saved filter chosen on the web defect list against SQLite (WebFilterBench.cpp): makes or
// reuses its fixture and registers its case; answers the lines the banner shows of its fixture.
std::string RegisterWebFilterBench();
// Prints its figures and goals after the run.
void PrintWebFilterSummary();

// RunReport of a distribution and of a list report, and the release notes, against SQLite
// (WebReportBench.cpp): prepares its fixture and registers its cases; answers the lines the
// banner shows of its fixture.
std::string RegisterWebReportBench();
// Prints its figures and goals after the run.
void PrintWebReportSummary();
// Removes its working copy.
void EndWebReportBench();
// Several korrinweb servers on one project file (ScaleServersBench.cpp): makes or reuses its
// fixture and registers its case; answers the lines the banner shows of it.
std::string RegisterScaleServersBench();
// Prints its figures and goals after the run.
void PrintScaleServersSummary();

}  // namespace serverbench
