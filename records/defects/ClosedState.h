// IsClosedState: whether a defect's workflow state counts as closed. Passing verification closes
// a defect as a close event does, so every question of "is it closed" (greyed rows, the closed
// mark, which events a selection takes, who is assigned new work) asks this one place.
//
//   if (IsClosedState(defect.GetState())) ...   // closed, or passed verification
#pragma once

#include "records/defects/DefectEventList.h"

inline bool IsClosedState(DefectState state) {
    return state == kStatePassedVerification || state == kStateClosed;
}
