// The report list window and the detail report pane of bench_ui (ReportWindowsBench.cpp),
// registered beside the record list view's by the program's one main.
#pragma once

#include <string>

namespace reportwindowsbench {

// Registers the cases over the table lists' project of many customers (TableListBench.h), which
// must be made first; answers the banner's lines.
std::string Register();
// The summary of the cases that ran; nothing when none did.
void PrintSummary();
// Frees the definitions the report list showed.
void Finish();

}  // namespace reportwindowsbench
