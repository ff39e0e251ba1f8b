// CRecordStore: whole-file maintenance. Backup and compaction copy the tables into a new file;
// the user block upgrade rewrites one block.
#include <string>
#include <vector>

#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "core/store/TargetFile.h"

namespace {

// Where the new file of a backup or compaction is built: a new, empty file of its own in
// folder, so that nothing that exists is ever overwritten before the copy is complete.
std::string ReserveFileIn(const std::string& folder) {
    platform::File reserved = platform::CreateTemporaryFile(folder);
    return reserved.Path();
}

// The name a table is shown by in progress texts: its display name, else its four characters.
std::string TableName(uint32_t code) {
    std::string name = TableCodeText(code);
    GetTableDisplayName(code, name);
    return name;
}

// Copies every table but 'msgs' of source, which is under exclusive access, into target, a new
// file: the tables in directory order, then each table's records by index position with their
// ids (index order is kept), then each table's next record id. verb starts the progress texts.
// Failures are thrown.
void CopyTables(CRecordStore& source, CRecordStore& target, IStatusWindow* window,
                const std::string& verb) {
    ThrowIfFailed(source.ReadTableDirectory());
    const TableDirectory directory = source.Directory();
    std::vector<TableEntry> tables;
    for (const TableEntry& entry : directory.entries) {
        if (!entry.IsFree()) tables.push_back(entry);
    }

    for (const TableEntry& entry : tables) {
        if (entry.code == kMessagesTable) continue;
        SetStatusWindowText(window, "Adding table " + TableName(entry.code) + "...");
        ThrowIfFailed(target.CreateTable(entry.code, std::string()));
    }

    std::vector<uint8_t> body;
    for (const TableEntry& entry : tables) {
        if (entry.code == kMessagesTable) continue;
        CTableIndex* table = source.FindTable(entry.code);
        if (table == nullptr) throw dbNoSuchTable;
        ThrowIfFailed(table->ReadIndex());
        // The index, not the directory's record count, says which positions hold a record: a
        // count that a cut-off write left above the index passes over the missing positions,
        // and one left below it loses no record the index names.
        const uint32_t count = table->Head().count;
        const std::string name = TableName(entry.code);
        for (uint32_t position = 1; position <= count; ++position) {
            const std::string step = verb + " " + name + " record " + std::to_string(position) +
                                     " of " + std::to_string(count) + ". ";
            SetStatusWindowText(window, step + "Reading...");
            uint32_t recordId = 0;
            const DBStatus read = source.ReadRecordAt(entry.code, position, body, &recordId);
            if (read == dbBadPosition) continue;
            ThrowIfFailed(read);
            SetStatusWindowText(window, step + "Writing...");
            const DBStatus put =
                target.PutRecord(entry.code, body.data(), static_cast<uint32_t>(body.size()),
                                 recordId, CRecordStore::kPutRefuseShorter);
            if (put != dbRecordExists) ThrowIfFailed(put);
        }
    }

    // Ids are never handed out twice: a table whose last records were deleted goes on above
    // them, and message ids keep rising over the life of the project.
    CExclusiveAccess access(target, true);
    ThrowIfFailed(access.Status());
    for (const TableEntry& entry : tables) {
        CTableIndex* table = target.FindTable(entry.code);
        if (table == nullptr) throw dbNoSuchTable;
        ThrowIfFailed(table->ReadEntry());
        if (table->Entry().nextId < entry.nextId) {
            table->Entry().nextId = entry.nextId;
            ThrowIfFailed(table->WriteEntry());
        }
    }
    ThrowIfFailed(access.End(false));
}

}  // namespace

DBStatus CRecordStore::Backup(const std::string& path) {
    if (!file_) return dbNotOpen;
    // Held until the copy is in place: no station opens an older file at path meanwhile, only
    // to write into it after the rename has unlinked it.
    CTargetFile target;
    if (!target.Claim(path, file_.get())) return dbCreateFailed;
    CExclusiveAccess access(*this, true);
    if (access.Status() != dbNoError) return access.Status();
    std::unique_ptr<IStatusWindow> window = ShowStatusWindow("Backing up project file...");

    DBStatus status = dbNoError;
    std::string building;
    try {
        building = ReserveFileIn(platform::DirectoryName(path));
        {
            CRecordStore copy(clock_, waitLimit_);
            ThrowIfFailed(copy.Create(building, multiUser_));
            CopyTables(*this, copy, window.get(), "Backing up");
        }
        if (!target.ReplaceWith(building)) throw dbCreateFailed;
        building.clear();
    } catch (...) {
        status = StatusOfCurrentException();
    }
    if (!building.empty()) RemoveFileQuietly(building);
    window.reset();
    const DBStatus end = access.End(false);
    return status != dbNoError ? status : end;
}

DBStatus CRecordStore::Compact() {
    if (!file_) return dbNotOpen;
    std::unique_ptr<IStatusWindow> window = ShowStatusWindow("Compacting project file...");
    // Held to the end: no station writes, and none gets past its Open, until the compacted file
    // is in place.
    DBStatus status = BeginExclusive(true);
    if (status != dbNoError) return status;
    if (AnotherStationHasFileOpen()) {
        EndExclusive(false);
        return dbBusy;
    }

    const std::string projectPath = path_;
    const uint32_t ownUser = ownUser_;
    std::string building;
    try {
        SetStatusWindowText(window.get(), "Creating temporary database...");
        building = ReserveFileIn(platform::DirectoryName(projectPath));
        {
            CRecordStore copy(clock_, waitLimit_);
            ThrowIfFailed(copy.Create(building, multiUser_));
            CopyTables(*this, copy, window.get(), "Moving");
            SetStatusWindowText(window.get(), "Closing temporary file...");
        }
        // Still under the write lock: a station waiting in Open on the old file finds the path
        // changed once it has the lock, and opens the new file.
        SetStatusWindowText(window.get(), "Renaming temporary file...");
        platform::RenameFile(building, projectPath);
        building.clear();
    } catch (...) {
        status = StatusOfCurrentException();
    }
    if (status != dbNoError) {
        if (!building.empty()) RemoveFileQuietly(building);
        EndExclusive(false);
        return status;
    }

    SetStatusWindowText(window.get(), "Closing original file...");
    Close();
    status = Open(projectPath);
    // The old file took the own user's session byte with it.
    if (status == dbNoError && ownUser != 0) status = RegisterUser(ownUser);
    return status;
}

DBStatus CRecordStore::UpgradeUserBlock() {
    if (!file_) return dbNotOpen;
    if (VersionHasLongUserBlock(header_.version)) return dbNoError;
    DBStatus status = BeginExclusive(true);
    if (status != dbNoError) return status;
    // Another station may have upgraded the file since this one read its header.
    if (VersionHasLongUserBlock(header_.version)) return EndExclusive(false);

    const uint16_t oldVersion = header_.version;
    const uint32_t oldOffset = header_.userBlockOffset;
    const uint64_t writesBefore = writeCount_;
    try {
        ThrowIfFailed(ReadUserBlock());
        ThrowIfFailed(PurgeStaleUsers());
        const uint64_t end = file_->Size();
        if (end + UserBlock::kLongSize > 0xFFFFFFFFu) throw dbFileError;
        header_.userBlockOffset = static_cast<uint32_t>(end);
        header_.version = oldVersion == 352 ? 358 : 357;
        ThrowIfFailed(WriteUserBlock());
        // The block is on the disk before the header names it. A user block's write leaves
        // the file unmarked (its entries need no sync in place), so the sync is asked for here.
        ++writeCount_;
        file_->Sync();
    } catch (...) {
        status = StatusOfCurrentException();
    }
    if (status == dbNoError) {
        status = EndExclusive(true);
        if (status == dbNoError) return dbNoError;
    } else {
        if (writeCount_ != writesBefore) ForgetLoadedState();
        EndExclusive(false);
    }
    // The header on the disk may still name the old block: so does the one in memory until it
    // is read again.
    header_.version = oldVersion;
    header_.userBlockOffset = oldOffset;
    return status;
}
