// The web tests' project (WebTestProject.h) with one more defect whose every shown text is markup,
// an entity or a placeholder of the gateway's own, for the road and browser tests that the defect
// page shows stored texts as text and that a page saved untouched stores nothing.
//
//   std::string error;
//   ASSERT_TRUE(MakeHostileDefectProject(dir.File("Web.knr"), &error)) << error;
//
// Added after everything MakeWebTestProject makes, through the project's tables and counter (the
// ids below follow from that):
//   user 9        login kHostileNotifiedUser (password "hostilepw", no group: every right)
//   'type' item   kHostileTypeItem, ordered after the new project's types
//   defect 47     numbered 47 by the project's counter, summary kHostileDefectSummary, of the type
//                 kHostileTypeItem, entered by alice at a time of day that is not midnight;
//                 its workaround begins with a line end and then holds lines ended by CR, each
//                 holding "&lt;", kHostileWorkaroundBytes bytes in all; one reported-by entry of
//                 alice, dated (also not at midnight), describing kHostileDescription, on a
//                 configuration of its own (kind 3); two events: an assign to alice with the notes
//                 kHostileNote, then a comment of erin; user 9 on its notification list. Assigned
//                 to alice and open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint32_t kHostileNotifiedUserId = 9;
inline constexpr const char* kHostileNotifiedUser = "<img src=x onerror=alert(3)>";
inline constexpr const char* kHostileTypeItem = "<b>t</b>";
inline constexpr uint32_t kHostileDefectId = 47;
inline constexpr const char* kHostileDefectSummary = "<script>alert(1)</script>%DNUM%";
inline constexpr const char* kHostileDescription = "\"><img src=x onerror=alert(2)>";
inline constexpr const char* kHostileNote = "%COOK%";
inline constexpr const char* kHostileWorkaroundLine = "a &lt; b, line ";
inline constexpr size_t kHostileWorkaroundBytes = 5000;

// The workaround the hostile defect holds: CR, then numbered lines of kHostileWorkaroundLine, each
// ended by CR, cut to kHostileWorkaroundBytes bytes.
std::string HostileWorkaround();

// Makes the project at path; false with error set when it could not.
bool MakeHostileDefectProject(const std::string& path, std::string* error);
