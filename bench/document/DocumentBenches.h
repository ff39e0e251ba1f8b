// The benchmarks of bench_document, one file each, run together by one main
// (DocumentBenchMain.cpp): each registers its cases and hands back what the run prints before and
// after them and the files it leaves to be removed at the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace documentbench {

struct Part {
    std::string banner;
    std::function<void()> summary;
    std::vector<std::string> files;
};

// A project counter taken by several processes at once (CounterBench.cpp).
Part RegisterCounterBench();
// Opening a large project and the idle change check of an open one (DocOpenBench.cpp).
Part RegisterDocOpenBench();
// The marks since the last log-in and deleting a used priority (ProjectCommandsBench.cpp).
Part RegisterProjectCommandsBench();
// Compaction of many deleted defects holding attachments (CompactBench.cpp).
Part RegisterCompactBench();

}  // namespace documentbench
