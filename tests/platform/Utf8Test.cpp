/*
 * Two table-driven tests feed byte strings to IsValidUtf8 and CutAtCharBoundary, covering
 * well-formed text, malformed sequences of several kinds, and limits that fall inside a character
 * or past the end.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Test, ValidityOfSequences) {
    struct Case {
        // A std::string carries its own length, which lets the last case keep the zero byte in the
        // middle of its three bytes.
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},                  // é
        {"\xE2\x82\xAC", true},              // €
        {"\xF0\x9F\x90\x9B", true},          // a four-byte character
        {"a\xE9" "b", false},                // Windows-1252 é
        {"\xC3", false},                     // cut off
        {"\x80", false},                     // stray continuation
        {"\xC0\xAF", false},                 // overlong
        {"\xE0\x80\xAF", false},             // overlong
        {"\xED\xA0\x80", false},             // surrogate
        {"\xF4\x90\x80\x80", false},         // above U+10FFFF
        {std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(Utf8Test, CutsKeepWholeCharacters) {
    struct Case {
        std::string text;
        // Counted in bytes: 31 x's and a two-byte é make 33, so a limit of 32 would split the é
        // and 31 bytes are kept. With 30 x's all 32 fit.
        size_t limit;
        std::string kept;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {std::string(31, 'x') + "\xC3\xA9", 32, std::string(31, 'x')},
        {std::string(30, 'x') + "\xC3\xA9", 32, std::string(30, 'x') + "\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
        {"a\xE9" "b", 2, "a\xE9"},  // not UTF-8: cut at the limit itself
        {"\xC3\xA9", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CutAtCharBoundary(c.text, c.limit), c.kept) << c.text;
    }
}

}  // namespace
