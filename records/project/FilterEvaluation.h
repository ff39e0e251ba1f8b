// Filter evaluation: the date ranges a date restriction stands for, and the test of a defect
// against a filter (CFilterRecord::ResolveDateRestrictions and CFilterRecord::DefectPassesFilter,
// declared with the filter in FilterRecord.h and built in FilterEvaluation.cpp).
//
//   filter.ResolveDateRestrictions();                  // once per run: relative bounds from now
//   for (each defect)
//       if (filter.DefectPassesFilter(*defect, userId)) ... show it ...
//
// A date restriction is tested against its resolved start and end, never against its own
// choices, so the clock is read once per run and not once per defect. A filter kept across days
// is resolved again before each run.
//
// Only the GUI thread evaluates filters.
#pragma once

#include <cstdint>

#include "platform/Clock.h"

// The modes of a date restriction.
inline constexpr int16_t kDateModeOff = 0;
inline constexpr int16_t kDateModeBetween = 1;       // between its from and thru dates
inline constexpr int16_t kDateModeRelative = 2;      // the period its when names
inline constexpr int16_t kDateModeLastPeriods = 3;   // the last count periods of its unit

// The periods a date restriction's when names, as the filter window lists them.
enum class RelativeDateKind : int16_t {
    kToday = 1,
    kThisWeek = 2,
    kThisMonth = 3,
    kThisYear = 4,
    kYesterday = 5,
    kLastWeek = 6,
    kLastWeekToDate = 7,
    kLastMonth = 8,
    kLastMonthToDate = 9,
    kLastYear = 10,
    kLastYearToDate = 11,
};

// The period units of the last count periods.
inline constexpr int16_t kPeriodDays = 1;
inline constexpr int16_t kPeriodWeeks = 2;
inline constexpr int16_t kPeriodMonths = 3;
inline constexpr int16_t kPeriodYears = 4;

// The start and end (dates; kDateNotSet open) that a date restriction's mode and choices stand
// for, at the moment clock gives. Both start open, then by mode:
//   1  start from, end thru, as they are.
//   2  by when, with now the clock's local time, today its day at 00:00:00 and weekday its day
//      of the week (1 Sunday .. 7 Saturday); "the previous month" of January is December of the
//      year before:
//        Today              today .. now
//        This Week          the week's Sunday, 00:00:00 .. now
//        This Month         the month's first day .. now
//        This Year          1 January .. now
//        Yesterday          yesterday 00:00:00 .. 23:59:59
//        Last Week          the previous week, Sunday 00:00:00 .. Saturday 23:59:59
//        Last Week to Date  the previous week's Sunday 00:00:00 .. its day of today's
//                           weekday, 23:59:59
//        Last Month         the previous month, whole
//        Last Month to Date its first day .. its day of today's number, 23:59:59
//        Last Year          the previous year, whole
//        Last Year to Date  its 1 January .. its day of today's month and day, 23:59:59
//      another when leaves both open.
//   3  end now; start by unit, n the last count: days today - n days; weeks today - n weeks
//      (a start before 1 January 1904 is 0); months the same day n months back; years the same
//      day and month n years back, not before 1904. Another unit leaves both open.
//   another mode leaves both open, and so does a clock whose local time cannot be had.
// Calendar bounds come from DateToSeconds (core/containers/Dates.h) and inherit its rules: a
// day past its month's end runs on into the next month (Last Month to Date on 31 March ends on
// 3 March, or 2 March in a leap year), and a year before 1904 gives an open bound.
void ResolveRelativeDateRange(int16_t mode, uint32_t& start, uint32_t& end, uint32_t from,
                              uint32_t thru, int16_t when, int16_t lastCount, int16_t periodUnit,
                              const platform::Clock& clock = platform::SystemClock());
