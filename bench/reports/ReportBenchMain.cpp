// The main of bench_reports: one offscreen application, the cases of every file, one banner, one
// summary after the run.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/reports/ReportBenches.h"
#include "bench/support/BenchSupport.h"

namespace reportbench {

namespace {

std::vector<Registrar>& Added() {
    static std::vector<Registrar> added;
    return added;
}

}  // namespace

bool AddPart(Registrar registrar) {
    Added().push_back(registrar);
    return true;
}

std::vector<Registrar> Registrars() {
    std::vector<Registrar> sorted = Added();
    std::stable_sort(sorted.begin(), sorted.end(), [](const Registrar& a, const Registrar& b) {
        return std::strcmp(a.file, b.file) < 0;
    });
    return sorted;
}

}  // namespace reportbench

int main(int argc, char** argv) {
    // Reports print the same without a display; a display that is there is left alone.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    std::vector<reportbench::Part> parts;
    for (const reportbench::Registrar& registrar : reportbench::Registrars()) {
        parts.push_back(registrar.registerCases());
    }
    std::string banner;
    std::vector<std::string> files;
    for (const reportbench::Part& part : parts) {
        banner += part.banner;
        files.insert(files.end(), part.files.begin(), part.files.end());
    }
    const auto summary = [&parts] {
        for (const reportbench::Part& part : parts) {
            if (part.summary) part.summary();
        }
    };
    return bench::RunBenchmarks(argc, argv, banner, summary, files);
}
