/*
 * Turns store status codes into their names for display and exceptions into status codes. Two
 * hand-kept lists hold the same codes in the same order, one paired with names and one bare for
 * callers that walk them all; a new code has to go into both. The exception mapping uses neither
 * list.
 */
#include "core/store/DBStatus.h"

#include <new>

#include "platform/File.h"

namespace {

struct StatusName {
    DBStatus status;
    const char* name;
};

constexpr StatusName kNames[] = {
    {dbPlatformError, "dbPlatformError"},
    {dbNoError, "dbNoError"},
    {dbRecordLocked, "dbRecordLocked"},
    {dbBadMagic, "dbBadMagic"},
    {dbCreateFailed, "dbCreateFailed"},
    {dbOutOfMemory, "dbOutOfMemory"},
    {dbTableExists, "dbTableExists"},
    {dbNoSuchTable, "dbNoSuchTable"},
    {dbBadPosition, "dbBadPosition"},
    {dbFileError, "dbFileError"},
    {dbNoSuchRecord, "dbNoSuchRecord"},
    {dbNotOpen, "dbNotOpen"},
    {dbNoMessage, "dbNoMessage"},
    {dbFileNotFound, "dbFileNotFound"},
    {dbUserRegistered, "dbUserRegistered"},
    {dbUserNotRegistered, "dbUserNotRegistered"},
    {dbBadArgument, "dbBadArgument"},
    {dbBusy, "dbBusy"},
    {dbWriteLockFailed, "dbWriteLockFailed"},
    {dbDirectoryFull, "dbDirectoryFull"},
    {dbNoIndex, "dbNoIndex"},
    {dbHolePastEnd, "dbHolePastEnd"},
    {dbNoUserSlot, "dbNoUserSlot"},
    {dbNoAccessSlot, "dbNoAccessSlot"},
    {dbVersionTooOld, "dbVersionTooOld"},
    {dbVersionTooNew, "dbVersionTooNew"},
    {dbProtectedArea, "dbProtectedArea"},
    {dbChecksumMismatch, "dbChecksumMismatch"},
    {dbBadRecordHeader, "dbBadRecordHeader"},
    {dbRecordExists, "dbRecordExists"},
};

}  // namespace

const DBStatus kAllDBStatusCodes[] = {
    dbPlatformError,  dbNoError,          dbRecordLocked,   dbBadMagic,         dbCreateFailed,
    dbOutOfMemory,    dbTableExists,      dbNoSuchTable,    dbBadPosition,      dbFileError,
    dbNoSuchRecord,   dbNotOpen,          dbNoMessage,      dbFileNotFound,     dbUserRegistered,
    dbUserNotRegistered, dbBadArgument,   dbBusy,           dbWriteLockFailed,  dbDirectoryFull,
    dbNoIndex,        dbHolePastEnd,      dbNoUserSlot,     dbNoAccessSlot,     dbVersionTooOld,
    dbVersionTooNew,  dbProtectedArea,    dbChecksumMismatch, dbBadRecordHeader, dbRecordExists,
};
// Derived from the array, so it follows when a code is added.
const int kDBStatusCodeCount = sizeof(kAllDBStatusCodes) / sizeof(kAllDBStatusCodes[0]);

// Scans the table in order. Takes a plain integer, so a value that matches no entry is allowed and
// gives "unknown", never null. The result is a string literal, which the caller must not free.
const char* DBStatusName(int32_t status) {
    for (const StatusName& entry : kNames) {
        if (entry.status == status) return entry.name;
    }
    return "unknown";
}

// Call it only from inside a catch handler: the bare rethrow needs an exception in flight, and
// without one the program terminates. The caller picks the status for file errors.
DBStatus StatusOfCurrentException(DBStatus fileErrorStatus) {
    try {
        throw;
    } catch (DBStatus status) {
        // A thrown status passes through unchanged, even dbNoError.
        return status;
    } catch (const platform::FileException&) {
        return fileErrorStatus;
    } catch (const std::bad_alloc&) {
        return dbOutOfMemory;
    } catch (...) {
        return dbPlatformError;
    }
}
