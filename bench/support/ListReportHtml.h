// What the benchmarks of list reports share to hold a list report's HTML against the same rows
// built elsewhere: the rows of a written report, the text a cell shows of a record's field, the
// cell as the report writes it, and the same cell as SQLite's expression.
//
//   const std::string rows = bench::ListReportRows(html);   // after the caption row
//   std::string cell = bench::ListCellHtml(bench::ListCellText(record, 2));
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Record.h"
#include "core/containers/CountedString.h"

namespace bench {

// The rows of a list report's HTML: what follows its caption row, before the table's end; empty
// when the HTML has no such table.
inline std::string ListReportRows(const std::string& html) {
    const size_t caption = html.find("<TR BGCOLOR=#CCCCFF>");
    if (caption == std::string::npos) return {};
    const size_t first = html.find("</TR>\n", caption);
    const size_t end = html.rfind("</TABLE>\n</TD></TR></TABLE>");
    if (first == std::string::npos || end == std::string::npos || end < first + 6) return {};
    return html.substr(first + 6, end - first - 6);
}

// What the list shows of a record's field: its long text when it has more than blanks, else its
// short one; nothing when the field has no text.
inline std::string ListCellText(CRecord* record, uint16_t field) {
    std::string text;
    CCountedString longText;
    if (!record->GetFieldText(field, text, &longText)) return {};
    if (longText.View().find_first_not_of(' ') != std::string_view::npos) {
        text.assign(longText.View());
    }
    return text;
}

// A cell as the list writes it: trimmed and escaped, "&nbsp;" for a blank one.
inline std::string ListCellHtml(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "&nbsp;";
    std::string out;
    for (char c : text.substr(first, text.find_last_not_of(' ') - first + 1)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '>': out += "&gt;"; break;
            case '<': out += "&lt;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// ListCellHtml as a SQLite expression over the text column `column`.
inline std::string ListCellSql(const std::string& column) {
    const std::string trimmed = "trim(" + column + ", ' ')";
    return "CASE WHEN " + trimmed + " = '' THEN '&nbsp;' ELSE replace(replace(replace("
           "replace(replace(" + trimmed + ", '&', '&amp;'), '\"', '&quot;'), '>', '&gt;'), "
           "'<', '&lt;'), '''', '&#39;') END";
}

}  // namespace bench
