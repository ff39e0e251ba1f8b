// Who a defect is given to automatically when it is saved while assigned to nobody: one rule for
// the desktop's defect window and the web's defect page.
//
//   if (uint32_t user = AutomaticAssignee(document.ProjectInfo(), defect, isNew))
//       defect.AddEvent(std::make_unique<CAssignEvent>(user, now));
//
// A defect already assigned, passed verification or closed is left alone. A new defect follows
// the project's rule for new defects (1 the user who entered it, 2 the named user); a changed one
// the rule after events (1 the user of its last assign event, 2 the user who entered it, 3 the
// named user). Any other rule value assigns nobody.
#pragma once

#include <cstdint>

class CDefectEvent;
class CDefectRecord;
class CProjectInfo;

inline constexpr uint16_t kAfterEventKeepAssignment = 1;
inline constexpr uint16_t kAfterEventToEnteredBy = 2;
inline constexpr uint16_t kAfterEventToNamedUser = 3;

// The last assign event in history order, or null.
const CDefectEvent* LastAssignEvent(const CDefectRecord& defect);

// The user the save gives the defect to; 0 for nobody.
uint32_t AutomaticAssignee(const CProjectInfo& info, const CDefectRecord& defect, bool newDefect);
