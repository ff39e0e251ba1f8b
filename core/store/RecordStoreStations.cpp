// CRecordStore: registered users, record locks and the messages stations post to each other.
//
// Each operation that may change the user block or the record-lock table runs its whole read,
// change and write inside exclusive access, so that two stations never interleave their cycles
// and lose one change. The session byte of a user is taken before its entry is written and
// given back only after the entry is written over, so no station ever sees a live entry whose
// byte is free, and a station that dies leaves only entries whose bytes are free.
//
// These writes are not synced. An entry counts only while its session byte is held, and a
// machine that stops holds no byte afterwards: whatever of the blocks reached the disk, every
// user and record lock in them is stale then, and the next purge or lock takes it over. The
// other stations read the blocks through the same file as this one writes them.
#include <algorithm>
#include <cstring>

#include "core/containers/Dates.h"
#include "core/store/RecordStore.h"

// ---- Users --------------------------------------------------------------------------------------

uint16_t CRecordStore::FindFreeSessionLock() {
    for (uint16_t index = kFirstSessionIndex; index <= kLastSessionIndex; ++index) {
        if (TryLockByte(index)) return index;
    }
    return kNoLockIndex;
}

uint16_t CRecordStore::LockIndexOfUser(uint32_t userId) const {
    // Only session bytes carry an owner; every other byte's state names the user 0.
    if (userId == 0) return kNoLockIndex;
    for (uint16_t index = kFirstSessionIndex; index <= kLastSessionIndex; ++index) {
        if (lockBytes_[index].held && lockBytes_[index].owner == userId) return index;
    }
    return kNoLockIndex;
}

template <class Change>
DBStatus CRecordStore::ChangeStationBlocks(Change&& change, bool freesRecordLocks) {
    if (batch_) return dbBusy;  // a store holding a batch writes nothing
    const auto run = [&] {
        DBStatus status = dbNoError;
        try {
            status = change();
        } catch (...) {
            status = StatusOfCurrentException();
        }
        if (status != dbNoError) {
            // A table write that failed once may go through now: then the entry it was to free,
            // or the lock it may have left, stands in nobody's way from this moment on.
            try {
                PayOwedLocks();
            } catch (...) {
                // Still owed: the store's next write pays it.
            }
        }
        return status;
    };
    // The bracket holds the write lock: the release needs no access of its own.
    if (freesRecordLocks && exclusiveDepth_ > 0 && settleFailure_ != dbNoError) return run();
    try {
        CExclusiveAccess access(*this, false);
        if (access.Status() != dbNoError) return access.Status();
        const DBStatus status = run();
        if (status != dbNoError) return status;
        return access.End(false);
    } catch (...) {
        return StatusOfCurrentException();
    }
}

DBStatus CRecordStore::RegisterUser(uint32_t userId, const std::string& /*stationName*/) {
    return RegisterUserEntry(userId, true);
}

DBStatus CRecordStore::RegisterSessionUser(uint32_t userId) {
    return RegisterUserEntry(userId, false);
}

DBStatus CRecordStore::RegisterUserEntry(uint32_t userId, bool makeOwn) {
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoError;
    if (userId == 0) return dbBadArgument;
    uint16_t index = kNoLockIndex;
    const uint32_t ownBefore = ownUser_;
    const DBStatus status = ChangeStationBlocks([&] {
        ThrowIfFailed(PurgeStaleUsers());
        UserEntry* free = nullptr;
        for (UserEntry& user : users_.entries) {
            if (user.userId == userId) return dbUserRegistered;
            if (user.userId == 0 && free == nullptr) free = &user;
        }
        if (free == nullptr) return dbNoUserSlot;
        index = FindFreeSessionLock();
        if (index == kNoLockIndex) return dbNoUserSlot;
        ThrowIfFailed(FreeLocksOfSessionByte(index));
        lockBytes_[index].owner = userId;
        if (makeOwn) ownUser_ = userId;
        *free = UserEntry{userId, index, {}};
        users_.count += 1;
        users_.stamp += 1;
        return WriteUserBlock();
    });
    if (status != dbNoError && index != kNoLockIndex && HoldsByte(index)) {
        // Not registered: the byte goes back, so whatever reached the disk is stale.
        lockBytes_[index].owner = 0;
        UnlockByte(index);
        ownUser_ = ownBefore;
    }
    return status;
}

// The byte was free until this station took it, so every record lock naming it was left by a
// station that ended. Left in place, such a lock would count as live again the moment its owner
// registers on this byte once more, and lock that user out of its own record.
DBStatus CRecordStore::FreeLocksOfSessionByte(uint16_t index) {
    return FreeLocksWhere(
        [index](const RecordLockEntry& entry) { return entry.sessionLockIndex == index; });
}

template <class Which>
DBStatus CRecordStore::FreeLocksWhere(Which&& which) {
    ThrowIfFailed(ReadRecordLockTable());
    bool freed = false;
    for (RecordLockEntry& entry : recordLocks_.entries) {
        if (!entry.IsFree() && which(entry)) {
            entry = RecordLockEntry::Freed();
            freed = true;
        }
    }
    if (!freed) return dbNoError;
    recordLocks_.stamp += 1;
    return WriteRecordLockTable();
}

DBStatus CRecordStore::UnregisterUser(uint32_t userId) {
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoError;
    uint16_t index = kNoLockIndex;
    const DBStatus status = ChangeStationBlocks([&] {
        ThrowIfFailed(PurgeStaleUsers());
        // Only a registration of this store goes: another station's user keeps its entry
        // for as long as that station holds the byte.
        UserEntry* entry = nullptr;
        for (UserEntry& user : users_.entries) {
            if (user.userId == userId && userId != 0 && IsSessionIndex(user.sessionLockIndex) &&
                HoldsByte(user.sessionLockIndex)) {
                entry = &user;
                break;
            }
        }
        if (entry == nullptr) return dbUserNotRegistered;
        index = entry->sessionLockIndex;
        *entry = UserEntry{};
        users_.count -= 1;
        users_.stamp += 1;
        return WriteUserBlock();
    });
    // The byte is given back only once the entry is gone from the disk; after a failure the
    // user stays registered.
    if (status != dbNoError) return status;
    lockBytes_[index].owner = 0;
    UnlockByte(index);
    if (ownUser_ == userId) ownUser_ = 0;
    return dbNoError;
}

DBStatus CRecordStore::IsUserRegistered(uint32_t userId, bool& registered) {
    registered = false;
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoError;
    try {
        const DBStatus status = PurgeStaleUsers();
        if (status != dbNoError) return status;
        if (userId == 0) return dbNoError;
        registered = std::any_of(users_.entries.begin(), users_.entries.end(),
                                 [&](const UserEntry& user) { return user.userId == userId; });
        return dbNoError;
    } catch (...) {
        return StatusOfCurrentException();
    }
}

DBStatus CRecordStore::GetRegisteredUsers(std::vector<uint32_t>& users) {
    users.clear();
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoError;
    try {
        const DBStatus status = PurgeStaleUsers();
        if (status != dbNoError) return status;
        for (const UserEntry& user : users_.entries) {
            if (user.userId != 0) users.push_back(user.userId);
        }
        return dbNoError;
    } catch (...) {
        users.clear();
        return StatusOfCurrentException();
    }
}

// ---- Record locks -------------------------------------------------------------------------------

bool CRecordStore::IsLockLive(const RecordLockEntry& entry, bool usersSound) const {
    if (!IsSessionIndex(entry.sessionLockIndex) || !IsByteLocked(entry.sessionLockIndex)) {
        return false;
    }
    // A byte taken again for another user revives no dead station's lock: the entry's owner
    // must still be registered with that very byte.
    if (!usersSound) return true;
    return std::any_of(users_.entries.begin(), users_.entries.end(), [&](const UserEntry& user) {
        return user.userId == entry.owner && user.userId != 0 &&
               user.sessionLockIndex == entry.sessionLockIndex;
    });
}

DBStatus CRecordStore::LockRecord(uint32_t tableCode, uint32_t recordId, uint32_t owner) {
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoError;
    const uint16_t ownerIndex = LockIndexOfUser(owner);
    if (ownerIndex == kNoLockIndex) return dbUserNotRegistered;
    return ChangeStationBlocks([&] {
        ThrowIfFailed(ReadRecordLockTable());
        bool usersSound = false;
        ThrowIfFailed(ReadUserBlock(&usersSound));

        RecordLockEntry* target = nullptr;
        RecordLockEntry* free = nullptr;
        for (RecordLockEntry& entry : recordLocks_.entries) {
            if (!entry.IsFree() && entry.code == tableCode && entry.recordId == recordId) {
                target = &entry;
                break;
            }
            if (entry.IsFree() && free == nullptr) free = &entry;
        }
        if (target != nullptr) {
            if (IsLockLive(*target, usersSound)) return dbRecordLocked;
        } else if (free != nullptr) {
            target = free;
        } else {
            // Every entry is in use: a lock its station left behind makes room.
            for (RecordLockEntry& entry : recordLocks_.entries) {
                if (!IsLockLive(entry, usersSound)) {
                    target = &entry;
                    break;
                }
            }
            if (target == nullptr) return dbRecordLocked;
        }
        uint32_t now = 0;
        GetNowSeconds(&now, clock_);
        *target = RecordLockEntry{tableCode, recordId, owner, ownerIndex, now};
        recordLocks_.stamp += 1;
        return WriteRecordLockTable();
    });
}

DBStatus CRecordStore::IsRecordLocked(uint32_t tableCode, uint32_t recordId, bool& locked,
                                      RecordLockInfo* info) {
    locked = false;
    if (info != nullptr) *info = RecordLockInfo{};
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoError;
    const DBStatus status = ChangeStationBlocks([&] {
        ThrowIfFailed(ReadRecordLockTable());
        RecordLockEntry* found = nullptr;
        for (RecordLockEntry& entry : recordLocks_.entries) {
            if (!entry.IsFree() && entry.code == tableCode && entry.recordId == recordId) {
                found = &entry;
                break;
            }
        }
        if (found == nullptr) return dbNoError;
        bool usersSound = false;
        ThrowIfFailed(ReadUserBlock(&usersSound));
        if (IsLockLive(*found, usersSound)) {
            locked = true;
            if (info != nullptr) {
                *info = RecordLockInfo{found->sessionLockIndex, found->time, found->owner};
            }
            return dbNoError;
        }
        // Left by a station that ended: freed for good.
        *found = RecordLockEntry::Freed();
        recordLocks_.stamp += 1;
        return WriteRecordLockTable();
    });
    if (status != dbNoError) {
        locked = false;
        if (info != nullptr) *info = RecordLockInfo{};
    }
    return status;
}

template <class Release>
DBStatus CRecordStore::ReleaseOrOwe(const OwedRelease& asked, Release&& release) {
    const uint64_t failedReads = file_->FailedReads();
    bool ran = false;
    const DBStatus status = ChangeStationBlocks([&] {
        ran = true;
        const DBStatus read = ReadRecordLockTable();
        if (read != dbNoError) {
            // A table that could not be read may hold the lock: left there, it would stand in
            // every station's way for as long as this one lives. (A table read whole and
            // damaged holds nothing anyone could free.)
            if (file_->FailedReads() != failedReads) releasesOwed_.push_back(asked);
            return read;
        }
        return release();
    }, true);
    if (status != dbNoError && !ran && file_ && file_->FailedReads() != failedReads) {
        // The access itself could not read the header it had to.
        releasesOwed_.push_back(asked);
        PayWhatIsOwed();
    }
    return status;
}

DBStatus CRecordStore::UnlockRecord(uint32_t tableCode, uint32_t recordId) {
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoError;
    return ReleaseOrOwe(OwedRelease{tableCode, recordId, 0, false}, [&] {
        for (RecordLockEntry& entry : recordLocks_.entries) {
            if (!entry.IsFree() && entry.code == tableCode && entry.recordId == recordId) {
                entry = RecordLockEntry::Freed();
                recordLocks_.stamp += 1;
                return WriteRecordLockTable();
            }
        }
        return dbNoError;
    });
}

DBStatus CRecordStore::UnlockAllRecords(uint32_t owner) {
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoError;
    return ReleaseOrOwe(OwedRelease{0, 0, owner, true}, [&] {
        bool freed = false;
        for (RecordLockEntry& entry : recordLocks_.entries) {
            if (!entry.IsFree() && entry.owner == owner) {
                entry = RecordLockEntry::Freed();
                freed = true;
            }
        }
        if (!freed) return dbNoError;
        recordLocks_.stamp += 1;
        return WriteRecordLockTable();
    });
}

// ---- Messages -----------------------------------------------------------------------------------

DBStatus CRecordStore::PostUserMessage(uint32_t sender, uint32_t kind, uint32_t length,
                                       const void* data) {
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoError;
    if (length > MessageRecord::kMaxData || (length > 0 && data == nullptr)) return dbBadArgument;
    if (batch_) return dbBusy;  // a store holding a batch writes nothing
    try {
        CExclusiveAccess access(*this, true);
        if (access.Status() != dbNoError) return access.Status();
        MessageRecord record;
        record.kind = kind;
        record.sender = sender;
        record.length = length;
        if (length > 0) std::memcpy(record.data.data(), data, length);
        uint8_t body[MessageRecord::kSize];
        record.Encode(body);
        // The add holds its index head, directory entry and the header, and the bracket's end
        // writes them after the record. The message needs no sync of its own before them (one
        // lost to a crash reads as damaged), so unless the add moved the index block, the
        // bracket syncs no sooner for it than it would have without the post.
        const bool appendedBefore = heldAppended_;
        const DBStatus status = AddRecord(kMessagesTable, body, sizeof body, nullptr);
        if (status != dbNoError) return status;
        if (!appendedBefore && !heldMoved_) heldAppended_ = false;
        // A post counts twice: the add, and the message itself.
        header_.changeCounter = NextChangeCounter(header_.changeCounter);
        return access.End(true);
    } catch (...) {
        return StatusOfCurrentException();
    }
}

DBStatus CRecordStore::GetNextUserMessage(UserMessage& message) {
    FreeUserMessage(message);
    message = UserMessage{};
    if (!file_) return dbNotOpen;
    if (multiUser_ == 0) return dbNoMessage;
    try {
        CExclusiveAccess access(*this, true);
        if (access.Status() != dbNoError) return access.Status();
        TableEntry entry;
        DBStatus status = GetTableEntry(kMessagesTable, entry);
        if (status != dbNoError) return status;
        std::vector<uint8_t> body;
        while (nextMessageId_ < entry.nextId) {
            // A read that fails says nothing of the message: the station stays on it, so that
            // the next call reads it again. Only what was read whole can be damaged.
            const uint64_t failedReads = file_->FailedReads();
            status = ReadRecord(kMessagesTable, nextMessageId_, body);
            if (status != dbNoError && file_->FailedReads() != failedReads) {
                return status == dbNoSuchRecord || status == dbChecksumMismatch ||
                               status == dbBadRecordHeader
                           ? dbFileError
                           : status;
            }
            if (status == dbNoSuchRecord) {
                // Gone (or never stored): on to the next id the index holds, so that a gap
                // costs one step however wide it is.
                uint32_t next = entry.nextId;
                CTableIndex* table = FindTable(kMessagesTable);
                if (table != nullptr && table->IsLoaded()) {
                    for (const IndexEntry& indexed : table->Entries()) {
                        if (indexed.recordId > nextMessageId_) {
                            next = std::min(next, indexed.recordId);
                        }
                    }
                } else {
                    next = nextMessageId_ + 1;
                }
                nextMessageId_ = next;
                continue;
            }
            // Read whole, and damaged: its checksum fails (1036), or its header does not name
            // it, it runs past the end of the file (a post a crash cut short) or its body is not
            // a message (1037). Answered once and passed.
            if (status == dbChecksumMismatch || status == dbBadRecordHeader ||
                status == dbFileError) {
                ++nextMessageId_;
                return status == dbChecksumMismatch ? dbChecksumMismatch : dbBadRecordHeader;
            }
            if (status != dbNoError) return status;
            ++nextMessageId_;
            if (body.size() != MessageRecord::kSize) return dbBadRecordHeader;
            const MessageRecord record = MessageRecord::Decode(body.data());
            if (record.length > MessageRecord::kMaxData) return dbBadRecordHeader;
            if (record.sender == ownUser_) continue;
            message.kind = record.kind;
            message.sender = record.sender;
            message.length = record.length;
            message.data.assign(record.data.begin(), record.data.begin() + record.length);
            return dbNoError;
        }
        return dbNoMessage;
    } catch (...) {
        FreeUserMessage(message);
        return StatusOfCurrentException();
    }
}

DBStatus CRecordStore::FreeUserMessage(UserMessage& message) {
    std::vector<uint8_t>().swap(message.data);
    message.length = 0;
    return dbNoError;
}
