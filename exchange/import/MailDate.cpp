/*
 * Parses a mail date strictly from left to right: a small cursor hands out words, numbers and
 * separators, and the parser asks for them in the fixed order weekday, day, month, year, time,
 * zone. Each read moves the shared position forward and nothing is reread, so the order of the
 * calls is the grammar. The calendar day is checked on its own first; only then is the zone offset
 * applied and the moment converted to a local date.
 */
#include "exchange/import/MailDate.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "core/containers/Dates.h"

namespace {

// Reads the text a token at a time: words, numbers and the separators ',' and ':'.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    void SkipBlanks() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '(') {
                // A comment, which may hold comments of its own.
                int depth = 0;
                // The depth count lets "(a (b) c)" end at its last parenthesis; a comment never
                // closed swallows the rest of the text.
                for (; at_ < text_.size(); ++at_) {
                    if (text_[at_] == '(') ++depth;
                    if (text_[at_] == ')' && --depth == 0) break;
                }
                if (at_ < text_.size()) ++at_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++at_;
            } else {
                return;
            }
        }
    }
    bool Take(char c) {
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Digits, at least one; their count in digits.
    bool Number(int& value, int& digits) {
        SkipBlanks();
        value = 0;
        digits = 0;
        // Nine digits at most keep value within an int; further digits stay unread for the next
        // call.
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) && digits < 9) {
            value = value * 10 + (text_[at_++] - '0');
            ++digits;
        }
        return digits > 0;
    }
    std::string Word() {
        SkipBlanks();
        std::string word;
        while (at_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[at_]))) {
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[at_++])));
        }
        return word;
    }
    char Peek() {
        SkipBlanks();
        return at_ < text_.size() ? text_[at_] : '\0';
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

int MonthOf(const std::string& word) {
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int m = 0; m < 12; ++m) {
        // The whole word must match, so "DECEMBER" gives 0 and the date is refused.
        if (word == kMonths[m]) return m + 1;
    }
    return 0;
}

// The offset east of UTC, in minutes, of a zone named by word.
int ZoneMinutes(const std::string& word) {
    struct Zone {
        const char* name;
        int hours;
    };
    static const Zone kZones[] = {{"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                  {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    for (const Zone& zone : kZones) {
        if (word == zone.name) return zone.hours * 60;
    }
    return 0;
}

}  // namespace

uint32_t ParseMailDate(std::string_view text) {
    Tokens in(text);
    if (std::isalpha(static_cast<unsigned char>(in.Peek()))) {
        in.Word();  // the day of the week
        in.Take(',');
    }
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, digits = 0;
    if (!in.Number(day, digits) || digits > 2) return kDateNotSet;
    const int month = MonthOf(in.Word());
    if (month == 0 || !in.Number(year, digits)) return kDateNotSet;
    // The count of digits decides, not the value: "26" becomes 2026 and "75" 1975, but "0026"
    // stays 26.
    if (digits == 2) year += year < 50 ? 2000 : 1900;
    if (digits == 3) year += 1900;
    if (!in.Number(hour, digits) || !in.Take(':') || !in.Number(minute, digits)) return kDateNotSet;
    // Once a second colon is taken, seconds must follow; without one they stay 0.
    if (in.Take(':') && !in.Number(second, digits)) return kDateNotSet;
    // A day its month does not have (31 February) is no moment.
    const uint32_t midnight = DateToSeconds(year, month, day, 0, 0, 0);
    DateFields fields;
    // The ranges are checked before the offset goes in, since minutes may rightly leave 0 to 59
    // afterwards. Second 60 admits a leap second.
    if (midnight == kDateNotSet || midnight == 0 || hour > 23 || minute > 59 || second > 60) {
        return kDateNotSet;
    }
    SecondsToDateFields(midnight, fields);
    if (fields.day != day) return kDateNotSet;
    int offset = 0;
    const char sign = in.Peek();
    if (sign == '+' || sign == '-') {
        in.Take(sign);
        int zone = 0;
        if (!in.Number(zone, digits) || digits != 4 || zone % 100 > 59) return kDateNotSet;
        // Hours and minutes are split by decimal place: -0330 gives 3 * 60 + 30 = 210, then -210.
        offset = (zone / 100) * 60 + zone % 100;
        if (sign == '-') offset = -offset;
    } else {
        // With no zone left the word is empty, which counts as offset 0.
        offset = ZoneMinutes(in.Word());
    }
    // The moment in UTC, counted from 1970 as the local time zone's conversion takes it.
    const uint32_t utc = DateToSeconds(year, month, day, hour, minute - offset, second);
    if (utc == kDateNotSet || utc == 0) return kDateNotSet;
    // Signed 64-bit arithmetic keeps a moment before 1970 negative, where unsigned 32-bit would
    // wrap to a large date.
    const int64_t unix = int64_t{utc} - int64_t{DateToSeconds(1970, 1, 1, 0, 0, 0)};
    if (unix <= 0 || unix > int64_t{UINT32_MAX}) return kDateNotSet;
    uint32_t date = static_cast<uint32_t>(unix);
    Seconds1970To1904(date);
    return date == 0 ? kDateNotSet : date;
}
