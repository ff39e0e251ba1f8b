/*
 * Turns calendar dates into text and back, both driven by strftime patterns. Writing checks the
 * date, derives weekday and day of year from a day count, and hands the fields to strftime.
 * Reading walks pattern and text side by side, gathers year, month and day in a ParseState, and
 * accepts the result only if the whole text was used and names a real day. Both directions of the
 * short form build their pattern from the current locale at each call, so a date should be read
 * under the same LC_TIME it was written in.
 */
#include "platform/DateText.h"

#include <langinfo.h>

#include <cctype>
#include <ctime>
#include <vector>

namespace platform {

namespace {

// A fixed set of characters, so that the answer does not depend on the locale as isspace would.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Bytes outside A to Z pass unchanged, so an accented letter in a month name must match in its
// exact case.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, as it indexes the table; IsRealDate checks that first.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long DaysFromCivil(int year, int month, int day) {
    // Counting years from March puts the leap day last, so January and February belong to the year
    // before. 2000-02-29 becomes year 1999, era 4, year of era 399, day of year 365, day of era
    // 146096, and the result is 11016.
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    // (153 * m + 2) / 5 gives the days before month m counted from March = 0: 31 for April, 61 for
    // May.
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// One conversion of a strftime pattern: "%" with its flags, width and E/O modifier, and the
// conversion letter.
struct Conversion {
    // A view into the pattern, valid only as long as the pattern's own characters.
    std::string_view spelled;  // the whole conversion as written
    char letter = 0;           // 0 for a lone '%' at the end
};

// i must stand on a '%' and ends just past the conversion, so the caller's loop always advances.
// "%-d" gives letter 'd' and spelled "%-d".
Conversion ReadConversion(std::string_view pattern, size_t& i) {
    const size_t start = i++;  // the '%'
    while (i < pattern.size() && std::string_view("-_0^#").find(pattern[i]) != std::string_view::npos) ++i;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
    if (i < pattern.size() && (pattern[i] == 'E' || pattern[i] == 'O')) ++i;
    Conversion conversion;
    if (i < pattern.size()) conversion.letter = pattern[i++];
    conversion.spelled = pattern.substr(start, i - start);
    return conversion;
}

// Reads 1..maxDigits decimal digits, after any blanks; the count read goes to digits.
bool ReadNumber(std::string_view text, size_t& i, int maxDigits, int& value, int& digits) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    value = 0;
    digits = 0;
    // Stopping at maxDigits lets fields stand without separators: "%Y%m%d" splits "20000229" into
    // 2000, 02 and 29. It also keeps value far from overflow.
    while (digits < maxDigits && i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        ++digits;
    }
    return digits > 0;
}

// Matches the longest of the locale's names at text[i] (ASCII letter case ignored); its position
// (0-based) goes to which.
bool ReadName(std::string_view text, size_t& i, const std::vector<nl_item>& items, int count,
              int& which) {
    size_t best = 0;
    for (size_t n = 0; n < items.size(); ++n) {
        const std::string_view name = nl_langinfo(items[n]);
        // Only a longer match replaces the best one, so "March" is not taken as "Mar" with "ch"
        // left over. i never passes the text's end, so the subtraction cannot wrap.
        if (name.empty() || name.size() <= best || text.size() - i < name.size()) continue;
        bool same = true;
        for (size_t k = 0; k < name.size() && same; ++k) {
            same = LowerAscii(text[i + k]) == LowerAscii(name[k]);
        }
        if (same) {
            best = name.size();
            // Full names come first and abbreviations after them in the same order: index 14, the
            // third abbreviation, gives 14 % 12 = 2, March.
            which = static_cast<int>(n) % count;
        }
    }
    i += best;
    return best > 0;
}

// The order matters: ReadName's modulo needs twelve full names, then twelve abbreviations, each
// from January on.
const std::vector<nl_item>& MonthNameItems() {
    static const std::vector<nl_item> items = {
        MON_1,   MON_2,   MON_3,   MON_4,   MON_5,   MON_6,   MON_7,   MON_8,
        MON_9,   MON_10,  MON_11,  MON_12,  ABMON_1, ABMON_2, ABMON_3, ABMON_4,
        ABMON_5, ABMON_6, ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    return items;
}

const std::vector<nl_item>& DayNameItems() {
    static const std::vector<nl_item> items = {DAY_1,   DAY_2,   DAY_3,   DAY_4,   DAY_5,
                                               DAY_6,   DAY_7,   ABDAY_1, ABDAY_2, ABDAY_3,
                                               ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
    return items;
}

// -1 marks a field the pattern never supplied; IsRealDate then refuses the date.
struct ParseState {
    int year = -1;
    int month = -1;
    int day = -1;
};

// Advances i and fills state as it goes, also when it fails midway, so after false the caller must
// drop both. %D and %F recurse with the same i and state.
bool MatchPattern(std::string_view text, size_t& i, std::string_view pattern, ParseState& state) {
    for (size_t p = 0; p < pattern.size();) {
        const char c = pattern[p];
        if (IsBlank(c)) {
            ++p;
            while (i < text.size() && IsBlank(text[i])) ++i;
            continue;
        }
        if (c != '%') {
            if (i >= text.size() || text[i] != c) return false;
            ++p;
            ++i;
            continue;
        }
        const Conversion conversion = ReadConversion(pattern, p);
        int value = 0;
        int digits = 0;
        switch (conversion.letter) {
            case 'd':
            case 'e':
                if (!ReadNumber(text, i, 2, value, digits)) return false;
                state.day = value;
                break;
            case 'm':
                if (!ReadNumber(text, i, 2, value, digits)) return false;
                state.month = value;
                break;
            case 'y':
            case 'Y':
                // Three digits are refused as neither a short nor a full year. "39" becomes 2039,
                // "40" becomes 1940, and "0040" stays year 40.
                if (!ReadNumber(text, i, 4, value, digits) || digits == 3) return false;
                // Two-digit years name the hundred years around the system's own dates.
                if (digits <= 2) value += value < 40 ? 2000 : 1900;
                state.year = value;
                break;
            case 'b':
            case 'B':
            case 'h': {
                int which = 0;
                if (!ReadName(text, i, MonthNameItems(), 12, which)) return false;
                state.month = which + 1;
                break;
            }
            case 'a':
            case 'A': {
                int which = 0;
                // The name must be one of the locale's, but it is not compared with the date.
                if (!ReadName(text, i, DayNameItems(), 7, which)) return false;
                break;
            }
            case 'D':
                if (!MatchPattern(text, i, "%m/%d/%y", state)) return false;
                break;
            case 'F':
                if (!MatchPattern(text, i, "%Y-%m-%d", state)) return false;
                break;
            case 'n':
            case 't':
                while (i < text.size() && IsBlank(text[i])) ++i;
                break;
            case '%':
                if (i >= text.size() || text[i] != '%') return false;
                ++i;
                break;
            default:
                return false;  // a conversion no date pattern needs
        }
    }
    return true;
}

}  // namespace

bool IsRealDate(const CalendarDate& date) {
    // The month's range is tested before DaysInMonth uses it as an index.
    return date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 &&
           date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

std::string FourDigitYearPattern(std::string_view pattern) {
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '%') {
            out.push_back(pattern[i++]);
            continue;
        }
        // Reading whole conversions keeps "%%y" intact: it is a literal percent sign followed by a
        // plain y, not a year.
        const Conversion conversion = ReadConversion(pattern, i);
        switch (conversion.letter) {
            case 'y': out += "%Y"; break;
            case 'D': out += "%m/%d/%Y"; break;
            case 'F': out += "%Y-%m-%d"; break;
            default: out += conversion.spelled;
        }
    }
    return out;
}

std::string ShortDatePattern() { return FourDigitYearPattern(nl_langinfo(D_FMT)); }

std::string FormatDateWithPattern(const CalendarDate& date, std::string_view pattern) {
    if (!IsRealDate(date) || pattern.empty()) return {};
    std::tm fields{};
    fields.tm_year = date.year - 1900;
    fields.tm_mon = date.month - 1;
    fields.tm_mday = date.day;
    const long days = DaysFromCivil(date.year, date.month, date.day);
    // days % 7 may be negative before 1970; 11 is 4 plus 7, which keeps the sum positive. For
    // 2000-02-29, 11016 % 7 is 5, and 16 % 7 gives 2, Tuesday.
    fields.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
    fields.tm_yday = static_cast<int>(days - DaysFromCivil(date.year, 1, 1));
    fields.tm_isdst = 0;

    // strftime needs a terminated string, which a string_view does not promise.
    const std::string format(pattern);
    // strftime answers 0 both for an empty result and for a buffer too small; no date pattern
    // writes nothing, so 0 means "grow", up to a bound that no sane pattern reaches.
    for (size_t size = 128; size <= 65536; size *= 2) {
        std::string buffer(size, '\0');
        const size_t length = std::strftime(buffer.data(), buffer.size(), format.c_str(), &fields);
        if (length > 0) {
            buffer.resize(length);
            return buffer;
        }
    }
    return {};
}

std::string FormatShortDate(const CalendarDate& date) {
    return FormatDateWithPattern(date, ShortDatePattern());
}

std::string FormatLongDate(const CalendarDate& date) {
    return FormatDateWithPattern(date, "%A, %B %d, %Y");
}

std::optional<CalendarDate> ParseDateWithPattern(std::string_view text, std::string_view pattern) {
    ParseState state;
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (!MatchPattern(text, i, pattern, state)) return std::nullopt;
    while (i < text.size() && IsBlank(text[i])) ++i;
    // Text left over after the pattern refuses the date, so "02/29/2000x" gives nothing.
    if (i != text.size()) return std::nullopt;
    const CalendarDate date{state.year, state.month, state.day};
    if (!IsRealDate(date)) return std::nullopt;
    return date;
}

std::optional<CalendarDate> ParseShortDate(std::string_view text) {
    return ParseDateWithPattern(text, ShortDatePattern());
}

}  // namespace platform
