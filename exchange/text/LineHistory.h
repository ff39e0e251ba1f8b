// The history one line of a delimited file gives its defect: the events its columns made, filed
// into the defect. The import (DelimitedImport.h) converts the columns into a LineEvents, sets the
// people's ids once they are stored, and hands it here.
//
//   LineEvents line;                  // at most one event of each kind, from the columns
//   line.status = kStateFixed;        // the state the Status column names, 0 without one
//   FileLineHistory(defect, line);    // every event the line made, now the defect's
//
// A line without a status is filed as its columns read: each event by its date (an undated one
// by its kind's rank), in the order estimate, fix, comment, verification, close, release notes,
// assignment; a close that repeats a passed verification (one person, one day that reads) is
// left out, for the verification closed the defect.
//
// A line with a status keeps one rule: the status only adds to what the line gives, and never
// takes from it.
//  - Every value the line gives stays: each person, day, version, resolution and notes of its
//    assignment, fix, verification and close comes back from the defect as the line wrote it.
//  - The status is reached: the defect ends in the state the status names, assigned to the
//    line's assignee where it names one and to nobody where it does not.
//  - The placement rule decides where an event lands (CDefectEventList::PlaceEvent in
//    records/defects/DefectEventList.h): by day, and on one day by the order the events were made
//    in; an event without a day by its kind's rank. So to reach the status the filing may drop a
//    close the verification itself made, make a re-opening, or add an event of the status's kind
//    without a person, and it may give an event it adds or moves the day of its latest neighbour
//    and make it after that neighbour. It never gives an event a person, and moves a day the
//    line gave only where every field still reads as the line wrote it.
// The line is read as an export writes it: under a closed status its Resolution is its close's,
// and under a passed one a closer without a verifier is the verifier too. The readings of an
// export's line (FileByStatus in LineHistory.cpp) are tried first; where they lose a value or miss
// the status, the status's event is moved or added on its neighbour's day; where no such way keeps
// every value and reaches the status, a search tries every order of the line's assignment, fix,
// verification and close (and the status's event), every day the line gives them for one without
// a day, and every result of the verification. The first that keeps every value and reaches the
// status wins; else one that keeps every value; else the one that loses fewest values, then
// misses least of the status: where the values a line gives rule its status out, the values win
// and the state comes as near as they allow. A re-opening the status did not name is made only where the
// line cannot be filed as its columns read.
//
// A comment or release note of the day of a fix, verification or close is filed after them, as
// it is without a status.
//
// Only the GUI thread uses these.
#pragma once

#include <cstdint>
#include <memory>

#include "records/defects/DefectEvent.h"

class CDefectRecord;

// The events one line gives, before they are filed; each null where the line gives none.
struct LineEvents {
    std::unique_ptr<CAssignEvent> assign;
    std::unique_ptr<CEstimateEvent> estimate;
    std::unique_ptr<CFixEvent> fix;
    std::unique_ptr<CCommentEvent> comment;
    std::unique_ptr<CVerifyEvent> verify;
    std::unique_ptr<CCloseEvent> close;
    std::unique_ptr<CReleaseNotesEvent> release;
    // The state the line's status names (DefectState); 0 where the line shows none.
    int16_t status = 0;
    // The status names an assignee.
    bool statusAssigned = false;
    // A fix column other than the resolution gave the fix something.
    bool fixShown = false;
};

// Files every event of line into defect by the rules above, the assignment among them; line's
// events are the defect's or gone afterwards.
void FileLineHistory(CDefectRecord& defect, LineEvents& line);
