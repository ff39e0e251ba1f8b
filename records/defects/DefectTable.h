// CDefectTable: the defects of the open project, the table 'dfct' of the project file. The
// project document owns one that holds every defect; defect lists, web sessions and reports work
// on views of it, tables of the same class that point at the document's defects and own none.
//
//   CDefectTable defects(document);              // sorted by number, then type
//   defects.SetStore(&store);
//   defects.LoadAll(true);
//
//   filter.ResolveDateRestrictions();            // once per run of tests
//   auto chosen = defects.CollectMatching(PassesFilterUnlessDeleted, &filter, userId);
//   auto view = defects.MakeView(*chosen, 2, CRecordTable::kNoSortField,
//                                CRecordTable::kSortAscending);   // by summary
//
// Fields. Every column a defect list can show has a field id: 1 to 47 for the columns, 200 to
// 209 for the long texts (kFieldCount in all). GetFieldDescriptor and GetFieldCount describe
// them by position (1 to 57: position n is id n up to 47, then ids 200 to 209); GetFieldName
// and CompareByField take the field id.
//
// Order. CompareByField ranks two defects by the sort key of a field:
//   number, how many entries, status     signed numbers
//   every date, last modified            unsigned dates, so a date that is not set comes after
//                                        every date
//   summary, versions, reference,        texts without ASCII case, the empty text first; the
//   company and group of the reporter    found-by person's company and group name are empty
//                                        when the person (or the group) is missing
//   duplicate, affects ..., work-        a clear flag before a set one
//   around?, release notes?,
//   attachments?
//   hours to fix, estimated effort       numbers of hours
//   pick-list fields                     the items' order numbers; a missing item first
//   people                               display names without case (CompareUsersByDisplayName);
//                                        a missing person first; all equal without a user table
//   test config                          the configurations' names (CompareSystemsByName); all
//                                        equal without a configuration table
//   closed by, close resolution and      no key: always equal
//   the long texts (200..209)
// CompareItems orders by the primary sort field; on a tie by the secondary one when set, and then
// by record id; with no secondary field, by record id unless the primary field is the number
// (defects of one number then rank equal). Descending reverses the whole answer.
//
// The found-by columns (reporter, date and version found, reproducibility, test config) read the
// defect's found-by summary.
//
// A sort (Sort, MakeView, CloneWithSort) takes each defect's keys once and looks pick-list
// items, people, configurations and groups up through an index it builds for that sort alone,
// so it gives the order CompareItems gives at a fraction of its cost. Each thread keeps the work
// space of its last sort for the next one.
//
// Deleting. A defect goes from the file together with the 'atch' records that hold its
// attachments' contents, under one exclusive access of the file, the defect first (see
// DeleteRecord). Which of them another defect names is judged on this station's defects, which
// another station may have moved on from (a duplicate, a merge): so the judgement waits for a
// moment the file holds nothing this station has not taken in (HoldFileWithDefectsCurrent).
//
// Only the GUI thread uses defect tables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/IRecordWindows.h"
#include "core/store/FileFormat.h"
#include "platform/Clock.h"

class CAttachment;
class CExclusiveAccess;
class CDefectRecord;
class CFilterRecord;
class CUserRecord;
class IDBDoc;

class CDefectTable : public CRecordTable {
public:
    static constexpr uint32_t kTableCode = FourCharCode("dfct");
    static constexpr uint16_t kFieldCount = 57;

    // Field ids the table's own order and callers name.
    static constexpr uint16_t kFieldNumber = 1;
    static constexpr uint16_t kFieldSummary = 2;
    static constexpr uint16_t kFieldType = 4;
    static constexpr uint16_t kFirstLongTextField = 200;
    static constexpr uint16_t kLastLongTextField = 209;

    // Ascending by number, then by type; owns its records; no store yet; the system's clock.
    explicit CDefectTable(IDBDoc* owner);
    // When the table owns its defects, deletes them (the base does).
    ~CDefectTable() override;

    // ---- Order --------------------------------------------------------------------------------

    // -1, 0 or 1 by the table's sort settings (see the top of this file). A null defect sorts
    // first.
    int CompareItems(void* a, void* b) const override;
    // Orders the table as CompareItems does, keys taken once per defect; defects that rank equal
    // keep their places relative to each other.
    void Sort() override;

    // ---- Kinds --------------------------------------------------------------------------------

    // A defect read from a stored body; null for a null body.
    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override;
    // A new, empty defect of the table's owner; throws kRecordMemoryFailure when none can be
    // made.
    CRecord* CreateRecord() override;

    // ---- Storing ------------------------------------------------------------------------------

    // Takes exclusive access of the file (into access, when 0 is answered) at a moment this
    // station's defects hold every change the other stations stored in it, so that what they
    // name is what the file's defects name. Where the store tells of no change this station has
    // not taken in, that is the first take, and nothing more is read. Otherwise the file is let
    // go, the owner takes the changes in (IDBDoc::TakeInOtherStationsChanges: a box it shows
    // stands while no other station waits), and the file is taken again; while the others keep
    // writing in between, or the look cannot finish, it looks up to kLooks times and then
    // answers dbBusy (1024), under the busy question: Retry looks again. Inside a caller's
    // exclusive access, and for an owner that keeps no view up to date, the access is taken
    // as it is (the caller holds the file; there is nothing to take in). Its status otherwise
    // (1024 after Cancel while the file is busy). The defects a look loads, reloads or drops
    // are those of the owner's table: a caller walking it by position walks it anew.
    // A look that stays unfinished (a read it must make keeps failing: IDBDoc::Look) does not
    // hold a deletion back for good: after the last look the file is held all the same, and
    // whole is false: a defect of the file may then name what this station does not know of,
    // and the caller keeps every stored contents it would judge on that. whole is true
    // otherwise.
    static constexpr int kLooks = 3;
    DBStatus HoldFileWithDefectsCurrent(std::optional<CExclusiveAccess>& access, bool& whole);
    // markOnly: the base's (the defect is written back carrying the deleted mark; its
    // attachments stay). Otherwise, for a defect and a table with a store:
    //  1. Exclusive access of the file is taken with this station's defects as new as the file
    //     (HoldFileWithDefectsCurrent); a failure (Cancel of the busy question: dbBusy, 1024)
    //     is answered with nothing deleted and nothing changed. The defect itself is as the
    //     file holds it then: another station's change of it was loaded.
    //  2. Under it, the defect is deleted as the base deletes a record. When that fails, its
    //     status is answered and nothing else is deleted: a defect still in the file names
    //     every attachment record it named.
    //  3. Once it is gone, every attachment of every reported-by entry that is stored in the
    //     project file has its 'atch' record deleted and its storage set to
    //     CAttachment::kNotStored; a record that is gone already counts as deleted. A record
    //     another defect of the project's table names too (a merge's survivor, a duplicate, a
    //     defect marked deleted) stays, and so does the storage: it goes with the last defect
    //     naming it. Every record stays when the file was held with a defect this station
    //     could not read (whole false): keeping one costs space, deleting one costs data. Any
    //     other failure leaves that record (named by nothing) and the storage as they were and
    //     the deletion goes on. Attachments kept in the attachments folder are not touched:
    //     their files stay. The defect's status is answered; when it succeeded but the end of
    //     the exclusive access failed, the file decides: 0 when it no longer holds the defect,
    //     else that failure, the defect shown again as the file holds it.
    // Without a defect or a store, the base's answers (1022, 1013).
    DBStatus DeleteRecord(CRecord* record, bool markOnly) override;
    // Whether a defect of this table, marked deleted or not, names the stored contents of
    // attachment: the same 'atch' record, or the same file of the attachments folder. A merge and
    // a duplicate leave two defects naming the same contents. Asked of the owner's table under
    // HoldFileWithDefectsCurrent, the answer holds for every defect in the file.
    bool NamesStoredContents(const CAttachment& attachment) const;

    // ---- Views --------------------------------------------------------------------------------

    // A view of defects (records of this table's project; they stay their owner's): a new
    // CDefectTable of this one's owner, store, clock and the given sort settings that owns none,
    // holding the defects of list sorted by its CompareItems.
    std::unique_ptr<CDefectTable> MakeView(const CValueArray& list, uint16_t primaryField,
                                           int16_t secondaryField, uint16_t direction) const;
    // A view of every defect of this table in this table's order and with its sort settings.
    std::unique_ptr<CRecordTable> Clone() override;
    // A view of every defect of this table with the given primary field and direction and this
    // table's secondary field, sorted by CompareItems.
    std::unique_ptr<CRecordTable> CloneWithSort(uint16_t primaryField,
                                                uint16_t direction) override;

    // ---- Selecting ----------------------------------------------------------------------------

    // The defects, in table order, that match(defect, argument, userId) accepts and that the
    // person userId may see; a new list (the caller's; the defects stay the table's). Null for a
    // null match.
    //  - userId 0, or an id the document's user table does not hold, restricts nothing more.
    //  - A person limited to their own defects sees only those whose first reporter they are.
    //  - A person whose user group has a defect-security filter sees only the defects that pass
    //    it; its relative dates are worked out once, before the walk, on the table's clock.
    std::unique_ptr<CObjectList> CollectMatching(MatchFunction match, void* argument,
                                                 uint32_t userId);
    // The same with the user id carried in value2 (UserIdValue); match gets value2 as it is.
    std::unique_ptr<CObjectList> CollectMatching(MatchFunction match, void* value1,
                                                 void* value2) override;
    // A user id as CollectMatching's second value, and back.
    static void* UserIdValue(uint32_t userId) {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(userId));
    }
    static uint32_t UserIdOf(const void* value) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    }

    // The clock that CollectMatching works relative dates out on; null puts the system's back.
    // The clock must outlive its use here.
    void SetClock(platform::Clock* clock);
    platform::Clock& Clock() const { return *clock_; }

    // ---- Walking ------------------------------------------------------------------------------

    // Hands each defect without the deleted mark to visit, in table order, with whether one of
    // its reported-by entries names person personId as reporter (never for id 0, which names
    // nobody). The defect stays the table's; visit must not add or remove defects. The walk
    // reads ahead of itself: a defect, its entry list and its entries lie apart in memory, and
    // loading them one after another would cost a wait on memory for each.
    void VisitLive(uint32_t personId,
                   const std::function<void(CDefectRecord& defect, bool namesPerson)>& visit) const;
    // Hands every defect, the deleted ones too, to visit, in table order, reading ahead of itself
    // what a filter tests: the defect's own fields, then its summary's text and its entry list.
    // A walk that tests each of many defects waits on memory for each otherwise. The same
    // conditions as VisitLive.
    void VisitAll(const std::function<void(CDefectRecord& defect)>& visit) const;

    // ---- The bounds of a period -----------------------------------------------------------

    // Over the defects without the deleted mark, in table order: the one with the earliest date
    // found (unsigned; defects without one are passed over), the first of equals; null when no
    // defect has a date found.
    CDefectRecord* FindEarliestFound() const;
    // Over the defects without the deleted mark, in table order: the one with the latest
    // activity, its date found or the date of its last event (unsigned, either when set), the
    // first of equals; null when no defect has a date.
    CDefectRecord* FindLatestActivity() const;

    // ---- Fields -------------------------------------------------------------------------------

    // The name of field id 1..47 or 200..209; false with an empty text for any other id.
    bool GetFieldName(uint16_t fieldId, std::string& text) const override;
    uint16_t GetFieldCount() const override;
    // The descriptor at position 1..57 (flags 0x81); an empty name and zeros for another.
    void GetFieldDescriptor(uint16_t position, FieldDescriptor& descriptor) const override;
    // -1, 0 or 1 by the key of the field id (see the top of this file); 0 for an id without one.
    int CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const override;

    // ---- Windows ------------------------------------------------------------------------------

    // Opens the defect window in mode on defects, showing the one at position (from 1) first and
    // stepping through the rest; the form keeps value. Nothing without the record-window
    // service, an owner, or a document behind the owner.
    void OpenDefectWindow(RecordWindowMode mode, std::vector<CRecord*> defects, int32_t position,
                          int32_t value);

private:
    // The table's order over two defects, given the comparison of their keys of the primary
    // field and a comparison of those of the secondary field (made only when needed).
    template <class CompareSecondary>
    int Order(int primary, CompareSecondary compareSecondary, const CRecord* a,
              const CRecord* b) const;
    // Orders the records of list (this table or a view being made) as Sort does.
    void SortList(CObjectList& list) const;
    // Whether the table sorts by number alone and list already stands in that order.
    bool InNumberOrder(const CObjectList& list) const;
    // Resolves filter's relative dates on the table's clock.
    void ResolveOnClock(CFilterRecord& filter) const;
    // A new view with this table's owner, store and clock and the given sort settings.
    std::unique_ptr<CDefectTable> NewView(uint16_t primaryField, int16_t secondaryField,
                                          uint16_t direction) const;
    // The ids of defect's attachment records that another defect of the project's table names.
    std::unordered_set<uint32_t> RecordsNamedByOthers(CDefectRecord& defect);

    platform::Clock* clock_;
};

// What a user's group lets the user see of defects, on the web and in the desktop windows alike:
// no defect marked deleted; with the group's "own defects only", only the defects the user found
// (the first reporter); and only those the group's security filter passes. Without a user
// nothing is visible. The user's group and filter are looked up, and the filter's relative dates
// worked out on clock, once, when the test is made; it serves a run of defects after that.
class DefectVisibility {
public:
    DefectVisibility(CUserRecord* user, const platform::Clock& clock);

    // False without a user: then no defect passes.
    bool UserKnown() const { return userKnown_; }

    bool Passes(const CDefectRecord& defect) const;
    // Keeps of defects, in their order, those Passes passes (null entries leave).
    void KeepVisible(std::vector<CDefectRecord*>& defects) const;

private:
    bool userKnown_ = false;
    uint32_t userId_ = 0;
    bool ownDefectsOnly_ = false;
    CFilterRecord* groupFilter_ = nullptr;
};

// The callback that the reports hand to CollectMatching: false for a defect carrying the deleted
// mark, else whether it passes filter (a CFilterRecord whose relative dates the caller resolved)
// for the person of userId (CDefectTable::UserIdValue).
bool PassesFilterUnlessDeleted(CRecord* defect, void* filter, void* userId);

// The name of the pick-list item id of list listCode in document; "<not set>" when there is no
// such item (or no document).
void GetListItemName(IDBDoc* document, uint32_t listCode, uint32_t id, std::string& text);

// The date in its short form (FormatDate), or "<not set>" when it is not set.
void FormatDateOrNotSet(uint32_t date, std::string& text);
