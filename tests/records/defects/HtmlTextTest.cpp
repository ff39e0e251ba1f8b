/*
 * Runs HtmlEscape and ReplaceAll over tables of literal cases. Both functions change the string
 * they are given, so each row is copied into a local string, changed there and compared with the
 * expected text.
 */
#include "records/defects/HtmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HtmlTextTest, EscapeMakesEveryMarkupCharacterAnEntity) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"<\"'&>", "&lt;&quot;&#39;&amp;&gt;"},
        {"plain text", "plain text"},
        {"", ""},
        {"a < b && c", "a &lt; b &amp;&amp; c"},
        // Escaping is done once, where a text enters HTML: a second pass shows the entity.
        {"&lt;", "&amp;lt;"},
        {"caf\xC3\xA9 \"x\"", "caf\xC3\xA9 &quot;x&quot;"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        HtmlEscape(text);
        EXPECT_EQ(text, c.escaped) << c.text;
    }
}

TEST(HtmlTextTest, ReplaceAllNeverSearchesWhatItInserted) {
    // The first row would never finish if the search went on inside inserted text: "aa" must stop
    // at "aaaa". Matches are taken from the left without overlap, so "aaa" with "aa" replaced by
    // "b" gives "ba".
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"aa", "a", "aa", "aaaa"},
        {"abc", "", "x", "abc"},  // an empty search text changes nothing (and ends)
        {"one two one", "one", "1", "1 two 1"},
        {"xyz", "q", "r", "xyz"},
        {"aaa", "aa", "b", "ba"},
        {"\r\n\r\n", "\r\n", "\r", "\r\r"},
        {"abc", "abc", "", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceAll(text, c.search, c.replacement);
        EXPECT_EQ(text, c.result) << c.text << " / " << c.search;
    }
}

}  // namespace
