// Dates as the user's locale writes them. Two forms, both taken from the current LC_TIME (the
// program decides whether that is the user's locale; nothing here calls setlocale):
//
//   short  the locale's date format (nl_langinfo(D_FMT)) with the year always in four digits, so
//          that a date written and read back names the same century: "02/29/2000" in the C locale.
//   long   "%A, %B %d, %Y" with the locale's day and month names: "Tuesday, February 29, 2000".
//
// Only the short form is read back. Reading accepts a two-digit year as well, taken as 1940-2039,
// and answers nothing for a text that does not name a real calendar day.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A calendar day. month 1..12, day 1..31.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;

    bool operator==(const CalendarDate&) const = default;
};

// The strftime pattern of the short form for the current LC_TIME.
std::string ShortDatePattern();

// A date pattern made to write four-digit years: %y (and %Ey) becomes %Y, %D becomes %m/%d/%Y and
// %F becomes %Y-%m-%d; everything else stays.
std::string FourDigitYearPattern(std::string_view pattern);

// The date written with a strftime pattern (weekday filled in). Empty when the date is not a real
// calendar day.
std::string FormatDateWithPattern(const CalendarDate& date, std::string_view pattern);

std::string FormatShortDate(const CalendarDate& date);
std::string FormatLongDate(const CalendarDate& date);

// Reads a date written with a strftime pattern. Understood: %d %e (day), %m (month), %y %Y (year:
// one or two digits mean 1940-2039, four digits are taken as they are), %b %B %h (month name or
// abbreviation of the locale, letter case ignored), %a %A (a day name, skipped), %D, %F, %n %t and
// %%; flags, widths and E/O modifiers are ignored. A blank in the pattern matches any run of
// blanks, other characters match themselves; blanks around the text are ignored. Nothing when the
// text does not match or names no real day (31 April, 29 February 2001).
std::optional<CalendarDate> ParseDateWithPattern(std::string_view text, std::string_view pattern);

// ParseDateWithPattern with the short form of the current LC_TIME.
std::optional<CalendarDate> ParseShortDate(std::string_view text);

// Whether the date is a real day of the Gregorian calendar (years 1..9999).
bool IsRealDate(const CalendarDate& date);

}  // namespace platform
