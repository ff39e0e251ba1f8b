// Generated defect histories for the tables that check what a history is: every sequence of a
// few events of the workflow's kinds, each on one of two days or without a day, numbered so that
// a table can walk them or split them into shards; and what such a history shows of itself (its
// events in sequence and the workflow fields they set), to compare a history with its copy.
//
//   for (uint64_t n = 0; n < historytable::Count(3); ++n) {
//       const auto steps = historytable::Decode(n, 3);
//       for (size_t i = 0; i < steps.size(); ++i) defect.AddEvent(historytable::Make(steps[i], i));
//   }
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/store/FileFormat.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"

namespace historytable {

// The kinds a history is made of: a verification passed and one failed count as two.
enum Kind { kAssign, kFix, kPass, kFail, kClose, kReopen, kComment, kKindCount };
// A step's day: none, or the first or second day.
inline constexpr int kDayChoices = 3;
inline constexpr int kChoices = kKindCount * kDayChoices;

struct Step {
    int kind = kAssign;
    int day = 0;  // 0: no date; 1, 2: those days
};

inline constexpr uint32_t kSecondsPerDay = 86400;
// Day 1 is some day in 2024 (seconds since 1904); a later day stands for today.
inline constexpr uint32_t kFirstDay = 3786912000u / kSecondsPerDay;
inline uint32_t DateOf(int day, uint32_t hour = 12) {
    return day == 0 ? kDateNotSet : (kFirstDay + uint32_t(day) - 1) * kSecondsPerDay + hour * 3600;
}
inline constexpr int kToday = 10;

// The user of the event at a position of a generated history, so that every event can be told
// from every other.
inline uint32_t UserAt(size_t position) { return 20 + uint32_t(position); }

inline uint64_t Count(int length) {
    uint64_t count = 1;
    for (int i = 0; i < length; ++i) count *= kChoices;
    return count;
}

inline std::vector<Step> Decode(uint64_t index, int length) {
    std::vector<Step> steps(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        const int choice = int(index % kChoices);
        index /= kChoices;
        steps[size_t(i)] = {choice / kDayChoices, choice % kDayChoices};
    }
    return steps;
}

inline std::unique_ptr<CDefectEvent> Make(int kind, uint32_t date, uint32_t user) {
    switch (kind) {
        case kAssign: return std::make_unique<CAssignEvent>(user, date);
        case kFix: return std::make_unique<CFixEvent>(user, date, "", kHoursNotGiven, 0, 0, 3, "2.0");
        case kPass: return std::make_unique<CVerifyEvent>(user, date, nullptr, kVerifyPassed);
        case kFail: return std::make_unique<CVerifyEvent>(user, date, nullptr, kVerifyFailed);
        case kClose: return std::make_unique<CCloseEvent>(user, date, nullptr, 4);
        case kReopen: return std::make_unique<CReopenEvent>(user, date);
        default: return std::make_unique<CCommentEvent>(user, date, "noted");
    }
}

inline std::unique_ptr<CDefectEvent> Make(const Step& step, size_t position) {
    return Make(step.kind, DateOf(step.day), UserAt(position));
}

inline std::string Describe(const std::vector<Step>& steps) {
    static const char* const kNames[] = {"assign", "fix", "pass", "fail", "close", "reopen", "comment"};
    std::ostringstream text;
    for (const Step& step : steps) {
        text << kNames[step.kind] << '@' << (step.day == 0 ? std::string("-") : std::to_string(step.day))
             << ' ';
    }
    return text.str();
}

// What a history shows of itself: each event's kind, user and date in sequence, then the
// workflow fields; equal texts, equal histories.
inline std::string Shown(const CDefectRecord& defect) {
    std::ostringstream text;
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        const CDefectEvent* event = defect.GetEvent(n);
        text << event->GetType() << '/' << event->GetUser() << '/' << event->GetDate() << ' ';
    }
    const DefectWorkflow& w = defect.GetWorkflow();
    text << "| state " << w.state << " assigned " << w.assignedTo << '@' << w.dateAssigned
         << " fixed " << w.fixedBy << '@' << w.dateFixed << " verified " << w.verifiedBy << '@'
         << w.dateVerified << " closed " << w.closedBy << '@' << w.dateClosed << " resolution "
         << w.resolution << '/' << w.closeResolution << " version " << w.versionFixed.Text();
    return text.str();
}

}  // namespace historytable
