// Dates and ticks as the whole system counts them.
//
// A date is an unsigned 32-bit count of seconds since 1 January 1904 00:00:00 local time, with no
// time zone or daylight-saving information; it can name any second from 1 January 1904 to
// 6 February 2040 06:28:14. The value 0xFFFFFFFF (kDateNotSet, written -1 by callers) means that
// no date is set, and the date texts treat 0 as no date as well. Dates compare unsigned.
//
// The calendar arithmetic counts every fourth year from 1904 as a leap year, which is right for
// the whole representable range (2000 is a leap year; 1900 and 2100 lie outside).
//
// Ticks count 1/60 second from an arbitrary start, in 64 bits: they never wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Clock.h"

inline constexpr uint32_t kDateNotSet = 0xFFFFFFFF;

// The calendar fields of a date. dayOfWeek runs from 1 (Sunday) to 7 (Saturday).
struct DateFields {
    uint16_t year = 0;    // 1904..2040
    uint16_t month = 0;   // 1..12
    uint16_t day = 0;     // 1..31
    uint16_t hour = 0;    // 0..23
    uint16_t minute = 0;  // 0..59
    uint16_t second = 0;  // 0..59
    uint16_t dayOfWeek = 0;
};

// The date of a calendar moment. kDateNotSet for a month outside 1..12, a day outside 1..31 or a
// year outside 1904..2040. The day is not checked against its month (31 February counts on into
// March), nor are hour, minute and second checked: they simply add up. A moment after the last
// representable second (6 February 2040 06:28:14), or before 1904 through a negative hour, minute
// or second, gives 0, never a wrapped date or one that reads as "not set".
uint32_t DateToSeconds(int year, int month, int day, int hour, int minute, int second);

// DateToSeconds of the fields (their dayOfWeek is not used); the result is also stored in out.
uint32_t DateFieldsToSeconds(const DateFields& fields, uint32_t& out);

// Fills all seven fields of a date. Any 32-bit value is a date here, kDateNotSet included
// (6 February 2040 06:28:15); callers test for it first.
void SecondsToDateFields(uint32_t date, DateFields& fields);
// The same operation under the name some callers use.
void SplitSeconds(uint32_t date, DateFields& fields);

// The clock's current local time as a date, also stored through out. With a null out it answers 0
// and reads no clock. kDateNotSet when the local time cannot be had.
uint32_t GetNowSeconds(uint32_t* out, const platform::Clock& clock = platform::SystemClock());

// Turns a Unix time (seconds since 1970 UTC, unsigned) into a date in place, through the system
// time zone as the C library sees it (TZ, /etc/localtime). 0 stays 0; a time whose local day lies
// after 6 February 2040 becomes 0 like any date past the end.
void Seconds1970To1904(uint32_t& value);

// The date (midnight) of the day a text names in the short date form of the current LC_TIME
// (platform/DateText.h): "02/29/2000" in the C locale. kDateNotSet when the text names no real
// day or a day outside 1 January 1904 .. 6 February 2040.
uint32_t ParseDateText(std::string_view text);

// The day of a date as the current LC_TIME writes it: the long form ("Tuesday, February 29, 2000"
// in the C locale) when longForm is set, else the short form ("02/29/2000"). An empty text for 0
// and for kDateNotSet.
void FormatDate(uint32_t date, bool longForm, std::string& out);

// FormatDate into a buffer of size bytes, cut to fit and always terminated (nothing is written
// when size is 0).
void FormatDateBuffer(uint32_t date, bool longForm, char* buffer, size_t size);

// The time of day of a date on a 12-hour clock: "1:30:15 PM" with seconds, "12:05 AM" without.
void FormatTime(uint32_t date, bool withSeconds, std::string& out);

// Ticks of 1/60 second from the clock (the machine's monotonic clock by default).
uint64_t TickCount(const platform::Clock& clock = platform::SystemClock());
