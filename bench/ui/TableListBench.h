// The customer list and the record pick list box of bench_ui (TableListBench.cpp), registered
// beside the record list view's by the program's one main.
#pragma once

#include <string>

class CDBDoc;

namespace tablelistbench {

// Makes the project of many customers, opens it and registers the cases; answers the banner's
// lines.
std::string Register();
// The summary of the cases that ran; nothing when none did.
void PrintSummary();
// The opened project of many customers, for the other cases over it; null when it failed.
CDBDoc* Document();
// Closes the project.
void Finish();

}  // namespace tablelistbench
