// Text for HTML pages and for the texts the system builds by substitution.
//
// HtmlEscape makes a text safe to stand between tags or inside a quoted attribute value. Every
// record rendering passes each value through it once, where the value enters the HTML; an
// escaped text escaped again shows its entities as text ("&amp;lt;"), so nothing escapes twice.
#pragma once

#include <string>
#include <string_view>

// Replaces, in place, '&' by "&amp;" (first, so the entities below stay whole), '"' by
// "&quot;", '>' by "&gt;", '<' by "&lt;" and '\'' by "&#39;".
void HtmlEscape(std::string& text);

// Replaces every occurrence of search in text by replacement, left to right; text inserted by a
// replacement is never searched again ("a" by "aa" in "aa" gives "aaaa"). An empty search text
// leaves the text as it is.
void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement);
