// ImportSettings: how delimited text files are read and which field each column fills. One set
// lives for the whole program run (not stored in the registry, not per project): every import
// starts from it, and import templates ("*.itm") save and load it.
//
//   ImportSettings& settings = GetImportSettings();
//   settings.fieldDelimiter = ',';
//   if (SaveImportTemplate("/home/ann/bugs.itm") != 0) ...
//
// Template layout, big-endian except the rows (FieldMapEntry.h):
//
//   0        4       "immp"
//   4        2       version, 2 (a version 1 file ends after the rows)
//   6        2       ignore first record, 0 or 1
//   8        2       N, the rows that follow (58)
//   10       76 N    the rows in list order
//   10+76N   1       field delimiter
//   11+76N   2       handle quotes, 0 or 1
//   13+76N   2       map vertical tab, 0 or 1
//
// A load reads into a copy and takes it only when the whole file was sound, so a failed load
// changes nothing. A file of more than 58 rows is refused; one of fewer fills the first rows and
// keeps the rest.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "exchange/text/FieldMapEntry.h"

struct ImportSettings {
    char fieldDelimiter = '\t';
    bool mapVerticalTab = false;
    bool handleQuotes = true;
    bool ignoreFirstRecord = false;
    uint16_t rowCount = kImportMapRows;
    std::array<FieldMapEntry, kImportMapRows> map = InitialImportMap();
};

// The program run's settings.
ImportSettings& GetImportSettings();

// Results of the template functions.
inline constexpr int kTemplateOk = 0;
inline constexpr int kTemplateWrongMagic = 1;
inline constexpr int kTemplateFileError = 3;
inline constexpr int kTemplateWriteError = 4;

// Writes settings as a template at path (created or replaced): 0, or 4 on a file error.
int SaveImportTemplate(const ImportSettings& settings, const std::string& path);
// Reads the template at path into settings: 0, 1 when it is not an import template, 3 on any
// other failure (settings then unchanged).
int LoadImportTemplate(ImportSettings& settings, const std::string& path);

// The same on the program run's settings.
inline int SaveImportTemplate(const std::string& path) {
    return SaveImportTemplate(GetImportSettings(), path);
}
inline int LoadImportTemplate(const std::string& path) {
    return LoadImportTemplate(GetImportSettings(), path);
}

// The whole file at path, for the template readers; false when it cannot be read or is larger
// than limit bytes.
bool ReadSmallFile(const std::string& path, std::string& bytes, size_t limit);
// Writes bytes as the whole file at path; false on a file error.
bool WriteSmallFile(const std::string& path, const std::string& bytes);
