// MakeWebTestProject: the one project the request server's tests log in to, made by the project
// document's own code (creation, the tables' adds, the defect-number counter, the change
// notices), so that it holds what a project worked on in the program holds. Tests rely on every
// id and number below; later additions only add records after these.
//
//   std::string error;
//   ASSERT_TRUE(MakeWebTestProject(dir.File("Web.knr"), &error)) << error;
//   CDBDoc document;
//   document.AttachFile(path);   // users and groups loaded; load defects and filters to test them
//
// What it holds. A secured (multi-user) project as CDBDoc::CreateProject makes one, then:
//
//   users ('user', record ids; login / password; group):
//     1 demo  / "demo"     "Administration", the administrator the creation made ("admin"),
//                          renamed; every right
//     2 alice / "alicepw"  no group: every right
//     3 bob   / "bobpw"    "Report readers": every right disabled but 23 (view reports), so
//                          bob sees no defect
//     4 carol / "carolpw"  "Own defects": no right disabled; sees only the defects she reported
//                          first, and of them only what the group's filter 4 passes
//     5 erin  / "erinpw"   "Leads": every right but 13 (see security settings), 38 (edit
//                          user logins) and 39 (edit closed defects); sees every defect
//     6 vic   / "vicpw"    "Viewers": every right disabled but 2 (view defects); sees every
//                          defect and may change nothing
//   Each user's first name is the login name; no last name. Nobody is left logged in: the
//   file's user block is empty, so anyone can log in at once.
//
//   groups ('ugrp'): 1 "Administration" (the creation's: demo), 2 "Report readers" (bob),
//   3 "Own defects" (carol; only own defects, defect-security filter 4), 4 "Leads" (erin),
//   5 "Viewers" (vic). Erin, vic and their groups were added last, after the defects.
//
//   filters ('dflt', record id; name; owner; sharing; restriction):
//     1 "Assigned to alice"  demo   Public   assigned to alice (user 2)
//     2 "Reported by carol"  alice  Private  found by carol (user 4)
//     3 "First ten"          demo   Shared   defect numbers 1 to 10
//     4 "Below 45"           demo   Private  defect numbers 1 to 44 (carol's group filter)
//
//   defects ('dfct'): 46, record id = defect number = n for n = 1..46, numbered by the
//   project's counter, all of the creation's product, version found "1.0".
//     summary      kWebTestSummaryTopics[(3 * n) % 8] + " " + n ("Login page misspelled 1"), so
//                  the summary order differs from the number order
//     reported by  carol for n = 5, 15, 25, 35, 45; else by n % 3: 0 demo, 1 alice, 2 bob
//                  (entered by the reporter; found, entered and added 60 - n days before the
//                  clock's now)
//     workflow     n % 4 = 1: assigned to alice, open; 2: assigned to bob, open; 3: assigned to
//                  and fixed by alice (fixed); 0: n % 8 = 0 assigned to and fixed by bob,
//                  verified and closed by demo (closed: 8, 16, 24, 32, 40), else never assigned
//                  and open (4, 12, 20, 28, 36, 44). A fix leaves a defect assigned to nobody,
//                  so of the live defects 12 are assigned to alice (n % 4 = 1: filter 1 passes
//                  them) and 11 to bob (n % 4 = 2 up to 42)
//     deleted      46 carries the deleted mark (stored with it, still in the table)
//   So 45 live defects; carol reported 5 of them (5, 15, 25, 35, 45) and sees 4: 45 is hidden
//   from her by the group filter.
//
// Added last, after everything above (so no id above moved):
//
//   filter 5 "Below 41"   demo  Private  defect numbers 1 to 40 (Staff's group filter)
//   group 6 "Staff": every right but 5 (add users), 8 (delete users), 9 (add groups), 11 (edit
//     groups), 12 (delete groups), 13 (see security settings) and 38 (edit user logins); its
//     defect-security filter is 5, so its members see no defect numbered above 40
//   user 7 dave / "davepw" in "Staff"
//   filter 6 "dave-only"  dave  Private  assigned to dave
//   user 8 "Ann Acme": a customer (first name "Ann", last name "Acme", company "Acme"), no login
//     name or password. Besides the first (the reporter's own) entry she is the reporter of a
//     second entry of defect 43 (which Staff's filter hides) and of deleted defect 46, and of a
//     second and third entry of defect 38. Her entries' dates lie 6 and 12 hours after the
//     defect's found date. So her history holds 38 and 43; dave sees 38 alone.
//   test configuration 1 "Lab" ('scfg'): the name and the multiple-monitors flag, nothing else
//   group 7 "Odd": no members, its stored disabled list exactly 5, 37, 99 (37 is set own password;
//     99 names no right), as no form would store it
//
// kUserCount counts the 'user' table's records, customers included (Ann is one of them).
//
// Failure. Nothing is written over: an existing path is refused and left alone. A failure after
// the file was made removes it, provided it is still the file this call made. Either way the
// answer is false and error (when given) says what went wrong.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"

namespace webtest {

inline constexpr uint32_t kDemoId = 1;
inline constexpr uint32_t kAliceId = 2;
inline constexpr uint32_t kBobId = 3;
inline constexpr uint32_t kCarolId = 4;
inline constexpr uint32_t kErinId = 5;
inline constexpr uint32_t kVicId = 6;
inline constexpr uint32_t kDaveId = 7;
inline constexpr uint32_t kAnnId = 8;  // a customer
inline constexpr uint32_t kUserCount = 8;

inline constexpr uint32_t kAdministrationGroupId = 1;
inline constexpr uint32_t kReportReadersGroupId = 2;
inline constexpr uint32_t kOwnDefectsGroupId = 3;
inline constexpr uint32_t kLeadsGroupId = 4;
inline constexpr uint32_t kViewersGroupId = 5;
inline constexpr uint32_t kStaffGroupId = 6;
inline constexpr uint32_t kOddGroupId = 7;
inline constexpr uint32_t kGroupCount = 7;

inline constexpr uint32_t kPublicFilterId = 1;
inline constexpr uint32_t kAlicePrivateFilterId = 2;
inline constexpr uint32_t kSharedFilterId = 3;
inline constexpr uint32_t kCarolGroupFilterId = 4;
inline constexpr uint32_t kStaffGroupFilterId = 5;
inline constexpr uint32_t kDaveOnlyFilterId = 6;

inline constexpr uint32_t kLabConfigId = 1;

inline constexpr uint32_t kDefectCount = 46;      // in the table, the deleted one included
inline constexpr uint32_t kLiveDefectCount = 45;
inline constexpr uint32_t kDeletedDefect = 46;
inline constexpr uint32_t kCarolReportedCount = 5;  // live defects she reported
inline constexpr uint32_t kCarolVisibleCount = 4;
inline constexpr uint32_t kCarolHiddenDefect = 45;
inline constexpr uint32_t kAnnTwiceDefect = 38;         // two of its entries are Ann's
inline constexpr uint32_t kStaffHiddenAnnDefect = 43;   // Ann reported it; Staff's filter hides it
inline constexpr uint32_t kAnnVisibleDefectCount = 2;   // live defects Ann reported: 38, 43

// The rest of each summary is " <n>".
inline constexpr const char* kWebTestSummaryTopics[8] = {
    "Search misses words",   "Report prints blank pages", "Export drops accents",
    "Login page misspelled", "List sorts dates as text",  "Help opens the wrong page",
    "Crash on empty report", "Filter ignores the product",
};

}  // namespace webtest

// Makes the project at path with clock's dates (its wall time must lie more than 100 days after
// 1 January 1904). True when made.
bool MakeWebTestProject(const std::string& path, std::string* error = nullptr,
                        platform::Clock& clock = platform::SystemClock());
