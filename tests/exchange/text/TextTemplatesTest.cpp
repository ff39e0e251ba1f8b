// Import templates ("*.itm") and export templates ("*.etm"): their bytes, and loads that fail
// without changing anything; the map a heading line arranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <string>
#include <vector>

#include "core/store/FileFormat.h"
#include "exchange/text/ExportSettings.h"
#include "exchange/text/HeadingLine.h"
#include "exchange/text/ImportSettings.h"
#include "records/defects/DefectTable.h"
#include "support/TempDir.h"

namespace {

// Taking int values lets a list mix hex numbers and characters such as 'e'; the range constructor
// then narrows each to one byte. Values must stay within 0 to 255, since 256 would wrap to 0.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    return std::vector<uint8_t>(values.begin(), values.end());
}

// Compares the whole map, order and ticks included, plus the row count and the options, so a
// failed load that altered any of these shows up as a difference.
bool SameSettings(const ImportSettings& a, const ImportSettings& b) {
    return a.fieldDelimiter == b.fieldDelimiter && a.mapVerticalTab == b.mapVerticalTab &&
           a.handleQuotes == b.handleQuotes && a.ignoreFirstRecord == b.ignoreFirstRecord &&
           a.rowCount == b.rowCount && a.map == b.map;
}

// Fixes the file layout: a 10-byte head, 58 rows of 76 bytes and 5 option bytes, so 10 + 4408 + 5
// = 4423. A row is a 4-byte table code, a 4-byte field code, one enabled byte and a 67-byte name.
TEST(TextTemplatesTest, TheInitialImportMapSavesAsItsGoldenBytes) {
    TempDir dir;
    const ImportSettings initial;
    ASSERT_EQ(SaveImportTemplate(initial, dir.File("t.itm")), 0);
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("t.itm"));
    // This has to be an ASSERT, because the checks below index at fixed offsets, up to byte 4349,
    // and would run past the end of a shorter vector.
    ASSERT_EQ(bytes.size(), 4423u);
    // Byte order is mixed. The version (2) and the row count (0x3A = 58) are stored high byte
    // first, while each row stores its codes low byte first, so 'dfct' appears as "tcfd" and field
    // 1 as 01 00 00 00. The last byte is the row's enabled flag, here off.
    const auto head = Bytes({0x69, 0x6D, 0x6D, 0x70, 0x00, 0x02, 0x00, 0x00, 0x00, 0x3A, 0x74, 0x63,
                             0x66, 0x64, 0x01, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 19), head);
    EXPECT_EQ(std::string(bytes.begin() + 19, bytes.begin() + 32), "Defect Number");
    // The name field runs from byte 19 to 85. "Defect Number" takes 13 bytes, and the remaining 54
    // must be zero, so equal settings give equal files.
    for (size_t i = 32; i < 86; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 5, bytes.end()), Bytes({0x09, 0x00, 0x01, 0x00, 0x00}));
    // The second row: 'dfct', Summary (2), enabled.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 86, bytes.begin() + 95),
              Bytes({0x74, 0x63, 0x66, 0x64, 0x02, 0x00, 0x00, 0x00, 0x01}));
    // A spare row's field code is -1.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10 + 76 * 57 + 4, bytes.begin() + 10 + 76 * 57 + 8),
              Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(TextTemplatesTest, ImportTemplatesRoundTripAndRefuseWithoutChange) {
    TempDir dir;
    ImportSettings changed;
    // Swapping two rows makes the round trip prove that row order is kept, as well as the contents
    // of each row.
    std::swap(changed.map[1], changed.map[4]);
    changed.map[2].enabled = 0;
    changed.fieldDelimiter = ',';
    changed.mapVerticalTab = true;
    changed.ignoreFirstRecord = true;
    ASSERT_EQ(SaveImportTemplate(changed, dir.File("c.itm")), 0);
    ImportSettings loaded;
    ASSERT_EQ(LoadImportTemplate(loaded, dir.File("c.itm")), 0);
    EXPECT_TRUE(SameSettings(loaded, changed));

    const std::vector<uint8_t> good = ReadFileBytes(dir.File("c.itm"));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
    };
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'x';
    std::vector<uint8_t> rows59 = good;
    // Byte 9 is the low byte of the row count. 59 is one more than the map's 58 rows, and the file
    // has only its 5 option bytes left where a 59th row would be.
    rows59[9] = 59;
    // 2000 bytes hold the head and 26 whole rows (10 + 26 * 76 = 1986), then stop 14 bytes into
    // the 27th.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 2000);
    // Leaves 2 of the 5 option bytes: all rows are readable, yet the load as a whole must still
    // fail.
    std::vector<uint8_t> noOptions(good.begin(), good.end() - 3);
    const std::vector<Case> cases = {
        {"bad magic", badMagic, 1},
        {"59 rows", rows59, 3},
        {"cut inside the rows", cut, 3},
        {"cut inside the options", noOptions, 3},
        {"empty", {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir.File("bad.itm"), c.bytes);
        // Each case starts from the changed settings, not the defaults, so a load that reset its
        // target before failing would be noticed.
        ImportSettings settings = changed;
        EXPECT_EQ(LoadImportTemplate(settings, dir.File("bad.itm")), c.result);
        EXPECT_TRUE(SameSettings(settings, changed));
    }
    ImportSettings settings;
    // A file that can't be opened gives the same result, 3, as a truncated one; a failed save has
    // its own result, 4.
    EXPECT_EQ(LoadImportTemplate(settings, dir.File("missing.itm")), 3);
    EXPECT_EQ(SaveImportTemplate(settings, dir.File("no/such/folder.itm")), 4);
}

TEST(TextTemplatesTest, OlderAndShorterImportTemplates) {
    TempDir dir;
    // Version 1 ends after the rows: the delimiter and the two flags stay as they were.
    ImportSettings saved;
    // The initial map has this row off, so finding it on after the load proves that the rows of
    // the version 1 file were read.
    saved.map[0].enabled = 1;
    ASSERT_EQ(SaveImportTemplate(saved, dir.File("v.itm")), 0);
    std::vector<uint8_t> v1 = ReadFileBytes(dir.File("v.itm"));
    // Byte 5 is the low byte of the version. Dropping the 5 option bytes as well gives a file that
    // ends right after its last row, which version 1 allows but version 2 refuses as cut.
    v1[5] = 1;
    v1.resize(v1.size() - 5);
    WriteFileBytes(dir.File("v1.itm"), v1);
    ImportSettings settings;
    // These values are set before the load so that they can be seen to survive it; the saved file
    // had a tab as its delimiter.
    settings.fieldDelimiter = ',';
    settings.handleQuotes = false;
    settings.mapVerticalTab = true;
    ASSERT_EQ(LoadImportTemplate(settings, dir.File("v1.itm")), 0);
    EXPECT_EQ(settings.fieldDelimiter, ',');
    EXPECT_FALSE(settings.handleQuotes);
    EXPECT_TRUE(settings.mapVerticalTab);
    EXPECT_EQ(settings.map[0].enabled, 1);

    // Three rows fill the first three and keep the rest; a name without NUL is cut at 66.
    std::vector<uint8_t> three = {'i', 'm', 'm', 'p', 0, 2, 0, 0, 0, 3};
    for (int i = 0; i < 3; ++i) {
        // Filling the row with 'N' leaves all 67 name bytes without a terminator. The name read
        // back must be 66 characters long, which keeps the last byte for the NUL.
        std::vector<uint8_t> row(76, 'N');
        row[0] = 't', row[1] = 'c', row[2] = 'f', row[3] = 'd';
        // Field codes 100, 101 and 102 tell the three rows apart, so map[2] must end up with 102.
        row[4] = uint8_t(100 + i), row[5] = row[6] = row[7] = 0;
        row[8] = 1;
        three.insert(three.end(), row.begin(), row.end());
    }
    three.insert(three.end(), {',', 0, 1, 0, 0});
    WriteFileBytes(dir.File("three.itm"), three);
    ImportSettings partial;
    ASSERT_EQ(LoadImportTemplate(partial, dir.File("three.itm")), 0);
    EXPECT_EQ(partial.map[2].fieldCode, 102);
    EXPECT_EQ(partial.map[2].tableCode, FourCharCode("dfct"));
    EXPECT_EQ(partial.map[0].Name(), std::string(66, 'N'));
    EXPECT_EQ(partial.map[3], InitialImportMap()[3]);
    // The row count stays that of the full map, not the 3 stored in the file.
    EXPECT_EQ(partial.rowCount, 58);
}

// An export template has an 18-byte head, as many 76-byte rows as the settings hold, and 2 closing
// bytes for the line end flag. Two rows give 18 + 152 + 2 = 172. Unlike an import template, the
// row list has no fixed length, so the stored count must be checked against the bytes present.
TEST(TextTemplatesTest, ExportTemplates) {
    TempDir dir;
    ExportSettings user;
    user.tableCode = FourCharCode("user");
    user.rows = {MakeFieldMapEntry(user.tableCode, 1, true, "Name"),
                 MakeFieldMapEntry(user.tableCode, 9, false, "e-mail Address")};
    user.fieldDelimiter = ',';
    user.convertLineEnds = true;
    ASSERT_EQ(SaveExportTemplate(user, dir.File("u.etm")), 0);
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("u.etm"));
    ASSERT_EQ(bytes.size(), 18u + 152u + 2u);
    // The head stores the table code in reading order, "user", but the rows store it reversed,
    // "resu". The row count in the last four bytes is high byte first, while field codes in the
    // rows are low byte first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 18),
              Bytes({'e', 'x', 'm', 'p', 0, 2, 0, 1, 13, ',', 0x75, 0x73, 0x65, 0x72, 0, 0, 0, 2}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.begin() + 27),
              Bytes({0x72, 0x65, 0x73, 0x75, 1, 0, 0, 0, 1}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 2, bytes.end()), Bytes({0, 1}));

    ExportSettings loaded;
    ASSERT_EQ(LoadExportTemplate(loaded, dir.File("u.etm")), 0);
    EXPECT_EQ(loaded.tableCode, user.tableCode);
    EXPECT_EQ(loaded.rows, user.rows);
    EXPECT_TRUE(loaded.convertLineEnds);
    EXPECT_EQ(loaded.fieldDelimiter, ',');

    std::vector<uint8_t> huge = bytes;
    // All four count bytes set give 4294967295 rows. Multiplied by 76 this no longer fits in 32
    // bits, and read as a signed number it would be -1; either way the load must return 3.
    huge[14] = huge[15] = huge[16] = huge[17] = 0xFF;
    std::vector<uint8_t> tooMany = bytes;
    // Three rows need 228 bytes, but only 154 follow the head.
    tooMany[17] = 3;
    std::vector<uint8_t> badMagic = bytes;
    badMagic[1] = 'y';
    std::vector<uint8_t> noFlag(bytes.begin(), bytes.end() - 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
    };
    const std::vector<Case> cases = {
        {"four billion rows", huge, 3},
        {"more rows than the file holds", tooMany, 3},
        {"bad magic", badMagic, 1},
        {"cut convert flag", noFlag, 3},
        {"cut head", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir.File("bad.etm"), c.bytes);
        ExportSettings settings = user;
        EXPECT_EQ(LoadExportTemplate(settings, dir.File("bad.etm")), c.result);
        EXPECT_EQ(settings.rows, user.rows);
        EXPECT_EQ(settings.tableCode, user.tableCode);
    }
}

}  // namespace

// A heading line: every value names a field, by the export's names or the import map's, without
// case; each column takes its field's row, ticked, or a skipped row; the map's other fields follow.
// The Defect Number row keeps the tick the map gave it: the line only says where the numbers are.
TEST(HeadingLineTest, ALineOfFieldNamesArrangesTheMap) {
    CDefectTable defects(nullptr);
    struct Case {
        const char* what;
        std::vector<std::string> values;
        bool heading;
        std::vector<int32_t> codes;  // of the first rows
    };
    // A code of -1 stands for a skipped row. "Status" is accepted as a field name although its
    // column is skipped, and so is the second "Summary", because a field's row can be used only
    // once. An unknown or empty value, by contrast, makes the whole line no heading.
    const std::vector<Case> cases = {
        {"the export's names", {"No.", "Summary", "Status", "Affects Doc?", "Est. Effort"}, true, {1, 2, -1, 20, 31}},
        {"the import map's names without case", {"defect number", "AFFECTS DOCS?", "Description"}, true, {1, 20, 200}},
        {"a field twice", {"Summary", "Summary", "Type"}, true, {2, -1, 4}},
        {"a name of no field", {"Summary", "Colour"}, false, {}},
        {"an empty value", {"Summary", ""}, false, {}},
        {"no value", {}, false, {}},
    };
    for (const Case& c : cases) {
        // Each line runs with the Defect Number row unticked and ticked, so neither state can pass
        // merely by being a default.
        for (const bool readNumbers : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (readNumbers ? ", numbers ticked" : ""));
            std::array<FieldMapEntry, kImportMapRows> map = InitialImportMap();
            // Moves the Defect Number row from the top to index 5, so the arrangement has to find
            // it by its field code and not by its position.
            std::swap(map[0], map[5]);
            map[5].enabled = readNumbers;
            const auto before = map;
            EXPECT_EQ(ArrangeMapByHeadings(defects, c.values, map), c.heading);
            if (!c.heading) {
                EXPECT_EQ(map, before);
                continue;
            }
            for (size_t i = 0; i < c.codes.size(); ++i) {
                EXPECT_EQ(map[i].fieldCode, c.codes[i]) << i;
                // Three outcomes are expected: field 1 keeps its earlier tick, other matched
                // fields are ticked, and skipped rows (-1) are not.
                EXPECT_EQ(map[i].enabled, c.codes[i] == 1 ? readNumbers : c.codes[i] > 0) << i;
            }
            // Wherever the Defect Number row lands, it is ticked as it was.
            for (const FieldMapEntry& row : map) {
                if (row.fieldCode == 1) EXPECT_EQ(row.enabled, readNumbers);
            }
            // Every field of the map is still there, once.
            std::vector<int32_t> all, initial;
            for (const FieldMapEntry& row : map) {
                if (row.fieldCode > 0) all.push_back(row.fieldCode);
            }
            for (const FieldMapEntry& row : InitialImportMap()) {
                if (row.fieldCode > 0) initial.push_back(row.fieldCode);
            }
            std::sort(all.begin(), all.end());
            std::sort(initial.begin(), initial.end());
            EXPECT_EQ(all, initial);
        }
    }
}
