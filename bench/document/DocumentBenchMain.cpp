// The main of bench_document: the cases of every part, one banner, one summary after the run.
#include <string>
#include <vector>

#include "bench/document/DocumentBenches.h"
#include "bench/support/BenchSupport.h"

// Joins the banners, summaries and leftover files of the parts into one of each, and returns what
// RunBenchmarks answers as the exit code.
int main(int argc, char** argv) {
    // A braced list is evaluated left to right, so this order is also that of registration,
    // banners and summaries. Registering can be slow: the project commands prepare their fixture
    // here, before the run.
    const std::vector<documentbench::Part> parts = {documentbench::RegisterCounterBench(),
                                                    documentbench::RegisterDocOpenBench(),
                                                    documentbench::RegisterProjectCommandsBench(),
                                                    documentbench::RegisterCompactBench()};
    std::string banner;
    std::vector<std::string> files;
    for (const documentbench::Part& part : parts) {
        banner += part.banner;
        files.insert(files.end(), part.files.begin(), part.files.end());
    }
    // The reference stays valid because parts lives until main returns.
    const auto summary = [&parts] {
        for (const documentbench::Part& part : parts) part.summary();
    };
    return bench::RunBenchmarks(argc, argv, banner, summary, files);
}
