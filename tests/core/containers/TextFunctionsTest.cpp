#include "core/containers/TextFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TextFunctionsTest, CopyBoundedCutsToTheBuffer) {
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
        std::memset(buffer, '#', sizeof buffer);
        CopyBounded(c.source, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.source << " into " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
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
        EXPECT_EQ(AppendBounded(buffer, c.source, sizeof buffer), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.source;
    }
}

TEST(TextFunctionsTest, StringsEqualFoldsAsciiOnly) {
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

TEST(TextFunctionsTest, ContainsText) {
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
    for (const Case& c : cases) {
        EXPECT_EQ(ContainsText(c.text, c.search, c.caseSensitive), c.found)
            << std::string(c.text).substr(0, 20) << " / " << std::string(c.search).substr(0, 20);
    }
}

}  // namespace
