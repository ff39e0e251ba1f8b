/*
 * Recognizes a heading line at the top of an import file and orders the import map by it. The
 * first line is read and split into cleaned values, each value is looked up as a field name, and
 * the resulting codes decide which map row goes to which column. One value that names no field
 * rejects the whole line, and the map is then left alone. The caller's map is replaced only at the
 * end, because its Defect Number tick is needed first.
 */
#include "exchange/text/HeadingLine.h"

#include <algorithm>
#include <optional>

#include "core/RecordTable.h"
#include "core/store/FileFormat.h"
#include "exchange/text/BufferedFile.h"
#include "exchange/text/DelimitedLine.h"
#include "exchange/text/ImportSettings.h"
#include "platform/File.h"

namespace {

bool SameName(std::string_view a, std::string_view b) {
    // Given both ends, std::equal answers false for names of different lengths. Only A to Z are
    // folded, so the bytes of other UTF-8 characters must match exactly.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The field a heading names, by the table's names first, then the import map's.
std::optional<int32_t> FieldNamed(const CRecordTable& defects, const std::string& heading) {
    // An empty column title names nothing, so a line with one empty value is no heading line.
    if (heading.empty()) return std::nullopt;
    const uint16_t count = defects.GetFieldCount();
    for (uint16_t n = 1; n <= count; ++n) {
        FieldDescriptor descriptor;
        defects.GetFieldDescriptor(n, descriptor);
        if (SameName(descriptor.name, heading)) return int32_t(descriptor.fieldId);
    }
    for (const FieldMapEntry& row : InitialImportMap()) {
        if (row.fieldCode > 0 && SameName(row.Name(), heading)) return row.fieldCode;
    }
    return std::nullopt;
}

}  // namespace

bool ReadFirstLineValues(const std::string& path, const ImportSettings& settings,
                         std::vector<std::string>& values) {
    values.clear();
    std::string line;
    try {
        CBufferedReader file(platform::File::Open(path, platform::OpenMode::ReadOnly));
        const int status = ReadDelimitedLine(file, '\r', line, settings.handleQuotes, settings.mapVerticalTab);
        // A file of one line without a line end also answers kDelimitedEndOfFile, but with bytes
        // in line, and is accepted. A file that starts with a line end passes too and gives one
        // empty value, which the field lookup turns down.
        if (status == kDelimitedLineTooLong || (status == kDelimitedEndOfFile && line.empty())) return false;
    } catch (const platform::FileException&) {
        return false;
    }
    CDelimitedLine fields;
    fields.SetDelimiter(settings.fieldDelimiter);
    fields.Split(line.data(), line.size(), settings.handleQuotes);
    std::string value;
    while (fields.NextField(value)) {
        CleanField(value, settings.handleQuotes);
        values.push_back(value);
    }
    return true;
}

std::vector<int32_t> HeadingLineFields(const CRecordTable& defects,
                                       const std::vector<std::string>& values) {
    std::vector<int32_t> codes;
    for (const std::string& value : values) {
        const std::optional<int32_t> code = FieldNamed(defects, value);
        // An empty result stands for "no heading line", so the codes found so far are dropped
        // rather than returned in part.
        if (!code) return {};
        codes.push_back(*code);
    }
    return codes;
}

bool ArrangeMapByHeadings(const CRecordTable& defects, const std::vector<std::string>& values,
                          std::array<FieldMapEntry, kImportMapRows>& map) {
    const std::vector<int32_t> codes = HeadingLineFields(defects, values);
    if (codes.empty()) return false;
    const auto& initial = InitialImportMap();
    // Reading the numbers updates the defects that have them: that stays the user's choice.
    const auto given = std::find_if(map.begin(), map.end(),
                                    [](const FieldMapEntry& row) { return row.fieldCode == 1; });
    // Read from the caller's map now, before it is overwritten. The tick is then put on the number
    // row whether a column names it or it follows among the remaining fields.
    const uint8_t readNumbers = given != map.end() ? given->enabled : 0;
    const auto keepNumberTick = [readNumbers](FieldMapEntry& row) {
        if (row.fieldCode == 1) row.enabled = readNumbers;
    };
    const FieldMapEntry spare = MakeFieldMapEntry(FourCharCode("dfct"), -1, false, "");
    std::vector<bool> used(initial.size(), false);
    std::array<FieldMapEntry, kImportMapRows> arranged;
    size_t next = 0;
    // Adds one row per column, spare or not, so that row and column numbers stay equal. For
    // Summary, Priority, Summary the rows are Summary, Priority and a spare one, and the other 44
    // fields start at row 3. Columns past the map's 58 rows are left out.
    for (size_t column = 0; column < codes.size() && next < arranged.size(); ++column) {
        FieldMapEntry row = spare;
        for (size_t i = 0; i < initial.size(); ++i) {
            // A row already used is passed over, which is why a second column of the same field
            // finds nothing and stays spare.
            if (!used[i] && initial[i].fieldCode > 0 && initial[i].fieldCode == codes[column]) {
                used[i] = true;
                row = initial[i];
                row.enabled = 1;
                keepNumberTick(row);
                break;
            }
        }
        arranged[next++] = row;
    }
    for (size_t i = 0; i < initial.size() && next < arranged.size(); ++i) {
        // Skips the fields that already have a column and the initial map's own spare rows; fresh
        // spare rows fill whatever is left at the end.
        if (used[i] || initial[i].fieldCode <= 0) continue;
        arranged[next] = initial[i];
        keepNumberTick(arranged[next++]);
    }
    while (next < arranged.size()) arranged[next++] = spare;
    map = arranged;
    return true;
}
