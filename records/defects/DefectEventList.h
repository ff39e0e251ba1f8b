// A defect's history and what it makes of the defect. The events of a defect (DefectEvent.h) stand
// in one list in history order; the defect's workflow fields (who it is assigned to, who fixed,
// verified, closed, estimated and released it, the hours, the versions) and its state are never
// set on their own but rebuilt from that list, so they always say what the history says.
//
//   CDefectEventList events;          // owned by the defect, as are the events in it
//   DefectWorkflow workflow;          // the defect's workflow fields, as a new defect has them
//   events.PlaceEvent(event);         // the defect's AddEvent, after it took ownership
//   workflow.RebuildWorkflow(events, owner);
//
// History order. A history is one sequence: it is stored as it stands and read back as it was
// stored, and nothing but an added, removed or re-dated event ever changes it. Only a new event
// needs a place. Every event has a day to go by: its own, or, for an event without a date, the day
// of the dated event before it in the history (standing behind that event, made when it was), or
// before every day when no dated event precedes it. A new event with a date goes behind every
// event whose day is earlier than its own and every event of its own day that was made before it
// (its serial is lower), an undated event counting by the day and serial it stands on; it goes
// behind the last such event, in front of the rest. So events of
// one day keep the order in which they were made in this run of the program, an undated event
// stays among the days around it, and an event made today lands behind the whole history of
// earlier days. A new event without a date has no day to go by: it goes before the first event
// whose kind ranks above its own (EventTypeRank, the natural course of a defect's life), and then
// stands where it was put. A history stored by an older program may hold days out of order; the
// rule still gives one place (behind the last event that goes before the new one), so such a
// history is kept as it is and a new event of today still lands last.
//
// Rebuilding. The fields that add up over several events (the hours to fix) or that only a
// release sets are reset first; then every event is applied in list order, so later events
// overwrite what earlier ones set; then the state follows from the whole list.
//
// Only the GUI thread uses these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/ObjectList.h"
#include "records/defects/DefectEvent.h"

class CCountedString;
class IDBDoc;

// The workflow state of a defect (16-bit). The values are the record ids of the six fixed items
// of the 'stat' pick list.
enum DefectState : int16_t {
    kStateOpen = 1,
    kStateFixed = 2,
    kStateFailedVerification = 3,
    kStatePassedVerification = 4,  // passed verification and thereby closed
    kStateClosed = 5,
    kStateReopened = 6,
};

// The rank by which a new event without a date finds its place: open 1, assign 2, comment 3,
// estimate 4, fix 5, verify 6, close 7, re-open 8, release notes 9; type 0 ranks 0. Any other
// type ranks 10,
// behind every known kind, so an event of an unknown kind without a date goes to the end.
int16_t EventTypeRank(int16_t type);

// What a history says of its defect.
struct DerivedDefectState {
    DefectState state = kStateOpen;
    // The user of the last assign event in the list, 0 when there is none. Later fixes,
    // verifications, closings and re-openings do not clear it.
    uint32_t assignedTo = 0;
};

// The events of one defect in history order: pointers to CDefectEvent objects, 1-based.
//
// The list never deletes an event, not even when it is destroyed: the defect that owns the list
// owns the events in it and deletes them. A null pointer in the list (only the array's own
// inserts can put one there) is passed over by every operation below.
class CDefectEventList : public CObjectList {
public:
    CDefectEventList() = default;
    // Frees the pointers only.
    ~CDefectEventList() override = default;

    // The event at index, null when index is outside 1..count.
    CDefectEvent* GetEvent(uint32_t index) const {
        return static_cast<CDefectEvent*>(GetValueAt(index));
    }

    // Where PlaceEvent would put event (see the top of this file), 1..count+1.
    uint32_t PlaceOf(const CDefectEvent& event) const;

    // Puts a new event into the list at its history place and answers the index it took, 0 for a
    // null event (nothing inserted). The list does not take ownership. When memory runs out the
    // plain integer 1 is thrown and the list is unchanged.
    uint32_t PlaceEvent(CDefectEvent* event);

    // Puts event behind every event: a history read or handed over as one sequence keeps it.
    // Answers the index, 0 for a null event; runs out of memory as PlaceEvent.
    uint32_t AppendEvent(CDefectEvent* event);

    // Puts a sequence of events (another history's copies, or what one line of an import gives)
    // into this history, keeping that sequence: each event goes where a new event of the day it
    // has in the sequence would go (an undated one on the day of the dated event before it there,
    // before every day when none is), never in front of the event before it in the sequence. So
    // a merged history holds both sequences, each as it was, interleaved by their days. Runs out
    // of memory as PlaceEvent, with the events placed so far left in the list.
    void PlaceSequence(const std::vector<CDefectEvent*>& sequence);

    // The state of the history: Open to start with; a fix makes it Fixed, a failed verification
    // Failed verification, a passed one Passed verification (a verification that passed with the
    // customer still to verify leaves it), a closing Closed, a re-opening Re-opened; the other
    // kinds leave it. With the user of the last assign event.
    DerivedDefectState DeriveDefectState() const;
};

// A version of the workflow. It refers to the text that holds it, the version of the event that
// set it or a defect's own, instead of holding a copy: a project holds many defects, most with
// versions. Read, it is that text; the rule of releaseNotes below holds for it too.
class WorkflowVersion {
public:
    WorkflowVersion() = default;
    explicit WorkflowVersion(const std::string& text) : text_(&text) {}

    const std::string& Text() const { return *text_; }
    operator const std::string&() const { return *text_; }
    bool empty() const { return text_->empty(); }
    size_t size() const { return text_->size(); }
    const char* c_str() const { return text_->c_str(); }
    // No version.
    void clear() { text_ = &Empty(); }

    friend bool operator==(const WorkflowVersion& version, std::string_view text) {
        return version.Text() == text;
    }

private:
    static const std::string& Empty();

    const std::string* text_ = &Empty();
};

// The fields of a defect that its events set, as a value. A new defect has them as built here
// (Clear gives the same values). The defect keeps one of these beside its event list.
//
// Versions hold at most kEventVersionLength bytes (the events they come from hold no more).
// releaseNotes points at the notes of the release event that set it and is valid only while that
// event lives: the owner of the events clears or rebuilds these fields whenever it removes or
// deletes events.
struct DefectWorkflow {
    // (Laid by size, without holes: every defect holds one.)
    WorkflowVersion versionFixed;
    WorkflowVersion estimatedVersion;
    WorkflowVersion versionReleased;
    // The sum of the positive hours of every fix; kHoursNotGiven while no fix gave any.
    double hoursToFix = kHoursNotGiven;
    double estimatedHours = kHoursNotGiven;
    // Of the release: not owned; null when there is no release.
    const CCountedString* releaseNotes = nullptr;

    uint32_t assignedTo = 0;
    uint32_t dateAssigned = kDateNotSet;

    uint32_t fixedBy = 0;
    uint32_t dateFixed = kDateNotSet;
    // Of the fix and the closing: a 'reso' pick-list item id, 0 for none.
    uint32_t resolution = 0;

    uint32_t verifiedBy = 0;
    uint32_t dateVerified = kDateNotSet;

    uint32_t closedBy = 0;
    uint32_t dateClosed = kDateNotSet;
    uint32_t closeResolution = 0;

    uint32_t estimatedBy = 0;
    uint32_t dateEstimated = kDateNotSet;
    uint32_t estimatedCompletionDate = kDateNotSet;

    uint32_t releasedBy = 0;
    uint32_t dateReleased = kDateNotSet;

    DefectState state = kStateOpen;
    // The defect is assigned to the user logged in to the project.
    uint8_t assignedToMe = 0;
    // Of the fix.
    uint8_t affectsDocumentation = 0;
    uint8_t affectsTestPlan = 0;
    uint8_t released = 0;

    // Every field back to its value in a new defect: nobody assigned (and not to me), no fix,
    // verification, closing, estimate or release, hours kHoursNotGiven, state Open.
    void Clear();

    // Copies one event into the fields; fields the event's kind does not name stay as they are.
    //   assign    assigned to and date assigned from the event. While a user is logged in to
    //             owner's project, assigned-to-me says whether the event's user is that user;
    //             without an owner, or while nobody is logged in, it stays as it is.
    //   fix       fixed by, date fixed, version fixed, resolution and the two affects flags from
    //             the event; hours above 0 are added to the hours to fix (which start from the
    //             event's hours while none were given). Unassigns.
    //   verify    verified by and date verified; a passed verification also sets closed by and
    //             date closed. Unassigns.
    //   close     closed by, date closed, resolution and close resolution. Unassigns.
    //   re-open   clears the resolutions and who fixed, verified and closed it with their dates
    //             (the hours, version fixed and affects flags stay). Unassigns.
    //   estimate  estimated by, date estimated, completion date, hours and version.
    //   release   released, version released, released by, date released, and the release notes
    //             point at the event's notes.
    //   comment and any other type: nothing.
    // Unassigning sets assigned to 0, date assigned not set and assigned-to-me 0: a defect
    // assigned to nobody is not assigned to the logged-in user either. The state is not touched
    // (RebuildWorkflow derives it from the whole list).
    void ApplyEvent(const CDefectEvent& event, IDBDoc* owner);

    // Makes the fields say what events says: resets the hours to fix and every release field,
    // applies every event in list order, then takes the state from DeriveDefectState. Fields no
    // event of the list sets keep their values; a caller that removed events calls Clear first.
    void RebuildWorkflow(const CDefectEventList& events, IDBDoc* owner);
};

// A defect's status text, the one place it is built: the state's text, then ", assigned to " and
// assigneeName while assigned is not 0, or ", not assigned" while it is 0 and the state is
// neither passed verification nor closed. Its callers differ only in how they name the assignee
// (GetDefectStatusText below, CDefectRecord::GetStatusText).
std::string DefectStatusText(int16_t state, uint32_t assigned, std::string_view assigneeName);

// The status line of a defect window: the state's text, then ", assigned to " and the assignee's
// name first name first ("Fixed, assigned to Ann Lee"; "Unknown" when the project has no such
// user), or ", not assigned" while nobody is assigned and the state is neither passed
// verification nor closed ("Open, not assigned"; "Closed" alone). Empty without a document.
//
// assigned is the defect's assigned-to field, which the events clear on a fix, verification,
// closing or re-opening; DeriveDefectState's assignedTo still names the last assign event's user
// and would call a fixed defect assigned.
void GetDefectStatusText(IDBDoc* document, int16_t state, uint32_t assigned, std::string& out);
