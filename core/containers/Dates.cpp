/*
 * Converts between calendar fields, a 32-bit count of seconds from the start of 1904, and text.
 * DateToSeconds and SecondsToDateFields hold the calendar arithmetic, and the other conversions
 * build on them: clock and Unix times pass through the platform's local time into DateToSeconds,
 * while formatting starts from SecondsToDateFields. The functions share no changing state. Failure
 * travels in the result itself, as 0 or as kDateNotSet, so a change to either answer reaches the
 * code that tests for it.
 */
#include "core/containers/Dates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/DateText.h"

namespace {

constexpr int kFirstYear = 1904;
constexpr int kLastYear = 2040;
constexpr int64_t kSecondsPerDay = 86400;
// The first day that no date reaches: 7 February 2040.
constexpr int64_t kDaysInRange = 49711;

// Days before the first of each month in a year that is not a leap year.
constexpr int kMonthStarts[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeapYearSince1904(int yearsSince1904) { return yearsSince1904 % 4 == 0; }

}  // namespace

uint32_t DateToSeconds(int year, int month, int day, int hour, int minute, int second) {
    // The month has to pass this test before it indexes kMonthStarts.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < kFirstYear || year > kLastYear) {
        return kDateNotSet;
    }
    const int years = year - kFirstYear;
    // years / 4 and the increment below together count the leap days already passed. In January
    // and February of a leap year its own leap day is still ahead, so the increment is skipped. 1
    // March 1904 gives 59 plus 1, day 60; 1 January 1908 gives 1460 + 1 = 1461 with nothing added.
    int64_t days = int64_t{365} * years + years / 4 + kMonthStarts[month - 1] + day - 1;
    if (!(IsLeapYearSince1904(years) && month <= 2)) ++days;
    // Tested on the day alone, so a negative hour cannot bring a day past the end back into range.
    if (days >= kDaysInRange) return 0;

    // Exact arithmetic: the unchecked hour, minute and second may carry the moment past either end
    // of the range, and a wrapped 32-bit sum would name some unrelated date.
    const int64_t total = ((days * 24 + hour) * 60 + minute) * 60 + second;
    if (total < 0 || total >= int64_t{kDateNotSet}) return 0;
    return static_cast<uint32_t>(total);
}

uint32_t DateFieldsToSeconds(const DateFields& fields, uint32_t& out) {
    out = DateToSeconds(fields.year, fields.month, fields.day, fields.hour, fields.minute,
                        fields.second);
    return out;
}

void SecondsToDateFields(uint32_t date, DateFields& fields) {
    fields.second = static_cast<uint16_t>(date % 60);
    fields.minute = static_cast<uint16_t>(date / 60 % 60);
    fields.hour = static_cast<uint16_t>(date / 3600 % 24);
    const int days = static_cast<int>(date / kSecondsPerDay);
    fields.dayOfWeek = static_cast<uint16_t>((days + 5) % 7 + 1);  // 1 January 1904 was a Friday

    // The guess starts too high and steps down to the year that begins on or before the day;
    // (years + 3) / 4 counts the leap years before it. Day 49710 starts at 137, whose first day is
    // 50040, then takes 136, which begins at 49674. That leaves day 36 of 2040, 6 February.
    int years = days / 365 + 1;
    while (days - (365 * years + (years + 3) / 4) < 0) --years;
    const int dayOfYear = days - (365 * years + (years + 3) / 4);
    const bool leap = IsLeapYearSince1904(years);

    // Walks back from December to the month that holds the day, with March and later starting one
    // day later in a leap year. Day 59 of a leap year lies before March (60), so it falls in
    // February as 59 - 31 + 1 = 29.
    int month = 12;
    while (month > 1 && kMonthStarts[month - 1] + (leap && month >= 3 ? 1 : 0) > dayOfYear) --month;
    const int monthStart = kMonthStarts[month - 1] + (leap && month >= 3 ? 1 : 0);

    fields.year = static_cast<uint16_t>(kFirstYear + years);
    fields.month = static_cast<uint16_t>(month);
    fields.day = static_cast<uint16_t>(dayOfYear - monthStart + 1);
}

void SplitSeconds(uint32_t date, DateFields& fields) { SecondsToDateFields(date, fields); }

uint32_t GetNowSeconds(uint32_t* out, const platform::Clock& clock) {
    if (out == nullptr) return 0;
    platform::LocalTimeFields local;
    if (!platform::LocalTimeOf(clock.UnixNow(), local)) {
        *out = kDateNotSet;
    } else {
        *out = DateToSeconds(local.year, local.month, local.day, local.hour, local.minute,
                             local.second);
    }
    return *out;
}

void Seconds1970To1904(uint32_t& value) {
    if (value == 0) return;
    platform::LocalTimeFields local;
    // Widening the unsigned value keeps times from 2^31 up positive, so they mean 2038 and later,
    // not a moment before 1970.
    if (!platform::LocalTimeOf(static_cast<int64_t>(value), local)) {
        value = kDateNotSet;
        return;
    }
    // Past the last date the answer is 0, whether the local day falls in 2040 or later.
    value = local.year > kLastYear ? 0
                                   : DateToSeconds(local.year, local.month, local.day, local.hour,
                                                   local.minute, local.second);
}

uint32_t ParseDateText(std::string_view text) {
    const std::optional<platform::CalendarDate> date = platform::ParseShortDate(text);
    if (!date) return kDateNotSet;
    // A year outside 1904..2040 already comes back as kDateNotSet and passes through the last
    // return unchanged.
    const uint32_t seconds = DateToSeconds(date->year, date->month, date->day, 0, 0, 0);
    // DateToSeconds answers 0 for a day past the end; as a parsed text that is no date at all,
    // not 1 January 1904.
    if (seconds == 0 && !(date->year == kFirstYear && date->month == 1 && date->day == 1)) {
        return kDateNotSet;
    }
    return seconds;
}

void FormatDate(uint32_t date, bool longForm, std::string& out) {
    out.clear();
    // Both values would decode to real days, 1 January 1904 and 6 February 2040, so they are
    // caught first.
    if (date == 0 || date == kDateNotSet) return;
    DateFields fields;
    SecondsToDateFields(date, fields);
    const platform::CalendarDate day{fields.year, fields.month, fields.day};
    out = longForm ? platform::FormatLongDate(day) : platform::FormatShortDate(day);
}

void FormatDateBuffer(uint32_t date, bool longForm, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    std::string text;
    FormatDate(date, longForm, text);
    // One byte is held back for the terminator: with a size of 5, "02/29/2000" becomes "02/2".
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// Unlike FormatDate, this gives 0 and kDateNotSet no special treatment: without seconds they read
// "12:00 AM" and "6:28 AM".
void FormatTime(uint32_t date, bool withSeconds, std::string& out) {
    DateFields fields;
    SecondsToDateFields(date, fields);
    int hour = fields.hour;
    char letter;
    // Midnight and noon both show as 12 and differ only in the letter; 13 becomes 1 PM.
    if (hour == 0) {
        hour = 12;
        letter = 'A';
    } else if (hour < 12) {
        letter = 'A';
    } else if (hour == 12) {
        letter = 'P';
    } else if (hour < 24) {
        hour -= 12;
        letter = 'P';
    } else {
        letter = '?';
    }
    char text[32];
    if (withSeconds) {
        std::snprintf(text, sizeof text, "%d:%02d:%02d %cM", hour, fields.minute, fields.second,
                      letter);
    } else {
        std::snprintf(text, sizeof text, "%d:%02d %cM", hour, fields.minute, letter);
    }
    out = text;
}

uint64_t TickCount(const platform::Clock& clock) { return clock.Ticks(); }
