// The import map a heading line arranges. The export writes the names of its fields as a file's
// first line, in the table's order, while the import reads columns by the order of its map; a
// heading line says which field each column holds, so an import that skips the line reads the
// columns by it instead.
//
//   std::vector<std::string> values;
//   if (ReadFirstLineValues(path, settings, values) &&
//       ArrangeMapByHeadings(document.Defects(), values, settings.map)) ...
//
// A line is a heading line when every value of it, without ASCII case, names a field: as the
// defect table names it (the export's headings: "No.", "Affects Doc?") or as the import map does
// ("Defect Number", "Affects Docs?"). A column whose heading names a field the import map fills
// takes that field's row, ticked; a column of any other field (Status, Last Modified), or a
// second column of one field, takes a spare row and is skipped. The map's other fields follow the
// columns in the map's order, then the spare rows, so every field is still there to drag.
//
// The Defect Number row keeps the tick the map had (unticked in the initial map). A line whose
// number an existing defect has updates that defect, adding its entry and events to what the
// defect holds: the project's own export imported back would then double every defect's history.
// A heading line only says where the numbers are; reading them stays the user's choice.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "exchange/text/FieldMapEntry.h"

class CRecordTable;
struct ImportSettings;

// The values of the file's first line, split and cleaned as the import reads them with settings'
// delimiter and quotes. False when the file cannot be read or holds no line.
bool ReadFirstLineValues(const std::string& path, const ImportSettings& settings,
                         std::vector<std::string>& values);

// The field each value names, in the values' order; empty when values form no heading line.
std::vector<int32_t> HeadingLineFields(const CRecordTable& defects,
                                       const std::vector<std::string>& values);

// True, with map arranged from the initial import map, when values form a heading line; false,
// map untouched, otherwise. The Defect Number row is ticked as map's first one was (unticked when
// map has none).
bool ArrangeMapByHeadings(const CRecordTable& defects, const std::vector<std::string>& values,
                          std::array<FieldMapEntry, kImportMapRows>& map);
