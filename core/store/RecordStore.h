// CRecordStore: one open project file. Records are byte strings filed under a table code and a
// record id; the store keeps the file's header, directory, per-table indexes, free-space list,
// user block and record-lock table, and coordinates with the other stations that share the file.
//
//   platform::ManualClock clock;            // or platform::SystemClock()
//   CRecordStore store(clock);
//   if (store.Create("/p/Proj.knr", 1) != dbNoError) ...
//   store.CreateTable('dfct', "Defects");
//   uint32_t id = 0;
//   store.AddRecord('dfct', body.data(), body.size(), &id);
//   std::vector<uint8_t> back;
//   store.ReadRecord('dfct', id, back);
//
// Status. Every public operation answers a DBStatus (0 for success); no exception leaves one.
//
// Stations. Every store with a file open is one station, whether the others are processes or
// other CRecordStore objects in this process: the byte locks are open-file-description locks, so
// two opens of one file exclude each other even inside one process, and closing one never drops
// another's locks. Locks are advisory; nothing ever writes a lock byte, and whether another
// station holds one is asked of the lock manager (F_OFD_GETLK), never by reading the byte.
//   - Presence: lock byte 129, held shared from Open or Create until Close, so that compaction,
//     backup and recovery can see that a file is open elsewhere.
//   - Write lock: lock byte 128, held for exclusive access. Every record operation of a
//     multi-user store takes it for its own span (or nests in a bracket the caller opened with
//     BeginExclusive / CExclusiveAccess). A writer takes the write lock first, then waits for
//     the other stations' access slots to clear.
//   - Access slots: lock bytes 131 to 140, one held per batch read (BeginBatch). A batch starts
//     under the write lock, so no batch starts during a write and no write runs during a batch.
//     A store holding a batch reads only; apart from its slot word it writes nothing.
//   - A single-user file is held under the write lock by the one store that opened it, from
//     Open to Close; another store's Open of it fails at once with 1024.
//   - Waiting mark: lock byte 130, held shared by every station while it waits for the write
//     lock (from its first failed try until it has the lock or gives up).
// Waits sleep on the store's clock and try the lock again after every step, until it is had or
// the store's wait limit (18000 ticks unless set) passes: 1024. A wait for the write lock polls
// every millisecond for its first 30 ticks, and after that for as long as other stations wait
// too, so that it is there when the lock comes free at the end of a turn; after that, and in
// every other wait, the steps start at 1 ms and double up to 30 ticks.
//
// Turns. A station that releases the write lock and wants it again at once would otherwise win
// nearly every time against stations that poll. So a station takes the write lock at most 32
// times in a row; before its next take it looks at the waiting mark, and when another station
// waits, it leaves the lock free to it: it marks itself as waiting and polls every millisecond
// until another station has the lock (then it waits its turn like any waiter), no other station
// waits any more, or 3 ms passed (a waiter that polls slowly missed its chance), and then tries.
// The lock bytes themselves are never written; an older station that knows nothing of the mark
// only ever takes the lock earlier than its turn.
//
// Durability and order. Outside a caller's bracket, what a record operation wrote is on the disk
// when it returns. An operation
// syncs once after the new bytes it appends at the end of the file (a record, a grown block),
// and once at its end. In between it writes, in this order: the changed index entries and the
// index head in place, the directory entry, then the file header with the raised change counter.
// A record's header carries its final id from the start. So an operation cut short at any write
// (its station killed, its machine stopped) leaves every other record readable and its own
// record old, new or absent (a rewrite in place at the same length may read 1036), and hands
// out no id twice. After a failed write the store
// forgets what it had loaded (index entries, directory, free list, header) and reads it afresh.
//
// Bulk writes. Inside a caller's bracket (BeginExclusive / CExclusiveAccess) an add appends its
// record (and a grown index block) without a sync; its index entry goes into the free slot past
// the count the file holds, written with the others there before the first sync of the bracket's
// end (or of an earlier settle); the index head, the directory entry and
// the file header that would name it are held in memory. No other station writes while the
// bracket holds the write lock, so the store reads none of them from the file meanwhile. The
// outermost EndExclusive syncs what was appended, writes what is held, and syncs again: two
// syncs however many records the bracket added, and at no moment does the file name a byte
// that is not synced. An add's 0 inside a bracket is therefore provisional: its record counts as
// stored once the bracket's End answered 0. An operation of the bracket that must rewrite index
// entries the file names (a replacement, a removal, a rewrite at another length) appends what
// it appends, syncs once, writes what is held and goes on in the order above; a rewrite in place
// at the same length needs no sync before it. A failed operation that had written settles the
// bracket's earlier operations the same way (sync, held writes, sync) before the store forgets
// what it loaded, so they stay stored and no id is handed out twice; a settle that fails is
// answered by every later operation of the bracket and by its End. Other nested operations
// leave their header write to the outermost EndExclusive, and their end sync with it.
//
// A failure is answered only where the file no longer holds the change. A record operation, and
// the end of a caller's bracket, keeps the bytes that each of its writes overwrites inside the
// file as it stood before it (index heads and entries, directory entries, the header, a record
// rewritten in place); what it appended past that end is named by nothing until one of those
// writes names it. When one of its writes or syncs fails, the kept bytes go back, newest first,
// before the write lock is given up, and are synced where that path syncs: at the end of the
// operation's own access (a failed end sync is tried once more), or of the caller's bracket.
// So an add that answered a failure is not indexed, not counted, its id not used up, and a
// fresh reader finds the file as it was; this holds for a failure of the header write or of
// the end sync too, after the index and the directory entry named the record: they are given
// back, since an answer of success would leave the count (a failed directory entry) or the
// record itself (a failed sync) unsure, and the change counter unraised for the other
// stations. No station sees the states in between, as each reads under the write lock; the
// counter, read without it, stays raised (see UndoKeptWrites). Inside a caller's bracket an
// operation's writes stand once it answered 0, and a settle keeps what it wrote for the
// earlier operations; the bracket's End gives back what it wrote itself (and what a settle
// that failed had written), so the adds it held are named by nothing when it fails.
// Operations that succeed cost no sync more: the kept bytes are read, from the page cache,
// before each write in place. Should a write back fail too, the undo stops there, and the file
// stands as the writes had left it at that step, which is sound as every such step is (see
// above).
//
// Whatever stays in the file is told to the other stations as any change is, by a raised change
// counter. An operation of a caller's bracket that answered 0 after writing in place stands
// whatever the bracket's End does; when that End fails before its header write (at the held
// entries, a sync, a held index head or directory entry, or after a settle of the bracket
// failed), the End writes the raised counter alone, four bytes at its place, after the undo and
// before the undo's sync. So does any end whose undo could not write back all it kept. Where even
// that write fails (every write failing from some point on), the store owes the raise: its next
// write into the file, whatever it writes, first reads the counter and writes it raised. The
// raise is kept for no undo, so an operation that fails after it, or a station killed right
// after it, leaves it in the file; it needs no sync of its own, since the other stations read
// the counter through the same file as the rest, and the operation's first sync, which comes
// before anything of the operation is named, takes it to the disk. Until then the other stations
// may miss the change; a fresh open sees the file as it is. An undo that left index entries
// changed under a head that does not tell them (a rewrite writes the entry before the head that
// raises the stamp) owes a raise of that index's stamp as well, four bytes written just before
// the counter's (or before the next write, where a header write told the counter since): a
// station that loaded the index before reads it whole again, rather than write a record where
// the file no longer names it. For the same reason an undo writes every index head back with its
// stamp raised: the header it wrote back first already tells the other stations of a change, and
// should a later write back fail, the entries the head does not tell of stay changed. Close pays
// what is still owed (under exclusive access, where a write can succeed) before it lets go of the
// file. A bracket that succeeds writes nothing for this: its writes and syncs are the ones above.
// While the failed station's fault lasts, nothing it owes can be paid; the others' adds and
// rewrites at another length append at the file's end and write the entries they change, which
// is sound whatever their copy of the index holds. Only a rewrite in place at the same length
// trusts its copy for where the record lies: so in a multi-user store it reads the record's
// index entry first (one read of 12 bytes, no write, no sync) and, where the file's differs,
// reads the index again as when told, and writes where the file names the record.
//
// A post (PostUserMessage) appends its message without a sync before the entry that names it:
// a message whose bytes a machine crash lost reads as damaged and is passed once. So a post in a
// bracket of its own ends with one sync (its record, entry, head, directory entry and header go
// out, then the sync), and a post in a caller's bracket adds no sync to it: a bracket that
// rewrites a record in place and posts the notice of it syncs once, at its end. Only a post
// whose add moved the 'msgs' index syncs the moved block before the directory entry names it.
// The user block and the record-lock table are written without a sync, and a lock byte is given
// back without one: a user or a record lock counts only while its session byte is held, and
// after a machine stops no byte is held, so every entry either block holds is stale then,
// whichever of its writes reached the disk. A write of the record-lock table that fails leaves
// each entry it was to change owed free (see LockRecord), paid before the owed raises.
//
// One thread uses a store.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/store/DBStatus.h"
#include "core/store/FileFormat.h"
#include "core/store/Stations.h"
#include "core/store/TableIndex.h"
#include "core/store/WriteThroughFile.h"
#include "platform/Clock.h"

// Polls done until it answers true (0) or ticks have passed on clock (1024). Between polls it
// sleeps: every millisecond for the first fastPollTicks, then in steps of 1 ms doubling up to 30
// ticks; past fastPollTicks, while stayQuick (when given) answers true, it sleeps 1 ms and the
// steps start again at 1 ms. done is asked once more after the last sleep, so a wait that ends
// by its limit has looked for at least ticks.
DBStatus WaitUntil(platform::Clock& clock, uint64_t ticks, const std::function<bool()>& done,
                   uint64_t fastPollTicks = 0, const std::function<bool()>& stayQuick = {});

class CRecordStore {
public:
    // Ticks (1/60 s) a store waits for a lock byte or for the access slots: 5 minutes.
    static constexpr uint64_t kDefaultWaitTicks = 18000;

    // Modes of PutRecord when the record id exists already.
    enum PutMode : int {
        kPutRefuse = 1,          // 1039
        kPutRefuseShorter = 2,   // 1039 when the new body is shorter than the stored one
        kPutReplace = 3,         // replace (any other value does the same)
    };

    // No file; multi-user; no batch, no exclusive access, no lock byte held.
    explicit CRecordStore(platform::Clock& clock = platform::SystemClock(),
                          uint64_t waitLimitTicks = kDefaultWaitTicks);
    ~CRecordStore();  // Close

    CRecordStore(const CRecordStore&) = delete;
    CRecordStore& operator=(const CRecordStore&) = delete;

    void SetWaitLimit(uint64_t ticks) { waitLimit_ = ticks; }
    uint64_t WaitLimit() const { return waitLimit_; }

    // What a watcher (a test of the turns) sees of this station's write lock: each time it
    // starts waiting for the lock (its first failed try, or leaving the lock to the others at the
    // end of its turn) and each time it takes it. Called on the store's thread, the take while
    // the lock is held. Without a watcher (the default) a take costs one more test of a pointer.
    class WriteLockWatch {
    public:
        virtual ~WriteLockWatch() = default;
        virtual void StartedWaiting() = 0;
        virtual void Took() = 0;
    };
    // watch (null for none) stays the caller's and must outlive its use here.
    void SetWriteLockWatch(WriteLockWatch* watch) { writeLockWatch_ = watch; }

    // ---- Open, create, close ------------------------------------------------------------------

    // Opens an existing project file (closing any file open before). 1017 when it cannot be
    // opened, 1002 for a file that does not begin with "dbdb", 1031 / 1032 for a version below
    // 336 / above 358, 1024 when the write lock or the access slots stay busy, or when the file
    // is single-user and another station holds it; 1011 for a damaged directory, free-space
    // block or record-lock table. When no user is registered and no other station has the file
    // open, the messages of 'msgs' are purged. The station reads only messages posted after it
    // opened the file. A failed Open leaves the store closed, holding no lock.
    DBStatus Open(const std::string& path);

    // Creates a new, empty project file of version 358 with the 'msgs' table, multi-user when
    // multiUser is not 0. The file is built under a temporary name in the target's folder,
    // synced and renamed over path, so an existing file is replaced whole or left as it was.
    // Any failure gives 1004 and removes the temporary file; so does an existing file that
    // another station has open. While the new file is built, the existing one is claimed (its
    // presence byte held exclusively), so no station can open it meanwhile (its Open gives
    // 1024) and then write into a file that is about to be replaced. Afterwards the store has the new file open and acts multi-user
    // (taking the write lock around each operation) until its next Open.
    DBStatus Create(const std::string& path, uint16_t multiUser);

    // Closes the file, dropping every lock byte this store holds (write lock, slot, session
    // bytes, presence), the exclusive access and the batch, and every loaded table. What the
    // store still owes the file (a record lock it could not free, a raise of the change counter
    // or of an index stamp) is paid first, under exclusive access, where a write can succeed.
    void Close();

    bool IsOpen() const { return file_ != nullptr; }

    // Pays, under exclusive access, what the store still owes the file (as Close does), so that
    // a station that writes nothing for a while (idle after a lasting fault ended) keeps no other
    // station waiting for a record lock it could not free, nor untold of a change. Nothing, and
    // no lock taken, when nothing is owed, or in a batch; the failing status, with what is not
    // paid still owed, when a write fails again.
    DBStatus PayWhatIsOwed();

    // The store's multi-user flag: 0 single-user. 1 for a new store and after Create.
    uint16_t MultiUser() const { return multiUser_; }
    // Sets the store's and the header's flag and writes the header; 0 at once when both hold
    // the flag already. Going single-user takes the write lock and keeps it until Close or
    // until the store goes multi-user again, which releases it.
    DBStatus SetMultiUser(uint16_t flag);

    // The open file's name with its extension ("Proj.knr"); empty when closed.
    std::string GetFileTitle() const;
    // The open file (null when closed), for its length and path.
    CWriteThroughFile* GetFile() { return file_.get(); }
    // The path given to Open or Create.
    const std::string& Path() const { return path_; }

    // Reads the 128-byte header. A header without "dbdb" reads as offsets 0, version 352,
    // multi-user, and gives 1002.
    DBStatus ReadHeader();
    // Writes the header in memory at offset 0.
    DBStatus WriteHeader();
    // The header as last read or written.
    const FileHeader& Header() const { return header_; }

    // ---- Exclusive access and batches ---------------------------------------------------------

    // Takes exclusive access: in a multi-user store without a batch, the write lock (waiting,
    // 1024 on time-out), then waits for the other stations' access slots to clear (1024,
    // releasing the write lock). reReadHeader: reads the header under the lock. Nests: inner
    // calls only count. In a single-user store or a batch it takes no lock.
    DBStatus BeginExclusive(bool reReadHeader);
    // writeHeader: writes the header. When this ends the outermost exclusive access, syncs
    // what was written and, in a multi-user store, releases the write lock; an inner one leaves
    // its bytes to the outermost's sync. Answers the status of the header write or the sync.
    DBStatus EndExclusive(bool writeHeader);
    // Depth of exclusive access (0 when not held).
    int ExclusiveDepth() const { return exclusiveDepth_; }

    // Starts a batch read of one table: under the write lock, reads the directory (1009 when
    // the table is missing), takes the first free access slot (1030 when none) and writes its
    // number into the slot table, unsynced: nothing reads the word, the slot's lock byte is what
    // other stations test. The table's index is read afresh. While the batch lasts the
    // store keeps its loaded entries and writes nothing. 0 at once in a single-user store or
    // when a batch is held.
    DBStatus BeginBatch(uint32_t tableCode);
    // Releases the access slot, and the write lock when the batch began inside an exclusive
    // access that has ended since; 0.
    DBStatus EndBatch();
    bool InBatch() const { return batch_; }
    int AccessSlot() const { return accessSlot_; }

    // ---- Lock bytes (file offset 128 + index) -------------------------------------------------

    // Takes lock byte index (exclusive) without waiting; false when this store holds it already
    // or another station holds it.
    bool TryLockByte(uint16_t index);
    // Releases a byte this store holds; failures are swallowed.
    void UnlockByte(uint16_t index);
    // Whether this store or another station holds lock byte index. 0xFFFF and indexes past the
    // lock area are never locked.
    bool IsByteLocked(uint16_t index) const;
    // Whether this store holds lock byte index.
    bool HoldsByte(uint16_t index) const;
    // Waits while IsByteLocked(index), at most ticks: 1024 on time-out, else 0.
    DBStatus WaitForByte(uint16_t index, uint64_t ticks);
    // Multi-user: whether an access slot is held, by this store or another station.
    bool IsBusy() const;
    // Waits while IsBusy, at most ticks: 1024 on time-out, else 0.
    DBStatus WaitWhileBusy(uint64_t ticks);

    // ---- Reads and writes at an offset --------------------------------------------------------

    // Reads length bytes at offset; what lies past the end of the file reads as zeros. A file
    // error gives 1011.
    DBStatus SafeRead(const platform::File& file, void* buffer, size_t length, uint64_t offset);
    // Writes length bytes at offset. A file error shows the system's error text in a box
    // titled "GetLastError", then gives 1011.
    DBStatus SafeWrite(CWriteThroughFile& file, const void* buffer, size_t length,
                       uint64_t offset);

    // ---- Directory ----------------------------------------------------------------------------

    // Reads the directory. A damaged one (not "tabl", more than 32 or than its capacity in use)
    // reads as empty and gives 1011. Inside a bracket that holds adds, the entries of the tables
    // it holds stay as held (and a directory that cannot be read leaves the copy as it was).
    DBStatus ReadTableDirectory();
    // Writes the whole directory copy.
    DBStatus WriteTableDirectory();
    const TableDirectory& Directory() const { return directory_; }

    // Makes a table: 1007 when it exists, 1026 when every directory entry is in use. Its index
    // block (capacity 128) goes at the end of the file. The display name is not stored.
    DBStatus CreateTable(uint32_t tableCode, const std::string& displayName);
    // Copies out the current directory entry of a table; 1009 when there is none.
    DBStatus GetTableEntry(uint32_t tableCode, TableEntry& entry);
    // The table object, or null. A miss reads the directory once more, so that a table another
    // station created since is found.
    CTableIndex* FindTable(uint32_t tableCode);

    // ---- Records ------------------------------------------------------------------------------

    DBStatus GetRecordCount(uint32_t tableCode, uint32_t& count);
    // The body length of a record; 1022 when length is null, 1012 when there is no such record.
    DBStatus GetRecordLength(uint32_t tableCode, uint32_t recordId, uint32_t* length);

    // The ids the table's index holds from firstId up to endId - 1, ascending, each once: what
    // a look for records added since costs one walk of the index, however wide the range.
    DBStatus GetRecordIds(uint32_t tableCode, uint32_t firstId, uint32_t endId,
                          std::vector<uint32_t>& ids);

    // Appends a record and hands back its new id (when newId is not null).
    DBStatus AddRecord(uint32_t tableCode, const void* body, uint32_t length, uint32_t* newId);
    // Stores a record under a given id. When the id exists: mode 1 refuses (1039), mode 2
    // refuses a body shorter than the stored one (1039), any other mode replaces it: the new
    // record is appended, the old entry leaves the index and the new one comes last in index
    // order in one index update, and the change counter rises by 2.
    DBStatus PutRecord(uint32_t tableCode, const void* body, uint32_t length, uint32_t recordId,
                       int mode);
    // Replaces an existing record (1012 when absent), keeping its place in index order: in
    // place when the stored length is the same (where the file's index entry, read first in a
    // multi-user store, names it), else appended.
    DBStatus WriteRecord(uint32_t tableCode, uint32_t recordId, const void* body,
                         uint32_t length);
    // Removes a record from its table's index; its bytes stay in the file.
    DBStatus DeleteRecord(uint32_t tableCode, uint32_t recordId);
    // Stores a 4-byte big-endian body: WriteRecord when the record exists, else PutRecord mode 2.
    DBStatus WriteLongRecord(uint32_t tableCode, uint32_t recordId, uint32_t value);

    // Reads a record's body. 1012 when absent, 1037 when its record header does not name it,
    // 1036 when the body fails its checksum, 1011 when the index entry points outside the file.
    DBStatus ReadRecord(uint32_t tableCode, uint32_t recordId, std::vector<uint8_t>& body);
    // As ReadRecord, by position in index order (1-based; 1010 when 0 or past the count); hands
    // back the record id when recordId is not null.
    DBStatus ReadRecordAt(uint32_t tableCode, uint32_t position, std::vector<uint8_t>& body,
                          uint32_t* recordId);
    // Reads and checks the whole body, then copies min(body length, bufferSize) bytes into
    // buffer; length receives the number copied.
    DBStatus ReadRecordInto(uint32_t tableCode, uint32_t recordId, void* buffer,
                            uint32_t& length, uint32_t bufferSize);
    // Hands every record of a table to visit, in index order, in one operation: its id and its
    // body, checked as ReadRecord checks it; the body is the store's and lives until visit
    // returns. The bodies come through one window of the file, as a batch reads them, so a
    // table of small records costs a read per 64 KiB rather than one per record, in a
    // single-user store too. The first record that cannot be read ends the walk with its
    // status (1036, 1037, 1011), as does an index that cannot be read; visit answering false
    // ends it with 0. An id that a replacement cut short left indexed twice is handed out for
    // each entry. visit must not call the store.
    DBStatus ReadEveryRecord(
        uint32_t tableCode,
        const std::function<bool(uint32_t recordId, const std::vector<uint8_t>& body)>& visit);
    // Appends the contents of a file as a new record (the source is opened read-only; 1017
    // when it cannot be).
    DBStatus AddRecordFromFile(uint32_t tableCode, const std::string& path, uint32_t* newId);
    // Writes a record's body to a file, replacing it. 1004 when it cannot be created, or when
    // path names this store's own file or a file another station has open (both untouched).
    DBStatus ExtractRecordToFile(uint32_t tableCode, uint32_t recordId, const std::string& path);

    // ---- Space and change ---------------------------------------------------------------------

    // Reads the free-space block and answers 1028 with (0, 0x7FFFFFFF): freed space is never
    // reused before compaction, so every writer appends at the end of the file.
    DBStatus FindHoleForRecord(uint32_t size, FreeRange& hole);
    // Gives up a range; it is not reused. 0.
    DBStatus ReleaseRecordSpace(uint32_t offset, uint32_t length);
    // Reads the free-space block; 1011 when it is damaged or does not lie inside the file.
    DBStatus ReadFreeSpaceList();
    // Writes the head and the ranges; with zeroFill, zeros over the rest of the capacity.
    DBStatus WriteFreeSpaceList(bool zeroFill);
    // Overwrites a range with bytes 0xFE and enters it in the list in memory, merged with the
    // ranges it touches. A list that outgrows its block's capacity grows to GrownCapacity;
    // the block then moves to the end of the file when written. Does not write the block.
    DBStatus FreeSpace(uint32_t offset, uint32_t length);
    // Total bytes in the free list; 0 when the list cannot be read.
    uint32_t GetFreeSpace();
    const FreeSpaceList& FreeList() const { return freeList_; }

    // Writes data at offset. With guard, refuses (1035) a range that touches the header, the
    // lock area, the directory, the user block, the record-lock table or the free-space block.
    DBStatus GuardedWrite(const void* data, uint32_t length, uint32_t offset, bool guard);

    // Reads the change counter without a lock: true once after another station's write.
    // A failed read shows "HasDatabaseChanged database error %d" (once until a read succeeds
    // again) and gives false.
    bool HasDatabaseChanged();

    // Whether the file may hold a change of another station that this station has not taken in
    // since it last said it had (MarkChangesTakenIn). The store follows the change counter
    // through every read of it (each header read, HasDatabaseChanged, the read before an owed
    // raise) and every write of it: a read that finds another value than this store last read
    // or wrote there tells of another station's write. So, asked under exclusive access whose
    // header this hold of the write lock read (BeginExclusive(true) reads it first), the answer
    // costs no read of its own; asked anywhere else it is true, as another station may have
    // written since. False for a single-user file, and true from Open until the first mark.
    // Where the store cannot follow its own writes of the counter (an undo after a failed
    // write), it counts them as another station's: one look too many, never one too few.
    bool HasUntakenChanges() const;
    // The caller has taken in every change the file told up to the counter that
    // HasDatabaseChanged last read (the project document's file check, once the look succeeded
    // whole; or Open's counter, for a caller that loaded what it holds after the Open). Should
    // the store have found the counter moved on since that read, the changes stay untaken.
    void MarkChangesTakenIn();

    // ---- Station blocks -----------------------------------------------------------------------

    // The user block in the form of the file's version; an unsound block reads as empty (sound,
    // when not null, tells whether the block on the disk was sound).
    DBStatus ReadUserBlock(bool* sound = nullptr);
    DBStatus WriteUserBlock();
    // Drops every registered user whose session byte no station holds; writes the block when
    // one was dropped. Runs inside exclusive access. In a batch the users are dropped from the
    // copy in memory only.
    DBStatus PurgeStaleUsers();
    const UserBlock& Users() const { return users_; }
    // The record-lock table; a damaged one (first word 128 or more) reads as empty with 1011.
    // The entries this store owes free (see LockRecord) read as free, and the next write of
    // the table frees them in the file.
    DBStatus ReadRecordLockTable();
    DBStatus WriteRecordLockTable();
    const RecordLockTable& RecordLocks() const { return recordLocks_; }
    // Empties 'msgs': writes the emptied index, then overwrites each message with 0xFE and
    // enters it in the free list. The table keeps its record count and next id. Does nothing
    // in a single-user file, or while another station has the file open (its unread messages
    // would go).
    DBStatus PurgeMessages();

    // The id of the next 'msgs' record this station reads.
    uint32_t NextMessageId() const { return nextMessageId_; }
    // The user id this station registered last; 0 when none.
    uint32_t OwnUser() const { return ownUser_; }

    // ---- Users, record locks and messages -----------------------------------------------------
    // (stations section)
    //
    // A registered user holds one session byte (lock bytes 200 to 243) of the store that
    // registered it for as long as the registration lives; a user, or a record lock, whose byte
    // no station holds any more was left by a station that ended, and the next purge removes
    // it. Every operation here that may change the user block or the record-lock table reads,
    // changes and writes it inside exclusive access (nesting in a caller's bracket) and neither
    // writes the header nor raises the change counter. Without a file they answer 1013; in a
    // single-user file they do nothing and answer 0 (GetNextUserMessage: 1015).

    // Registers userId with a session byte of this store and makes it the own user. 1020 when
    // the id is registered already (by any station), 1029 when no user entry or session byte is
    // free (nothing changes then), 1022 for the id 0, which marks a free entry. The station
    // name has no place in the file and is not stored. A failed write gives the byte back.
    DBStatus RegisterUser(uint32_t userId, const std::string& stationName = std::string());
    // Registers userId as RegisterUser does (same answers, same single write of the user
    // block), for a user this station serves besides its own, such as a web session's: the own
    // user stays as it was. So the station still passes over only its own user's messages,
    // and Compact registers only the own user again (a session user's registration ends with
    // the old file). UnregisterUser ends it.
    DBStatus RegisterSessionUser(uint32_t userId);
    // Removes a user this store registered and gives its session byte back; 1021 when the id
    // is not registered or another station holds its byte (its entry stays). The own user
    // becomes 0 when it was this one.
    DBStatus UnregisterUser(uint32_t userId);
    // Whether userId is registered by a live station (stale users are purged first).
    DBStatus IsUserRegistered(uint32_t userId, bool& registered);
    // Every registered user id, in entry order (stale users are purged first).
    DBStatus GetRegisteredUsers(std::vector<uint32_t>& users);
    // Takes the first free session byte (200 to 243) for this store; 0xFFFF when none is free.
    uint16_t FindFreeSessionLock();
    // The session byte this store holds for userId; 0xFFFF when none (always for the id 0).
    uint16_t LockIndexOfUser(uint32_t userId) const;

    // Enters a lock of a record for owner, a user registered through this store (1021 when it
    // holds no session byte for owner; nothing is entered). 1001 when a live lock holds the
    // record (this store's own included) or every entry holds a live lock. A lock is live while
    // its session byte is held and the user block names its owner with that byte (when the user
    // block is damaged, the byte alone decides); a record whose lock is not live is taken over,
    // and when no entry is free a dead lock of another record makes room. The lock carries the
    // current time.
    //
    // A lock or release whose table write failed leaves the entry it changed owed free (the lock
    // was not taken; the release was asked for): this store counts it free at once, tries the
    // write once more before the operation answers, and otherwise frees it with its next write
    // into the file, whatever that writes, with PayWhatIsOwed, or at Close. So once the fault is
    // gone nobody waits for it: another station at once after a passing fault, and after a
    // lasting one as soon as this store writes again or pays what it owes.
    DBStatus LockRecord(uint32_t tableCode, uint32_t recordId, uint32_t owner);
    // Whether a live lock holds the record; when so and info is not null, its holder. A lock
    // that is not live is freed (written) and answers false.
    DBStatus IsRecordLocked(uint32_t tableCode, uint32_t recordId, bool& locked,
                            RecordLockInfo* info = nullptr);
    // Frees the record's lock, whoever holds it; 0 when there is none.
    DBStatus UnlockRecord(uint32_t tableCode, uint32_t recordId);
    // Frees every lock of owner; writes only when there was one.
    DBStatus UnlockAllRecords(uint32_t owner);

    // Adds a message to 'msgs' for the other stations: kind, sender and up to 8 data bytes.
    // 1022 for more than 8 bytes (or no data for a length above 0), nothing posted. Raises the
    // change counter by 2 in all. Runs in exclusive access of its own or the caller's.
    DBStatus PostUserMessage(uint32_t sender, uint32_t kind, uint32_t length, const void* data);
    // The next message of 'msgs' this station has not read, passing the own user's messages:
    // 0 with the message, 1015 when there is none. A message whose record is gone is passed
    // silently; a damaged one (1036, 1037, or 1011 for a body that is not 24 bytes, a data
    // length above 8 or an unreadable record) is answered once and passed, so the next call
    // goes on after it. Other failures keep the station on that message.
    DBStatus GetNextUserMessage(UserMessage& message);
    // Releases a message's data and clears it; 0.
    static DBStatus FreeUserMessage(UserMessage& message);

    // ---- Backup, compaction and upgrade -------------------------------------------------------
    // (maintenance section)
    //
    // These run on the GUI thread and show their progress in a status window of the shell
    // (core/services), when there is one.

    // Copies every table of the open file but 'msgs', each record with its id in index order,
    // and each table's next record id, into a new project file at path (multi-user as this
    // store is). The whole copy runs under this store's exclusive access. The copy is built
    // under a new name in path's folder and renamed over path only once complete, so a failure
    // leaves a file at path as it was and removes what was built. 1004 when path names this
    // store's own file, a file another station has open or one this process may not write; an
    // existing file at path is held locked from that check until the copy replaces it, so no
    // station's Open of it succeeds meanwhile (1024). Else the first failure (1011 for a file
    // error, 1005 for memory). A position past a table's index is passed over.
    DBStatus Backup(const std::string& path);

    // Rebuilds the open file into a new one that holds every table, record, record id, index
    // order and next record id, but no messages, deleted or replaced records, free ranges, user
    // entries or record locks, and puts it in the project's place. Runs under exclusive access
    // from start to end: 1024 at once, nothing changed, when another station has the file open.
    // The new file is built under a new name in the project's folder and renamed over the
    // project while the write lock is still held, so that a station whose Open waited for the
    // lock goes on with the new file. The store then closes the old file, opens the new one
    // and registers its own user again. A failure before the rename removes the new file and
    // leaves the project open and as it was; after it, the result is that of the reopen.
    DBStatus Compact();

    // Brings the 788-byte user block of a file of version 356 or below to the 2836-byte form:
    // the block is written at the end of the file (the old one stays, unused), stale users
    // dropped and live ones kept, and the version becomes 358 for a 352 file (which has record
    // headers), 357 for any other. 0 at once for versions 357 and 358.
    DBStatus UpgradeUserBlock();

private:
    friend class CTableIndex;
    class Operation;

    struct LockByteState {
        uint32_t owner = 0;  // the user whose session byte it is
        bool held = false;
    };

    // The header size of a record in the open file's version (20 or 0).
    uint32_t HeaderSize() const { return RecordHeaderSize(header_.version); }
    // Where an appended block of size bytes goes: the end of the file, after the free-space
    // read and the end-of-file check. Throws a DBStatus.
    uint32_t AppendOffset(uint64_t size);
    // Syncs the bytes written so far (throws the platform's FileException).
    void Flush();
    // Writes a user block or record-lock table as SafeWrite does, but leaves the file's mark of
    // unsynced bytes as it was: these writes need no sync (see "Durability and order").
    DBStatus WriteStationBlock(const void* buffer, size_t length, uint64_t offset);
    // Whether the running operation is nested in a caller's bracket (its adds hold back what
    // names them).
    bool InBracket() const { return exclusiveDepth_ > 1; }
    // Before an operation of a bracket rewrites what the file names: syncs the appended bytes
    // the held state names (always, with syncAlways), then writes the held index heads,
    // directory entries and header, without a sync after. Nothing held: only the sync asked
    // for. Throws a DBStatus or the platform's FileException.
    void SettleHeld(bool syncAlways);
    // Writes the held heads, directory entries and (with header) the file header; the store
    // then holds nothing. Throws.
    void WriteHeld(bool header);
    // After a failed operation of a bracket: the earlier operations' held state is settled
    // (sync, held writes, sync); a failure of that is kept for every later operation and End.
    void SettleAfterFailure();
    // Before a write of length bytes at offset into the open file: while undo is kept, the
    // bytes it overwrites inside the file's length before the first write of the operation are
    // kept. Throws (a file error or memory) before anything is written.
    void KeepForUndo(uint64_t offset, size_t length);
    // Writes the kept bytes back, newest first, and forgets them. False when a write back
    // failed (the ones after it are not tried: the file then stands where the writes had once
    // left it, a change that the counter does not tell yet).
    bool UndoKeptWrites();
    // When a raise of the change counter is owed: reads the counter in the file, writes it
    // back raised (four bytes, kept for no undo: it stays whatever the write after it does)
    // and takes it into the header in memory. Called before every other write into the open
    // file, so the raise comes first. Throws, and the raise stays owed, when it cannot be
    // written.
    void MakeOwedRaise();
    // The change counter read in the file (a value other than counterSeen_ is another station's
    // write) and written there by this store (HasUntakenChanges).
    void NoteCounterRead(uint32_t counter);
    void NoteCounterWritten(uint32_t counter);
    // Pays what the store owes the file, before any other write into it: the record locks it
    // could not free, then the owed stamps and counter (MakeOwedRaise). Throws, and what is not
    // paid stays owed, when a write fails.
    void PayOwed();
    // Frees, by one write of the record-lock table, every entry a failed table write of this
    // store left in the file (see OwedLockFree). Nothing while the table write under way carries
    // them itself. Throws when the table cannot be read or written.
    void PayOwedLocks();
    // Frees in table every entry an owed free still matches, raising its stamp once when any
    // was; forgets the owed frees that match nothing (the file no longer holds what this store
    // wrote there). Answers whether table changed.
    bool ApplyOwedLocks(RecordLockTable& table);
    // Forgets the owed frees of entries that name the session byte index, which this store
    // gives back: those entries are stale for every station from now on.
    void ForgetOwedLocksOf(uint16_t index);
    // At Close: what is owed is paid where a write can still succeed, under exclusive access.
    void PayOwedAtClose();
    // Forgets the kept bytes: what was written stays.
    void ForgetKeptWrites();
    // Writes the index entries held behind the counts the file holds (before a settle's sync).
    void WriteHeldEntries();
    void DropHeld();
    // Reads and checks the record an index entry names; fills body.
    void ReadChecked(CTableIndex& table, const IndexEntry& entry, std::vector<uint8_t>& body);
    // Writes header and body of a record at place, guarded.
    void WriteRecordBytes(uint32_t tableCode, uint32_t recordId, const void* body,
                          uint32_t length, uint32_t place);
    // Makes a CTableIndex for every directory entry in use that has none yet.
    void RefreshTables();
    // Forgets index entries, directory, free list and header after a failed write.
    void ForgetLoadedState();
    // Waits for and takes the write lock, taking turns with the other waiting stations: 1024
    // after ticks.
    DBStatus TakeWriteLock(uint64_t ticks);
    // At the end of a turn, when other stations wait: leaves them the free write lock for a few
    // milliseconds, counted among the waiters. Answers whether it did.
    bool YieldTurn();
    // Whether another station holds the waiting mark.
    bool OthersWaiting() const;
    // Takes (shared) or drops this station's waiting mark.
    void SetWaitingMark(bool waiting);
    bool TakePresence();
    void DropLocks();
    DBStatus FailOpen(DBStatus status);
    // Whether the header's directory, user block, record-lock table and free-space block each lie
    // after the lock area, inside the file and apart from the others (the free-space block at its
    // capacity, as read).
    bool BlocksAreSound() const;
    bool AnotherStationHasFileOpen() const;
    // Whether [offset, offset + length) touches the header, lock area or a fixed block.
    bool TouchesProtectedArea(uint64_t offset, uint64_t length) const;
    // Checks a record's index entry and header; gives where its body lies and its checksum.
    void LocateBody(uint32_t tableCode, const IndexEntry& entry, uint64_t& bodyOffset,
                    uint32_t& bodyLength, uint16_t& checksum, bool& hasChecksum);

    platform::Clock& clock_;
    uint64_t waitLimit_;

    std::unique_ptr<CWriteThroughFile> file_;
    std::string path_;
    uint16_t multiUser_ = 1;
    std::array<LockByteState, kLockByteCount> lockBytes_{};
    FileHeader header_;
    bool headerStale_ = false;
    std::vector<std::unique_ptr<CTableIndex>> tables_;
    TableDirectory directory_;
    bool directoryStale_ = false;
    uint32_t lastChangeCounter_ = 0;
    bool changeErrorShown_ = false;
    // The change counter as this store last read it in the file or wrote it there; whether a read
    // found it moved on by another since the caller's last MarkChangesTakenIn; whether this hold
    // of the write lock read the header (HasUntakenChanges).
    uint32_t counterSeen_ = 0;
    bool untakenChanges_ = true;
    bool headerReadInHold_ = false;

    FreeSpaceList freeList_;
    uint32_t freeListStamp_ = 0;
    bool freeListLoaded_ = false;
    bool freeSpaceMustMove_ = false;  // the list outgrew its block: the next write moves it
    uint32_t freeSpaceBlockCapacity_ = 0;  // the capacity of the block the header names

    UserBlock users_;
    RecordLockTable recordLocks_;

    bool batch_ = false;
    int accessSlot_ = -1;
    int exclusiveDepth_ = 0;
    uint32_t turnLength_ = 0;       // write-lock takes since this station last waited or yielded
    WriteLockWatch* writeLockWatch_ = nullptr;
    uint64_t writeCount_ = 0;       // writes and syncs tried; a failed operation that tried one
                                    // forgets what it had loaded

    uint32_t nextMessageId_ = 0;
    uint32_t ownUser_ = 0;

    // Bulk writes (see "Durability and order").
    bool holding_ = false;        // some table's index head and directory entry are held
    bool heldAppended_ = false;   // bytes appended since the last sync that the held state names
    bool heldMoved_ = false;      // an index block grew and moved inside the bracket
    bool headerHeld_ = false;     // a nested operation's header write waits for the bracket's end
    DBStatus settleFailure_ = dbNoError;  // a settle inside the bracket failed
    // A change of this store stands in the file that no counter in it tells yet: an operation
    // of the bracket wrote in place and answered 0 since the header was last written, or an
    // undo could not give back what it had to. A header write tells it; a bracket that ends
    // without one owes the raise.
    bool unannounced_ = false;
    bool raiseOwed_ = false;  // the end of a bracket could not write it: MakeOwedRaise
    // Index heads (file offsets) whose entries an undo could not give back: the owed raise
    // raises their stamps as well.
    std::vector<uint64_t> stampsOwed_;
    // A record-lock entry that a failed write of the table was to change: the file may hold at
    // position what was there before, what was written, or a write cut short between the two
    // (a head of written, the rest of before). Every change the table ever gets either frees an
    // entry or takes a lock, and a lock whose write failed was not taken: so whichever of these
    // the entry holds, it is owed free. Paid by the store's next write, or at Close.
    // Only an entry this store wrote, or one of its own it was to free, is owed: a stale entry
    // of a station that ended is stale to everybody whatever the write left of it, and one that
    // stands as it was (before is not this store's, and nothing of written reached the file)
    // is left to whoever takes it over.
    struct OwedLockFree {
        size_t position;
        RecordLockEntry before;
        RecordLockEntry written;
        bool beforeIsOthers;  // before names no session byte this store holds
    };
    // Whether entry names a session byte this store holds.
    bool IsOwnLockEntry(const RecordLockEntry& entry) const;
    std::vector<OwedLockFree> locksOwed_;
    // The table's bytes as the last read found them (or a pay of what was owed left them): what
    // a failed write of the table was to change is told by them. Read into here, not copied.
    std::array<uint8_t, RecordLockTable::kSize> lockTableRead_{};
    bool lockTableCarriesOwed_ = false;  // recordLocks_ frees what is owed: its write pays it
    bool writingOwedLocks_ = false;      // that write is under way
    uint64_t heldEnd_ = 0;        // while holding: where the next appended bytes go (0: look)
    std::vector<uint8_t> writeBuffer_;  // a record's header and body, written in one piece

    // Undo of a failed operation (see "Durability and order").
    struct KeptWrite {
        uint64_t offset;  // where the bytes go back
        size_t start;     // where they lie in keptBytes_
        size_t length;
    };
    bool keepUndo_ = false;          // a record operation or a bracket's end is writing
    bool undoLimitKnown_ = false;
    uint64_t undoLimit_ = 0;         // the file's length before the operation's first write
    std::vector<KeptWrite> keptWrites_;  // oldest first
    std::vector<uint8_t> keptBytes_;     // reused: its size is what it ever held, not in use

    // (stations private)
    // RegisterUser and RegisterSessionUser: makeOwn makes userId the own user once registered.
    DBStatus RegisterUserEntry(uint32_t userId, bool makeOwn);
    // Frees the record locks that name a session byte this station has just taken.
    DBStatus FreeLocksOfSessionByte(uint16_t index);
    // Frees every lock entry in use for which which(entry) holds, writing the table when any
    // was; inside exclusive access.
    template <class Which>
    DBStatus FreeLocksWhere(Which&& which);
    // The frame of every operation that may change the user block or the record-lock table:
    // 1024 in a batch; else change() runs inside exclusive access (nesting in a caller's), its
    // status (or what it throws) is the answer, and on success the access ends without a header
    // write.
    template <class Change>
    // A release (freesRecordLocks) goes through inside a caller's bracket whose settle failed,
    // which refuses every other operation: the lock table is no part of what the bracket's End
    // gives back, and a lock it kept would stand in every station's way after the bracket.
    DBStatus ChangeStationBlocks(Change&& change, bool freesRecordLocks = false);
    // Whether a record-lock entry is held by a live session (see LockRecord).
    bool IsLockLive(const RecordLockEntry& entry, bool usersSound) const;

    // (maintenance private)
    // One try of Open. replaced: once the write lock was held, path named another file than the
    // one opened (a compaction had renamed its result over it); the store is then closed.
    DBStatus OpenOnce(const std::string& path, bool& replaced);

    // (batch reading private)

    // A batch reads a table in index order, and records added in order lie one after another
    // in the file, so one read of up to kReadAheadSize bytes serves the records that follow.
    // No other station writes while a batch is held; the window is dropped at BeginBatch and
    // EndBatch, and any write or sync of this store (writeCount_ moves) makes it stale.
    static constexpr size_t kReadAheadSize = 64 * 1024;
    std::vector<uint8_t> readAhead_;
    uint64_t readAheadOffset_ = 0;
    size_t readAheadLength_ = 0;    // bytes of the window the file held when it was read
    uint64_t readAheadWrites_ = 0;  // writeCount_ when it was read

    void DropReadAhead();
    // The bytes of the file from offset on, through the window; length is at most
    // kReadAheadSize. Unless [offset, offset + length) lies in the window, it is read afresh at
    // offset, long enough to hold the records of `following` (the index entries after the one
    // read, count of them) that lie right behind it, within kReadAheadSize. available gets how
    // many of the length bytes the file holds: fewer only where the file ends.
    const uint8_t* ReadAheadBytes(uint64_t offset, size_t length, const IndexEntry* following,
                                  size_t count, size_t& available);
    // Reads a record of at most kReadAheadSize stored bytes with one read of header and body,
    // with the checks and statuses of the longer path. With following (see ReadAheadBytes)
    // through the window, else straight into body.
    void ReadJoined(uint32_t tableCode, const IndexEntry& entry, std::vector<uint8_t>& body,
                    const IndexEntry* following = nullptr, size_t count = 0);
};

// Exclusive access for a scope: BeginExclusive on construction, EndExclusive (without a header
// write) on destruction unless End was called.
//
//   CExclusiveAccess access(store, true);
//   if (access.Status() != dbNoError) return access.Status();
//   ... several operations under one write lock ...
//   return access.End(true);
class CExclusiveAccess {
public:
    CExclusiveAccess(CRecordStore& store, bool reReadHeader)
        : store_(store), status_(store.BeginExclusive(reReadHeader)) {}
    ~CExclusiveAccess() {
        if (status_ == dbNoError && !ended_) store_.EndExclusive(false);
    }
    CExclusiveAccess(const CExclusiveAccess&) = delete;
    CExclusiveAccess& operator=(const CExclusiveAccess&) = delete;

    // The status of BeginExclusive; the access is held only when it is 0.
    DBStatus Status() const { return status_; }
    DBStatus End(bool writeHeader) {
        if (status_ != dbNoError || ended_) return status_;
        ended_ = true;
        return store_.EndExclusive(writeHeader);
    }

private:
    CRecordStore& store_;
    DBStatus status_;
    bool ended_ = false;
};
