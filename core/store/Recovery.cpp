// Recovery of a damaged project file from its record headers.
#include "core/store/Recovery.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "core/store/TargetFile.h"
#include "platform/PromptService.h"

namespace {

// Bounds a record header must keep to be taken.
constexpr uint32_t kRecoveredIdLimit = 0x20000;
constexpr uint32_t kRecoveredLengthLimit = 0x1000000;
// The answer of a recovery that was cancelled or failed after telling the user.
constexpr int kNotRecovered = -2;
// Record headers are searched from the end of the file header on.
constexpr uint64_t kScanStart = FileHeader::kSize;

// The tables of a project, in the order a recovered file gets those that were not found.
constexpr uint32_t kProjectTables[] = {
    FourCharCode("msgs"), FourCharCode("misc"), FourCharCode("dfct"), FourCharCode("scfg"),
    FourCharCode("user"), FourCharCode("ugrp"), FourCharCode("dflt"), FourCharCode("rprt"),
    FourCharCode("type"), FourCharCode("reso"), FourCharCode("prio"), FourCharCode("prod"),
    FourCharCode("stat"), FourCharCode("comp"), FourCharCode("rpro"), FourCharCode("atch"),
    FourCharCode("task"), FourCharCode("sevr"), FourCharCode("etmp"), FourCharCode("usta"),
};

bool OpenElsewhere(const platform::File& file) {
    return file.IsLockedByOther(LockByteOffset(kPresenceLockIndex), 1);
}

// Every file offset at or after kScanStart where the four bytes "RcRd" begin. A failure ends
// the scan with the places noted so far.
std::vector<uint64_t> FindRecordPlaces(const std::string& path) {
    std::vector<uint64_t> places;
    CByteScanner scanner;
    if (scanner.Start(path, kScanStart) != dbNoError) return places;
    try {
        // The last four bytes read, so that a header right after an 'R' (or across the edge
        // of the buffer) is found as well.
        uint32_t last = 0;
        while (!scanner.AtEnd()) {
            last = (last << 8) | scanner.NextByte();
            if (last == kRecordMagic) places.push_back(scanner.Position() - 4);
        }
    } catch (...) {
    }
    return places;
}

// Reads the record at place when it passes every check; its body goes to body.
bool ReadRecordAtPlace(const platform::File& damaged, uint64_t fileLength, uint64_t place,
                       RecordHeader& header, std::vector<uint8_t>& body) {
    uint8_t raw[RecordHeader::kSize];
    if (place + sizeof raw > fileLength) return false;
    if (damaged.ReadAt(place, raw, sizeof raw) != sizeof raw) return false;
    header = RecordHeader::Decode(raw);
    if (header.magic != kRecordMagic || header.reserved != 0 || header.recordId == 0 ||
        header.recordId >= kRecoveredIdLimit || header.tableCode == 0 ||
        header.tableCode == kFreeCode || header.bodyLength == 0 ||
        header.bodyLength >= kRecoveredLengthLimit) {
        return false;
    }
    if (place + RecordHeader::kSize + header.bodyLength > fileLength) return false;
    try {
        body.resize(header.bodyLength);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (damaged.ReadAt(place + RecordHeader::kSize, body.data(), body.size()) != body.size()) {
        return false;
    }
    return RecordChecksum(body.data(), body.size()) == header.checksum;
}

// Fills store, a new file, from the places of damaged. Failures of the new file are thrown.
void RebuildTables(const platform::File& damaged, const std::vector<uint64_t>& places,
                   CRecordStore& store) {
    const uint64_t fileLength = damaged.Size();
    uint64_t takenUpTo = 0;  // end of the last record taken
    RecordHeader header;
    std::vector<uint8_t> body;
    for (const uint64_t place : places) {
        if (place < takenUpTo) continue;  // inside a record's body: its bytes, not a record
        bool found = false;
        try {
            found = ReadRecordAtPlace(damaged, fileLength, place, header, body);
        } catch (const platform::FileException&) {
            found = false;
        }
        if (!found) continue;
        takenUpTo = place + RecordHeader::kSize + header.bodyLength;
        if (store.FindTable(header.tableCode) == nullptr) {
            // A full directory leaves the record out; any other failure is one of the new file,
            // which would lose records without a word.
            const DBStatus created = store.CreateTable(header.tableCode, std::string());
            if (created == dbDirectoryFull) continue;
            ThrowIfFailed(created);
        }
        ThrowIfFailed(store.PutRecord(header.tableCode, body.data(), header.bodyLength,
                                      header.recordId, CRecordStore::kPutReplace));
    }
    for (const uint32_t code : kProjectTables) {
        const DBStatus status = store.CreateTable(code, std::string());
        if (status != dbTableExists) ThrowIfFailed(status);
    }
}

}  // namespace

// ---- CByteScanner -------------------------------------------------------------------------------

DBStatus CByteScanner::Start(const std::string& path, uint64_t startOffset) {
    End();
    try {
        buffer_.resize(kBufferSize);
    } catch (const std::bad_alloc&) {
        return dbOutOfMemory;
    }
    try {
        file_ = platform::File::Open(path, platform::OpenMode::ReadOnly);
        length_ = file_.Size();
        bufferEnd_ = startOffset;
        if (startOffset < length_) Fill();
    } catch (...) {
        End();
        return dbFileError;
    }
    return dbNoError;
}

void CByteScanner::Fill() {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length_ - bufferEnd_, kBufferSize));
    const size_t got = file_.ReadAt(bufferEnd_, buffer_.data(), want);
    if (got == 0) throw platform::FileException(platform::FileError::Other, EIO, file_.Path());
    bufferEnd_ += got;
    count_ = got;
    next_ = 0;
}

uint8_t CByteScanner::NextByte() {
    if (next_ == count_) Fill();
    return buffer_[next_++];
}

void CByteScanner::End() {
    file_.Close();
    buffer_.clear();
    buffer_.shrink_to_fit();
    length_ = bufferEnd_ = 0;
    next_ = count_ = 0;
}

// ---- Recovery -----------------------------------------------------------------------------------

std::string SuggestRecoveredName(const std::string& damagedPath) {
    const size_t slash = damagedPath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = damagedPath.find_last_of('.');
    const size_t extension =
        (dot == std::string::npos || dot < nameStart) ? damagedPath.size() : dot;
    return damagedPath.substr(0, extension) + " (fixed)" + damagedPath.substr(extension);
}

int RecoverProjectFile(const std::string& damagedPath, const std::string& targetPath) {
    std::unique_ptr<IStatusWindow> window = ShowStatusWindow("Looking for records...");
    const std::vector<uint64_t> places = FindRecordPlaces(damagedPath);
    if (places.empty()) {
        window.reset();
        AlertBox("There were no records in the file you specified.");
        return kNotRecovered;
    }
    SetStatusWindowText(window.get(), std::to_string(places.size()) +
                                          " possible records found, building tables...");

    // Held shared while the records are copied: a compaction, or a file created over it, would
    // replace the damaged file under the copy.
    platform::File damaged;
    bool available = false;
    try {
        damaged = platform::File::Open(damagedPath, platform::OpenMode::ReadOnly);
        available = !OpenElsewhere(damaged) &&
                    damaged.TryLock(LockByteOffset(kPresenceLockIndex), 1,
                                    platform::LockKind::Shared);
    } catch (const platform::FileException&) {
        available = false;
    }
    if (!available) {
        AlertBox("Could not open the file. Please verify it is not in use by someone else.");
        return kNotRecovered;
    }

    // The target is held until the new file is in place: not the damaged file, nor a file a
    // station has open, and none opens it meanwhile.
    CTargetFile target;
    std::string building;
    bool built = false;
    try {
        if (target.Claim(targetPath, &damaged)) {
            building = platform::CreateTemporaryFile(platform::DirectoryName(targetPath)).Path();
            {
                CRecordStore store;
                ThrowIfFailed(store.Create(building, 1));
                RebuildTables(damaged, places, store);
            }
            if (!target.ReplaceWith(building)) throw dbCreateFailed;
            building.clear();
            built = true;
        }
    } catch (...) {
        built = false;
    }
    target.Release();
    if (!built) {
        if (!building.empty()) RemoveFileQuietly(building);
        AlertBox("Could not create the new database file.");
        return kNotRecovered;
    }
    return 0;
}

int RecoverProjectFile(const std::string& damagedPath) {
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Save;
    dialog.title = "Save Recovered Database As";
    dialog.defaultExtension = ".knr";
    dialog.filters = {{"Project Files (*.knr)", "*.knr"}, {"All Files (*.*)", "*.*"}};
    dialog.suggestedName = SuggestRecoveredName(damagedPath);
    dialog.warnOverwrite = true;
    const std::string targetPath = platform::ChooseFile(dialog);
    if (targetPath.empty()) return kNotRecovered;
    return RecoverProjectFile(damagedPath, targetPath);
}
