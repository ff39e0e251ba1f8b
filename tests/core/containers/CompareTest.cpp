/*
 * Pins down the ordering rules of the comparison functions and key comparators, mainly through
 * tables of pairs with their expected result. The cases sit where a simple implementation goes
 * wrong: differences that overflow, signed against unsigned order, values marked as not set, null
 * against empty text, and NaN. The comparators take pointers with lengths, and the shared ones
 * from GetIntComparator and GetByteComparator go through the same cases as their direct
 * counterparts. One test swaps the process-wide error hook and has to put the old one back.
 */
#include "core/containers/Compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/containers/KeyComparator.h"
#include "core/containers/LibraryError.h"

namespace {

// Reduces a result to -1, 0 or 1 without branching, for comparisons that promise only a sign and
// may return a byte difference.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// The same four bytes are read both ways: -1 is below 1 as signed, but as unsigned it is
// 0xFFFFFFFF and above everything else. Hence INT32_MAX against -1 gives 1 signed and -1 unsigned.
TEST(CompareTest, KeyComparatorsOnWords) {
    const CIntKeyComparator ints;
    const CUnsignedKeyComparator unsignedInts;
    struct Case {
        int32_t a;
        int32_t b;
        int signedOrder;
        int unsignedOrder;
    } cases[] = {
        {INT32_MIN, 1, -1, 1},  // the difference would overflow
        {INT32_MAX, -1, 1, -1},
        {-1, INT32_MIN, 1, 1},
        {5, 5, 0, 0},
        {0, 1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ints.Compare(&c.a, &c.b, 4, 4), c.signedOrder) << c.a << " " << c.b;
        EXPECT_EQ(ints.IsEqual(&c.a, &c.b, 4, 4), c.signedOrder == 0);
        EXPECT_EQ(unsignedInts.Compare(&c.a, &c.b, 4, 4), c.unsignedOrder) << c.a << " " << c.b;
        EXPECT_EQ(GetIntComparator()->Compare(&c.a, &c.b, 4, 4), c.signedOrder);
    }
}

TEST(CompareTest, CompareBytes) {
    struct Case {
        std::string a;
        std::string b;
        int sign;
    } cases[] = {
        {"ab", "abc", -1},  // a proper prefix sorts first
        {"abc", "ab", 1},
        {"abc", "abc", 0},
        {"", "", 0},
        {"", "a", -1},
        {"abd", "abc", 1},
        {std::string("\xff", 1), "a", 1},  // bytes are unsigned
    };
    for (const Case& c : cases) {
        // The lengths come from size(), not from a terminator, and the shorter one decides only
        // when the common part is equal: "ab" against "abc" agrees for two bytes and then sorts
        // first.
        const int result = CompareBytes(c.a.data(), c.b.data(), uint32_t(c.a.size()),
                                        uint32_t(c.b.size()));
        EXPECT_EQ(Sign(result), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(GetByteComparator()->Compare(c.a.data(), c.b.data(),
                                                    uint32_t(c.a.size()),
                                                    uint32_t(c.b.size()))),
                  c.sign);
    }
    EXPECT_EQ(CompareBytes("abd", "abc", 3, 3), 1) << "the difference of the bytes";
}

TEST(CompareTest, SharedComparatorsAreOneInstanceEach) {
    EXPECT_EQ(GetIntComparator(), GetIntComparator());
    EXPECT_EQ(GetByteComparator(), GetByteComparator());
    EXPECT_NE(GetIntComparator(), GetByteComparator());
}

// Lives outside the test because the hook is a lambda without captures and can write only to
// something with static storage.
std::vector<std::string> gReported;

TEST(CompareTest, CompareToKeyOfTheBaseIsReportedAndAnswersOne) {
    const LibraryErrorHook previous =
        SetLibraryErrorHook([](const char* text) { gReported.emplace_back(text); });
    gReported.clear();
    const int32_t element = 1;
    EXPECT_EQ(GetIntComparator()->CompareToKey(&element, 4, &element), 1);
    // Not equal follows from the answer 1, and the second reported message shows that IsKeyEqual
    // goes through CompareToKey instead of comparing the bytes itself, which are identical here.
    EXPECT_FALSE(GetIntComparator()->IsKeyEqual(&element, 4, &element));
    // The hook is shared by the whole process, so it is restored before the result is judged and
    // later tests do not write into gReported.
    SetLibraryErrorHook(previous);
    EXPECT_EQ(gReported, (std::vector<std::string>{"CompareToKey not implemented",
                                                   "CompareToKey not implemented"}));
    // Silent by default: nothing to see, nothing breaks.
    SetLibraryErrorHook(nullptr);
    EXPECT_EQ(GetByteComparator()->CompareToKey(&element, 4, &element), 1);
    SetLibraryErrorHook(previous);
}

TEST(CompareTest, CompareDateTimes) {
    constexpr uint32_t kNotSet = 0xFFFFFFFF;
    // Dividing and multiplying by 86400 drops the time of day: 34722 whole days make 2999980800.
    // That is above 2147483648, so a signed comparison would take it for a negative number.
    const uint32_t day = 3'000'000'000u / 86400 * 86400;  // a midnight past 2^31
    const uint32_t eight = day + 8 * 3600;
    const uint32_t five = day + 17 * 3600;
    struct Case {
        uint32_t a;
        uint32_t b;
        bool exact;
        int expected;
    } cases[] = {
        {eight, five, false, 0},  // one day
        {eight, five, true, -1},
        {five, eight, true, 1},
        {kNotSet, eight, false, -1},
        {kNotSet, 0, true, -1},
        {eight, kNotSet, true, 1},
        {kNotSet, kNotSet, true, 0},
        {day - 1, day, false, -1},  // midnight starts a new day
        {100, eight, true, -1},     // compared unsigned
    };
    // With exact false only the day counts, so 08:00 and 17:00 of one date are equal. The not-set
    // mark sorts before real dates, even before 0, although it is the largest number, so it must
    // be handled before any plain comparison.
    for (const Case& c : cases) {
        EXPECT_EQ(CompareDateTimes(c.a, c.b, c.exact), c.expected)
            << c.a << " " << c.b << " " << c.exact;
    }
}

// Order is by value, not by character, so "9" comes before "10". Empty text sorts before "0"
// rather than being read as zero, and null counts as empty.
TEST(CompareTest, CompareNumericStrings) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"9", "10", -1}, {"10", "9", 1},   {"", "0", -1},   {"0", "", 1},
        {"", "", 0},     {nullptr, "", 0}, {"-5", "3", -1}, {" 7", "7", 0},
        {"abc", "0", 0},  // no digits reads as 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareNumericStrings(c.a, c.b), c.expected)
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    }
}

// Null and empty differ here, unlike in CompareNumericStrings: null sorts first. The direction of
// folding shows for characters between the two letter ranges: folded to upper case, 'a' would be
// 0x41 and come before '_'.
TEST(CompareTest, CompareStringsNoCase) {
    const char* same = "x";
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"abc", "ABC", 0},   {"abc", "abd", -1},   {"ABD", "abc", 1}, {"ab", "abc", -1},
        {nullptr, "", -1},   {"", nullptr, 1},     {nullptr, nullptr, 0}, {same, same, 0},
        {"_", "a", -1},      // letters fold to lower case: '_' (0x5F) before 'a'
        {"\xC9", "\xE9", -1},  // only ASCII letters fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareStringsNoCase(c.a, c.b), c.expected)
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    }
}

TEST(CompareTest, CompareIntsDoublesAndBools) {
    // Subtracting would overflow: INT32_MIN - 1 does not fit in 32 bits and could wrap to a
    // positive number, turning the order round.
    EXPECT_EQ(CompareInts(INT32_MIN, 1), -1);
    EXPECT_EQ(CompareInts(INT32_MAX, -1), 1);
    EXPECT_EQ(CompareInts(3, 3), 0);
    EXPECT_EQ(CompareDoubles(1.5, 1.25), 1);
    EXPECT_EQ(CompareDoubles(-1.0, 0.0), -1);
    EXPECT_EQ(CompareDoubles(0.0, -0.0), 0);
    // NaN is neither less nor greater than 1.0, and a comparison built on those two tests ends at
    // 0.
    EXPECT_EQ(CompareDoubles(std::nan(""), 1.0), 0);
    EXPECT_EQ(CompareBools(1, 1), 0);
    EXPECT_EQ(CompareBools(2, 1), 0) << "any non-zero byte is set";
    EXPECT_EQ(CompareBools(0, 0), 0);
    EXPECT_EQ(CompareBools(1, 0), 1);
    EXPECT_EQ(CompareBools(0, 1), -1);
}

}  // namespace
