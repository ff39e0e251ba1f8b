// A browser user's session on the open project: who the user is, what the user may do, the
// user's cached lists of the eight tables, the record the user is editing with its lock, and the
// user's defect filter and paging.
//
//   CWebSession* session = FindWebSession(document, cookie);   // WebLogin.h
//   if (session == nullptr) throw wire::WireStatus::NotLoggedIn;
//   session->Touch();
//   CRecordTable* defects = session->GetList('dfct');          // built on first use, sorted
//
// Sessions are made only by WebLogin and owned by the project document (its WebSessions()),
// which deletes them when they end: by Logout, by the idle check, or when the project closes.
//
// Lists. Each list is a view table of its record kind: it points at the project's records and
// owns none, except the to-do list's mirror items, which the session makes (one per defect
// assigned to the user that VisibleToUser passes) and owns. A list is built on first use from
// the records the user may see, sorted by the user's settings, and kept current by the
// document's change notices; a row is reached in constant time.
//
// Column positions. The user record keeps each list's columns as ten column ids (0 an empty
// place) and its sort columns as column ids. The web counts positions in the shown columns,
// the ids without the empty places: GetColumnList gives those, and the sort forwarders read and
// write positions in them. A sort id that is not shown has no position (primary 0, secondary
// -1); the builders still sort by a listed id, else by field 1 (to-do items 2).
//
// Locks. SetOpenRecord takes the project file's lock of a stored record for the session's user
// and reads the record again under it, so that an edit never starts from a copy older than the
// file; a lock held elsewhere sets the in-use flag instead. Releasing a locked record reloads it from
// the file (an edit not saved is dropped); releasing a new record (id 0) destroys it.
//
// Everything runs on the GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/services/IWebServer.h"
#include "records/defects/DefectTable.h"
#include "records/project/AccessControl.h"

class CDBDoc;
class CDefectRecord;
class CFilterRecord;
class CRecord;
class CRecordTable;
class CUserRecord;

class CWebSession : public IWebSession {
public:
    // The number of rights a user group can deny.
    static constexpr int kRightCount = CAccessControl::kRightCount;

    // Takes the user's stored filter, loads the rights and registers the user in the project
    // file's user block (a failure to register is ignored: a user already registered stays so).
    CWebSession(CDBDoc& document, uint32_t userId, uint16_t counter, uint8_t number);
    // Releases the open record and its lock, unregisters the user when this session registered
    // it, frees the lists and the mirror items.
    ~CWebSession() override;

    CWebSession(const CWebSession&) = delete;
    CWebSession& operator=(const CWebSession&) = delete;

    // ---- IWebSession ----
    uint32_t GetUserId() const override { return userId_; }
    uint64_t GetLastActivityTicks() const override { return lastActivity_; }
    void OnRecordAdded(uint32_t tableCode, CRecord* record) override;
    void OnRecordChanged(uint32_t tableCode, CRecord* record) override;
    void OnRecordDeleted(uint32_t tableCode, CRecord* record) override;
    bool SaveUserRecord() override;

    CDBDoc& Document() const { return document_; }
    // The cookie's parts that name this session: its counter and its number (1 to 255).
    uint16_t Counter() const { return counter_; }
    uint8_t Number() const { return number_; }
    // Last activity := the document clock's Ticks() now.
    void Touch();

    // The user record, null when it is gone or carries the deleted mark.
    CUserRecord* GetUser() const;

    // ---- Rights ----
    // True for 0, the session's flag for 1 to 67, false otherwise.
    bool HasRight(int right) const;
    // Every right, less those the user's group denies (all of them when the group's stored body
    // could not be read whole). Nothing changes while the user record is gone.
    void LoadRights();
    bool CanOpenDefectList() const;
    bool CanOpenCustomerList() const;
    bool CanOpenUserList() const;
    bool CanOpenGroupList() const;
    bool CanOpenTestConfigList() const;
    bool CanOpenFilterList() const;
    bool CanOpenReportList() const;
    bool CanOpenToDoList() const;
    // The CanOpen...List of a wire table code; false for any other code.
    bool CanOpenList(uint32_t tableCode) const;

    // ---- Lists ----
    // The cached list of a wire table code, built when it does not exist; null for another code.
    CRecordTable* GetList(uint32_t tableCode);
    // Builds it again now (nothing for another code).
    void RebuildList(uint32_t tableCode);
    // Whether a defect belongs in the defect list: not deleted, passes the session filter, and
    // what the user's group allows (VisibleToUser).
    bool PassesDefectTests(CDefectRecord& defect);
    // What the user's group lets the user see of a defect: not deleted, reported first by the
    // user when the group limits the user to own defects, passing the group's security filter.
    bool VisibleToUser(CDefectRecord& defect);
    // Keeps of defects, in their order, those VisibleToUser passes; the user and the group's
    // filter are looked up, and its dates worked out, once for them all.
    void KeepVisibleToUser(std::vector<CDefectRecord*>& defects);

    // ---- Filter ----
    // The session filter becomes the filter with that id (none for 0 or an id no filter has);
    // with rebuild the defect list is built again. The id goes into the user's list settings in
    // memory; the caller stores the user record.
    void SetFilter(uint32_t filterId, bool rebuild);
    uint32_t GetFilterId() const;
    CFilterRecord* GetFilter() const;

    // ---- The record being edited ----
    // tableCode 0 or a null record releases the current one (see Locks above). A new record
    // (id 0) handed over here is the session's until it is stored: a release destroys it. A
    // stored record whose lock this session takes is read again from the file under the lock;
    // when that read fails the lock is given back, nothing is open, and the read's status is
    // answered (1012: the file no longer holds the record). 0 otherwise.
    DBStatus SetOpenRecord(uint32_t tableCode, CRecord* record);
    // The record being edited when its table code is tableCode, else null.
    CRecord* GetOpenRecord(uint32_t tableCode) const;
    uint32_t GetOpenTableCode() const { return openTableCode_; }
    bool HoldsLock() const { return holdsLock_; }
    // The in-use flag; name gets the lock holder's display name (at most 63 bytes) when a live
    // session of the project file holds the lock, else it is emptied.
    bool GetInUseBy(std::string& name) const;
    // What the record was when its lock was taken: a defect's assignee and copy, a user's group.
    CUserRecord* GetAssigneeAtOpen() const;
    CDefectRecord* GetDefectAtOpen() const { return defectAtOpen_.get(); }
    uint32_t GetGroupAtOpen() const { return groupAtOpen_; }
    // A save that stored the open record but failed on a later write (a member list, a member)
    // notes what it stored, and whether it added the record, so that its retry stores the record
    // again only when it changed since and finishes the rest. A record so added stays the page's
    // new record, unlocked. The note goes with the open record.
    void NoteOpenRecordStored(std::vector<uint8_t> stored, bool added);
    // What the note holds of the open record's stored form; null when there is no note.
    const std::vector<uint8_t>* GetOpenRecordStored() const {
        return openStored_ ? &*openStored_ : nullptr;
    }
    bool OpenRecordAddedBySave() const { return openAddedBySave_; }
    // The id of the next to-do mirror item: -1, -2, ...
    int32_t TakeMirrorId() { return nextMirrorId_--; }

    // ---- Paging ----
    // The first row of a table's list page; 1 at first, 0 for another code.
    void SetListStart(uint32_t tableCode, uint32_t row);
    uint32_t GetListStart(uint32_t tableCode) const;

    // ---- The user's list settings (nothing, 0 or empty when the user record is gone) ----
    int16_t GetSortDirection(uint32_t tableCode) const;
    void SetSortDirection(uint32_t tableCode, int16_t direction);
    // Whether the user record keeps a column list for the code (the eight wire table codes).
    bool HasColumnList(uint32_t tableCode) const;
    // The shown column ids, in order, without the empty places.
    std::vector<uint16_t> GetColumnList(uint32_t tableCode) const;
    // Replaces the columns by ids (at most ten), the rest empty places.
    void SetColumnList(uint32_t tableCode, const std::vector<uint16_t>& ids);
    // Positions (1-based) in GetColumnList of the sort ids: primary 0 and secondary -1 when the
    // id is not shown. The setters store the id at that position; a position outside the shown
    // columns stores none.
    int16_t GetSortColumn(uint32_t tableCode) const;
    void SetSortColumn(uint32_t tableCode, int16_t position);
    int16_t GetSecondarySortColumn(uint32_t tableCode) const;
    void SetSecondarySortColumn(uint32_t tableCode, int16_t position);

    // Set when a change notice ended the session's reason to live (its user was deleted); the
    // document ends such sessions after the notice.
    bool WantsToEnd() const override { return wantsToEnd_; }

private:
    // The record an open-record release leaves behind: reloaded from the file (an edit not
    // saved is dropped), or, for a record deleted meanwhile, only unlocked.
    void ReleaseOpenRecord(bool reload);
    // Drops what the session knows of its open record beyond the record itself: its lock and
    // in-use marks, what it was at its opening, and the note of a save that stored it.
    void ForgetOpenRecordState();
    // What the defect tests need, looked up and resolved once for a run of tests.
    struct DefectTests {
        DefectVisibility visibility;       // what the user's group allows
        CFilterRecord* filter = nullptr;   // the session filter, when asked for
    };
    DefectTests PrepareDefectTests(bool withSessionFilter);
    bool Passes(const DefectTests& tests, const CDefectRecord& defect) const;
    // Whether a record of the list of tableCode belongs there (defects: PassesDefectTests).
    bool BelongsInList(uint32_t tableCode, CRecord* record);
    // Re-tests a changed record against the list of tableCode, when it is built: in or out, at
    // its sorted place.
    void Retest(uint32_t tableCode, CRecord* record);
    // Puts a record at its sorted place in a list.
    static void InsertInOrder(CRecordTable& list, CRecord* record);
    void SortList(uint32_t tableCode, CRecordTable& list);
    void BuildDefectList(CRecordTable& list);
    void BuildToDoList(CRecordTable& list);
    // The to-do list's mirror item of a defect, or null.
    CRecord* FindMirror(const CDefectRecord* defect) const;
    // A new mirror of the defect in the to-do list: at its sorted place, or appended (the
    // caller sorts).
    void AddMirror(CDefectRecord* defect, bool sorted);
    void DestroyMirror(CRecord* item);
    void DestroyAllMirrors();
    bool IsAssignedToUser(const CDefectRecord& defect) const;
    // A defect the to-do list mirrors: assigned to the user, and one the user may see.
    bool IsMirroredForUser(CDefectRecord& defect);
    // After the user's group, its filter or the user record changed: rights and defect list.
    void OnAccessChanged();

    CDBDoc& document_;
    uint32_t userId_;
    uint16_t counter_;
    uint8_t number_;
    uint64_t lastActivity_ = 0;
    int32_t nextMirrorId_ = -1;
    RightFlags rights_{};
    uint32_t filterId_ = 0;
    bool registered_ = false;
    bool holdsLock_ = false;
    bool inUse_ = false;
    bool wantsToEnd_ = false;
    std::array<std::unique_ptr<CRecordTable>, 8> lists_;
    // The to-do mirror items by their defect's record id.
    std::unordered_map<uint32_t, std::unique_ptr<CRecord>> mirrorItems_;
    std::array<uint32_t, 8> listStarts_{1, 1, 1, 1, 1, 1, 1, 1};
    CRecord* openRecord_ = nullptr;
    uint32_t openTableCode_ = 0;
    uint32_t assigneeAtOpen_ = 0;
    std::unique_ptr<CDefectRecord> defectAtOpen_;
    uint32_t groupAtOpen_ = 0;
    std::optional<std::vector<uint8_t>> openStored_;
    bool openAddedBySave_ = false;
};
