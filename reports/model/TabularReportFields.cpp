/*
 * Turns posted form text into dates and choices, answering 0 when a value was stored, and words a
 * pair of dates as a period for the report descriptions.
 */
#include "reports/model/TabularReportFields.h"

#include <cerrno>
#include <cstdlib>

#include "core/containers/Dates.h"
#include "core/containers/Messages.h"

int16_t SetPostedDate(const std::string& text, uint32_t& date) {
    if (text.empty()) {
        date = kDateNotSet;
        return 3;
    }
    const uint32_t parsed = ParseDateText(text);
    if (parsed == kDateNotSet) return 2;
    date = parsed;
    return 0;
}

int16_t SetPostedChoice(const std::string& text, uint16_t last, uint16_t& choice) {
    if (text.empty()) return 3;
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // With last = 3, "2" stores 2, while "7", "0" and "abc" (which strtol reads as 0) store 1.
    // errno catches numbers too long for a long.
    choice = value < 1 || value > last || errno != 0 ? 1 : static_cast<uint16_t>(value);
    return 0;
}

std::string DescribePeriod(uint32_t from, uint32_t thru) {
    std::string text = "from ";
    std::string date;
    if (from == kDateNotSet) {
        text += "first defect found";
    } else {
        FormatDate(from, false, date);
        text += date;
    }
    text += " to ";
    if (thru == kDateNotSet) {
        text += "last defect found";
    } else {
        FormatDate(thru, false, date);
        text += date;
    }
    return text;
}
