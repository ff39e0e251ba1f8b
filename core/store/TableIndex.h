// CTableIndex: the record store's object for one table in use. It knows where the table's
// directory entry sits in the file, keeps a copy of the index block's head and, once needed, the
// index entries in use with a map from record id to position (made at the first lookup by id).
// The store's own writes patch the map rather than drop it: a replacement or a removal in a
// large table would otherwise cost a rebuild of every id's entry at the next lookup.
//
// Loaded entries are kept while the index stamp on disk is the one they were read at; in a
// multi-user store the head is read again at every use, in a batch or a single-user store the
// entries are used as loaded. When the head shows that other stations only added entries since
// (stamp and count risen alike, same block), just the new entries are read and the map extended;
// any other change reads the whole index again. The store's own writes keep the loaded entries
// current. The directory entry itself lives in the store's directory copy.
//
// Writes change only what changed: an added entry and the head, the entries that move down after
// a removal and the head, and so on; the bytes a block ends up with are those a whole-block
// write would leave. A block that must grow is written whole at the end of the file.
//
// Every operation answers a DBStatus and throws nothing. The owning CRecordStore calls them
// inside its exclusive access or batch; they are public for the store's maintenance code.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/store/DBStatus.h"
#include "core/store/FileFormat.h"

class CRecordStore;

class CTableIndex {
public:
    // position: the table's place (0-based) in the store's directory.
    CTableIndex(CRecordStore& store, uint32_t position);

    CTableIndex(const CTableIndex&) = delete;
    CTableIndex& operator=(const CTableIndex&) = delete;

    uint32_t Position() const { return position_; }
    // The table's directory entry, in the store's directory copy.
    TableEntry& Entry() const;
    uint32_t Code() const { return Entry().code; }
    // File offset of the directory entry: directory offset + 12 + 20 x position.
    uint32_t EntryOffset() const;
    const IndexHead& Head() const { return head_; }
    // The loaded entries in use, in index order (position p at [p - 1]).
    const std::vector<IndexEntry>& Entries() const { return entries_; }
    bool IsLoaded() const { return loaded_; }
    // Whether the head and the directory entry are held in memory by a bracket of bulk adds
    // (see RecordStore.h, "Durability and order"): the file's copies are older, and are neither
    // read nor written until the bracket settles.
    bool Held() const { return held_; }

    // Makes the head and entries current. 1027 when the table has no index block; 1011 (with an
    // empty head in memory) when the block is damaged or does not lie inside the file.
    DBStatus ReadIndex();
    // Index entries read from the file by this object so far: what keeping them current cost.
    uint64_t EntriesRead() const { return entriesRead_; }
    // Id maps built from every loaded entry so far: what the lookups after writes cost.
    uint64_t MapBuilds() const { return mapBuilds_; }
    // Writes the head and the entries in use at the block's offset (entries past the count are
    // left as they are). 1027 before ReadIndex.
    DBStatus WriteIndex();
    // Reads the table's directory entry again from the file.
    DBStatus ReadEntry();
    // Writes the directory entry at its offset.
    DBStatus WriteEntry();
    // Writes the entries a bracket's adds left in memory, behind the count the file holds.
    DBStatus WriteHeldEntries();
    // Writes the held head and directory entry; the table then holds nothing.
    DBStatus WriteHeld();

    // Appends an entry for a record already written (offset, storedLength). recordId 0 asks for
    // a new id: the larger of the directory's next id and one above the highest indexed id; it
    // is handed back. A given id raises the next id above it. The directory's record count
    // follows the index count. A full block grows to GrownCapacity and moves to the end of
    // the file. Order on disk: the grown block (when moving), a sync, then the new entry and the
    // head in place, then the directory entry. Inside a caller's bracket only a grown block is
    // written, unsynced; the entries behind the count the file holds go out in one write before
    // the bracket's first sync, and head and directory entry after it.
    DBStatus AddEntry(uint32_t storedLength, uint32_t offset, uint32_t& recordId);
    // Removes the entry at position and appends `replacement` in one index update: what a
    // replacement through PutRecord does. The index count stays; the stamp and the table's
    // change count rise by 2, as a removal and an add would raise them. A write cut short at
    // any point leaves the record indexed, old or new: the replacement is first written into
    // the spare slot behind the count (whose bytes are put back at the end, so the block ends
    // as a removal and an add leave it). A full block has no spare slot: it grows and moves
    // to the end of the file with the moved entries, as an add to a full block does.
    DBStatus MoveEntryToEnd(uint32_t position, const IndexEntry& replacement);
    // The entry of a record id and its position (1-based); 1012 when the id is not indexed.
    DBStatus GetRecordSpace(uint32_t recordId, IndexEntry& entry, uint32_t& position);
    // Re-reads the directory entry (also in a batch; reReadEntry false when the caller just
    // did), then the entry at position; 1010 when the position is 0 or beyond the count.
    DBStatus EntryAt(uint32_t position, IndexEntry& entry, bool reReadEntry = true);
    // Whether the file holds at position (1-based) the loaded entry: one read of the entry. A
    // station whose rewrite failed under a lasting fault can leave an entry moved under a stamp
    // that does not tell; a rewrite in place asks this first, so that it writes where the file
    // names the record. When the file differs, the loaded entries are dropped, to be read whole
    // at the next use, as after a told change; inside a bracket that holds this table's adds
    // (whose entries are the only copy) the file's entry takes the loaded one's place, and an
    // entry of another id there answers 1011. Positions held in memory only are current.
    DBStatus CheckEntryInFile(uint32_t position, bool& current);
    // Overwrites the entry at position (same record id) and raises the stamp.
    DBStatus ReplaceEntry(uint32_t position, const IndexEntry& entry);
    // Removes the entry at position; the following ones move down; directory record count
    // follows, change count + 1.
    DBStatus RemoveEntry(uint32_t position);
    // Forgets the loaded entries so that the next use reads them from the file.
    void DropEntries();

    // The highest record id among the loaded entries (0 when none).
    uint32_t HighestId() const { return highestId_; }
    // The id AddEntry hands out for a new record: the larger of the directory's next id and one
    // above the highest indexed id. Valid after ReadIndex; 0 when ids are exhausted.
    uint32_t NewRecordId() const;
    // Empties the index in memory and on disk: head with count 0, zeros over the entries that
    // were in use. The stamp and the directory entry stay.
    DBStatus Clear();

private:
    friend class CRecordStore;  // drops what a bracket holds when it ends or fails

    uint64_t IndexOffset() const { return Entry().indexOffset; }
    void SetDamaged();
    // Whether head, just read from the block the entries were loaded from, shows adds alone
    // since they were loaded (or written).
    bool OnlyAddedSinceLoaded(const IndexHead& head) const;
    // Reads entries [first, last] (1-based) of the block and appends them to the loaded ones.
    DBStatus ReadEntries(uint32_t first, uint32_t last);
    // Recomputes the highest id and marks the map for rebuilding at the next lookup.
    void RebuildMap();
    void BuildMap();
    // The position (1-based) of the last entry of recordId through the map, 0 when it has none.
    uint32_t MappedPosition(uint32_t recordId) const;
    // Keeps a current map in step with entries_: the entry of recordId just appended at
    // position; the entry of recordId just taken out of position (the entries behind it moved
    // down). A change the map cannot follow cheaply leaves it to be built again.
    void MapAppended(uint32_t recordId, uint32_t position);
    void MapRemoved(uint32_t recordId, uint32_t position);
    // Writes entries [first, last] (1-based, in memory) to their places in the block.
    DBStatus WriteEntries(uint32_t first, uint32_t last);
    DBStatus WriteHead();

    CRecordStore& store_;
    uint32_t position_;
    IndexHead head_;
    std::vector<IndexEntry> entries_;  // the entries in use, position p at [p - 1]
    // Record id -> position of its last entry. After a torn update a stale copy of an entry can
    // sit before the sound one, so the last occurrence wins.
    //
    // Positions are counted as they were when the map was built, every entry appended since
    // taking the next one; an entry taken out leaves its count in removed_ (ascending), so the
    // entry counted v stands at v less the removed counts below v. A removal then costs a sorted
    // insertion instead of an update of every entry behind it.
    std::unordered_map<uint32_t, uint32_t> positions_;
    std::vector<uint32_t> removed_;
    bool mapCurrent_ = false;  // positions_ and removed_ match entries_
    bool mapHasDuplicates_ = false;  // some id has two entries: removals rebuild the map
    uint32_t highestId_ = 0;
    uint32_t loadedStamp_ = 0;
    uint32_t loadedOffset_ = 0;
    bool loaded_ = false;
    bool held_ = false;
    uint32_t unwrittenFrom_ = 0;  // first position (1-based) held in memory only; 0: none
    uint64_t entriesRead_ = 0;
    uint64_t mapBuilds_ = 0;
};
