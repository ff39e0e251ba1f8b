/*
 * Decides whether a defect passes a filter, in two steps. First the date restrictions are
 * resolved: a relative date such as yesterday or the last n months becomes a start and an end in
 * seconds, kept in the restriction beside its settings. Then DefectPassesFilter holds a defect
 * against the restrictions in use and answers true when none fails. It reads the resolved bounds
 * and never the clock, so the dates must be resolved before defects are tested, and again once
 * time has moved on. Mode 0 means a restriction is not in use, and kDateNotSet as a bound leaves
 * that side open.
 */
#include "records/project/FilterEvaluation.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "core/containers/Compare.h"
#include "core/containers/Dates.h"
#include "core/containers/TextFunctions.h"
#include "platform/Utf8.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserRecord.h"

namespace {

// The 64-bit type carries over into the products below: 32767 weeks are 19,817,481,600 seconds,
// which would not fit in 32 bits.
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSecondsPerWeek = 7 * kSecondsPerDay;
// Dates count from the start of this year, so going back a number of years stops here.
constexpr int kFirstYear = 1904;

// The largest date that is not kDateNotSet.
constexpr int64_t kLastDate = int64_t{kDateNotSet} - 1;

// date - seconds, kept inside the dates: below 1 January 1904 gives 0, never a wrapped date.
uint32_t Back(uint32_t date, int64_t seconds) {
    // Signed 64-bit arithmetic lets the result go below zero, where it can be caught: date 100
    // less 200 seconds is -100 and gives 0, not a date far in the future.
    const int64_t value = int64_t{date} - seconds;
    if (value < 0) return 0;
    // Reached when seconds is negative, as for a negative period count, or when date is itself
    // kDateNotSet. Stopping one short keeps a computed bound from turning into an open one.
    if (value > kLastDate) return static_cast<uint32_t>(kLastDate);
    return static_cast<uint32_t>(value);
}

// The second before a calendar bound; an open bound stays open.
uint32_t SecondBefore(uint32_t date) {
    // Without this case an open bound would become kLastDate, a real bound that rejects dates not
    // set.
    return date == kDateNotSet ? kDateNotSet : Back(date, 1);
}

// The moment a run of resolutions works from.
struct Moment {
    uint32_t now = kDateNotSet;
    // Midnight at the start of the day that holds now; the day and week ranges are counted back
    // from it.
    uint32_t today = kDateNotSet;
    DateFields fields;
};

// Fills the moment from one clock reading. After false, for an unknown time or a day that has no
// valid midnight, the moment may be half filled and must not be used.
bool TakeMoment(uint32_t now, Moment& moment) {
    if (now == kDateNotSet) return false;
    moment.now = now;
    SecondsToDateFields(now, moment.fields);
    moment.today = DateToSeconds(moment.fields.year, moment.fields.month, moment.fields.day, 0, 0,
                                 0);
    return moment.today != kDateNotSet;
}

// Sets the bounds for one named range, both ends included. Ranges that run up to the present end
// at now, finished ones at the last second of a day. The caller has already opened both bounds, so
// a kind not listed here leaves the range open.
void ResolveRelative(int16_t when, const Moment& m, uint32_t& start, uint32_t& end) {
    const int year = m.fields.year;
    const int month = m.fields.month;
    const int day = m.fields.day;
    // Counted from 1 for the first day of the week, so weekday - 1 is the number of days since the
    // week began.
    const int64_t weekday = m.fields.dayOfWeek;
    int previousMonth = month - 1;
    int previousMonthYear = year;
    // January goes back to December of the year before: month 1 of 2024 gives month 12 of 2023.
    if (previousMonth <= 0) {
        previousMonth = 12;
        --previousMonthYear;
    }
    switch (static_cast<RelativeDateKind>(when)) {
        case RelativeDateKind::kToday:
            start = m.today;
            end = m.now;
            break;
        case RelativeDateKind::kThisWeek:
            // On weekday 4 this is midnight three days ago; on weekday 1 it is today's midnight.
            start = Back(m.today, (weekday - 1) * kSecondsPerDay);
            end = m.now;
            break;
        case RelativeDateKind::kThisMonth:
            start = DateToSeconds(year, month, 1, 0, 0, 0);
            end = m.now;
            break;
        case RelativeDateKind::kThisYear:
            start = DateToSeconds(year, 1, 1, 0, 0, 0);
            end = m.now;
            break;
        case RelativeDateKind::kYesterday:
            start = Back(m.today, kSecondsPerDay);
            end = Back(m.today, 1);
            break;
        case RelativeDateKind::kLastWeek:
            // The last second before this week began. On weekday 4 it lies 4 * 86400 - 86399 =
            // 259201 seconds before today's midnight, which is three days and one second.
            end = Back(m.today, weekday * kSecondsPerDay - (kSecondsPerDay - 1));
            // One second less than a week, because both ends belong to the range; on weekday 4 the
            // start is midnight ten days ago.
            start = Back(end, kSecondsPerWeek - 1);
            break;
        case RelativeDateKind::kLastWeekToDate:
            // The same start as for last week, reached directly: on weekday 4, 4 + 6 = 10 days
            // before today's midnight.
            start = Back(m.today, weekday * kSecondsPerDay + 6 * kSecondsPerDay);
            // The last second of the day exactly one week ago, so that the whole of that weekday
            // counts, although today is not over yet.
            end = Back(m.today, 6 * kSecondsPerDay + 1);
            break;
        case RelativeDateKind::kLastMonth:
            start = DateToSeconds(previousMonthYear, previousMonth, 1, 0, 0, 0);
            // The first of this month less one second, which spares working out how many days the
            // previous month has.
            end = SecondBefore(DateToSeconds(year, month, 1, 0, 0, 0));
            break;
        case RelativeDateKind::kLastMonthToDate:
            start = DateToSeconds(previousMonthYear, previousMonth, 1, 0, 0, 0);
            end = DateToSeconds(previousMonthYear, previousMonth, day, 23, 59, 59);
            break;
        case RelativeDateKind::kLastYear:
            start = DateToSeconds(year - 1, 1, 1, 0, 0, 0);
            end = SecondBefore(DateToSeconds(year, 1, 1, 0, 0, 0));
            break;
        case RelativeDateKind::kLastYearToDate:
            start = DateToSeconds(year - 1, 1, 1, 0, 0, 0);
            end = DateToSeconds(year - 1, month, day, 23, 59, 59);
            break;
        default:
            break;
    }
}

// Sets the range from midnight n periods ago up to now. Today comes on top of the full periods: 7
// days cover the seven days before today and today so far.
void ResolveLastPeriods(int16_t lastCount, int16_t periodUnit, const Moment& m, uint32_t& start,
                        uint32_t& end) {
    const int n = lastCount;
    const int year = m.fields.year;
    const int month = m.fields.month;
    const int day = m.fields.day;
    switch (periodUnit) {
        case kPeriodDays:
            start = Back(m.today, n * kSecondsPerDay);
            break;
        case kPeriodWeeks:
            start = Back(m.today, n * kSecondsPerWeek);
            break;
        case kPeriodMonths: {
            // Whole years come off first, then the remaining months. Going 14 months back from
            // January 2024 gives year 2023 and month -1, which the correction below turns into
            // month 11 of 2022.
            int backYear = year - n / 12;
            int backMonth = month - n % 12;
            // With a count of zero or more the month is at least 1 - 11 = -10, so adding 12 once
            // is enough.
            if (backMonth <= 0) {
                --backYear;
                backMonth += 12;
            }
            start = DateToSeconds(backYear, backMonth, day, 0, 0, 0);
            break;
        }
        case kPeriodYears: {
            int backYear = year - n;
            if (backYear < kFirstYear) backYear = kFirstYear;
            start = DateToSeconds(backYear, month, day, 0, 0, 0);
            break;
        }
        default:
            // Leaves before the end is set, so an unknown unit keeps both bounds open and not just
            // the start.
            return;
    }
    end = m.now;
}

// Resolves one restriction; nowSource gives the current date when a mode needs it.
template <typename NowSource>
void Resolve(int16_t mode, uint32_t& start, uint32_t& end, uint32_t from, uint32_t thru,
             int16_t when, int16_t lastCount, int16_t periodUnit, NowSource&& nowSource) {
    // Both bounds are opened first, so that an unknown mode, kind or unit, or an unknown time,
    // leaves no bound from an earlier run behind.
    start = kDateNotSet;
    end = kDateNotSet;
    if (mode == kDateModeBetween) {
        // Fixed dates are taken as they stand, without asking for the time.
        start = from;
        end = thru;
        return;
    }
    if (mode != kDateModeRelative && mode != kDateModeLastPeriods) return;
    const Moment* moment = nowSource();
    if (moment == nullptr) return;
    if (mode == kDateModeRelative) {
        ResolveRelative(when, *moment, start, end);
    } else {
        ResolveLastPeriods(lastCount, periodUnit, *moment, start, end);
    }
}

// ---- The test ---------------------------------------------------------------------------------

// What a list entry -1 stands for: the person the filter is tested for.
constexpr int32_t kListTestedPerson = -1;

// Looks through a list of numbers counted from 1, with elements of four or two bytes; a list of
// another element size holds nothing. The elements are copied out because the list hands out raw
// bytes that need not be aligned.
bool ListHolds(const CSerializableArray& list, int32_t value) {
    const uint32_t count = list.Count();
    if (list.ElementSize() == 4) {
        for (uint32_t i = 1; i <= count; ++i) {
            int32_t item;
            std::memcpy(&item, list.ElementPtr(i), sizeof item);
            if (item == value) return true;
        }
    } else if (list.ElementSize() == 2) {
        for (uint32_t i = 1; i <= count; ++i) {
            int16_t item;
            std::memcpy(&item, list.ElementPtr(i), sizeof item);
            // Widening keeps the sign, so a two-byte -1 still equals kListTestedPerson.
            if (int32_t{item} == value) return true;
        }
    }
    return false;
}

// Both bounds are included, and -1 as a bound means none, so -1 itself cannot serve as a limit.
bool PassesRange(const RangeRestriction& r, int32_t value) {
    if (r.mode == 0) return true;
    if (r.from != -1 && value < r.from) return false;
    if (r.thru != -1 && r.thru < value) return false;
    return true;
}

// Hours as a range compares them: cut toward zero, held inside 32 bits; a value that is no
// number counts as not given.
int32_t WholeHours(double hours) {
    // This must come first: a value that is no number fails both comparisons below and would reach
    // the cast, whose result is then undefined.
    if (std::isnan(hours)) return -1;
    if (hours >= 2147483647.0) return INT32_MAX;
    if (hours <= -2147483648.0) return INT32_MIN;
    // The limits above make this cast defined. 7.9 hours become 7 and so pass a range that ends at
    // 7.
    return static_cast<int32_t>(hours);
}

// Dates compare unsigned, so a date not set is later than every date; an open bound is no bound.
bool PassesDate(const DateRestriction& r, uint32_t date, bool unsetFails) {
    if (r.mode == 0) return true;
    // With unsetFails a date not set is rejected even when the range is open. Otherwise it counts
    // as the latest date: it fails a range with an end and passes one that has only a start.
    if (unsetFails && date == kDateNotSet) return false;
    if (r.resolvedStart != kDateNotSet && date < r.resolvedStart) return false;
    if (r.resolvedEnd != kDateNotSet && r.resolvedEnd < date) return false;
    return true;
}

// The search text with at most its first kTextLimit bytes, cut at a character boundary; a
// longer text is copied into buffer.
const char* SearchText(const std::string& text, char (&buffer)[CFilterRecord::kTextLimit + 1]) {
    // The result points into text or into buffer, so both must outlive its use.
    if (text.size() <= CFilterRecord::kTextLimit) return text.c_str();
    const std::string_view cut = platform::CutAtCharBoundary(text, CFilterRecord::kTextLimit);
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
    return buffer;
}

bool PassesText(const TextRestriction& r, const char* text) {
    if (r.mode == 0) return true;
    // A restriction in use with an empty search text passes no defect, instead of matching every
    // one.
    if (r.text.empty()) return false;
    char buffer[CFilterRecord::kTextLimit + 1];
    return ContainsText(text, SearchText(r.text, buffer), false);
}

// Follows the rules of PassesText, but the defect searches its own descriptions, so that they need
// not be gathered into one text here.
bool PassesDescription(const TextRestriction& r, const CDefectRecord& defect) {
    if (r.mode == 0) return true;
    if (r.text.empty()) return false;
    char buffer[CFilterRecord::kTextLimit + 1];
    return defect.DescriptionContains(SearchText(r.text, buffer));
}

// A list in use passes only the values it holds, so an empty one passes nothing. The items pointer
// is followed without a check and must be set whenever the mode is not 0.
bool PassesList(const ListRestriction& r, uint32_t value) {
    if (r.mode == 0) return true;
    return ListHolds(*r.items, static_cast<int32_t>(value));
}

// The list holds the person, or holds -1 and the person is the one the filter is tested for.
bool ListNamesPerson(const CSerializableArray& list, uint32_t person, uint32_t userId) {
    if (ListHolds(list, static_cast<int32_t>(person))) return true;
    // For user 12 an entry -1 matches person 12 and nobody else. A userId of 0 means no tested
    // person; without that check, -1 would match a person field of 0.
    return userId != 0 && person == userId && ListHolds(list, kListTestedPerson);
}

bool PassesPersonList(const ListRestriction& r, uint32_t person, uint32_t userId) {
    if (r.mode == 0) return true;
    return ListNamesPerson(*r.items, person, userId);
}

// Both ends are included and an empty bound is open; case does not matter.
bool PassesVersion(const VersionRestriction& r, const std::string& version) {
    if (r.mode == 0) return true;
    if (!r.from.empty() && CompareStringsNoCase(version.c_str(), r.from.c_str()) < 0) {
        return false;
    }
    if (!r.thru.empty() && CompareStringsNoCase(version.c_str(), r.thru.c_str()) > 0) {
        return false;
    }
    return true;
}

// Choice 1 wants the flag set, choice 2 clear.
bool PassesFlag(const FlagRestriction& r, bool set) {
    if (r.mode == 1) return set;
    if (r.mode == 2) return !set;
    return true;
}

// Gives null for a missing entry, for a reporter without a record, and for a record that is not a
// user record.
const CUserRecord* ReporterOf(const CReportedByEntry* entry) {
    return entry != nullptr ? dynamic_cast<const CUserRecord*>(entry->GetReporterRecord())
                            : nullptr;
}

// One matching entry is enough, and a defect without entries fails. Only the reporter's number is
// compared, so no record has to be looked up.
bool PassesFoundBy(const ListRestriction& r, const CDefectRecord& defect, uint32_t userId) {
    if (r.mode == 0) return true;
    const uint32_t count = defect.GetReportedByCount();
    for (uint32_t i = 1; i <= count; ++i) {
        const CReportedByEntry* entry = defect.GetReportedByEntry(i);
        if (entry != nullptr && ListNamesPerson(*r.items, entry->GetReporter(), userId)) {
            return true;
        }
    }
    return false;
}

// The group is stored with the person, so each reporter's record is needed; entries that yield
// none are passed over.
bool PassesFoundByGroup(const ListRestriction& r, const CDefectRecord& defect) {
    if (r.mode == 0) return true;
    const uint32_t count = defect.GetReportedByCount();
    for (uint32_t i = 1; i <= count; ++i) {
        const CUserRecord* reporter = ReporterOf(defect.GetReportedByEntry(i));
        if (reporter != nullptr &&
            ListHolds(*r.items, static_cast<int32_t>(reporter->GetGroupId()))) {
            return true;
        }
    }
    return false;
}

// Choice 1 wants a user and choice 2 a customer. Only the single record from GetFoundByRecord
// decides, not all the entries as in PassesFoundByGroup; without that record either choice fails.
bool PassesCustomerOrUser(const FlagRestriction& r, const CDefectRecord& defect) {
    if (r.mode == 0) return true;
    const CUserRecord* reporter = defect.GetFoundByRecord();
    if (reporter == nullptr) return false;
    if (r.mode == 1) return !reporter->IsCustomer();
    if (r.mode == 2) return reporter->IsCustomer();
    return true;
}

bool HasAttachments(const CDefectRecord& defect) {
    const uint32_t count = defect.GetReportedByCount();
    for (uint32_t i = 1; i <= count; ++i) {
        const CReportedByEntry* entry = defect.GetReportedByEntry(i);
        if (entry != nullptr && entry->GetAttachmentCount() > 0) return true;
    }
    return false;
}

}  // namespace

// Resolves one range outside a filter record. The clock is read only when the mode is relative or
// counts periods; if the time stays unknown, both bounds are left open.
void ResolveRelativeDateRange(int16_t mode, uint32_t& start, uint32_t& end, uint32_t from,
                              uint32_t thru, int16_t when, int16_t lastCount, int16_t periodUnit,
                              const platform::Clock& clock) {
    Moment moment;
    Resolve(mode, start, end, from, thru, when, lastCount, periodUnit, [&]() -> const Moment* {
        uint32_t now = kDateNotSet;
        GetNowSeconds(&now, clock);
        return TakeMoment(now, moment) ? &moment : nullptr;
    });
}

void CFilterRecord::ResolveDateRestrictions(const platform::Clock& clock) {
    ResolveDateRestrictionsAt([&clock] {
        uint32_t now = kDateNotSet;
        GetNowSeconds(&now, clock);
        return now;
    });
}

// Resolves the date restrictions against a single moment. Were the time read for each one, a run
// across midnight could give two restrictions different days. A new date restriction must be added
// to this list, or its bounds are never worked out.
void CFilterRecord::ResolveDateRestrictionsAt(const std::function<uint32_t()>& localNow) {
    FilterRestrictions& r = restrictions_;
    DateRestriction* const dates[] = {
        &r.dateFound,    &r.dateAssigned,  &r.dateFixed,    &r.dateVerified, &r.dateEntered,
        &r.dateEstimated, &r.dateModified, &r.dateClosed,   &r.estimatedDate,
    };
    Moment moment;
    // Kept apart from known so that a failed reading is not tried again: localNow is called at
    // most once, and not at all when only fixed dates are in use.
    bool read = false;
    bool known = false;
    auto nowSource = [&]() -> const Moment* {
        if (!read) {
            read = true;
            known = TakeMoment(localNow(), moment);
        }
        return known ? &moment : nullptr;
    };
    for (DateRestriction* date : dates) {
        // The old bounds may stay, since PassesDate does not look at them while the mode is 0.
        if (date->mode == 0) continue;
        Resolve(date->mode, date->resolvedStart, date->resolvedEnd, date->from, date->thru,
                date->when, date->lastCount, date->periodUnit, nowSource);
    }
}

// Each test reads the defect only when its restriction is in use, so that a filter with few
// restrictions touches little of each defect. The defect's own fields come first, then its texts,
// then its reported-by entries, and last the tests that look people up: the answer is the same in
// any order, and most defects fail on the cheap tests before the dear ones are reached.
bool CFilterRecord::DefectPassesFilter(const CDefectRecord& defect, uint32_t userId) const {
    // A damaged filter passes no defect, since its restrictions cannot be relied on.
    if (damaged_) return false;
    const FilterRestrictions& r = restrictions_;
    const DefectWorkflow& work = defect.GetWorkflow();
    const FoundBySummary& found = defect.GetFoundBySummary();

    // The defect's own fields.
    if (r.defectNumber.mode != 0 && !PassesRange(r.defectNumber, defect.GetNumber())) return false;
    if (r.product.mode != 0 && !PassesList(r.product, defect.GetProduct())) return false;
    if (r.status.mode != 0 && !PassesList(r.status, static_cast<uint32_t>(defect.GetState()))) {
        return false;
    }
    if (r.type.mode != 0 && !PassesList(r.type, defect.GetType())) return false;
    if (r.priority.mode != 0 && !PassesList(r.priority, defect.GetPriority())) return false;
    if (r.resolution.mode != 0 && !PassesList(r.resolution, work.resolution)) return false;
    if (r.severity.mode != 0 && !PassesList(r.severity, defect.GetSeverity())) return false;
    if (r.component.mode != 0 && !PassesList(r.component, defect.GetComponent())) return false;
    if (r.disposition.mode != 0 && !PassesList(r.disposition, defect.GetDisposition())) {
        return false;
    }
    if (r.reproducible.mode != 0 && !PassesList(r.reproducible, found.reproducibility)) {
        return false;
    }
    if (r.testConfig.mode != 0 && !PassesList(r.testConfig, found.standardConfiguration)) {
        return false;
    }
    if (r.dateAssigned.mode != 0 && !PassesDate(r.dateAssigned, work.dateAssigned, false)) {
        return false;
    }
    if (r.dateFixed.mode != 0 && !PassesDate(r.dateFixed, work.dateFixed, false)) return false;
    if (r.dateVerified.mode != 0 && !PassesDate(r.dateVerified, work.dateVerified, false)) {
        return false;
    }
    if (r.dateEntered.mode != 0 && !PassesDate(r.dateEntered, defect.GetDateEntered(), false)) {
        return false;
    }
    if (r.dateEstimated.mode != 0 && !PassesDate(r.dateEstimated, work.dateEstimated, false)) {
        return false;
    }
    if (r.dateModified.mode != 0 &&
        !PassesDate(r.dateModified, defect.LastChangeTime(), false)) {
        return false;
    }
    // A defect with no closing date fails here whatever the bounds are; the same holds for the
    // estimated completion date below.
    if (r.dateClosed.mode != 0 && !PassesDate(r.dateClosed, work.dateClosed, true)) return false;
    if (r.estimatedDate.mode != 0 &&
        !PassesDate(r.estimatedDate, work.estimatedCompletionDate, true)) {
        return false;
    }
    if (r.assignedTo.mode != 0 && !PassesPersonList(r.assignedTo, work.assignedTo, userId)) {
        return false;
    }
    if (r.fixedBy.mode != 0 && !PassesPersonList(r.fixedBy, work.fixedBy, userId)) return false;
    if (r.verifiedBy.mode != 0 && !PassesPersonList(r.verifiedBy, work.verifiedBy, userId)) {
        return false;
    }
    if (r.enteredBy.mode != 0 && !PassesPersonList(r.enteredBy, defect.GetEnteredBy(), userId)) {
        return false;
    }
    if (r.estimatedBy.mode != 0 &&
        !PassesPersonList(r.estimatedBy, work.estimatedBy, userId)) {
        return false;
    }
    if (r.closedBy.mode != 0 && !PassesPersonList(r.closedBy, work.closedBy, userId)) {
        return false;
    }
    if (r.affectsDocumentation.mode != 0 &&
        !PassesFlag(r.affectsDocumentation, work.affectsDocumentation != 0)) {
        return false;
    }
    if (r.affectsTestPlan.mode != 0 && !PassesFlag(r.affectsTestPlan, work.affectsTestPlan != 0)) {
        return false;
    }
    if (r.duplicate.mode != 0 && !PassesFlag(r.duplicate, defect.GetDuplicate() != 0)) {
        return false;
    }
    if (r.hasReleaseNotes.mode != 0 && !PassesFlag(r.hasReleaseNotes, work.released != 0)) {
        return false;
    }
    // Hours are cut to whole numbers before the comparison, because the bounds are whole numbers.
    if (r.estimatedEffort.mode != 0 &&
        !PassesRange(r.estimatedEffort, WholeHours(work.estimatedHours))) {
        return false;
    }
    if (r.hoursToFix.mode != 0 && !PassesRange(r.hoursToFix, WholeHours(work.hoursToFix))) {
        return false;
    }

    // Its texts.
    if (r.summary.mode != 0 && !PassesText(r.summary, defect.GetSummary().c_str())) return false;
    if (r.reference.mode != 0 && !PassesText(r.reference, defect.GetReference().c_str())) {
        return false;
    }
    if (r.versionFound.mode != 0 && !PassesVersion(r.versionFound, defect.GetVersionFound())) {
        return false;
    }
    if (r.versionFixed.mode != 0 && !PassesVersion(r.versionFixed, defect.GetVersionFixed())) {
        return false;
    }
    if (r.estimatedVersion.mode != 0 &&
        !PassesVersion(r.estimatedVersion, defect.GetEstimatedVersion())) {
        return false;
    }

    // Its reported-by entries.
    if (r.dateFound.mode != 0 && !PassesDate(r.dateFound, defect.GetDateFound(), false)) {
        return false;
    }
    if (r.foundBy.mode != 0 && !PassesFoundBy(r.foundBy, defect, userId)) return false;
    if (r.description.mode != 0 && !PassesDescription(r.description, defect)) return false;
    if (r.hasAttachments.mode != 0 &&
        !PassesFlag(r.hasAttachments, HasAttachments(defect))) {
        return false;
    }

    // The people who reported it.
    if (r.customerOrUser.mode != 0 && !PassesCustomerOrUser(r.customerOrUser, defect)) {
        return false;
    }
    if (r.foundByGroup.mode != 0 && !PassesFoundByGroup(r.foundByGroup, defect)) return false;
    // No restriction in use has failed; a filter with none in use lets every defect through to
    // here.
    return true;
}
