#include "exchange/text/LineHistory.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "core/containers/Compare.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"

namespace {

bool IsEmptyText(const CCountedString* text) {
    return text == nullptr || text->GetText() == nullptr || text->GetText()[0] == '\0';
}

bool Dated(const CDefectEvent* event) {
    return event->GetDate() != kDateNotSet;
}

// Days compare without their times, as the history's days do.
bool EarlierDay(uint32_t a, uint32_t b) {
    return CompareDateTimes(a, b, false) < 0;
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

// The sequence of events given in the order of their course: the dated ones by their days, those
// of one day in that order; each undated one in front of the first dated one that comes after it
// in the course, so that the events around it stay as the course has them.
std::vector<CDefectEvent*> OneSequence(const std::vector<CDefectEvent*>& course) {
    std::vector<size_t> dated;
    for (size_t i = 0; i < course.size(); ++i) {
        if (Dated(course[i])) dated.push_back(i);
    }
    std::stable_sort(dated.begin(), dated.end(), [&](size_t a, size_t b) {
        return EarlierDay(course[a]->GetDate(), course[b]->GetDate());
    });
    // Where each undated event goes: in front of dated[before].
    std::vector<size_t> before(course.size(), dated.size());
    for (size_t i = 0; i < course.size(); ++i) {
        if (Dated(course[i])) continue;
        for (size_t d = 0; d < dated.size(); ++d) {
            if (dated[d] > i) {
                before[i] = d;
                break;
            }
        }
    }
    std::vector<CDefectEvent*> sequence;
    sequence.reserve(course.size());
    for (size_t d = 0; d <= dated.size(); ++d) {
        for (size_t i = 0; i < course.size(); ++i) {
            if (!Dated(course[i]) && before[i] == d) sequence.push_back(course[i]);
        }
        if (d < dated.size()) sequence.push_back(course[dated[d]]);
    }
    return sequence;
}

// The events that set the fields a line is judged by, each the last of its kind in a history:
// the fields end as the last writer of each left them.
enum Writer { kAssigns, kFixes, kPasses, kFails, kPassesForTheCustomer, kCloses, kReopens, kWriters };

int WriterOf(const CDefectEvent& event) {
    switch (event.GetType()) {
        case kEventAssign: return kAssigns;
        case kEventFix: return kFixes;
        case kEventClose: return kCloses;
        case kEventReopen: return kReopens;
        case kEventVerify:
            if (const auto* verify = dynamic_cast<const CVerifyEvent*>(&event)) {
                if (verify->GetResult() == kVerifyFailed) return kFails;
                if (verify->GetResult() == kVerifyPassedCustomerToVerify) return kPassesForTheCustomer;
            }
            return kPasses;
        default: return kWriters;
    }
}

// The defect's history as a line finds it, read once for every try of the line: where the line's
// events would go, and the last event of each writer. The line's events are made after every
// event of the history, so on one day they go behind it.
class CHistoryBefore {
public:
    explicit CHistoryBefore(const CDefectRecord& defect) {
        events_.reserve(defect.GetEventCount());
        for (uint32_t i = 1; i <= defect.GetEventCount(); ++i) {
            const CDefectEvent* event = defect.GetEvent(i);
            if (event == nullptr) continue;
            events_.push_back(event);
            const int writer = WriterOf(*event);
            if (writer != kWriters) last_[writer] = uint32_t(events_.size());
            if (Dated(event) && (lastDay_ == kDateNotSet || EarlierDay(lastDay_, event->GetDate()))) {
                lastDay_ = event->GetDate();
            }
        }
    }

    bool Empty() const { return events_.empty(); }
    uint32_t Count() const { return uint32_t(events_.size()); }
    // Event n, 1-based.
    const CDefectEvent* Event(uint32_t n) const { return events_[n - 1]; }
    // The index of the last event of writer, 0 for none.
    uint32_t Last(int writer) const { return last_[writer]; }
    // The latest day of the history, kDateNotSet when no event has one.
    uint32_t LastDay() const { return lastDay_; }

    // Where a new event of day goes: the index of the first event it goes in front of (Count() +
    // 1 for the end), behind every event of that day or an earlier one, an undated event counting
    // on the day of the dated one before it.
    uint32_t PlaceOfDay(uint32_t day) const {
        for (const auto& [known, place] : places_) {
            if (known == day) return place;
        }
        uint32_t place = 1;
        uint32_t current = kDateNotSet;
        for (uint32_t i = 1; i <= Count(); ++i) {
            if (Dated(events_[i - 1])) current = events_[i - 1]->GetDate();
            if (current == kDateNotSet || !EarlierDay(day, current)) place = i + 1;
        }
        places_.emplace_back(day, place);
        return place;
    }

    // Where each event of a line's sequence goes, as PlaceOfDay for its day, never in front of the
    // line's event before it: an event without a day beside that event, or, before the line's
    // first day, behind the whole history as news of it, the rest of the line following it.
    void Places(const std::vector<CDefectEvent*>& sequence, std::vector<uint32_t>& places) const {
        places.assign(sequence.size(), Count() + 1);
        uint32_t previous = 0;
        for (size_t i = 0; i < sequence.size(); ++i) {
            if (previous == 0 && !Dated(sequence[i])) previous = Count() + 1;
            if (Dated(sequence[i])) previous = std::max(previous, PlaceOfDay(sequence[i]->GetDate()));
            places[i] = previous;
        }
    }

    // Room for the places of one try, kept across the tries of the line.
    std::vector<uint32_t>& Scratch() const { return scratch_; }

private:
    std::vector<const CDefectEvent*> events_;
    uint32_t last_[kWriters] = {};
    uint32_t lastDay_ = kDateNotSet;
    mutable std::vector<std::pair<uint32_t, uint32_t>> places_;
    mutable std::vector<uint32_t> scratch_;
};

// What a history makes of the fields a line is judged by, with the last fix and close.
struct Outcome {
    DefectWorkflow workflow;
    int16_t state = kStateOpen;
    const CDefectEvent* lastFix = nullptr;
    const CDefectEvent* lastClose = nullptr;
};

// The history with the line's sequence put into it: each field as its last writer left it, so
// only the last event of each writer is applied, in history order.
Outcome OutcomeOf(const CHistoryBefore& history, const std::vector<CDefectEvent*>& sequence) {
    std::vector<uint32_t>& places = history.Scratch();
    history.Places(sequence, places);
    // Positions in the merged history: event n of the history at 2n, the line's events between.
    struct Last {
        uint64_t at = 0;
        const CDefectEvent* event = nullptr;
    } last[kWriters];
    for (int writer = 0; writer < kWriters; ++writer) {
        if (const uint32_t n = history.Last(writer)) last[writer] = {uint64_t(2 * n) << 16, history.Event(n)};
    }
    for (size_t i = 0; i < sequence.size(); ++i) {
        const int writer = WriterOf(*sequence[i]);
        if (writer == kWriters) continue;
        const uint64_t at = (uint64_t(2 * places[i] - 1) << 16) | i;
        if (at > last[writer].at) last[writer] = {at, sequence[i]};
    }
    std::sort(std::begin(last), std::end(last), [](const Last& a, const Last& b) { return a.at < b.at; });
    Outcome outcome;
    for (const Last& writer : last) {
        if (writer.event == nullptr) continue;
        outcome.workflow.ApplyEvent(*writer.event, nullptr);
        switch (WriterOf(*writer.event)) {
            case kFixes: outcome.state = kStateFixed; outcome.lastFix = writer.event; break;
            case kPasses: outcome.state = kStatePassedVerification; break;
            case kFails: outcome.state = kStateFailedVerification; break;
            case kCloses: outcome.state = kStateClosed; outcome.lastClose = writer.event; break;
            case kReopens: outcome.state = kStateReopened; break;
            default: break;
        }
    }
    return outcome;
}

// What the line gives of the fields its filing can change, taken before any filing, with unset
// fields where the line gives nothing: each event's own values. The fix's resolution is the
// Resolution column; the closer and the day closed are the close columns' (a passed line that
// names a closer other than its verifier gives that closer).
struct Wanted {
    explicit Wanted(const LineEvents& line) : status(line.status), statusAssigned(line.statusAssigned) {
        if (line.verify) {
            workflow.verifiedBy = line.verify->GetUser();
            workflow.dateVerified = line.verify->GetDate();
        }
        if (line.close) {
            workflow.closedBy = line.close->GetUser();
            workflow.dateClosed = line.close->GetDate();
            workflow.closeResolution = line.close->GetResolution();
            if (!IsEmptyText(line.close->GetNotes())) closeNotes = line.close.get();
        }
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
    int16_t status = 0;
    bool statusAssigned = false;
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

Score Judge(const CHistoryBefore& history, const std::vector<CDefectEvent*>& sequence, const Wanted& wanted) {
    const Outcome outcome = OutcomeOf(history, sequence);
    const DefectWorkflow& made = outcome.workflow;
    const DefectWorkflow& given = wanted.workflow;
    Score score;
    // A person or resolution of 0, or an unset day, is one the line does not give.
    const auto same = [&](uint32_t DefectWorkflow::*field, uint32_t none) {
        score.lost += given.*field != none && made.*field != given.*field;
    };
    same(&DefectWorkflow::assignedTo, 0);
    same(&DefectWorkflow::dateAssigned, kDateNotSet);
    same(&DefectWorkflow::fixedBy, 0);
    same(&DefectWorkflow::dateFixed, kDateNotSet);
    score.lost += !given.versionFixed.empty() && made.versionFixed.Text() != given.versionFixed.Text();
    same(&DefectWorkflow::resolution, 0);
    score.lost += wanted.fixNotes != nullptr && outcome.lastFix != wanted.fixNotes;
    same(&DefectWorkflow::verifiedBy, 0);
    same(&DefectWorkflow::dateVerified, kDateNotSet);
    same(&DefectWorkflow::closedBy, 0);
    same(&DefectWorkflow::dateClosed, kDateNotSet);
    same(&DefectWorkflow::closeResolution, 0);
    score.lost += wanted.closeNotes != nullptr && outcome.lastClose != wanted.closeNotes;
    score.missed = (outcome.state != wanted.status) +
                   (wanted.statusAssigned ? made.assignedTo == 0 : made.assignedTo != 0);
    return score;
}

// One way of filing a line: the sequence of its events, with the days and results the filing
// gave them, and the events the filing made.
struct Plan {
    std::vector<CDefectEvent*> sequence;
    std::vector<std::unique_ptr<CDefectEvent>> made;
    // A re-opening the status does not name.
    bool madeReopening = false;

    template <class Event>
    Event* Make(std::unique_ptr<Event> event) {
        Event* raw = event.get();
        made.push_back(std::move(event));
        return raw;
    }
};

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

// The days and results the line's events came with, given back before each filing is tried.
class CKeptEvents {
public:
    explicit CKeptEvents(LineEvents& line) {
        CDefectEvent* const events[] = {line.assign.get(), line.fix.get(), line.verify.get(), line.close.get()};
        for (CDefectEvent* event : events) {
            if (event != nullptr) kept_.push_back({event, event->GetDate()});
        }
        verify_ = line.verify.get();
        if (verify_ != nullptr) result_ = verify_->GetResult();
    }
    void Restore() const {
        for (const auto& [event, date] : kept_) event->SetDate(date);
        if (verify_ != nullptr) verify_->SetResult(result_);
    }

private:
    std::vector<std::pair<CDefectEvent*, uint32_t>> kept_;
    CVerifyEvent* verify_ = nullptr;
    uint8_t result_ = 0;
};

// The line's steps as given, one sequence (OneSequence), then its estimate, comment and release
// notes each after the steps of its day, behind every step where it has none: so that they never
// decide where a step goes.
std::vector<CDefectEvent*> InCourse(const LineEvents& line, std::vector<CDefectEvent*> steps) {
    steps.erase(std::remove(steps.begin(), steps.end(), nullptr), steps.end());
    std::vector<CDefectEvent*> sequence = OneSequence(steps);
    for (CDefectEvent* note : {static_cast<CDefectEvent*>(line.estimate.get()),
                               static_cast<CDefectEvent*>(line.comment.get()),
                               static_cast<CDefectEvent*>(line.release.get())}) {
        if (note == nullptr) continue;
        const auto later = std::find_if(sequence.begin(), sequence.end(), [&](const CDefectEvent* event) {
            return event->GetType() != kEventEstimate && event->GetType() != kEventComment &&
                   event->GetType() != kEventReleaseNotes && Dated(note) && Dated(event) &&
                   EarlierDay(note->GetDate(), event->GetDate());
        });
        sequence.insert(Dated(note) ? later : sequence.end(), note);
    }
    return sequence;
}

// As the columns read, with no status: one sequence, by days and the course of the kinds.
Plan AsRead(LineEvents& line) {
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
    plan.sequence = InCourse(line, {line.fix.get(), line.verify.get(), close, line.assign.get()});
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
//    re-opening, and the assignment after it, the re-opening on the latest of their days;
//  - the verification fails where the status says so, and where a fix follows it without a
//    close that would hide the close a passed one makes; where nothing follows it and the
//    status names neither result, it is a pass that waits for the customer's verification,
//    the one result that leaves the state as it was;
//  - a close that repeats the verification is the verification's own, unless the status says
//    closed or failed verification (a failed one closes nothing, so the close came before it);
//    one with notes or a resolution of its own came first, its notes left from an earlier close;
//  - events of one day keep the order they were made in, which the line does not show: the
//    event of the status's kind ends the day, and the assignment after them where the status
//    names an assignee, before them where it names none;
//  - a lone resolution beside a close of the same resolution is the close's, not a fix.
Plan FileByStatus(const CHistoryBefore& history, LineEvents& data) {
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
    // So is a close by the verifier on a day before a verification the status says passed: that
    // verification closed nothing, since it would have closed on its own day, so it waited for the
    // customer's. A close with a resolution or notes of its own came first, and the pass after it
    // on its day, which keeps them: only a close sets them.
    if (target == kStatePassedVerification && close && verify && close->GetUser() == verify->GetUser() &&
        close->GetDate() != kDateNotSet && verify->GetDate() != kDateNotSet && close->GetDate() < verify->GetDate()) {
        earlierPass = plan.Make(
            std::make_unique<CVerifyEvent>(close->GetUser(), close->GetDate(), nullptr, kVerifyPassed));
        if (close->GetResolution() == 0 && IsEmptyText(close->GetNotes())) close = nullptr;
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

    // The re-opening's day: the latest of what it undid, or the assignment's after them; the
    // earliest of the rest where it undid what the status does not name, and without that day the
    // line makes none (its fix or close without a person or day are then its own).
    uint32_t day = kDateNotSet;
    const auto take = [&](const CDefectEvent* event, bool latest) {
        if (event == nullptr || !Dated(event)) return;
        if (day == kDateNotSet || (latest ? !EarlierDay(event->GetDate(), day) : EarlierDay(event->GetDate(), day))) {
            day = event->GetDate();
        }
    };
    if (reopened) {
        for (const CDefectEvent* event : undone) take(event, true);
        take(assign, true);
    } else {
        for (const CDefectEvent* event : rest) take(event, false);
    }
    std::vector<CDefectEvent*> steps;
    if (reopened || (!undone.empty() && day != kDateNotSet)) {
        steps = undone;
        // A re-opening already last in the defect's history needs no second one.
        if (!reopened || !rest.empty() || OutcomeOf(history, steps).state != kStateReopened) {
            steps.push_back(plan.Make(std::make_unique<CReopenEvent>(0, day)));
            plan.madeReopening = !reopened;
        }
        steps.insert(steps.end(), rest.begin(), rest.end());
        steps.push_back(assign);
    } else {
        // An assignment on the day of a fix, verification or close ends that day where the
        // status names the assignee, and comes before them where it names none.
        steps = undone;
        if (!data.statusAssigned) steps.push_back(assign);
        steps.insert(steps.end(), rest.begin(), rest.end());
        if (data.statusAssigned) steps.push_back(assign);
    }
    plan.sequence = InCourse(data, steps);
    return plan;
}

// The search over the sequences a line's days allow, for a line its readings do not file whole:
// every sequence of the line's assignment, fix, verification and close (with the event of the
// status's kind, where the line gives none of that kind) that keeps their days in order, each
// event without a day anywhere among them, and every result of its verification. Where the line
// goes into a history and gives a day, an event without a day may also take one of the line's
// days or the history's last, which sets where it stands among the history's events. The
// estimate and each note come after the steps of their day, as in every filing.
class CSequenceSearch {
public:
    CSequenceSearch(const CHistoryBefore& history, LineEvents& line, const CKeptEvents& kept, const Wanted& wanted)
        : history_(history), line_(line), kept_(kept), wanted_(wanted) {
        kept.Restore();
        CDefectEvent* const events[] = {line.assign.get(), line.fix.get(), line.verify.get(), line.close.get()};
        for (CDefectEvent* event : events) {
            if (event != nullptr) events_.push_back(event);
        }
        // A line of no day goes behind the history whatever its sequence: a day would move nothing.
        for (const CDefectEvent* event : events_) {
            if (Dated(event) && !history.Empty()) days_.push_back(event->GetDate());
        }
        if (!days_.empty()) {
            if (history.LastDay() != kDateNotSet) days_.push_back(history.LastDay());
            std::sort(days_.begin(), days_.end());
            days_.erase(std::unique(days_.begin(), days_.end()), days_.end());
        }
        switch (line.status) {
            case kStateFixed: madeKind_ = line.fix ? 0 : kEventFix; break;
            case kStateClosed: madeKind_ = line.close ? 0 : kEventClose; break;
            case kStatePassedVerification:
            case kStateFailedVerification: madeKind_ = line.verify ? 0 : kEventVerify; break;
            case kStateReopened: madeKind_ = kEventReopen; break;
            default: break;
        }
    }

    // The first try that keeps every value and reaches the status; else the first that keeps
    // every value; else the one that loses fewest, then misses least of the status.
    void Run() {
        const std::vector<uint8_t> results =
            line_.verify ? std::vector<uint8_t>{kVerifyPassed, kVerifyFailed, kVerifyPassedCustomerToVerify}
                         : std::vector<uint8_t>{kVerifyPassed};
        for (const bool withMade : {false, true}) {
            if (withMade && madeKind_ == 0) break;
            std::vector<CDefectEvent*> events = events_;
            if (withMade) events.push_back((made_ = MakeStatusEvent()).get());
            std::vector<CDefectEvent*> undated;
            std::copy_if(events.begin(), events.end(), std::back_inserter(undated), [](auto* e) { return !Dated(e); });
            size_t dayChoices = 1;
            for (size_t i = 0; i < undated.size(); ++i) dayChoices *= days_.size() + 1;
            for (size_t digits = 0; digits < dayChoices; ++digits) {
                // The days of the events without one, a digit each in base days + 1 (0: none).
                for (size_t i = 0, rest = digits; i < undated.size(); ++i, rest /= days_.size() + 1) {
                    const size_t day = rest % (days_.size() + 1);
                    undated[i]->SetDate(day == 0 ? kDateNotSet : days_[day - 1]);
                }
                std::vector<size_t> order(events.size());
                std::iota(order.begin(), order.end(), size_t(0));
                std::vector<CDefectEvent*> steps(events.size());
                do {
                    for (size_t i = 0; i < order.size(); ++i) steps[i] = events[order[i]];
                    if (!InDayOrder(steps)) continue;
                    for (const uint8_t result : results) {
                        if (line_.verify) line_.verify->SetResult(result);
                        // The estimate and the notes set nothing judged and move no step.
                        const Score score = Judge(history_, steps, wanted_);
                        if (!best_.empty() && !(score < bestScore_)) continue;
                        best_ = steps;
                        bestDays_.clear();
                        for (const CDefectEvent* step : steps) bestDays_.push_back(step->GetDate());
                        bestResult_ = result;
                        bestScore_ = score;
                        if (score.Perfect()) return kept_.Restore();
                    }
                } while (std::next_permutation(order.begin(), order.end()));
            }
            kept_.Restore();
        }
    }
    const Score& BestScore() const { return bestScore_; }
    Plan Best() {
        Plan plan;
        for (size_t i = 0; i < best_.size(); ++i) best_[i]->SetDate(bestDays_[i]);
        if (line_.verify) line_.verify->SetResult(bestResult_);
        if (made_ && std::find(best_.begin(), best_.end(), made_.get()) != best_.end()) plan.made.push_back(std::move(made_));
        plan.sequence = InCourse(line_, best_);
        return plan;
    }

private:
    static bool InDayOrder(const std::vector<CDefectEvent*>& steps) {
        uint32_t day = kDateNotSet;
        for (const CDefectEvent* event : steps) {
            if (!Dated(event)) continue;
            if (day != kDateNotSet && EarlierDay(event->GetDate(), day)) return false;
            day = event->GetDate();
        }
        return true;
    }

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

    const CHistoryBefore& history_;
    LineEvents& line_;
    const CKeptEvents& kept_;
    const Wanted& wanted_;
    std::vector<CDefectEvent*> events_;
    std::vector<uint32_t> days_;
    int16_t madeKind_ = 0;
    std::unique_ptr<CDefectEvent> made_;
    std::vector<CDefectEvent*> best_;
    std::vector<uint32_t> bestDays_;
    uint8_t bestResult_ = kVerifyPassed;
    Score bestScore_;
};

// Puts the plan's sequence into the defect's history where CHistoryBefore::Places puts it, each
// event of the line made after the history's and in the order of the sequence.
void Commit(CDefectRecord& defect, const CHistoryBefore& history, LineEvents& line, Plan& plan) {
    std::vector<uint32_t> places;
    history.Places(plan.sequence, places);
    std::vector<std::unique_ptr<CDefectEvent>> taken;
    taken.reserve(plan.sequence.size());
    for (CDefectEvent* event : plan.sequence) {
        event->SetSerial(NextEventSerial());
        const auto take = [&](auto& owned) {
            if (owned.get() != event) return false;
            taken.emplace_back(std::move(owned));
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
    if (history.Empty()) {
        defect.SetEvents(std::move(taken));
        return;
    }
    // Into the history as it stands: one taken out and handed back would be lost where room for
    // it could not be had.
    defect.InsertEvents(std::move(taken), places);
}

}  // namespace

void FileLineHistory(CDefectRecord& defect, LineEvents& line) {
    const CHistoryBefore history(defect);
    if (line.status == 0) {
        Plan plan = AsRead(line);
        Commit(defect, history, line, plan);
        return;
    }
    ReadAsExported(line);
    const Wanted wanted(line);
    const CKeptEvents kept(line);
    // The reading of an export's line first; a re-opening the status does not name only where
    // the line cannot be filed as its columns read.
    Plan read = FileByStatus(history, line);
    const Score readScore = Judge(history, read.sequence, wanted);
    if (readScore.Perfect()) {
        if (read.madeReopening) {
            kept.Restore();
            Plan asRead = AsRead(line);
            if (Judge(history, asRead.sequence, wanted).Perfect()) {
                Commit(defect, history, line, asRead);
                return;
            }
            kept.Restore();
            read = FileByStatus(history, line);
        }
        Commit(defect, history, line, read);
        return;
    }
    // No reading files the line whole: the search over its sequences, which the reading still
    // beats where the search does no better.
    CSequenceSearch search(history, line, kept, wanted);
    search.Run();
    if (search.BestScore() < readScore) {
        Plan plan = search.Best();
        Commit(defect, history, line, plan);
        return;
    }
    kept.Restore();
    read = FileByStatus(history, line);
    Commit(defect, history, line, read);
}
