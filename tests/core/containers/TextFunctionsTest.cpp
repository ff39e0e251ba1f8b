/*
 * Checks bounded copying and appending, comparison, trimming and substring search on plain
 * character texts. Most tests run a table of inputs and expected results through one function. The
 * search exists in two forms, ContainsText on terminated texts and CFoldedSearch on views, and the
 * last test holds them to the same answers on random input. Case folding covers the ASCII letters
 * alone, and an empty search text is never found.
 */
#include "core/containers/TextFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

TEST(TextFunctionsTest, CopyBoundedCutsToTheBuffer) {
    // The size includes the terminator: 10 bytes keep 9 characters, and 1 byte holds just the
    // terminator.
    struct Case {
        const char* source;
        size_t size;
        const char* expected;
    } cases[] = {
        {"abcdefghijkl", 10, "abcdefghi"},
        {"abcdefghi", 10, "abcdefghi"},
        {"", 10, ""},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The filler makes a write at or past the given size visible; the array is larger than any
        // size used, so that byte can be read.
        std::memset(buffer, '#', sizeof buffer);
        CopyBounded(c.source, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.source << " into " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
    // With size 0 not even a terminator is written.
    char untouched[2] = {'#', '#'};
    CopyBounded("abc", untouched, 0);
    EXPECT_EQ(untouched[0], '#');
}

TEST(TextFunctionsTest, AppendBoundedKeepsOneSpareByte) {
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"678", "12345678"},  // 8 characters in 10 bytes: accepted
        {"6789", "12345"},    // 9 would still fit, but leaves no spare byte: refused
        {"", "12345"},
    };
    for (const Case& c : cases) {
        char buffer[10] = "12345";
        // The destination comes back whether the text was accepted or refused. A refused text is
        // left out whole: no part of "6789" is appended.
        EXPECT_EQ(AppendBounded(buffer, c.source, sizeof buffer), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.source;
    }
}

TEST(TextFunctionsTest, StringsEqualFoldsAsciiOnly) {
    // The bytes C9 and E9, like '[' and '{', differ by 0x20 just as 'A' and 'a' do. Folding by
    // that bit without first checking for a letter would wrongly make them equal.
    struct Case {
        const char* a;
        const char* b;
        bool caseSensitive;
        bool equal;
    } cases[] = {
        {"Defect", "Defect", true, true},   {"Defect", "DEFECT", true, false},
        {"Defect", "DEFECT", false, true},  {"abc", "abcd", false, false},
        {"\xC9t\xE9", "\xE9t\xE9", false, false},  // bytes above 127 are not letters here
        {"", "", true, true},               {"[", "{", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringsEqual(c.a, c.b, c.caseSensitive), c.equal) << c.a << " / " << c.b;
    }
}

TEST(TextFunctionsTest, TrimSpacesInPlace) {
    // Only spaces go: a leading tab stays, and so do the spaces between words.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {{"   ", ""}, {"  x ", "x"}, {"", ""}, {"a  b", "a  b"}, {"\tx ", "\tx"}};
    for (const Case& c : cases) {
        char buffer[16];
        std::strcpy(buffer, c.text);
        TrimSpaces(buffer);
        EXPECT_STREQ(buffer, c.expected) << '"' << c.text << '"';
    }
    TrimSpaces(nullptr);
}

TEST(TextFunctionsTest, TrimBlanksTakesSpacesAndTabsOffBothEnds) {
    // Line ends are not blanks here, so in the last case the trimming stops at the LF and the CR.
    struct Case {
        std::string_view text;
        std::string_view expected;
    } cases[] = {{" \t ", ""}, {"", ""}, {"\t x y \t", "x y"}, {"x", "x"}, {" \nx\r ", "\nx\r"}};
    for (const Case& c : cases) EXPECT_EQ(TrimBlanks(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextFunctionsTest, ContainsText) {
    // The search text has 301 characters and matches at offset 100 of the longer one, after many
    // starts that fail only at the final 'b'.
    const std::string longSearch = std::string(300, 'a') + "b";
    const std::string longText = std::string(400, 'a') + "b";
    struct Case {
        const char* text;
        const char* search;
        bool caseSensitive;
        bool found;
    } cases[] = {
        {"crash on save", "", false, false},
        {"crash on save", "ON SAVE", false, true},
        {"crash on save", "ON SAVE", true, false},
        {"crash on save", "on save", true, true},
        {"abc", "abcd", false, false},
        {"ab", "ab", true, true},
        {longText.c_str(), longSearch.c_str(), true, true},
        {longText.c_str(), longSearch.c_str(), false, true},
        {"aaab", "aab", false, true},
    };
    // In "aaab" the search for "aab" fails at its third character and must try again from offset
    // 1, not from where it failed.
    for (const Case& c : cases) {
        EXPECT_EQ(ContainsText(c.text, c.search, c.caseSensitive), c.found)
            << std::string(c.text).substr(0, 20) << " / " << std::string(c.search).substr(0, 20);
    }
}

TEST(TextFunctionsTest, FoldedSearchFindsWhatContainsTextFinds) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        std::string_view search;
        bool found;
    } cases[] = {
        {"crash on save", "", false},
        {"", "", false},
        {"", "a", false},
        {"crash on save", "ON SAVE", true},
        {"Crash", "cRASH", true},
        {"crash on save", "save!", false},
        {"abc", "abcd", false},
        {"aaab", "aab", true},
        {"AaAb", "aab", true},
        {"xAxaxAB", "ab", true},   // the upper-case start comes last
        {"xaxAxab", "AB", true},   // the lower-case start comes last
        {"ab", "b", true},         // a match that ends the text
        {"ba", "b", true},
        {"aB", "AB", true},
        {"@[`{", "@[`{", true},     // the bytes next to the letters do not fold
        {"@[`{", "`{", true},
        {"[", "{", false},
        {"@", "`", false},
        {"\xC4\xE4", "\xE4", true},  // bytes above 127 compare as they are
        {"\xC4", "\xE4", false},
        {"12.5%", "2.5", true},
        {"a\0b"sv, "\0B"sv, true},  // a view's bytes are taken whole
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFoldedSearch(c.search).FoundIn(c.text), c.found)
            << '"' << c.text << "\" / \"" << c.search << '"';
    }
    // Up to the first NUL only, as ContainsText reads a terminated text.
    EXPECT_TRUE(CFoldedSearch("A").FoundBeforeNul("xa\0b"sv));
    // The 'b' lies behind the NUL and must not be seen.
    EXPECT_FALSE(CFoldedSearch("B").FoundBeforeNul("xa\0b"sv));
    // A search text that itself holds a NUL cannot match in front of the first one.
    EXPECT_FALSE(CFoldedSearch("b\0"sv).FoundBeforeNul("b\0"sv));
    // A default view has a null data pointer and length 0.
    EXPECT_FALSE(CFoldedSearch("b").FoundBeforeNul(std::string_view()));
    // Find gives an offset counted from 0.
    EXPECT_EQ(CFoldedSearch("On").Find("crash on save"), 6u);
    // A text cut short by its view: what lies past its end is not looked at.
    EXPECT_FALSE(CFoldedSearch("save").FoundIn(std::string_view("crash on save", 12)));
    // The view ends after "sav", so this match touches its last byte.
    EXPECT_TRUE(CFoldedSearch("sav").FoundIn(std::string_view("crash on save", 12)));
}

TEST(TextFunctionsTest, FoldedSearchAgreesWithContainsTextOnRandomTexts) {
    // Few distinct bytes, so that matches, near matches and case mixes are frequent.
    const char alphabet[] = {'a', 'A', 'b', 'B', 'z', 'Z', '@', '[', '`', '{', ' ', '\xC1', '\xE1', '\0'};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(1729);
    const auto pick = [&](size_t maxLength) {
        // Lengths run from 0 to maxLength, so empty texts occur as well.
        std::string text(random() % (maxLength + 1), ' ');
        for (char& c : text) c = alphabet[random() % sizeof alphabet];
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string text = pick(24);
        // In every fifth round the search text may be longer than the longest text, which has 24
        // characters.
        const std::string search = pick(round % 5 == 0 ? 30 : 4);
        const bool old = ContainsText(text.c_str(), search.c_str(), false);
        // The search text is cut at its first NUL by c_str, while the text goes in whole and
        // FoundBeforeNul has to find the end. ContainsText above sees the same characters of both.
        ASSERT_EQ(CFoldedSearch(search.c_str()).FoundBeforeNul(text), old)
            << '"' << text << "\" / \"" << search << '"';
        // FoundIn looks past a NUL, so its answer must agree only when neither string contains
        // one.
        if (text.find('\0') == std::string::npos && search.find('\0') == std::string::npos) {
            ASSERT_EQ(CFoldedSearch(search).FoundIn(text), old) << '"' << text << "\" / \"" << search << '"';
        }
    }
}

}  // namespace
