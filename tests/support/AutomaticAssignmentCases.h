// The automatic assignment's cases, one table that the defect window's tests and the web defect
// page's tests both run, so that the desktop and the web are held to the same answers. Each
// side resolves the people against its own project: the named user is a user other than the
// saver and the earlier assignee; "who entered it" is the logged-in user that adds the defect.
#pragma once

#include <cstdint>

#include "records/defects/AutomaticAssignment.h"

namespace assignmentcases {

// What the saved defect is before the save.
enum class Start {
    kNew,                 // added by this save
    kFixedAfterAssign,    // assigned to the earlier assignee, then fixed by them: unassigned
    kClosedAfterAssign,   // the same, then closed
};

// Who the save gives the defect to.
enum class Expect { kNobody, kNamedUser, kEnteredBy, kEarlierAssignee };

struct Case {
    const char* what;
    uint16_t newRule;    // the project's rule for new defects (0 none, 1 who entered, 2 named)
    uint16_t afterRule;  // the rule after events (0 none, kAfterEvent...)
    Start start;
    bool addSingle;      // the window's add-single mode; the web has none and skips the row
    Expect expect;
};

inline constexpr Case kCases[] = {
    {"new, the named user", 2, 0, Start::kNew, false, Expect::kNamedUser},
    {"new in add-single, the named user", 2, 0, Start::kNew, true, Expect::kNamedUser},
    {"new, who entered it", 1, 0, Start::kNew, false, Expect::kEnteredBy},
    {"new, no rule", 0, kAfterEventToNamedUser, Start::kNew, false, Expect::kNobody},
    {"changed, its last assignee", 0, kAfterEventKeepAssignment, Start::kFixedAfterAssign, false,
     Expect::kEarlierAssignee},
    {"changed, the named user", 0, kAfterEventToNamedUser, Start::kFixedAfterAssign, false,
     Expect::kNamedUser},
    {"changed, no rule", 0, 0, Start::kFixedAfterAssign, false, Expect::kNobody},
    {"closed, left alone", 0, kAfterEventKeepAssignment, Start::kClosedAfterAssign, false,
     Expect::kNobody},
};

}  // namespace assignmentcases
