// The history one line of a delimited file gives its defect: the events its columns made, filed
// into the defect. The import (DelimitedImport.h) converts the columns into a LineEvents, sets the
// people's ids once they are stored, and hands it here.
//
//   LineEvents line;                  // at most one event of each kind, from the columns
//   line.status = kStateFixed;        // the state the Status column names, 0 without one
//   FileLineHistory(defect, line);    // every event the line made, now the defect's
//
// A line is filed as one sequence of its events, chosen here and put into the defect as chosen.
// The defect's history keeps its own sequence, and the line's events go among its events by their
// days, behind every event of the history of their day or an earlier one (they are made after
// them) and never in front of the line's event before them; an event without a day stands beside
// the line's event before it, and one that leads the line goes behind the whole history, as news
// of it, with the rest of the line after it.
//
// A line without a status is filed as its columns read, whatever their order: its steps by their
// days, and on one day or without a day in the course fix, verification, close, assignment; a
// step without a day goes in front of the first step with a day whose kind comes later in that
// course. The estimate, each comment and each release note come after the steps of their day,
// and behind every step where they have no day, so that no note decides where a step goes. A
// close that repeats a passed verification (one person, one day that reads) is left out, for the
// verification closed the defect.
//
// A line with a status keeps one rule: the status only adds to what the line gives, and never
// takes from it.
//  - Every value the line gives stays: each person, day, version, resolution and notes of its
//    assignment, fix, verification and close comes back from the defect as the line wrote it.
//  - The status is reached: the defect ends in the state the status names, assigned to the
//    line's assignee where it names one and to nobody where it does not.
//  - To reach the status the filing may drop a close the verification itself made, make a
//    re-opening, or add an event of the status's kind without a person. It never gives an event a
//    person, and gives a day the line left out only where the line goes into a history, to stand
//    an event among the history's days.
// The line is read as an export writes it: under a closed status its Resolution is its close's,
// and under a passed one a closer without a verifier is the verifier too. The reading of an
// export's line (FileByStatus in LineHistory.cpp) is tried first; where it loses a value or misses
// the status, a search tries every sequence the line's days allow: every order of the line's
// assignment, fix, verification and close (and the status's event) that keeps their days in
// order, each event without a day anywhere among them (where the line goes into a history, also
// on one of the line's days or the history's last), and every result of the verification. The
// first that keeps every value and reaches the status wins; else one that keeps every value;
// else the one that loses fewest values, then misses least of the status: where the values a line
// gives rule its status out, the values win and the state comes as near as they allow. A
// re-opening the status did not name is made only where the line cannot be filed as its columns
// read. The estimate and the notes are filed as without a status.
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
