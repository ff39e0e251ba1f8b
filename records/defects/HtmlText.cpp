/*
 * Both functions scan the original text, build the result in a second string and swap it in at the
 * end, so inserted text is not scanned again and a text without matches stays untouched.
 */
#include "records/defects/HtmlText.h"

void HtmlEscape(std::string& text) {
    // Counts the growth first, so one reserve is enough: "a<b" has 3 characters and needs 3 more
    // for "a&lt;b".
    size_t extra = 0;
    for (const char c : text) {
        switch (c) {
            case '&': extra += 4; break;
            case '"': extra += 5; break;
            case '>':
            case '<': extra += 3; break;
            case '\'': extra += 4; break;
            default: break;
        }
    }
    if (extra == 0) return;
    std::string escaped;
    escaped.reserve(text.size() + extra);
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '"': escaped += "&quot;"; break;
            case '>': escaped += "&gt;"; break;
            case '<': escaped += "&lt;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c; break;
        }
    }
    text.swap(escaped);
}

void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement) {
    // An empty search text is found at each position without moving from, so the loop would not
    // end.
    if (search.empty()) return;
    size_t found = text.find(search);
    if (found == std::string::npos) return;
    std::string result;
    size_t from = 0;
    while (found != std::string::npos) {
        result.append(text, from, found - from);
        result.append(replacement);
        from = found + search.size();
        found = text.find(search, from);
    }
    result.append(text, from, std::string::npos);
    text.swap(result);
}
