// The open project as the records see it. A record or a table reaches the project that owns it
// through its owner (CRecord::Owner, CRecordTable::Owner), never through Services(): several
// projects' records may live in one process (a test, a merge), and each must find its own.
//
// The project document, CDBDoc, implements this seam; a record made by a tool or a test may have
// no owner at all (null), and then every lookup below is skipped: names show as not set, windows
// do not open, dialogs answer as cancelled.
//
// Only the GUI thread uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/store/DBStatus.h"
#include "platform/DeviceContext.h"

class CAccessControl;
class CDBDoc;
class CRecord;
class CRecordStore;
class CRecordTable;

// The kinds of the inter-user messages this program posts: a record was stored changed, a record
// was deleted. The data are the table code and the record id, each a big-endian 32-bit value.
inline constexpr uint32_t kRecordChangedMessage = 1002;
inline constexpr uint32_t kRecordDeletedMessage = 1003;

class IDBDoc {
public:
    virtual ~IDBDoc() = default;

    // The table object of a four-character table code ('comp', 'dfct', 'dflt', 'prio', 'prod',
    // 'reso', 'rpro', 'rprt', 'scfg', 'sevr', 'stat', 'task', 'type', 'ugrp', 'user', 'usta');
    // null for any other code. 'cust' is no table: customers are records of 'user'.
    virtual CRecordTable* GetTable(uint32_t code) = 0;

    // The record with that id in the table of that code; null when the table or the record is
    // missing.
    virtual CRecord* FindRecord(uint32_t code, uint32_t id) = 0;

    // The record id of the user logged in to the project by the access control; 0 while nobody
    // is (a single-user project, a multi-user one before its log-in).
    virtual uint32_t GetCurrentUserId() = 0;

    // The project's access control (who works on the project and what they may do); null when
    // there is none, and then nothing is checked.
    virtual CAccessControl* GetAccessControl() = 0;
    // Stores the access control in the project file (record 1 of 'misc') and answers the
    // store's status; a failure when the access control refuses to be written.
    virtual DBStatus SaveSecuritySettings() = 0;

    // Tells the list windows that show the record, the record windows and the web sessions that
    // the record of the table code is gone; the record is still alive during the call (null: the
    // list windows are skipped). Also told of items that live only in memory, such as a to-do
    // list's mirror of a defect.
    virtual void NotifyRecordDeleted(uint32_t code, CRecord* record) = 0;
    // Posts an inter-user message of kind with length data bytes (at most 8) for the other
    // stations, sent by the logged-in user; nothing without one (a single-user project keeps no
    // messages). Answers the store's status.
    virtual DBStatus PostChangeMessage(uint32_t kind, const void* data, uint32_t length) = 0;

    // How people's names are shown: 0 first name first ("Ann Lee"), 1 last name first
    // ("Lee, Ann"). The logged-in user's choice in multi-user use, else the project's.
    virtual int16_t GetNameOrder() = 0;

    // The project document behind this seam, for the neighbouring services that take a CDBDoc&
    // and keep it (record windows, event dialogs). Null when there is none (a test's stand-in
    // that records no document): callers then skip the service, as for a missing one.
    virtual CDBDoc* Document() = 0;

    // Appends a new item named name to the pick list of code (order: the item count + 1),
    // stores it and answers its record id; 0, nothing added, when code is no table or the item
    // could not be stored.
    virtual uint32_t AddListItem(uint32_t code, std::string_view name) = 0;

    // A user or customer was added to the 'user' table: the lists, the record windows and the
    // web sessions that show people take it in.
    virtual void NotifyUserAdded(CRecord* user) = 0;

    // The open project file; null when there is none.
    virtual CRecordStore* GetRecordStore() = 0;

    // What a look at the other stations' changes came to: kNoView for an owner that keeps no
    // view of the file up to date (a tool's tables, loaded once): there is nothing to wait for
    // then; kWhole when it took in everything the file told; kUnfinished when a read it had to
    // make failed, so that what it holds may be older than the file until a later look reads
    // it again.
    enum class Look { kNoView, kWhole, kUnfinished };
    // Takes in what the other stations stored in the project file since this station last did
    // (records added, changed and deleted), as the periodic check of the file does; it may show
    // a message, so the caller holds no lock of the file.
    virtual Look TakeInOtherStationsChanges() { return Look::kNoView; }
    // Whether a look owes a read of that record again (a change another station told of that
    // could not be read): the copy held is then older than the file, and writing it would put
    // the other station's change out. Tables ask before they write a record back.
    virtual bool OwesReadOf(uint32_t code, uint32_t id) { return false; }
    // A table read that record again whole (a reload under a command's lock): what a look owed
    // of it is made.
    virtual void ReadMade(uint32_t code, uint32_t id) {}

    // Puts the project's name into name; false, name unchanged, without project information.
    virtual bool GetProjectName(std::string& name) = 0;

    // Whether a form, a mail or an import that names a pick-list item the list lacks adds that
    // item (else the field is left alone).
    virtual bool AddsUnknownListItems() = 0;

    // The name of the record with that id in the table of code (CRecord::GetName), or
    // "<not set>" when there is no such record.
    virtual void GetRecordName(uint32_t code, uint32_t id, std::string& name) = 0;

    // Whether the one a rendering is made for holds the access right (1..67): the test of the
    // innermost CViewerScope when a caller rendering for someone else (a web session, a report
    // run) installed one, else the project's access control (IsAllowed). A right outside 1..67
    // is never held.
    virtual bool ViewerHasRight(int16_t right) = 0;

    // The report font of a report kind (1 detail, 2 distribution, 3 list, 4 trend), plain, as
    // the report pages select it. A project without fonts of its own, and this base, give
    // kReportFontFace at kReportFontPoints.
    static constexpr const char* kReportFontFace = "DejaVu Sans";
    static constexpr int32_t kReportFontPoints = 9;
    virtual platform::DeviceFont GetReportDeviceFont(int16_t kind) {
        (void)kind;
        return {kReportFontFace, kReportFontPoints};
    }

    using ViewerRightsTest = std::function<bool(int16_t right)>;
    // Makes test the viewer's rights (null: none, the access control answers again) and answers
    // the test installed before. CViewerScope is the way to call it.
    virtual const ViewerRightsTest* SetViewerRights(const ViewerRightsTest* test) = 0;
};

// For its lifetime, renderings of document's records are made for a viewer whose rights test
// gives; the viewer before it comes back when it goes. Scopes nest.
//
//   CViewerScope viewer(document, [&](int16_t right) { return session.HasRight(right); });
//   group.GetHtml(file);   // the command sections follow the session's user
class CViewerScope {
public:
    CViewerScope(IDBDoc& document, IDBDoc::ViewerRightsTest test)
        : document_(document), test_(std::move(test)), previous_(document.SetViewerRights(&test_)) {}
    ~CViewerScope() { document_.SetViewerRights(previous_); }
    CViewerScope(const CViewerScope&) = delete;
    CViewerScope& operator=(const CViewerScope&) = delete;

private:
    IDBDoc& document_;
    IDBDoc::ViewerRightsTest test_;
    const IDBDoc::ViewerRightsTest* previous_;
};
