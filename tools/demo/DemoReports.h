// The demo's report definitions: three public definitions of demo, stored through a report table
// of their own (no reports service needed):
//   "Defects by type"  distribution of the defects found by type, every date, totals
//   "Status by day"    daily trend of status over the demo's two weeks, totals
//   "Open defects"     list of the defects: No., Summary, Status, Assigned To, grid lines
//
//   AddDemoReports(document, now, demoId);            // while filling a new demo
//   AddDemoReportsToProject("/home/ann/Demo.knr", &error);  // to a demo made before them
#pragma once

#include <cstdint>
#include <string>

class CDBDoc;

inline constexpr const char* kDemoReportByType = "Defects by type";
inline constexpr const char* kDemoReportStatusByDay = "Status by day";
inline constexpr const char* kDemoReportOpenDefects = "Open defects";

// Stores the three definitions, owned by owner, the trend over the two weeks before now, into
// document's project. Throws ProjectFillFailure (tools/demo/ProjectMaker.h) naming the one
// refused.
void AddDemoReports(CDBDoc& document, uint32_t now, uint32_t owner);

// For a demo project at path made before the demo had definitions: when the file holds no report
// definition, opens it as demo (password demo), adds the three and closes it; a file holding any
// definition is left as it is, byte for byte (added false). False, error set, when the file
// cannot be read or opened or a definition is refused.
bool AddDemoReportsToProject(const std::string& path, bool& added, std::string* error = nullptr);
