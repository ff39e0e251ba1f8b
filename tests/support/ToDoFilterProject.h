// MakeToDoFilterProject: the web test project (MakeWebTestProject, whose ids all stay) with what
// the to-do and filter pages need on top, added after everything it holds by the project
// document's own code:
//
//   group 8 "Readers": every right but 18 (add filters), 20 (edit filters), 42 (add to-do tasks)
//     and 44 (edit to-do tasks); user 9 rita / "ritapw" in it. She may view filters and tasks.
//   group 9 named `</option><svg onload=alert(6)>`, every right, no members
//   'prio' item `<b onmouseover=alert(5)>x`, after the list's own items
//   filters ('dflt'; owner; sharing), each narrowing the defect numbers to 1..20:
//     7 "Alice shared" alice Shared, 8 "Bob private" bob Private, 9 "Bob public" bob Public,
//     10 "Bob shared" bob Shared
//   defects: 47 assigned to alice and without any reported-by entry (its mirror page has no
//     entry details); 48 reported by demo and assigned to carol, whom her group hides it from
//   tasks ('task'):
//     1 alice's "Call the printer vendor": Open, audience 1 (anybody may see it), priority 1,
//       needed by 10 days after now, version needed "2.0", description "Ask about toner."
//     2 alice's "Hold the release notes": On Hold
//     3 alice's "Read the long notes": Open, its description kLongDescriptionBytes bytes of
//       lines that end in CR
//     4 bob's "Bob's own reminder": Open, audience 3 (only bob)
//   Every task's kind is 2 ("Reminder").
//
// So alice's to-do list holds tasks 1, 2 and 3 and a mirror of each live defect assigned to her
// (the 12 of the web test project and 47); carol's holds no mirror of 48.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "support/WebTestProject.h"

namespace webtest {

inline constexpr uint32_t kReadersGroupId = 8;
inline constexpr uint32_t kHostileGroupId = 9;
inline constexpr const char* kHostileGroupName = "</option><svg onload=alert(6)>";
inline constexpr const char* kHostilePriorityName = "<b onmouseover=alert(5)>x";
inline constexpr uint32_t kRitaId = 9;

inline constexpr uint32_t kAliceSharedFilterId = 7;
inline constexpr uint32_t kBobPrivateFilterId = 8;
inline constexpr uint32_t kBobPublicFilterId = 9;
inline constexpr uint32_t kBobSharedFilterId = 10;

inline constexpr uint32_t kAliceNoEntryDefect = 47;
inline constexpr uint32_t kCarolHiddenAssignedDefect = 48;

inline constexpr uint32_t kAliceOpenTaskId = 1;
inline constexpr uint32_t kAliceOnHoldTaskId = 2;
inline constexpr uint32_t kAliceLongTaskId = 3;
inline constexpr uint32_t kBobTaskId = 4;
inline constexpr size_t kLongDescriptionBytes = 5000;

}  // namespace webtest

// Makes the project at path with clock's dates; true when made. Fails as MakeWebTestProject does.
bool MakeToDoFilterProject(const std::string& path, std::string* error = nullptr,
                           platform::Clock& clock = platform::SystemClock());
