// DBStatus: the status codes of the record store. Every public operation of CRecordStore answers
// one of these (0 for success); no exception leaves a public operation. Inside the engine a
// failure travels as a thrown DBStatus value and is caught at the edge of the operation that
// started the work.
#pragma once

#include <cstdint>

enum DBStatus : int32_t {
    dbNoError = 0,
    dbPlatformError = -1,        // the platform raised something that is neither a file nor a
                                 // memory failure
    dbRecordLocked = 1001,       // a live session holds the record's lock, or no lock entry is free
    dbBadMagic = 1002,           // the file does not begin with "dbdb"
    dbCreateFailed = 1004,       // Create failed; ExtractRecordToFile could not create its target
    dbOutOfMemory = 1005,        // memory exhausted
    dbTableExists = 1007,        // CreateTable: the table exists, or no directory entry is free
    dbNoSuchTable = 1009,        // no table with that code in this store
    dbBadPosition = 1010,        // an index position of 0 or beyond the table's count
    dbFileError = 1011,          // a platform file error, a damaged block, a failed end-of-file check
    dbNoSuchRecord = 1012,       // no record with that id in the table's index
    dbNotOpen = 1013,            // an operation on a store without an open file
    dbNoMessage = 1015,          // no unread message for this station, or a single-user file
    dbFileNotFound = 1017,       // the project file (or a source file) could not be opened
    dbUserRegistered = 1020,     // RegisterUser: the user id is already in the user block
    dbUserNotRegistered = 1021,  // UnregisterUser: the user id is not in the user block
    dbBadArgument = 1022,        // an argument the operation cannot work with
    dbBusy = 1024,               // waiting for a lock byte or for the access slots timed out
    dbWriteLockFailed = 1025,    // the write lock could not be taken after its wait
    dbDirectoryFull = 1026,      // CreateTable: every directory entry is in use
    dbNoIndex = 1027,            // the table has no index block, or it is written before read
    dbHolePastEnd = 1028,        // FindHoleForRecord found no reusable range: append at the end
    dbNoUserSlot = 1029,         // RegisterUser: no free user entry or session byte
    dbNoAccessSlot = 1030,       // BeginBatch: all ten access slots are taken
    dbVersionTooOld = 1031,      // the file's version is below 336
    dbVersionTooNew = 1032,      // the file's version is above 358
    dbProtectedArea = 1035,      // a record write would touch the header or a fixed block
    dbChecksumMismatch = 1036,   // a record body does not match the checksum of its header
    dbBadRecordHeader = 1037,    // a record header lacks "RcRd" or names another table or record
    dbRecordExists = 1039,       // PutRecord refused to replace an existing record
};

// The enumerator's name ("dbFileError"), "dbNoError" for 0, "dbPlatformError" for -1, or
// "unknown" for a value that is none of them.
const char* DBStatusName(int32_t status);

// Every code above, in ascending order, for tables and tools that list them.
extern const DBStatus kAllDBStatusCodes[];
extern const int kDBStatusCodeCount;

// Inside a catch block: the status of the exception being handled. A thrown DBStatus is its own
// value, a platform::FileException gives fileErrorStatus (1011 unless the caller says otherwise),
// std::bad_alloc 1005, anything else -1.
DBStatus StatusOfCurrentException(DBStatus fileErrorStatus = dbFileError);

// Throws status when it is not dbNoError.
inline void ThrowIfFailed(DBStatus status) {
    if (status != dbNoError) throw status;
}
