// The defect list window's cases of bench_ui (DefectListWindowBench.cpp), registered beside the
// record list view's by the program's one main.
#pragma once

#include <string>

namespace bench {
class KeptProject;
}

namespace defectlistbench {

// Prepares the kept project, opens it and registers the cases; answers the banner's lines.
std::string Register();
// The summary of the cases that ran; nothing when none did.
void PrintSummary();
// Closes the window and the project.
void Finish();
// The kept project the cases opened; null when it could not be prepared.
const bench::KeptProject* Kept();

}  // namespace defectlistbench
