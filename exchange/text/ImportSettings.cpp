/*
 * Turns import settings into template bytes and back, and holds the one set the program run
 * shares. Saving builds the whole template in memory before opening the file. Loading reads the
 * whole file under a size cap, checks each length before reading that part, and assigns the result
 * last. The small-file helpers turn file exceptions into false, which the template functions map
 * to their result codes.
 */
#include "exchange/text/ImportSettings.h"

#include <algorithm>
#include <cstring>

#include "core/store/FileFormat.h"
#include "platform/File.h"

namespace {

constexpr uint16_t kImportTemplateVersion = 2;
// The 4 byte magic and three 16-bit values; the rows start at this offset.
constexpr size_t kImportTemplateHead = 10;
// The largest template worth reading: 58 rows and the options.
constexpr size_t kImportTemplateLimit = kImportTemplateHead + kFieldMapEntrySize * kImportMapRows + 5;

void PutBE16(std::string& out, uint16_t v) {
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}

// The caller must make sure that at + 1 is inside the string. The uint8_t casts stop bytes from
// 0x80 up from sign-extending: 01 80 gives 384.
uint16_t GetBE16(const std::string& in, size_t at) {
    return uint16_t(uint8_t(in[at]) << 8 | uint8_t(in[at + 1]));
}

}  // namespace

ImportSettings& GetImportSettings() {
    static ImportSettings settings;
    return settings;
}

bool ReadSmallFile(const std::string& path, std::string& bytes, size_t limit) {
    try {
        platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
        const uint64_t size = file.Size();
        // Tested before the resize, so an oversized file costs no memory.
        if (size > limit) return false;
        bytes.resize(size_t(size));
        return file.ReadAt(0, bytes.data(), bytes.size()) == bytes.size();
    } catch (const platform::FileException&) {
        return false;
    }
}

bool WriteSmallFile(const std::string& path, const std::string& bytes) {
    try {
        platform::File file = platform::File::Open(path, platform::OpenMode::CreateOrReplace);
        file.WriteAt(0, bytes.data(), bytes.size());
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

int SaveImportTemplate(const ImportSettings& settings, const std::string& path) {
    // Keeps the loop inside the map even if rowCount is larger.
    const uint16_t rows = std::min<uint16_t>(settings.rowCount, kImportMapRows);
    std::string out = "immp";
    PutBE16(out, kImportTemplateVersion);
    PutBE16(out, settings.ignoreFirstRecord ? 1 : 0);
    PutBE16(out, rows);
    uint8_t row[kFieldMapEntrySize];
    for (uint16_t i = 0; i < rows; ++i) {
        EncodeFieldMapEntry(settings.map[i], row);
        out.append(reinterpret_cast<const char*>(row), sizeof row);
    }
    out.push_back(settings.fieldDelimiter);
    PutBE16(out, settings.handleQuotes ? 1 : 0);
    PutBE16(out, settings.mapVerticalTab ? 1 : 0);
    return WriteSmallFile(path, out) ? kTemplateOk : kTemplateWriteError;
}

int LoadImportTemplate(ImportSettings& settings, const std::string& path) {
    std::string in;
    if (!ReadSmallFile(path, in, kImportTemplateLimit)) {
        // A file too large for a template may still not be one: its magic decides.
        std::string head;
        try {
            platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
            head.resize(4);
            if (file.ReadAt(0, head.data(), 4) == 4 && head != "immp") return kTemplateWrongMagic;
        } catch (const platform::FileException&) {
        }
        return kTemplateFileError;
    }
    if (in.size() < 4) return kTemplateFileError;
    if (in.compare(0, 4, "immp") != 0) return kTemplateWrongMagic;
    if (in.size() < kImportTemplateHead) return kTemplateFileError;
    // Starts from the current settings, so whatever the file lacks keeps its value.
    ImportSettings loaded = settings;
    const uint16_t version = GetBE16(in, 4);
    loaded.ignoreFirstRecord = GetBE16(in, 6) != 0;
    const uint16_t rows = GetBE16(in, 8);
    if (rows > kImportMapRows) return kTemplateFileError;
    size_t at = kImportTemplateHead;
    // Two rows, for example, need 10 + 2 * 76 = 162 bytes.
    if (in.size() < at + size_t(rows) * kFieldMapEntrySize) return kTemplateFileError;
    for (uint16_t i = 0; i < rows; ++i, at += kFieldMapEntrySize) {
        loaded.map[i] = DecodeFieldMapEntry(reinterpret_cast<const uint8_t*>(in.data() + at));
    }
    // Version 1 has no options, and every higher version is read as version 2; bytes after the
    // options are ignored.
    if (version > 1) {
        if (in.size() < at + 5) return kTemplateFileError;
        loaded.fieldDelimiter = in[at];
        loaded.handleQuotes = GetBE16(in, at + 1) != 0;
        loaded.mapVerticalTab = GetBE16(in, at + 3) != 0;
    }
    // The full count even after a shorter file, since the remaining rows kept their entries.
    loaded.rowCount = kImportMapRows;
    settings = loaded;
    return kTemplateOk;
}
