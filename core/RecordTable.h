// CRecordTable is the base of every table object: the records of one table code of the project
// file, loaded into memory, in the order the table's sort settings give. Through it a record is
// added, written back, deleted and read again; the table keeps the file and its own list in
// step.
//
//   CDefectTable defects(document);          // a derived table: 'dfct', its record kind
//   defects.SetStore(&store);                // once the project file is open
//   defects.LoadAll(true);                   // every stored record, sorted
//   CRecord* record = defects.CreateRecord();
//   ... fill it ...
//   if (defects.AddRecord(record) != dbNoError) delete record;  // still the caller's
//
// A derived table supplies its record kind (CreateRecord, CreateRecordFromBuffer), describes
// its fields (GetFieldCount, GetFieldDescriptor, GetFieldName) and compares two records by a
// field (CompareByField). The base orders records by the primary sort field, then the secondary
// one, in the sort direction, and records that compare equal by their ids, ascending; a derived
// table may override CompareItems for an order of its own.
//
// Ownership. A table that owns its records (the default) deletes them when it is destroyed,
// including those it removed from its list by a delete (see DeleteRecord), so no pointer handed
// out by the table ever dangles while the table lives. Derived tables do not delete records
// themselves. A table that only views another's records (Clone, a web session's list) owns
// none.
//
// The store. Without a record store attached, nothing is read or stored: LoadAll and the
// readers do nothing, AddRecord, UpdateRecord and DeleteRecord answer dbNotOpen (1013).
//
// Busy file. When the store answers dbBusy (1024) because a lock of the project file could not
// be had in time, the desktop user is asked "The database is currently busy. Click Retry to
// continue waiting, Cancel to abort." (Retry / Cancel, Cancel the default). Retry asks the store
// again; Cancel ends the operation with 1024. Without a desktop (headless, or inside a
// platform::NonInteractiveScope) the question answers Cancel at once.
//
// Only the GUI thread uses tables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Record.h"
#include "core/containers/ObjectList.h"
#include "core/store/DBStatus.h"

class IDBDoc;
class CRecordStore;

// What GetFieldDescriptor fills in for field n of a table.
struct FieldDescriptor {
    std::string name;
    uint16_t flags = 0;  // 0x81 for most columns, 0x82 for some of the user table
    uint16_t fieldId = 0;
    uint16_t reserved = 0;
};

// What a table publishes while it builds a record from a stored body; record readers that need
// more than their stream (the defect's) consult it through CRecordTable::LoadContext.
struct RecordLoadContext {
    uint32_t recordId = 0;
    // The record's position in the table's index (LoadAll), or its id again (LoadRecord,
    // ReloadRecord).
    uint32_t position = 0;
    uint32_t tableCode = 0;
    CRecordStore* store = nullptr;
};

class CRecordTable : public CObjectList {
public:
    static constexpr uint16_t kSortAscending = 1;
    static constexpr uint16_t kSortDescending = 2;
    static constexpr int16_t kNoSortField = -1;

    // Answers whether a record belongs in CollectMatching's result.
    using MatchFunction = bool (*)(CRecord* record, void* value1, void* value2);

    // Ascending, primary sort field 0, no secondary field, no store, owns its records.
    CRecordTable(uint32_t tableCode, IDBDoc* owner);
    // When the table owns its records: deletes every record in the list and every record it
    // removed from the list.
    ~CRecordTable() override;

    // ---- Settings ---------------------------------------------------------------------------

    uint32_t TableCode() const { return tableCode_; }
    IDBDoc* Owner() const { return owner_; }
    CRecordStore* Store() const { return store_; }
    // Attaches the open project file (null detaches it).
    void SetStore(CRecordStore* store) { store_ = store; }

    uint16_t SortDirection() const { return sortDirection_; }
    void SetSortDirection(uint16_t direction) { sortDirection_ = direction; }
    uint16_t PrimarySortField() const { return primarySortField_; }
    void SetPrimarySortField(uint16_t fieldId) { primarySortField_ = fieldId; }
    int16_t SecondarySortField() const { return secondarySortField_; }
    void SetSecondarySortField(int16_t fieldId) { secondarySortField_ = fieldId; }

    bool OwnsRecords() const { return ownsRecords_; }
    void SetOwnsRecords(bool owns) { ownsRecords_ = owns; }

    // The record at a 1-based index, or null outside 1..count.
    CRecord* RecordAt(uint32_t index) const { return static_cast<CRecord*>(GetValueAt(index)); }
    // The first record in the list with that id, or null (also for id 0). Records carrying the
    // deleted mark are found too. Searches an id map the table keeps beside the list (see
    // "The id map" below), in log n steps.
    CRecord* FindById(uint32_t id) const;
    // The records this table removed from its list by a delete, oldest first; they live until
    // the table is destroyed.
    const std::vector<CRecord*>& RemovedRecords() const { return removed_; }

    // The values of the load running now on this thread (zeros outside a load).
    static const RecordLoadContext& LoadContext();

    // Orders by CompareByField of the primary, then the secondary sort field, reversed when
    // descending, then by id ascending. Answers -1, 0 or 1.
    int CompareItems(void* a, void* b) const override;

    // The field that decides between records equal in the primary sort field: the secondary
    // sort field when one is set, else fallback unless the primary field is fallback already;
    // 0 for none.
    uint16_t TieSortField(uint16_t fallback) const;
    // The sort order every table keeps (a derived table's CompareItems passes its own
    // fallback): CompareByField of the primary sort field, on a tie of TieSortField(fallback),
    // the result turned round when descending. Records alike in every key go by id, ascending
    // either way, so that a list that takes one in puts it where a fill of the list would.
    // Answers -1, 0 or 1; a null record is left to CompareByField.
    int CompareInSortOrder(CRecord* a, CRecord* b, uint16_t fallback) const;

    // ---- Reading from the store -------------------------------------------------------------

    // Appends every stored record of the table, in the store's index order, under one batch
    // read; with sort set, sorts the table afterwards. Nothing without a store.
    //  - A position that is gone (1010) is passed over.
    //  - A record that fails its checks (1036, 1037) is passed over; once the batch has ended
    //    the user is asked, for each one, "<table> record #<id> is corrupt and cannot be
    //    loaded. Do you want to delete it?" (OK / Cancel); OK deletes it from the file.
    //  - Any other failure (of the batch, the count or a read) ends the load: the records read
    //    so far stay, nothing is deleted, and the status is thrown as a DBStatus after the
    //    batch ended.
    void LoadAll(bool sort);
    // Reads the record with that id and inserts it at its sorted place; null without a store,
    // when the read fails, or when no record could be built from the body.
    CRecord* LoadRecord(uint32_t id);
    // As LoadRecord, and status tells why no record came, for a caller that must not take a
    // record it could not read for one the file does not hold:
    //  - 0 with the record;
    //  - 1012: the file holds no such record;
    //  - 1036 / 1037: the file holds it damaged (a checksum or header that fails, or a body
    //    from which the table's kind builds no record: 1036); reading again will not help;
    //  - 1013 without a store;
    //  - anything else (1011, 1024, 1005, ...): the read or the build failed and says nothing
    //    of what the file holds; the caller reads it again before it acts on its absence.
    CRecord* LoadRecord(uint32_t id, DBStatus& status);
    // Reads a record again from the file into the same object (discarding changes made in
    // memory), moves it to its sorted place and calls its NotifyChanged. A failed read leaves
    // the record as it was, unplaced and unnotified, and answers the read's status: 1012 alone
    // says the file holds no such record; any other failure says nothing of what the file
    // holds, and the caller must read it again before it acts on the copy. 0 for null or
    // without a store.
    DBStatus ReloadRecord(CRecord* record);
    // Whether a live session (this station's included) holds the record's lock. False for null
    // or without a store. When the store cannot tell (a read of the lock table failed, the file
    // stayed busy), true: a caller that goes on to change the record would otherwise change one
    // that another may be editing.
    bool IsRecordLocked(CRecord* record);
    // As IsRecordLocked, with the store's status: 0 when the answer is known, else the failure
    // (the answer is then true, as above), so that a caller can tell the user why.
    bool IsRecordLocked(CRecord* record, DBStatus& status);

    // ---- Storing ------------------------------------------------------------------------------

    // Stores a new record (busy question while the file is busy), gives it its new id and
    // inserts it at its sorted place. The table then owns it. On failure the record is neither
    // stored nor in the table and stays the caller's: 1022 for null or a kind without a
    // stream, 1005 when serialising failed, 1013 without a store, else the store's status.
    virtual DBStatus AddRecord(CRecord* record);
    // Moves the record to its sorted place (only it: the rest of the table is taken to be in
    // order), writes it back under its id (busy question), then calls the record's
    // NotifyChanged, whether the write succeeded or not (the record in memory has changed either
    // way). Statuses as AddRecord, except that the record stays in the table; 1011, nothing
    // written, while the owner owes a read of the record again (IDBDoc::OwesReadOf).
    virtual DBStatus UpdateRecord(CRecord* record);
    // Moves one record whose sort keys may have changed to its sorted place, the rest of the
    // list being in order: left alone when it still sorts between its neighbours, else taken
    // out and inserted by halving. Answers its index afterwards; 0, and nothing done, for a
    // record not in the list.
    uint32_t MoveToSortedPlace(CRecord* record);
    // Sets the record's deleted mark, then:
    //  - markOnly: writes the record back carrying the mark; it stays in the table.
    //  - otherwise: deletes it from the file (busy question); on success, or where the file
    //    no longer holds it, it leaves the list and joins RemovedRecords when this table held
    //    it. The object stays alive until the table is destroyed: callers never delete it.
    // On success calls the record's NotifyDeleted. On failure the mark is clear again and
    // nothing is notified. Statuses as UpdateRecord.
    virtual DBStatus DeleteRecord(CRecord* record, bool markOnly);
    // For a record another station deleted from the file: sets its deleted mark, takes it out of
    // the list and calls its NotifyDeleted, without touching the file. A table that owns its
    // records keeps the object in RemovedRecords until it is destroyed, as after DeleteRecord.
    // Nothing for null or a record this table does not hold.
    void ForgetRecord(CRecord* record);

    // ---- Kinds --------------------------------------------------------------------------------

    // A new record built from a stored body (its stream), or null; the base makes none.
    virtual CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length);
    // A new, empty record of the table's kind (id 0, the caller's until added); the base makes
    // none.
    virtual CRecord* CreateRecord();

    // A new table of this base class that views the same records in the same order, with this
    // table's code, owner, store, sort direction and primary field and no secondary field. It
    // owns none of the records.
    virtual std::unique_ptr<CRecordTable> Clone();
    // As Clone, with the given primary field and direction, the records ordered by this
    // table's CompareByField of that field in that direction, ties by id ascending.
    virtual std::unique_ptr<CRecordTable> CloneWithSort(uint16_t primaryField,
                                                        uint16_t direction);
    // A new list (the caller's; the records stay the table's) of every record, in table order,
    // for which match(record, value1, value2) is true; null for a null match.
    virtual std::unique_ptr<CObjectList> CollectMatching(MatchFunction match, void* value1,
                                                         void* value2);

    // ---- Fields -------------------------------------------------------------------------------

    // The name of a field; the base empties text and answers false.
    virtual bool GetFieldName(uint16_t fieldId, std::string& text) const;
    // How many fields the table describes; the base 0.
    virtual uint16_t GetFieldCount() const;
    // Describes field n (counted from 1); the base gives an empty name and zeros.
    virtual void GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const;
    // -1, 0 or 1 as a sorts before, with or after b by the field; the base answers 0.
    virtual int CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const;

    // ---- The list -----------------------------------------------------------------------------

    // As CDynamicArray's, and each keeps FindById's map true: a record's entering and leaving is
    // followed in place; a change the map cannot follow (several copies at once, a replacement,
    // a record without an id, an id held twice) drops it until the next lookup.
    uint32_t InsertAt(uint32_t n, uint32_t index, const void* source,
                      uint32_t length = 0) override;
    void RemoveAt(uint32_t n, uint32_t index) override;
    void ReplaceAt(uint32_t n, uint32_t index, const void* source, uint32_t length = 0) override;

    // Runs operation, a call of the store, and asks the busy question while it answers dbBusy:
    // Retry runs it again, Cancel answers dbBusy. A status the store throws is answered as if
    // returned. For derived tables whose operations take the store in steps of their own, and
    // for callers that take the write lock around a table's operation.
    static DBStatus WithBusyRule(const std::function<DBStatus()>& operation);

private:
    // The reads of LoadAll inside its batch; answers the failure that ended them.
    DBStatus LoadBatch(std::vector<uint32_t>& corrupt);
    DBStatus Serialize(CRecord* record, std::vector<uint8_t>& stream);
    // Stores record under its id (WriteRecord) with the busy rule.
    DBStatus WriteBack(CRecord* record);
    void OfferCorruptRecordsForDeletion(const std::vector<uint32_t>& ids);

    // The id map. FindById builds it at its first lookup after the map was dropped: the
    // records of the list by ascending id. Only which records the list holds matters to it, not
    // their order, so sorting and moving rows keep it. Pointers, not places, so that a move
    // leaves every entry as it is; a record that leaves the list leaves a hole (null) where it
    // stood, which its return fills. Tables too small to gain by it, and lists where an id is
    // not a key (a record without an id, an id held twice), are searched one record at a time.
    struct IdEntry {
        uint32_t id;
        CRecord* record;  // null: the record left the list
    };
    enum class IdMapState : uint8_t { kDropped, kBuilt, kWalk };
    void BuildIdMap() const;
    void DropIdMap() const;
    CRecord* WalkForId(uint32_t id) const;
    // The first entry of the map whose id is not below id.
    std::vector<IdEntry>::iterator IdMapPlace(uint32_t id) const;
    void MapEnteringRecord(CRecord* record);
    void MapLeavingRecord(CRecord* record);

    uint16_t sortDirection_ = kSortAscending;
    uint16_t primarySortField_ = 0;
    int16_t secondarySortField_ = kNoSortField;
    CRecordStore* store_ = nullptr;
    uint32_t tableCode_;
    IDBDoc* owner_;
    bool ownsRecords_ = true;
    std::vector<CRecord*> removed_;
    // Mutable: FindById, a reader, builds the map at its first lookup.
    mutable std::vector<IdEntry> idMap_;
    mutable IdMapState idMapState_ = IdMapState::kDropped;
    mutable uint32_t idMapHoles_ = 0;
    // Entries shifted by inserts into the map's middle since it was built: past a few times its
    // size a new build costs less.
    mutable uint64_t idMapShifted_ = 0;
    // CRecord::IdChanges() and CRecord::IdsTakenAway() when the map was built.
    mutable uint64_t idMapIdChanges_ = 0;
    mutable uint64_t idMapIdsTakenAway_ = 0;
};
