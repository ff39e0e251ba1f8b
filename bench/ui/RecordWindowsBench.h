// The customer and user windows' cases of bench_ui (RecordWindowsBench.cpp), registered beside
// the record list view's by the program's one main.
#pragma once

#include <string>

namespace recordwindowsbench {

// Registers the cases (the project is made or opened by the first of them); answers the
// banner's line.
std::string Register();
// The summary of the cases that ran; nothing when none did.
void PrintSummary();
// Closes the windows and the project.
void Finish();

}  // namespace recordwindowsbench
