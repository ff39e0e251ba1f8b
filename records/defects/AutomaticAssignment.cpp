/*
 * Picks a user id for a defect that nobody holds, from the project's settings and the defect's own
 * history, and changes neither. The guards for assigned and closed defects come before the rules.
 */
#include "records/defects/AutomaticAssignment.h"

#include "records/defects/ClosedState.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ProjectInfo.h"

namespace {

constexpr uint16_t kNewToEnteredBy = 1;
constexpr uint16_t kNewToNamedUser = 2;

}  // namespace

const CDefectEvent* LastAssignEvent(const CDefectRecord& defect) {
    const CDefectEvent* last = nullptr;
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        const CDefectEvent* event = defect.GetEvent(n);
        if (event != nullptr && event->GetType() == kEventAssign) last = event;
    }
    return last;
}

uint32_t AutomaticAssignee(const CProjectInfo& info, const CDefectRecord& defect, bool newDefect) {
    if (defect.GetAssignedToRecord() != nullptr) return 0;
    if (IsClosedState(defect.GetState())) return 0;
    if (newDefect) {
        // Each case returns, so a new defect never reaches the rules after events, which number
        // their choices differently: 1 is the enterer here but the last assignee there.
        switch (info.NewDefectAssignment()) {
            case kNewToEnteredBy: return defect.GetEnteredBy();
            case kNewToNamedUser: return info.NewDefectAssignee();
            default: return 0;
        }
    }
    switch (info.AfterEventAssignment()) {
        case kAfterEventKeepAssignment: {
            // An unassigned defect can still have assign events in its history; without one the
            // answer is 0.
            const CDefectEvent* last = LastAssignEvent(defect);
            return last != nullptr ? last->GetUser() : 0;
        }
        case kAfterEventToEnteredBy: return defect.GetEnteredBy();
        case kAfterEventToNamedUser: return info.AfterEventAssignee();
        default: return 0;
    }
}
