// The defect window's cases of bench_ui (DefectWindowBench.cpp), registered after the defect
// list's, whose kept project they copy, by the program's one main.
#pragma once

#include <string>

namespace defectwindowbench {

// Registers the cases (the project is opened by the first that runs); answers the banner's lines.
std::string Register();
// The summary of the cases that ran; nothing when none did.
void PrintSummary();
// Closes the window, the list and the project, and removes the working files.
void Finish();

}  // namespace defectwindowbench
