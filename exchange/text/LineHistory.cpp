#include "exchange/text/LineHistory.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"

namespace {

bool IsEmptyText(const CCountedString* text) {
    return text == nullptr || text->GetText() == nullptr || text->GetText()[0] == '\0';
}

// A close with nothing of its own beside a verification by the same person on the same day
// (or both without one): the close a passed verification makes, as an export writes it.
bool RepeatsVerification(const CCloseEvent& close, const CVerifyEvent& verify) {
    return close.GetUser() == verify.GetUser() && close.GetDate() == verify.GetDate() &&
           close.GetResolution() == 0 && IsEmptyText(close.GetNotes());
}

// An event that names neither a person nor a day: all that a re-opening leaves of a fix or a
// close in the fields (a fix's version, hours and notes, a close's notes).
bool LeftByReopening(const CDefectEvent* event) {
    return event != nullptr && event->GetUser() == 0 && event->GetDate() == kDateNotSet;
}

bool MovesTheState(int16_t type) {
    return type == kEventFix || type == kEventVerify || type == kEventClose || type == kEventReopen;
}

// One way of filing a line: its events in the order they are added to the defect, with the days,
// serials and results the filing gave them, and the events the filing made.
struct Plan {
    std::vector<CDefectEvent*> order;
    std::vector<std::unique_ptr<CDefectEvent>> made;
    // A re-opening the status does not name.
    bool madeReopening = false;

    template <class Event>
    Event* Make(std::unique_ptr<Event> event) {
        Event* raw = event.get();
        made.push_back(std::move(event));
        return raw;
    }
    bool Holds(const CDefectEvent* event) const {
        return event != nullptr && std::find(order.begin(), order.end(), event) != order.end();
    }
};

// The defect's events as they stand, then the plan's placed as AddEvent places them.
class CPlannedHistory {
public:
    CPlannedHistory(const CDefectRecord& defect, const std::vector<CDefectEvent*>& added) {
        for (uint32_t i = 1; i <= defect.GetEventCount(); ++i) {
            CDefectEvent* event = defect.GetEvent(i);
            events_.InsertAt(1, events_.Count() + 1, &event);
        }
        for (CDefectEvent* event : added) events_.PlaceEvent(event);
        workflow_.RebuildWorkflow(events_, nullptr);
    }
    const DefectWorkflow& Workflow() const { return workflow_; }
    // The last event of type, null when there is none.
    const CDefectEvent* Last(int16_t type) const {
        for (uint32_t n = events_.Count(); n >= 1; --n) {
            const CDefectEvent* event = events_.GetEvent(n);
            if (event != nullptr && event->GetType() == type) return event;
        }
        return nullptr;
    }

private:
    CDefectEventList events_;
    DefectWorkflow workflow_;
};

// What the line gives of the fields its filing can change, taken before any filing: a workflow
// built from the line's events, each applied once so that none undoes another's, with unset
// fields where the line gives nothing. The fix's resolution is the Resolution column; a passed
// verification's close is the close's where the line names no closer.
struct Given {
    explicit Given(const LineEvents& line) {
        if (line.verify) {
            workflow.ApplyEvent(*line.verify, nullptr);
            if (line.status != kStatePassedVerification) {
                workflow.closedBy = 0;
                workflow.dateClosed = kDateNotSet;
            }
        }
        if (line.close) {
            const uint32_t closedByPass = workflow.closedBy;
            const uint32_t dayOfPass = workflow.dateClosed;
            workflow.ApplyEvent(*line.close, nullptr);
            if (workflow.closedBy == 0) workflow.closedBy = closedByPass;
            if (workflow.dateClosed == kDateNotSet) workflow.dateClosed = dayOfPass;
            if (!IsEmptyText(line.close->GetNotes())) closeNotes = line.close.get();
        }
        workflow.resolution = 0;
        if (line.fix) {
            workflow.ApplyEvent(*line.fix, nullptr);
            if (!IsEmptyText(line.fix->GetNotes())) fixNotes = line.fix.get();
        }
        // A closed defect's Resolution is its close's: the line that gives one gives both.
        if (line.status == kStateClosed) {
            if (workflow.resolution == 0) workflow.resolution = workflow.closeResolution;
            if (workflow.closeResolution == 0) workflow.closeResolution = workflow.resolution;
        }
        if (line.assign) workflow.ApplyEvent(*line.assign, nullptr);
    }

    DefectWorkflow workflow;
    const CDefectEvent* fixNotes = nullptr;
    const CDefectEvent* closeNotes = nullptr;
};

// How far a filing is from the rule: the values of the line it loses, then how much of the
// status (its state, its assignee) it misses.
struct Score {
    int lost = 0;
    int missed = 0;
    bool Perfect() const { return lost == 0 && missed == 0; }
    bool operator<(const Score& other) const {
        return lost != other.lost ? lost < other.lost : missed < other.missed;
    }
};

Score Judge(const CDefectRecord& defect, const LineEvents& line, const Plan& plan, const Given& given) {
    const CPlannedHistory history(defect, plan.order);
    const DefectWorkflow& made = history.Workflow();
    const DefectWorkflow& wanted = given.workflow;
    Score score;
    // A person or resolution of 0, or an unset day, is one the line does not give.
    const auto same = [&](uint32_t DefectWorkflow::*field, uint32_t none) {
        score.lost += wanted.*field != none && made.*field != wanted.*field;
    };
    same(&DefectWorkflow::assignedTo, 0);
    same(&DefectWorkflow::dateAssigned, kDateNotSet);
    same(&DefectWorkflow::fixedBy, 0);
    same(&DefectWorkflow::dateFixed, kDateNotSet);
    score.lost += !wanted.versionFixed.empty() && made.versionFixed.Text() != wanted.versionFixed.Text();
    same(&DefectWorkflow::resolution, 0);
    score.lost += given.fixNotes != nullptr && history.Last(kEventFix) != given.fixNotes;
    same(&DefectWorkflow::verifiedBy, 0);
    same(&DefectWorkflow::dateVerified, kDateNotSet);
    same(&DefectWorkflow::closedBy, 0);
    same(&DefectWorkflow::dateClosed, kDateNotSet);
    same(&DefectWorkflow::closeResolution, 0);
    score.lost += given.closeNotes != nullptr && history.Last(kEventClose) != given.closeNotes;
    score.missed = (made.state != line.status) +
                   (line.statusAssigned ? made.assignedTo == 0 : made.assignedTo != 0);
    return score;
}

// The line read as an export writes it, where it writes two cells as one value: a closed
// defect's Resolution is its close's, and a passed verification closes the defect in its
// verifier's name on its day, so a line that names the closer but no verifier names the verifier.
void ReadAsExported(LineEvents& line) {
    if (line.status == kStateClosed && line.fix && line.close && line.close->GetResolution() == 0) {
        line.close->SetResolution(line.fix->GetResolution());
    }
    // A Resolution alone under a closed status is the close's, as its export would show it.
    if (line.status == kStateClosed && line.fix && !line.fixShown && line.fix->GetResolution() != 0 && !line.close) {
        line.close = std::make_unique<CCloseEvent>(0, kDateNotSet, nullptr, line.fix->GetResolution());
    }
    CCloseEvent* close = line.close.get();
    if (line.status == kStatePassedVerification && close && close->GetUser() != 0 &&
        (!line.verify || line.verify->GetUser() == 0)) {
        if (!line.verify) line.verify = std::make_unique<CVerifyEvent>(0, kDateNotSet, nullptr, kVerifyPassed);
        line.verify->SetUser(close->GetUser());
        if (line.verify->GetDate() == kDateNotSet) line.verify->SetDate(close->GetDate());
    }
}

// A close made to reach a closed status, with no person or day: it takes the line's Resolution,
// which is the close's own in an export.
std::unique_ptr<CCloseEvent> MadeClose(const LineEvents& line) {
    auto close = std::make_unique<CCloseEvent>();
    if (line.fix) close->SetResolution(line.fix->GetResolution());
    return close;
}

// The days, serials and results the line's events came with, given back before each filing is
// tried.
class CKeptEvents {
public:
    explicit CKeptEvents(LineEvents& line) {
        CDefectEvent* const events[] = {line.assign.get(), line.estimate.get(), line.fix.get(),
                                        line.comment.get(), line.verify.get(), line.close.get(),
                                        line.release.get()};
        for (CDefectEvent* event : events) {
            if (event != nullptr) kept_.push_back({event, event->GetDate(), event->GetSerial()});
        }
        verify_ = line.verify.get();
        if (verify_ != nullptr) result_ = verify_->GetResult();
    }
    void Restore() const {
        for (const Kept& kept : kept_) {
            kept.event->SetDate(kept.date);
            kept.event->SetSerial(kept.serial);
        }
        if (verify_ != nullptr) verify_->SetResult(result_);
    }

private:
    struct Kept {
        CDefectEvent* event;
        uint32_t date;
        uint32_t serial;
    };
    std::vector<Kept> kept_;
    CVerifyEvent* verify_ = nullptr;
    uint8_t result_ = 0;
};

// As the columns read, with no status.
Plan PlanAsRead(LineEvents& line) {
    Plan plan;
    CCloseEvent* close = line.close.get();
    // A passed verification closes the defect itself, and an export writes that closing in the
    // close columns: a close of the same person and day with nothing of its own would only take
    // the fix's resolution away. A date that did not read names no day, so a close without one is
    // a close of its own.
    if (close && line.verify && line.verify->GetResult() == kVerifyPassed && close->GetDate() != kDateNotSet &&
        RepeatsVerification(*close, *line.verify)) {
        close = nullptr;
    }
    CDefectEvent* const order[] = {line.estimate.get(), line.fix.get(),     line.comment.get(), line.verify.get(),
                                   close,               line.release.get(), line.assign.get()};
    for (CDefectEvent* event : order) {
        if (event != nullptr) plan.order.push_back(event);
    }
    // A comment or release note of the day of a fix, verification or close came after them,
    // whichever column came first.
    if (line.comment) line.comment->SetSerial(NextEventSerial());
    if (line.release) line.release->SetSerial(NextEventSerial());
    return plan;
}

// The columns give at most one event of each kind, and a history's last fix, verification and
// close are all an export shows of them: what a re-opening cleared (who fixed, verified and
// closed, and when) is gone, while the fix's version and notes and the close's notes stay; a
// verification's result is not written at all. The status says where the history ended, so the
// line's events are filed to end there:
//  - a fix or a close that names neither a person nor a day, where the status names another
//    state, is what a re-opening left: it is filed, then the re-opening, then the rest;
//  - a status of re-opened puts every fix, verification and close of the line before the
//    re-opening, and the assignment after it: on the assignment's day, the re-opening made
//    between them, since events of one day keep the order they were made in;
//  - the verification fails where the status says so, and where a fix follows it without a
//    close that would hide the close a passed one makes; where nothing follows it and the
//    status names neither result, it is a pass that waits for the customer's verification,
//    the one result that leaves the state as it was;
//  - a close that repeats the verification is the verification's own, unless the status says
//    closed or failed verification (a failed one closes nothing, so the close came before it);
//    one with notes or a resolution of its own came first, its notes left from an earlier close;
//  - events of one day keep the order they were made in, which the line does not show: the
//    event of the status's kind is made last, and the assignment after them where the status
//    names an assignee, before them where it names none; comments and release notes after all;
//  - a lone resolution beside a close of the same resolution is the close's, not a fix.
// Days are given only to events whose day the fields no longer show (a re-opening clears them).
Plan FileByStatus(const CDefectRecord& defect, LineEvents& data) {
    Plan plan;
    const int16_t target = data.status;
    const bool reopened = target == kStateReopened;
    CFixEvent* fix = data.fix.get();
    CVerifyEvent* verify = data.verify.get();
    CCloseEvent* close = data.close.get();
    CAssignEvent* assign = data.assign.get();
    if (target != kStateFixed && fix && !data.fixShown && close && fix->GetResolution() == close->GetResolution()) {
        fix = nullptr;
    }
    bool ownClose = false;
    if (close && verify && target != kStateClosed && target != kStateFailedVerification &&
        RepeatsVerification(*close, *verify) && (close->GetDate() != kDateNotSet || target == kStatePassedVerification)) {
        close = nullptr;
        ownClose = true;
    }
    if (verify) {
        if (target == kStateFailedVerification) {
            verify->SetResult(kVerifyFailed);
        } else if (target == kStatePassedVerification || ownClose) {
            verify->SetResult(kVerifyPassed);
        } else if (!reopened) {
            // A close filed after the verification hides the close a passed one makes. Without
            // one, the line shows the verification closed nothing: it failed where a fix came
            // after it, and where nothing did it left the state as it was, as only a pass that
            // waits for the customer's verification does.
            const uint32_t verified = verify->GetDate();
            const auto after = [&](const CDefectEvent* event, int16_t itsState) {
                if (event == nullptr || LeftByReopening(event)) return false;
                if (event->GetDate() == kDateNotSet || verified == kDateNotSet) return true;
                return event->GetDate() > verified || (event->GetDate() == verified && itsState == target);
            };
            if (!after(close, kStateClosed)) {
                verify->SetResult(after(fix, kStateFixed) ? kVerifyFailed : kVerifyPassedCustomerToVerify);
            }
        }
    }

    // A close by the verifier, with nothing of its own, before a failed verification whose fix
    // kept a resolution the close would have cleared, is the close a pass before the failure made.
    CVerifyEvent* earlierPass = nullptr;
    if (target == kStateFailedVerification && close && verify && fix && fix->GetResolution() != 0 &&
        close->GetUser() == verify->GetUser() && close->GetResolution() == 0 && IsEmptyText(close->GetNotes()) &&
        close->GetDate() != kDateNotSet && verify->GetDate() != kDateNotSet && close->GetDate() <= verify->GetDate() &&
        fix->GetDate() != kDateNotSet && close->GetDate() > fix->GetDate()) {
        earlierPass = plan.Make(
            std::make_unique<CVerifyEvent>(close->GetUser(), close->GetDate(), nullptr, kVerifyPassed));
        close = nullptr;
    }
    // So is a close by the verifier, with nothing of its own, on a day before a verification the
    // status says passed: that verification closed nothing, since it would have closed on its own
    // day, so it waited for the customer's.
    if (target == kStatePassedVerification && close && verify && close->GetUser() == verify->GetUser() &&
        close->GetResolution() == 0 && IsEmptyText(close->GetNotes()) && close->GetDate() != kDateNotSet &&
        verify->GetDate() != kDateNotSet && close->GetDate() < verify->GetDate()) {
        earlierPass = plan.Make(
            std::make_unique<CVerifyEvent>(close->GetUser(), close->GetDate(), nullptr, kVerifyPassed));
        close = nullptr;
        verify->SetResult(kVerifyPassedCustomerToVerify);
    }

    // The line's fix, verification and close: those a re-opening undid, and the rest.
    std::vector<CDefectEvent*> undone, rest;
    const auto place = [&](CDefectEvent* event, int16_t itsState) {
        if (event == nullptr) return;
        if (reopened || (target != itsState && LeftByReopening(event))) {
            undone.push_back(event);
        } else {
            rest.push_back(event);
        }
    };
    place(fix, kStateFixed);
    place(verify, target);  // a re-opening leaves nothing of a verification
    place(close, kStateClosed);
    place(earlierPass, kStatePassedVerification);
    // A close on its verification's day came first, unless the status says closed.
    if (close && verify && target != kStateClosed && close->GetDate() == verify->GetDate()) {
        const auto at = [&](CDefectEvent* event) { return std::find(rest.begin(), rest.end(), event); };
        const auto closing = at(close);
        const auto verifying = at(verify);
        if (closing != rest.end() && verifying != rest.end() && verifying < closing) std::iter_swap(verifying, closing);
    }

    // The resolution column is the fix's; a close of another resolution after the fix would have
    // replaced it, so the close came first: on the fix's day where the close's own person and day
    // are those of the verification that passed after them.
    if (close && fix && close->GetResolution() != fix->GetResolution()) {
        const auto closing = std::find(rest.begin(), rest.end(), close);
        const auto fixing = std::find(rest.begin(), rest.end(), fix);
        const bool passed = target == kStatePassedVerification && verify && close->GetUser() == verify->GetUser() &&
                            close->GetDate() == verify->GetDate();
        if (closing != rest.end() && fixing != rest.end() && fixing < closing && fix->GetDate() != kDateNotSet &&
            (close->GetDate() == fix->GetDate() || passed)) {
            close->SetDate(fix->GetDate());
            std::rotate(fixing, closing, closing + 1);
        }
    }

    // Events of one day keep the order they were made in, which the line does not show: the
    // one of the status's kind ended the day.
    const auto ends = [&](const CDefectEvent* event) {
        return (event == fix && target == kStateFixed) || (event == close && target == kStateClosed) ||
               (event == verify && (target == kStatePassedVerification || target == kStateFailedVerification));
    };
    const auto last = std::find_if(rest.begin(), rest.end(), ends);
    if (last != rest.end()) std::rotate(last, last + 1, rest.end());

    // The re-opening's day.
    uint32_t day = kDateNotSet;
    bool reopen = false;
    if (reopened) {
        reopen = true;
        for (const CDefectEvent* event : undone) {
            if (event->GetDate() != kDateNotSet && (day == kDateNotSet || event->GetDate() > day)) day = event->GetDate();
        }
        if (assign && assign->GetDate() != kDateNotSet && (day == kDateNotSet || assign->GetDate() >= day)) {
            day = assign->GetDate();
        }
    } else if (!undone.empty()) {
        for (const CDefectEvent* event : rest) {
            if (event->GetDate() != kDateNotSet && (day == kDateNotSet || event->GetDate() < day)) day = event->GetDate();
        }
        // Without a day to file them on, they rank after the events they came before.
        reopen = day != kDateNotSet;
    }
    CReopenEvent* reopening = nullptr;
    if (reopen) {
        for (CDefectEvent* event : undone) {
            if (day != kDateNotSet && event->GetDate() == kDateNotSet) event->SetDate(day);
            event->SetSerial(NextEventSerial());
        }
        reopening = plan.Make(std::make_unique<CReopenEvent>(0, day));
        for (CDefectEvent* event : rest) event->SetSerial(NextEventSerial());
        if (assign) assign->SetSerial(NextEventSerial());
    } else {
        // An assignment on the day of a fix, verification or close ends that day where the
        // status names the assignee, and comes before them where it names none.
        if (assign && !data.statusAssigned) assign->SetSerial(NextEventSerial());
        for (CDefectEvent* event : rest) event->SetSerial(NextEventSerial());
        if (assign && data.statusAssigned) assign->SetSerial(NextEventSerial());
    }
    // A comment or release note of the day of a fix, verification or close came after them.
    if (data.comment) data.comment->SetSerial(NextEventSerial());
    if (data.release) data.release->SetSerial(NextEventSerial());

    if (data.estimate) plan.order.push_back(data.estimate.get());
    plan.order.insert(plan.order.end(), undone.begin(), undone.end());
    // A re-opening already last in the defect's history needs no second one.
    if (reopening && (!reopened || !rest.empty() || CPlannedHistory(defect, plan.order).Workflow().state != kStateReopened)) {
        plan.order.push_back(reopening);
        plan.madeReopening = !reopened;
    }
    plan.order.insert(plan.order.end(), rest.begin(), rest.end());
    // The assignment before the comment and release notes: one of those without a day would
    // otherwise stand before the events of the day it is placed on.
    if (assign) plan.order.push_back(assign);
    if (data.comment) plan.order.push_back(data.comment.get());
    if (data.release) plan.order.push_back(data.release.get());
    return plan;
}

// The event of the status's kind that the plan files, or one made for it with no person or day.
CDefectEvent* StatusEvent(LineEvents& line, Plan& plan) {
    switch (line.status) {
        case kStateFixed:
            return plan.Holds(line.fix.get()) ? static_cast<CDefectEvent*>(line.fix.get())
                                              : plan.Make(std::make_unique<CFixEvent>());
        case kStateClosed:
            return plan.Holds(line.close.get()) ? static_cast<CDefectEvent*>(line.close.get())
                                                : plan.Make(MadeClose(line));
        case kStateFailedVerification:
        case kStatePassedVerification: {
            const uint8_t result = line.status == kStateFailedVerification ? kVerifyFailed : kVerifyPassed;
            if (plan.Holds(line.verify.get())) {
                line.verify->SetResult(result);
                return line.verify.get();
            }
            return plan.Make(std::make_unique<CVerifyEvent>(0, kDateNotSet, nullptr, result));
        }
        case kStateReopened:
            for (const auto& made : plan.made) {
                if (made->GetType() == kEventReopen && plan.Holds(made.get())) return made.get();
            }
            return plan.Make(std::make_unique<CReopenEvent>(0, kDateNotSet));
        default:
            return nullptr;
    }
}

// The plan with the event of the status's kind filed last: one the line gave no day, or one
// made for the status, takes the day of the latest fix, verification, close, re-opening or
// assignment, and is made after it. The assignment the status names follows it.
Plan Reach(const CDefectRecord& defect, LineEvents& line, Plan plan, bool madeLast) {
    CDefectEvent* status = StatusEvent(line, plan);
    if (status == nullptr) return plan;
    plan.order.erase(std::remove(plan.order.begin(), plan.order.end(), status), plan.order.end());
    if (!madeLast) {
        uint32_t day = kDateNotSet;
        const auto neighbour = [&](const CDefectEvent* event) {
            if (event == nullptr || event == status || event->GetDate() == kDateNotSet) return;
            if (!MovesTheState(event->GetType()) && event->GetType() != kEventAssign) return;
            if (day == kDateNotSet || event->GetDate() > day) day = event->GetDate();
        };
        for (uint32_t i = 1; i <= defect.GetEventCount(); ++i) neighbour(defect.GetEvent(i));
        for (const CDefectEvent* event : plan.order) neighbour(event);
        // The line's other fixes, verifications and closes without a day came before it on that
        // day: without one they would rank after the events the day places.
        if (day != kDateNotSet) {
            for (CDefectEvent* event : plan.order) {
                if (event->GetDate() == kDateNotSet && MovesTheState(event->GetType())) {
                    event->SetDate(day);
                    event->SetSerial(NextEventSerial());
                }
            }
        }
        if (status->GetDate() == kDateNotSet) status->SetDate(day);
        status->SetSerial(NextEventSerial());
        // A verification after the re-opening that left it re-opened waited for the customer's.
        CVerifyEvent* verify = line.verify.get();
        if (line.status == kStateReopened && plan.Holds(verify) && verify->GetDate() != kDateNotSet &&
            verify->GetDate() == status->GetDate()) {
            verify->SetResult(kVerifyPassedCustomerToVerify);
            verify->SetSerial(NextEventSerial());
            plan.order.erase(std::remove(plan.order.begin(), plan.order.end(), verify), plan.order.end());
            plan.order.push_back(verify);
        }
        CAssignEvent* assign = plan.Holds(line.assign.get()) ? line.assign.get() : nullptr;
        if (assign && line.statusAssigned) {
            if (assign->GetDate() == kDateNotSet) assign->SetDate(day);
            assign->SetSerial(NextEventSerial());
        }
        if (line.comment) line.comment->SetSerial(NextEventSerial());
        if (line.release) line.release->SetSerial(NextEventSerial());
    }
    // Before the assignment, comment and release notes, as FileByStatus adds them.
    const auto tail = std::find_if(plan.order.begin(), plan.order.end(), [&](const CDefectEvent* event) {
        return event == line.assign.get() || event == line.comment.get() || event == line.release.get();
    });
    plan.order.insert(tail, status);
    return plan;
}

// A comment or release note with a day is placed before the events of the plan: placed after
// them, an event without a day between would stand it before the fix, verification or close of
// its own day, which the note's later serial puts before it.
Plan NotesFirst(const LineEvents& line, Plan plan) {
    const auto dated = [&](const CDefectEvent* event) {
        return (event == line.comment.get() || event == line.release.get()) && event->GetDate() != kDateNotSet;
    };
    std::stable_partition(plan.order.begin(), plan.order.end(), dated);
    return plan;
}

// The plan without its comment and release notes. Placed first, a note with a day stands a
// later event without one before it (by their kinds), so it can file a line as its columns read
// where the line's events alone do not: whether the line is filed so must not hang on its notes.
Plan WithoutNotes(const LineEvents& line, const Plan& plan) {
    Plan events;
    for (CDefectEvent* event : plan.order) {
        if (event != line.comment.get() && event != line.release.get()) events.order.push_back(event);
    }
    return events;
}

// The search over the orders a line's events allow, for a line none of the ways above files
// whole: every order in which the line's assignment, fix, verification and close are made (with
// the event of the status's kind, where the line gives none of that kind), every day the line
// gives those events for one without a day (or none), and every result of its verification. A day
// the line gives never moves; comments and release notes come after them all.
class COrderSearch {
public:
    COrderSearch(const CDefectRecord& defect, LineEvents& line, const CKeptEvents& kept, const Given& given)
        : defect_(defect), line_(line), kept_(kept), given_(given) {
        kept.Restore();
        CDefectEvent* const events[] = {line.assign.get(), line.fix.get(), line.verify.get(), line.close.get()};
        for (CDefectEvent* event : events) {
            if (event != nullptr) events_.push_back(event);
            if (event != nullptr && event->GetDate() == kDateNotSet) ++undated_;
        }
        // The days the line gives these events: at most four, so that at most 10,368 choices are
        // tried (4! and then 5! orders, 3^2 and then 3^3 choices of days for two days and events
        // without one, 3 results).
        for (const CDefectEvent* event : events_) {
            if (event->GetDate() != kDateNotSet) days_.push_back(event->GetDate());
        }
        std::sort(days_.begin(), days_.end());
        days_.erase(std::unique(days_.begin(), days_.end()), days_.end());
        switch (line.status) {
            case kStateFixed: madeKind_ = line.fix ? 0 : kEventFix; break;
            case kStateClosed: madeKind_ = line.close ? 0 : kEventClose; break;
            case kStatePassedVerification:
            case kStateFailedVerification: madeKind_ = line.verify ? 0 : kEventVerify; break;
            case kStateReopened: madeKind_ = kEventReopen; break;
            default: break;
        }
    }

    // The first choice that keeps every value and reaches the status; else the first that keeps
    // every value; else the one that loses fewest, then misses least of the status.
    bool Run() {
        for (const bool withMade : {false, true}) {
            if (withMade && madeKind_ == 0) break;
            const std::unique_ptr<CDefectEvent> made = withMade ? MakeStatusEvent() : nullptr;
            Choice choice;
            choice.withMade = withMade;
            const size_t count = events_.size() + (withMade ? 1 : 0);
            for (size_t i = 0; i < count; ++i) choice.order.push_back(int(i));
            const size_t undated = undated_ + (withMade ? 1 : 0);
            size_t dayChoices = 1;
            for (size_t i = 0; i < undated; ++i) dayChoices *= days_.size() + 1;
            const std::vector<uint8_t> results = line_.verify
                                                     ? std::vector<uint8_t>{kVerifyPassed, kVerifyFailed,
                                                                            kVerifyPassedCustomerToVerify}
                                                     : std::vector<uint8_t>{kVerifyPassed};
            do {
                for (choice.days = 0; choice.days < dayChoices; ++choice.days) {
                    for (const uint8_t result : results) {
                        choice.result = result;
                        const Plan plan = Build(choice, made.get());
                        const Score score = Judge(defect_, line_, plan, given_);
                        if (!found_ || score < bestScore_) {
                            found_ = true;
                            best_ = choice;
                            bestScore_ = score;
                            if (score.Perfect()) return true;
                        }
                    }
                }
            } while (std::next_permutation(choice.order.begin(), choice.order.end()));
        }
        return found_;
    }
    const Score& BestScore() const { return bestScore_; }
    Plan Best() {
        std::unique_ptr<CDefectEvent> made = best_.withMade ? MakeStatusEvent() : nullptr;
        Plan plan = Build(best_, made.get());
        if (made) plan.made.push_back(std::move(made));
        return plan;
    }

private:
    struct Choice {
        bool withMade = false;
        // Indexes into the events (the made one last), in the order they are made.
        std::vector<int> order;
        // The days of the events without one, a digit each in base days + 1 (0: none).
        size_t days = 0;
        uint8_t result = kVerifyPassed;
    };

    std::unique_ptr<CDefectEvent> MakeStatusEvent() const {
        switch (madeKind_) {
            case kEventFix: return std::make_unique<CFixEvent>();
            case kEventClose: return MadeClose(line_);
            case kEventVerify:
                return std::make_unique<CVerifyEvent>(
                    0, kDateNotSet, nullptr,
                    line_.status == kStateFailedVerification ? kVerifyFailed : kVerifyPassed);
            default: return std::make_unique<CReopenEvent>(0, kDateNotSet);
        }
    }

    // The plan of choice; made, where the choice adds the status's event, is that event, whose
    // day the choice sets.
    Plan Build(const Choice& choice, CDefectEvent* made) {
        kept_.Restore();
        Plan plan;
        plan.order.reserve(events_.size() + 4);
        if (choice.withMade) {
            made->SetDate(kDateNotSet);
            events_.push_back(made);
        }
        size_t digits = choice.days;
        for (CDefectEvent* event : events_) {
            if (event->GetDate() != kDateNotSet) continue;
            const size_t day = digits % (days_.size() + 1);
            digits /= days_.size() + 1;
            if (day != 0) event->SetDate(days_[day - 1]);
        }
        if (line_.verify) line_.verify->SetResult(choice.result);
        // A comment or release note of the day came after them, and those with a day are placed
        // first (NotesFirst).
        CDefectEvent* const notes[] = {line_.comment.get(), line_.release.get()};
        for (CDefectEvent* note : notes) {
            if (note != nullptr && note->GetDate() != kDateNotSet) plan.order.push_back(note);
        }
        if (line_.estimate) plan.order.push_back(line_.estimate.get());
        for (const int index : choice.order) {
            CDefectEvent* event = events_[size_t(index)];
            event->SetSerial(NextEventSerial());
            plan.order.push_back(event);
        }
        for (CDefectEvent* note : notes) {
            if (note == nullptr) continue;
            note->SetSerial(NextEventSerial());
            if (note->GetDate() == kDateNotSet) plan.order.push_back(note);
        }
        if (choice.withMade) events_.pop_back();
        return plan;
    }

    const CDefectRecord& defect_;
    LineEvents& line_;
    const CKeptEvents& kept_;
    const Given& given_;
    std::vector<CDefectEvent*> events_;
    size_t undated_ = 0;
    std::vector<uint32_t> days_;
    int16_t madeKind_ = 0;
    bool found_ = false;
    Choice best_;
    Score bestScore_;
};

void Commit(CDefectRecord& defect, LineEvents& line, Plan& plan) {
    for (CDefectEvent* event : plan.order) {
        const auto take = [&](auto& owned) {
            if (owned.get() != event) return false;
            defect.AddEvent(std::move(owned));
            return true;
        };
        if (take(line.estimate) || take(line.fix) || take(line.comment) || take(line.verify) || take(line.close) ||
            take(line.release) || take(line.assign)) {
            continue;
        }
        for (auto& made : plan.made) {
            if (take(made)) break;
        }
    }
    // What the filing left out goes with the line.
    line = LineEvents();
}

}  // namespace

void FileLineHistory(CDefectRecord& defect, LineEvents& line) {
    if (line.status == 0) {
        Plan plan = NotesFirst(line, PlanAsRead(line));
        Commit(defect, line, plan);
        return;
    }
    ReadAsExported(line);
    const Given given(line);
    const CKeptEvents kept(line);
    // The ways of filing, in the order they are preferred: the readings of an export's line; the
    // status's event moved or added on its neighbour's day; that event added with no day; the
    // line as its columns read; as they read with the events of one day made in the order they
    // are filed, the assignment last, where the order the columns made them in loses a value (an
    // assignment made before a fix of its day, which the fix would undo); and that again with a
    // verification that left the state as it was, where a pass would close the defect in the
    // verifier's name over the closer or the assignee the line gives (a file does not show the
    // result).
    constexpr int kAsRead = 3;
    const auto buildWay = [&](int way) {
        kept.Restore();
        switch (way) {
            case 0: return FileByStatus(defect, line);
            case 1: return Reach(defect, line, FileByStatus(defect, line), false);
            case 2: return Reach(defect, line, FileByStatus(defect, line), true);
            case kAsRead: return PlanAsRead(line);
            default: {
                if (way == kAsRead + 2 && line.verify) line.verify->SetResult(kVerifyPassedCustomerToVerify);
                Plan plan = PlanAsRead(line);
                // A comment or release note of the day came after them.
                const auto notes = [&](const CDefectEvent* event) {
                    return event == line.comment.get() || event == line.release.get();
                };
                for (CDefectEvent* event : plan.order) {
                    if (!notes(event)) event->SetSerial(NextEventSerial());
                }
                for (CDefectEvent* event : plan.order) {
                    if (notes(event)) event->SetSerial(NextEventSerial());
                }
                return plan;
            }
        }
    };
    const auto build = [&](int way) { return NotesFirst(line, buildWay(way)); };
    constexpr int kWays = 6;
    int best = 0;
    Score bestScore;
    for (int way = 0; way < kWays; ++way) {
        Plan plan = build(way);
        const Score score = Judge(defect, line, plan, given);
        if (score.Perfect()) {
            // A re-opening the status does not name is made only where the line cannot be filed
            // as its columns read.
            if (plan.madeReopening) {
                Plan asRead = build(kAsRead);
                if (Judge(defect, line, asRead, given).Perfect() &&
                    Judge(defect, line, WithoutNotes(line, asRead), given).Perfect()) {
                    Commit(defect, line, asRead);
                    return;
                }
                plan = build(way);
            }
            Commit(defect, line, plan);
            return;
        }
        if (way == 0 || score < bestScore) {
            best = way;
            bestScore = score;
        }
    }
    // No way files the line whole: the search over the orders its events allow, which the ways
    // above still beat where it does no better.
    COrderSearch search(defect, line, kept, given);
    if (search.Run() && search.BestScore() < bestScore) {
        Plan plan = search.Best();
        Commit(defect, line, plan);
        return;
    }
    Plan plan = build(best);
    Commit(defect, line, plan);
}
