// ExportSettings: what the Export dialog sets up for ExportRecords (the table, its field rows in
// output order, headings, delimiters, line-end conversion), and its export templates ("*.etm").
//
// Template layout, big-endian except the rows (FieldMapEntry.h):
//
//   0        4       "exmp"
//   4        2       version, 2 (a version 1 file ends after the rows)
//   6        2       headings, 0 or 1
//   8        1       record delimiter (13)
//   9        1       field delimiter (9 or 44)
//   10       4       table code ('dfct' as "dfct")
//   14       4       N, the rows that follow
//   18       76 N    the rows in list order
//   18+76N   2       convert line ends, 0 or 1
//
// A load reads into a copy and takes it only when the whole file was sound. A row count the
// file's length cannot hold, or above kMaxExportRows, is refused before anything is allocated.
// The rows are used as stored; nothing checks them against the table's fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/store/FileFormat.h"
#include "exchange/text/FieldMapEntry.h"

inline constexpr uint32_t kMaxExportRows = 1024;

struct ExportSettings {
    uint32_t tableCode = FourCharCode("dfct");
    std::vector<FieldMapEntry> rows;
    bool headings = true;
    bool convertLineEnds = false;
    char recordDelimiter = '\r';
    char fieldDelimiter = '\t';
};

// One enabled row per field of the table, in the table's order, each named as the table names
// it; no rows for a table the document lacks.
class CRecordTable;
std::vector<FieldMapEntry> ExportRowsOfTable(CRecordTable& table);

// Results as the import template's (ImportSettings.h): 0, 4 on a file error.
int SaveExportTemplate(const ExportSettings& settings, const std::string& path);
// 0, 1 when the file is not an export template, 3 on any other failure (settings unchanged).
int LoadExportTemplate(ExportSettings& settings, const std::string& path);
