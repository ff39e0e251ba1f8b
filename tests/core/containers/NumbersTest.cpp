/*
 * Checks that decimal text is read into a 32-bit number and that a formatted number reads back
 * unchanged. Reading skips leading blanks, stops at the first character that is no digit, gives 0
 * where no number starts, and clamps values out of range to the nearest limit.
 */
#include "core/containers/Numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(NumbersTest, ParseLong) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"42", 42},
        {"  \t\n-17", -17},
        {"+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"- 3", 0},
        {"--3", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999999", INT32_MAX},
        {"-00000000000000000000000012", -12},
    };
    for (const Case& c : cases) {
        // Differs from all expected results, so a call that stored nothing, for instance on null
        // text, would fail.
        int32_t value = 12345;
        ParseLong(c.text, &value);
        EXPECT_EQ(value, c.expected) << (c.text ? c.text : "null");
    }
    ParseLong("7", nullptr);  // nothing to store into: nothing happens
}

TEST(NumbersTest, FormatIntegerRoundTrips) {
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"}, {-1, "-1"}, {123456, "123456"}, {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const Case& c : cases) {
        // The longest case, INT32_MIN, needs 11 characters and a terminator.
        char buffer[kIntegerTextSize];
        FormatInteger(c.value, buffer);
        EXPECT_STREQ(buffer, c.text);
        int32_t back = 0;
        ParseLong(buffer, &back);
        EXPECT_EQ(back, c.value);
    }
}

}  // namespace
