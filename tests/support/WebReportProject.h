// MakeWebReportProject: the web test project (MakeWebTestProject, whose ids all stay) with report
// definitions on top, added after everything it holds by the project document's own code:
//
//   definitions ('rprt', record id; name; type; owner; sharing):
//     1 "By type"      distribution by type                   demo   Public
//     2 "Alice list"   defect list report (No., Summary)      alice  Private
//     3 "Alice users"  detail report on users                 alice  Shared
//     4 "Daily"        daily status trend                     demo   Public
//     5 "Gone"         detail report on defects, marked deleted  demo  Public
//     6 kHostileReportName, titled the same: detail on defects  demo  Public
//
// The project is made with the definitions' reports service (CReportService) installed, so its
// report table holds definitions; a test opens it with that service installed too.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "support/WebTestProject.h"

namespace webtest {

inline constexpr uint32_t kByTypeReportId = 1;
inline constexpr uint32_t kAliceListReportId = 2;
inline constexpr uint32_t kAliceUsersReportId = 3;
inline constexpr uint32_t kDailyReportId = 4;
inline constexpr uint32_t kGoneReportId = 5;
inline constexpr uint32_t kHostileReportId = 6;
inline constexpr const char* kHostileReportName = "<img src=x onerror=alert(1)>";

}  // namespace webtest

// Makes the project at path with clock's dates; true when made. Fails as MakeWebTestProject does.
bool MakeWebReportProject(const std::string& path, std::string* error = nullptr,
                          platform::Clock& clock = platform::SystemClock());
