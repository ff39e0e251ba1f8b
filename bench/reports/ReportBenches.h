// The benchmarks of bench_reports, one file each, run together by one main (ReportBenchMain.cpp)
// inside one offscreen QApplication. A file hands its registrar to AddPart at static
// initialisation:
//
//   namespace {
//   reportbench::Part RegisterMyBench() { ... register cases ...; return {banner, summary, files}; }
//   [[maybe_unused]] const bool added = reportbench::AddPart(&RegisterMyBench);
//   }
//
// The main calls every registrar once the application exists, in the order of the files' names,
// prints the banners, runs the cases, prints each summary and removes the files they name.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace reportbench {

struct Part {
    std::string banner;
    std::function<void()> summary;
    std::vector<std::string> files;
};

struct Registrar {
    const char* file;  // __FILE__ of the registering file, which orders the parts
    Part (*registerCases)();
};

// Keeps registrar for the main; always true.
bool AddPart(Registrar registrar);
// Every registrar added, in the order of their files' names.
std::vector<Registrar> Registrars();

}  // namespace reportbench
