// Two exports of defects compared column by column, as a round trip through the import is
// checked: every column whose heading names a field the import map fills must read the same in
// both files for the defect of each number. Header only: its users link the exchange library.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "exchange/text/HeadingLine.h"
#include "exchange/text/TextFiles.h"

// The lines of an export with headings, each split into its values.
inline std::vector<std::vector<std::string>> ExportedRows(const std::string& path, char delimiter) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : ReadAllLines(path)) rows.push_back(FieldsOf(line, delimiter));
    return rows;
}

// "No. 3, Summary: \"a\" became \"b\"" for each value of a held field that differs, plus a line for
// each defect number one file has and the other lacks; empty when the round trip held.
// heldColumns gets how many columns were compared.
inline std::vector<std::string> ExportDifferences(const CRecordTable& defects, const std::string& before,
                                                  const std::string& after, char delimiter,
                                                  size_t* heldColumns = nullptr) {
    std::vector<std::string> differences;
    const auto a = ExportedRows(before, delimiter);
    const auto b = ExportedRows(after, delimiter);
    if (a.empty() || b.empty() || a[0] != b[0]) return {"the heading lines differ"};
    // The numbers are read, as a round trip that keeps them reads them: each defect is found by
    // its number.
    std::array<FieldMapEntry, kImportMapRows> map = InitialImportMap();
    for (FieldMapEntry& row : map) {
        if (row.fieldCode == 1) row.enabled = 1;
    }
    if (!ArrangeMapByHeadings(defects, a[0], map)) return {"no heading line"};
    const auto byNumber = [](const std::vector<std::vector<std::string>>& rows) {
        std::map<std::string, std::vector<std::string>> numbered;
        for (size_t i = 1; i < rows.size(); ++i) numbered[rows[i].at(0)] = rows[i];
        return numbered;
    };
    const auto numberedA = byNumber(a);
    const auto numberedB = byNumber(b);
    if (numberedA.size() != numberedB.size()) differences.push_back("the defect counts differ");
    size_t held = 0;
    for (size_t column = 0; column < a[0].size() && column < map.size(); ++column) {
        held += map[column].enabled != 0 && map[column].fieldCode > 0;
    }
    if (heldColumns != nullptr) *heldColumns = held;
    for (const auto& [number, row] : numberedA) {
        const auto other = numberedB.find(number);
        if (other == numberedB.end()) {
            differences.push_back("No. " + number + " is missing");
            continue;
        }
        for (size_t column = 0; column < a[0].size() && column < map.size(); ++column) {
            if (map[column].enabled == 0 || map[column].fieldCode <= 0) continue;
            const std::string x = column < row.size() ? row[column] : "";
            const std::string y = column < other->second.size() ? other->second[column] : "";
            if (x != y) differences.push_back("No. " + number + ", " + a[0][column] + ": \"" + x + "\" became \"" + y + "\"");
        }
    }
    return differences;
}
