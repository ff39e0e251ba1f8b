/*
 * Keeps a defect's events in history order and replays them into its state and workflow fields. An
 * event gets its place from its date and serial, or from a rank by type when it has no date; a
 * whole sequence is merged so that its own order survives. The replay runs from the first event to
 * the last, so a later event overrides what an earlier one set, and the fixing hours add up.
 * Results therefore depend on the list being in order before the workflow is rebuilt. The last
 * functions turn a state and an assignee into a line of status text.
 */
#include "records/defects/DefectEventList.h"

#include <algorithm>
#include <iterator>

#include "core/containers/Compare.h"
#include "core/containers/Messages.h"
#include "core/services/IDBDoc.h"
#include "core/store/FileFormat.h"
#include "records/defects/ClosedState.h"
#include "records/project/UserRecord.h"

namespace {

// Indexed by type code 0..9.
constexpr int16_t kEventTypeRanks[] = {0, 1, 2, 5, 6, 7, 8, 4, 3, 9};
// One above the highest rank in the table, so an event of an unknown type goes behind those of
// known types.
constexpr int16_t kUnknownTypeRank = 10;

// The day an event goes by in a history, with the serial that orders it within that day: its
// own date and serial, or for an undated event those of the dated event before it. `dated` false
// is the place before every day.
struct HistoryDay {
    bool dated = false;
    uint32_t date = kDateNotSet;
    uint32_t serial = 0;

    static HistoryDay Of(const CDefectEvent& event) {
        return {true, event.GetDate(), event.GetSerial()};
    }
};

// Whether an event of day `present` goes before one of day `added`; level (a copy of the same
// event) counts as before, so the added one goes behind.
bool NotAfter(const HistoryDay& present, const HistoryDay& added) {
    // Holds even when the added event has no day either, so undated events at the head of the list
    // stay ahead of it.
    if (!present.dated) return true;
    if (!added.dated) return false;
    const int days = CompareDateTimes(present.date, added.date, false);
    if (days != 0) return days < 0;
    return present.serial <= added.serial;
}

// The index behind the last event of the list that goes before an event of day `added`.
uint32_t PlaceOfDay(const CDefectEventList& list, const HistoryDay& added) {
    uint32_t place = 1;
    HistoryDay day;
    // Indexes are 1-based. The scan runs to the end instead of stopping at the first later event,
    // so the last match decides. With events dated 10, undated and 20, a new one dated 15 gets
    // place 3: the undated event counts as day 10 and stays with its predecessor.
    for (uint32_t i = 1; i <= list.Count(); ++i) {
        const CDefectEvent* present = list.GetEvent(i);
        if (present == nullptr) continue;
        if (present->GetDate() != kDateNotSet) day = HistoryDay::Of(*present);
        if (NotAfter(day, added)) place = i + 1;
    }
    return place;
}

}  // namespace

int16_t EventTypeRank(int16_t type) {
    // Both bounds are checked because the code is signed and indexes the table directly.
    if (type < 0 || type >= int16_t(std::size(kEventTypeRanks))) return kUnknownTypeRank;
    return kEventTypeRanks[type];
}

// An undated event ignores the dates in the list and goes before the first event of a higher rank,
// behind those of its own rank. An undated fix (rank 5) added to assign (2), estimate (4), verify
// (6) gets index 3; with no higher rank present the index is Count() + 1.
uint32_t CDefectEventList::PlaceOf(const CDefectEvent& event) const {
    if (event.GetDate() != kDateNotSet) return PlaceOfDay(*this, HistoryDay::Of(event));
    const int16_t rank = EventTypeRank(event.GetType());
    uint32_t index = 1;
    for (; index <= Count(); ++index) {
        const CDefectEvent* present = GetEvent(index);
        if (present != nullptr && EventTypeRank(present->GetType()) > rank) break;
    }
    return index;
}

uint32_t CDefectEventList::PlaceEvent(CDefectEvent* event) {
    if (event == nullptr) return 0;
    return InsertAt(1, PlaceOf(*event), &event);
}

uint32_t CDefectEventList::AppendEvent(CDefectEvent* event) {
    if (event == nullptr) return 0;
    return InsertAt(1, kEndIndex, &event);
}

void CDefectEventList::PlaceSequence(const std::vector<CDefectEvent*>& sequence) {
    HistoryDay day;
    uint32_t previous = 0;
    for (CDefectEvent* copy : sequence) {
        if (copy == nullptr) continue;
        if (copy->GetDate() != kDateNotSet) day = HistoryDay::Of(*copy);
        // An undated copy reuses the day of the dated copy before it. The lower bound previous + 1
        // keeps the sequence's order even where its dates run backwards: merging 20 then 5 into a
        // list of 10 and 30 puts 20 at place 2 and 5 at place 3, not at 1.
        const uint32_t place = std::max(PlaceOfDay(*this, day), previous + 1);
        previous = InsertAt(1, place, &copy);
    }
}

// The last event that sets a state wins; estimates, comments and releases leave it alone. A
// verification passed with the customer still to verify also keeps the earlier state. The assignee
// is that of the last assignment, whatever follows it.
DerivedDefectState CDefectEventList::DeriveDefectState() const {
    DerivedDefectState derived;
    for (uint32_t i = 1; i <= Count(); ++i) {
        const CDefectEvent* event = GetEvent(i);
        if (event == nullptr) continue;
        switch (event->GetType()) {
            case kEventAssign:
                derived.assignedTo = event->GetUser();
                break;
            case kEventFix:
                derived.state = kStateFixed;
                break;
            case kEventVerify:
                if (const auto* verify = dynamic_cast<const CVerifyEvent*>(event)) {
                    if (verify->GetResult() == kVerifyFailed) {
                        derived.state = kStateFailedVerification;
                    } else if (verify->GetResult() == kVerifyPassed) {
                        derived.state = kStatePassedVerification;
                    }
                }
                break;
            case kEventClose:
                derived.state = kStateClosed;
                break;
            case kEventReopen:
                derived.state = kStateReopened;
                break;
            default:
                break;
        }
    }
    return derived;
}

// One shared empty string with static lifetime, so the returned reference does not dangle.
const std::string& WorkflowVersion::Empty() {
    static const std::string none;
    return none;
}

void DefectWorkflow::Clear() {
    *this = DefectWorkflow();
}

namespace {

void Unassign(DefectWorkflow& workflow) {
    workflow.assignedTo = 0;
    workflow.dateAssigned = kDateNotSet;
    workflow.assignedToMe = 0;
}

}  // namespace

void DefectWorkflow::ApplyEvent(const CDefectEvent& event, IDBDoc* owner) {
    const uint32_t user = event.GetUser();
    const uint32_t date = event.GetDate();
    // The type code says which kind an event is; the casts check it, so an event whose class
    // does not match its code changes only what its code alone allows.
    switch (event.GetType()) {
        case kEventAssign: {
            assignedTo = user;
            dateAssigned = date;
            const uint32_t me = owner != nullptr ? owner->GetCurrentUserId() : 0;
            // Without a current user the flag keeps its previous value.
            if (me != 0) assignedToMe = user == me ? 1 : 0;
            break;
        }
        case kEventFix:
            fixedBy = user;
            dateFixed = date;
            // A fix, verification, closing or re-opening ends the current assignment; a later
            // assign event sets it again.
            Unassign(*this);
            if (const auto* fix = dynamic_cast<const CFixEvent*>(&event)) {
                versionFixed = WorkflowVersion(fix->VersionText());
                resolution = fix->GetResolution();
                affectsDocumentation = fix->GetAffectsDocumentation();
                affectsTestPlan = fix->GetAffectsTestPlan();
                if (fix->GetHours() > 0.0) {
                    // The negative "not given" value must be replaced, not added to: fixes of 2.5
                    // and 1.5 hours give 2.5, then 4.0, where adding to -1.0 would give 3.0. Fixes
                    // with zero or negative hours do not count.
                    hoursToFix = hoursToFix < 0.0 ? fix->GetHours() : hoursToFix + fix->GetHours();
                }
            }
            break;
        case kEventVerify:
            verifiedBy = user;
            dateVerified = date;
            Unassign(*this);
            if (const auto* verify = dynamic_cast<const CVerifyEvent*>(&event)) {
                // Only a full pass also records the closing user and date.
                if (verify->GetResult() == kVerifyPassed) {
                    closedBy = user;
                    dateClosed = date;
                }
            }
            break;
        case kEventClose:
            Unassign(*this);
            if (const auto* close = dynamic_cast<const CCloseEvent*>(&event)) {
                // Replaces the resolution a fix left, while closeResolution holds the closing's
                // own.
                resolution = close->GetResolution();
                closeResolution = close->GetResolution();
            }
            closedBy = user;
            dateClosed = date;
            break;
        // Clears who fixed, verified and closed, and when, but keeps the fixed version, the hours,
        // the estimate and the release fields.
        case kEventReopen:
            Unassign(*this);
            resolution = 0;
            closeResolution = 0;
            fixedBy = 0;
            verifiedBy = 0;
            closedBy = 0;
            dateFixed = kDateNotSet;
            dateVerified = kDateNotSet;
            dateClosed = kDateNotSet;
            break;
        case kEventEstimate:
            estimatedBy = user;
            dateEstimated = date;
            if (const auto* estimate = dynamic_cast<const CEstimateEvent*>(&event)) {
                estimatedCompletionDate = estimate->GetCompletionDate();
                estimatedHours = estimate->GetHours();
                estimatedVersion = WorkflowVersion(estimate->VersionText());
            }
            break;
        case kEventReleaseNotes:
            released = 1;
            if (const auto* release = dynamic_cast<const CReleaseNotesEvent*>(&event)) {
                versionReleased = WorkflowVersion(release->VersionText());
            }
            // Points into the event, which owns the notes, so the pointer is valid only while that
            // event lives.
            releaseNotes = event.GetNotes();
            releasedBy = user;
            dateReleased = date;
            break;
        default:
            break;
    }
}

void DefectWorkflow::RebuildWorkflow(const CDefectEventList& events, IDBDoc* owner) {
    // Hours accumulate, so replaying without this reset would count each fix again. The release
    // fields are reset too, so that no pointer to the notes of a removed event remains. Fields not
    // reset here keep their values unless an event sets them.
    hoursToFix = kHoursNotGiven;
    versionReleased.clear();
    released = 0;
    releaseNotes = nullptr;
    releasedBy = 0;
    dateReleased = kDateNotSet;
    for (uint32_t i = 1; i <= events.Count(); ++i) {
        if (const CDefectEvent* event = events.GetEvent(i)) ApplyEvent(*event, owner);
    }
    // ApplyEvent does not touch the state, so it is derived separately.
    state = events.DeriveDefectState().state;
}

// An assignee is named even in a closed state; without one, a closed state gets no addition.
std::string DefectStatusText(int16_t state, uint32_t assigned, std::string_view assigneeName) {
    std::string text = IndexedText(23200, state);
    if (assigned != 0) {
        text += IndexedText(21200);  // ", assigned to "
        text += assigneeName;
    } else if (!IsClosedState(static_cast<DefectState>(state))) {
        text += IndexedText(21201);  // ", not assigned"
    }
    return text;
}

void GetDefectStatusText(IDBDoc* document, int16_t state, uint32_t assigned, std::string& out) {
    out.clear();
    if (document == nullptr) return;
    std::string name;
    if (assigned != 0) {
        // A record that is not found or is not a user makes the cast give null, which leads to the
        // "Unknown" name below.
        auto* user = dynamic_cast<CUserRecord*>(document->FindRecord(FourCharCode("user"), assigned));
        if (user != nullptr) {
            user->GetFirstLastName(name);
        } else {
            LoadIndexedString(name, 21304, 1);  // "Unknown"
        }
    }
    out = DefectStatusText(state, assigned, name);
}
