/*
 * Builds the field rows of an export from a table and stores or loads export settings as a
 * template file. Saving puts the whole template together in memory and hands it over in one write.
 * Loading goes in two reads, the fixed head and then the rows with what follows them, and fills a
 * copy that replaces the caller's settings as the last step. The head's numbers go through the
 * big-endian helpers here, while the rows go through the field map codec.
 */
#include "exchange/text/ExportSettings.h"

#include <algorithm>

#include "core/RecordTable.h"
#include "exchange/text/ImportSettings.h"
#include "platform/File.h"

namespace {

constexpr uint16_t kExportTemplateVersion = 2;
// The sum of the fields before the rows: 4 + 2 + 2 + 1 + 1 + 4 + 4. The row count is its last four
// bytes, at 14.
constexpr size_t kExportTemplateHead = 18;

void PutBE16(std::string& out, uint16_t v) {
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}

void PutBE32(std::string& out, uint32_t v) {
    PutBE16(out, uint16_t(v >> 16));
    PutBE16(out, uint16_t(v));
}

uint16_t GetBE16(const std::string& in, size_t at) {
    // The casts keep a char of 0x80 or more from being sign-extended and spilling into the other
    // byte. The caller makes sure that at + 1 lies inside the string.
    return uint16_t(uint8_t(in[at]) << 8 | uint8_t(in[at + 1]));
}

uint32_t GetBE32(const std::string& in, size_t at) {
    return uint32_t(GetBE16(in, at)) << 16 | GetBE16(in, at + 2);
}

}  // namespace

std::vector<FieldMapEntry> ExportRowsOfTable(CRecordTable& table) {
    std::vector<FieldMapEntry> rows;
    const uint16_t count = table.GetFieldCount();
    // The table numbers its fields from 1, so the last one is count itself.
    for (uint16_t n = 1; n <= count; ++n) {
        FieldDescriptor descriptor;
        table.GetFieldDescriptor(n, descriptor);
        rows.push_back(MakeFieldMapEntry(table.TableCode(), descriptor.fieldId, true, descriptor.name));
    }
    return rows;
}

int SaveExportTemplate(const ExportSettings& settings, const std::string& path) {
    std::string out = "exmp";
    PutBE16(out, kExportTemplateVersion);
    PutBE16(out, settings.headings ? 1 : 0);
    out.push_back(settings.recordDelimiter);
    out.push_back(settings.fieldDelimiter);
    PutBE32(out, settings.tableCode);
    PutBE32(out, uint32_t(settings.rows.size()));
    uint8_t row[kFieldMapEntrySize];
    for (const FieldMapEntry& entry : settings.rows) {
        EncodeFieldMapEntry(entry, row);
        out.append(reinterpret_cast<const char*>(row), sizeof row);
    }
    PutBE16(out, settings.convertLineEnds ? 1 : 0);
    return WriteSmallFile(path, out) ? kTemplateOk : kTemplateWriteError;
}

int LoadExportTemplate(ExportSettings& settings, const std::string& path) {
    // The head first: the row count is checked against the file's length before the rows are
    // read, so a count of four billion costs nothing.
    std::string in;
    uint64_t size = 0;
    try {
        platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
        size = file.Size();
        in.resize(size_t(std::min<uint64_t>(size, kExportTemplateHead)));
        if (file.ReadAt(0, in.data(), in.size()) != in.size()) return kTemplateFileError;
        // Comes before the length test, so a short file of another kind is answered as no template
        // rather than as a damaged one. Under four bytes there is nothing to judge by.
        if (in.size() >= 4 && in.compare(0, 4, "exmp") != 0) return kTemplateWrongMagic;
        if (in.size() < kExportTemplateHead) return kTemplateFileError;
        const uint32_t rows = GetBE32(in, 14);
        // The subtraction cannot wrap, as the head has been read in full. Dividing also avoids a
        // product that could overflow: a file of 172 bytes has room for 154 / 76 = 2 rows.
        if (rows > kMaxExportRows || rows > (size - kExportTemplateHead) / kFieldMapEntrySize) {
            return kTemplateFileError;
        }
        const size_t wanted = kExportTemplateHead + size_t(rows) * kFieldMapEntrySize + 2;
        // The two bytes after the rows may be absent, as in a version 1 file, so the read stops at
        // the file's end. The row limit keeps this at 77844 bytes or less.
        in.resize(size_t(std::min<uint64_t>(size, wanted)));
        const size_t rest = in.size() - kExportTemplateHead;
        if (file.ReadAt(kExportTemplateHead, in.data() + kExportTemplateHead, rest) != rest) {
            return kTemplateFileError;
        }
    } catch (const platform::FileException&) {
        return kTemplateFileError;
    }
    // Starting from the caller's settings matters for a version 1 file, which leaves
    // convertLineEnds as the caller had it.
    ExportSettings loaded = settings;
    const uint16_t version = GetBE16(in, 4);
    loaded.headings = GetBE16(in, 6) != 0;
    loaded.recordDelimiter = in[8];
    loaded.fieldDelimiter = in[9];
    loaded.tableCode = GetBE32(in, 10);
    const uint32_t rows = GetBE32(in, 14);
    loaded.rows.clear();
    loaded.rows.reserve(rows);
    size_t at = kExportTemplateHead;
    for (uint32_t i = 0; i < rows; ++i, at += kFieldMapEntrySize) {
        loaded.rows.push_back(DecodeFieldMapEntry(reinterpret_cast<const uint8_t*>(in.data() + at)));
    }
    if (version > 1) {
        if (in.size() < at + 2) return kTemplateFileError;
        loaded.convertLineEnds = GetBE16(in, at) != 0;
    }
    settings = std::move(loaded);
    return kTemplateOk;
}
