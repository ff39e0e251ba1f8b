// CDBDoc: the open project. It binds one project file (CRecordStore) to one table object per table
// code, and holds the pick lists, the access control, the project information, the project's
// settings, the web sessions of browser users and pointers to the open list windows. Everybody
// reaches records through it: the records themselves through the IDBDoc seam, the request server,
// reports, mail and the windows through the document.
//
//   platform::ManualClock clock;                // or the default, the system clock
//   CDBDoc document(clock);
//   if (!document.CreateProject("/p/Demo.knr", 1)) ...   // a secured project, "admin" logged in
//   CRecord* defect = document.FindRecord('dfct', 12);
//   document.NotifyDefectChanged(defect, 0);    // after the defect table stored it
//
// At most one document exists in the program; the application object makes, owns and deletes
// it. Neighbours are reached through Services() (core/services/Services.h); a missing neighbour
// shows nothing and has nothing open.
//
// Tables. 'dfct' defects, 'user' users and customers (a customer is a user record with its
// customer flag; 'cust' is no table), 'ugrp' user groups, 'scfg' test configurations, 'dflt'
// filters, 'rprt' reports, 'task' to-do tasks, and nine pick lists: 'type', 'reso', 'prio',
// 'prod', 'stat', 'rpro', 'comp', 'sevr', 'usta'. The status list 'stat' never reaches the file:
// it is rebuilt from its six fixed names whenever a project is created or opened. The 'rprt'
// table comes from the reports service; without one it is a plain table whose records keep their
// stored bodies and write them back unchanged.
//
// Settings records ('misc' table of the file, fixed record ids):
//   1 access control   2 project information   3 ProjectUserSettings (single-user projects)
//   4 MailImportSettings   5 attachment file counter   6 import sequence counter
//   7 last defect number   8 DefectNumberingSettings
// In multi-user use the list settings, the report fonts, the name order, the double-click option
// and the mail import follow the logged-in user's record instead of the project's copies (see
// the getters below).
//
// Counters ('misc' 5 to 7) stay unique however many stations add records at once:
// IncrementCounter holds the file's exclusive access from the read to the write, and the
// counter's record lock for the logged-in user. WriteCounter takes the two in the same order,
// exclusive access first, so that the two never wait for each other crosswise. A counter whose
// record lock another station holds is tried again every 6 ticks on the document's clock, for at
// most 600 ticks or the store's wait limit, whichever is less, then once more; a counter that
// stays locked answers 1001 and is not changed. Between the tries the exclusive access is given
// up (unless the caller holds it), so that the holder can let go of its record lock.
//
// Change notices. Every add, change and delete of a record reaches one Notify operation after
// the record store was updated (the record still alive for a deletion). Each tells, in this
// order: the open list windows of that table, the to-do list (defects) or the list windows that
// show the record (deletions), the record windows through the application's broadcast (people,
// groups, test configurations), then every web session, first to last. Notices never post an
// inter-user message: the code that stored the change posts it once.
//
// Times. The next times of the periodic checks are seconds of the clock's monotonic ticks, so a
// change of the wall clock neither fires nor stalls them; 0 means due. Stored dates stay seconds
// since 1904.
//
// Only the GUI thread uses the document.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ViewNotifier.h"
#include "core/services/IDBDoc.h"
#include "core/services/IListWindows.h"
#include "core/services/IRecordWindows.h"
#include "core/services/IReports.h"
#include "core/services/IWebServer.h"
#include "core/store/FileFormat.h"
#include "core/store/Stations.h"
#include "document/ProjectSettings.h"
#include "platform/Clock.h"
#include "records/project/UserListSettings.h"

namespace platform {
struct FileIdentity;
}

class CAccessControl;
class CFileStream;
class CDefectTable;
class CFilterTable;
class CListItemTable;
class CProjectInfo;
class CRecordStore;
class CSystemTable;
class CTaskTable;
class CUserGroupRecord;
class CUserGroupTable;
class CUserRecord;
class CUserTable;

// The 'misc' records of the project file.
enum MiscRecordId : uint32_t {
    kMiscAccessControl = 1,
    kMiscProjectInfo = 2,
    kMiscUserSettings = 3,
    kMiscMailImport = 4,
    kMiscAttachmentCounter = 5,
    kMiscImportSequenceCounter = 6,
    kMiscDefectNumberCounter = 7,
    kMiscDefectNumbering = 8,
};

class CDBDoc : public IDBDoc {
public:
    // The pick lists, in the order the document keeps them.
    static constexpr std::array<uint32_t, 9> kPickListCodes = {
        FourCharCode("type"), FourCharCode("reso"), FourCharCode("prio"),
        FourCharCode("prod"), FourCharCode("stat"), FourCharCode("rpro"),
        FourCharCode("comp"), FourCharCode("sevr"), FourCharCode("usta"),
    };

    // Builds every member (Init); no file is open. clock drives the store, the waits and the
    // periodic times.
    explicit CDBDoc(platform::Clock& clock = platform::SystemClock());
    // Stops any running mail thread. A project that was not closed is still let go of safely:
    // its list windows are closed, the web sessions deleted and the file closed (which ends the
    // user's registration), without asking and without remembering the windows.
    ~CDBDoc() override;
    CDBDoc(const CDBDoc&) = delete;
    CDBDoc& operator=(const CDBDoc&) = delete;

    platform::Clock& Clock() const { return clock_; }

    // ---- IDBDoc --------------------------------------------------------------------------------

    CRecordTable* GetTable(uint32_t code) override;
    CRecord* FindRecord(uint32_t code, uint32_t id) override;
    uint32_t GetCurrentUserId() override;
    CAccessControl* GetAccessControl() override { return accessControl_.get(); }
    // Replaces 'misc' 1 with the access control; the store's status, 1005 when the access
    // control refuses to be written (after a log-out).
    DBStatus SaveSecuritySettings() override;
    void NotifyRecordDeleted(uint32_t code, CRecord* record) override;
    // Posts an inter-user message from the logged-in user; nothing (0) without one, and nothing
    // (0) from inside a change notice or the handling of another station's message, whose
    // change was posted once already. More than 8 bytes are refused with 1022.
    DBStatus PostChangeMessage(uint32_t kind, const void* data, uint32_t length) override;
    int16_t GetNameOrder() override;
    CDBDoc* Document() override { return this; }
    uint32_t AddListItem(uint32_t code, std::string_view name) override;
    void NotifyUserAdded(CRecord* user) override;
    CRecordStore* GetRecordStore() override { return store_.get(); }
    // CheckForUpdates, now: kUnfinished while a read it owes still fails.
    Look TakeInOtherStationsChanges() override;
    bool OwesReadOf(uint32_t code, uint32_t id) override;
    void ReadMade(uint32_t code, uint32_t id) override;
    bool GetProjectName(std::string& name) override;
    bool AddsUnknownListItems() override { return true; }
    void GetRecordName(uint32_t code, uint32_t id, std::string& name) override;
    bool ViewerHasRight(int16_t right) override;
    const ViewerRightsTest* SetViewerRights(const ViewerRightsTest* test) override;

    // ---- Tables and lookups --------------------------------------------------------------------

    CDefectTable& Defects() { return *defects_; }
    CUserTable& Users() { return *users_; }
    CUserGroupTable& UserGroups() { return *userGroups_; }
    CSystemTable& TestConfigs() { return *testConfigs_; }
    CFilterTable& Filters() { return *filters_; }
    CRecordTable& Reports() { return *reports_; }
    CTaskTable& Tasks() { return *tasks_; }
    // The pick list of code, or null for a code that is no pick list.
    CListItemTable* GetPickList(uint32_t code);
    CProjectInfo& ProjectInfo() { return *projectInfo_; }

    // Walks the table from its last record to its first: the first record whose name equals
    // text without regard to case. Null when none does, for a code that is no table, and for an
    // empty table.
    CRecord* FindRecordByName(uint32_t code, std::string_view text);
    // That record's id; 0 when none.
    uint32_t FindRecordIdByName(uint32_t code, std::string_view text);

    // The open file's multi-user flag; false while no file is open.
    bool IsMultiUser() const;
    // The canonical full path of the open project file; empty while none is.
    const std::string& GetPathName() const { return path_; }

    // Attachments. The folder is the project file's directory, then the folder name, then '/';
    // empty when no folder name is set or the name would lead out of the project's directory.
    std::string GetAttachmentFolder() const;
    // The folder a folder name would give, as GetAttachmentFolder does for the current one.
    std::string AttachmentFolderOf(std::string_view name) const;
    bool AttachmentsInDatabase() const;
    void SetAttachmentsInDatabase(bool inDatabase);
    std::string GetAttachmentFolderName() const;
    // False, the old name kept, for a name that would lead out of the project's directory:
    // empty, ".", "..", or holding '/' or '\'. At most 63 bytes are kept.
    bool SetAttachmentFolderName(std::string_view name);
    // The Project Information dialog; OK stores the project information. True when stored.
    bool EditProjectInfo();

    // ---- Creation ------------------------------------------------------------------------------

    // Creates a new project file at path and opens it: secured (1) a multi-user file with the
    // administrator "admin" logged in, else (0) a single-user file without log-in. Never
    // replaces a file: an existing path answers false and is left alone. Any failure after the
    // file was made undoes the log-in, closes the file and removes it, and answers false.
    bool CreateProject(const std::string& path, int16_t secured);
    // Opens an existing project file and binds the tables to it, reading the access control and
    // loading the users: no log-in, no settings, no windows. For tools and tests that need the
    // tables of a file without a session on it.
    DBStatus AttachFile(const std::string& path);

    // ---- Opening and closing ---------------------------------------------------------------------

    // Opens the project file at path: loads every table, logs a user in (userName and password,
    // when given, for an automatic log-in; else the log-in dialogs), brings an older file up to
    // date, re-opens the list windows and schedules the periodic work. True when the project is
    // open. A failure has told the user (or the user cancelled) and leaves no file open, no user
    // registered and no mail thread running.
    bool OpenProject(const std::string& path, std::optional<std::string_view> userName,
                     std::optional<std::string_view> password);
    bool OpenProjectFile(const std::string& path) {
        return OpenProject(path, std::nullopt, std::nullopt);
    }
    // Logs a user in through the access control and prepares the document for that user: 0
    // logged in, 1 the same user was logged in already, -1 not logged in.
    int16_t LogIn(std::optional<std::string_view> userName,
                  std::optional<std::string_view> password);
    // Re-opens the list windows that were open when a project last closed (the preference
    // WindowPos), then makes sure a list window is shown.
    void ReopenListWindows();
    // Shows the defect list when no list window is visible.
    void EnsureDefectListShown();
    // Shows the list window of kind: creates it the first time (restoring its placement), brings
    // an existing one to the front, or hides it from a user without the right to see its records.
    void ShowListWindow(ListWindowKind kind);
    // Turns a person into a customer (customer true) or a user, stored first: the person leaves
    // the lists of its old kind, loses its group, login name and password (a customer reports and
    // never logs in) and is written, posted as changed; only then it leaves its group's member
    // list (the group written and posted) and joins the lists of its new kind. A refused person
    // write makes the person what the file holds again, back in its lists and its group untouched;
    // a refused group write reloads the group. Answers the first refusal, or dbNoError.
    DBStatus ChangeCustomerMark(CUserRecord& person, bool customer);

    // ---- Group membership --------------------------------------------------------------------
    // A person's group id and its group's member list say the same thing twice; the saves of the
    // web's pages and of the desktop windows keep them in step through these two moves. Each
    // record they write is told with the caller's resort flag (NotifyUserChanged or
    // NotifyUserGroupChanged) and posted as changed under 'user' or 'ugrp' once. The first
    // write refused ends the move: that record is read again from the file and its status is
    // the answer; what was written before it stays. Steps already done are found done again,
    // so a retry after a refusal finishes the move. dbNoError when every write went through.

    // Reads a record of code again after its write was refused, so that the copy holds what
    // the file does; a read that fails leaves the copy as it was and is owed to the next look.
    void ReadAgainAfterRefusal(uint32_t code, CRecord& record);

    // After person was stored with a new group id, previousGroupId the group it had before
    // (0 none): the person leaves that group's member list, when it is a live group other than
    // the new one, and enters the list of its new group, when that is a live group. Nothing
    // when both ids name the same group.
    DBStatus MovePersonToGroup(CUserRecord& person, uint32_t previousGroupId, bool resort);
    // After group was stored with its member list: every live person it lists names it (leaving
    // the list of the live group it named before) and every live person that named it and is no
    // longer listed names no group (0).
    DBStatus SettleMembers(CUserGroupRecord& group, bool resort);
    // Marks the defects changed since the logged-in user's last log-in (a project command).
    void MarkDefectsSinceLastLogin();
    // Closes the project: stops the mail thread and keeps or drops unsent mail (kept without
    // asking when nobody can be asked), closes the record windows, stamps and posts the user's
    // log-out and logs out, remembers and closes the list windows, saves and deletes the web
    // sessions, closes the file and frees the tables, then the access control and project
    // information. The document is deleted afterwards, never reopened: only its destructor may
    // be called after Close.
    void Close();

    // ---- Periodic work and inter-user messages ---------------------------------------------------

    // The one-second tick's work while the periodic-work flag is set: each check that is due.
    void DoPeriodicWork();
    // Loads the records other stations added since the last look, and handles their messages.
    // Nothing in a single-user file. A look that took in everything the file told tells the
    // store so (CRecordStore::MarkChangesTakenIn): a deletion that must know what every defect
    // in the file names looks again only when another station wrote since. A read it could not
    // make is owed (see OweRead), and the look stays unfinished until it is made.
    void CheckForUpdates();
    // Imports the report files of the watched folder.
    void OnLookForFennickFiles();
    // The Create Release Notes command, run by the reports service; nothing without one.
    void CreateReleaseNotes();
    // Empties the POP3 mailbox into defects.
    void ImportMail();
    // Ends every web session idle for longer than the session timeout, last to first.
    void ExpireIdleSessions();
    // Ends one session: the user's log-out is stamped, stored and posted, the session leaves the
    // array, its user record is saved and it is deleted.
    void EndWebSession(IWebSession* session);
    // Acts on one message of another station; false for a kind this program does not know.
    // 1000 a defect was assigned to this user, 1001 a text of at most 8 bytes (up to its first
    // zero byte) shown in an alert, 1002 a record changed (read again and told on), 1003 a
    // record deleted (told to everything that shows it, then forgotten; the object lives until
    // the project closes), 1004 a record added (only a defect this station lacks is loaded; a
    // record of another table that it holds is marked new and shown in its list window).
    // Nothing it does is posted again.
    bool HandleUserMessage(const UserMessage& message);
    // Posts messageCode (1002 changed, 1003 deleted; any other code is refused with 1022) with
    // the table code and record id, both big-endian, in a multi-user project with a logged-in
    // user; 0 without posting otherwise. The code that stored the change calls it once.
    DBStatus PostRecordChange(uint32_t messageCode, uint32_t tableCode, uint32_t recordId);

    // The project commands the document carries: id, handler, the test that enables it and,
    // for a command whose menu item names what it will do, the item's text now (null: the
    // menu's own text stays).
    struct Command {
        uint32_t id;
        void (CDBDoc::*handler)();
        bool (CDBDoc::*enabled)() const;
        const char* (CDBDoc::*text)() const = nullptr;
    };
    static std::span<const Command> Commands();
    // Whether the access control is in multi-user mode (the enable test of the file check).
    bool IsMultiUserMode() const { return AccessIsMultiUser(); }
    bool AlwaysEnabled() const { return true; }
    // The exchange and mail commands, each around one dialog of the mail exchange: Import (the
    // dialog does the whole import), Export of the defect table without a record list, Customize
    // Fennick, the e-mail templates, and Send Mail, offered while MAPI or SMTP mail is enabled:
    // the chosen ids that still name a user or customer get the message from the logged-in user,
    // and the queued mail is delivered once.
    void OnImport();
    void OnExport();
    void OnCustomizeFennick();
    void OnEditMailTemplates();
    void OnSendMail();
    bool MaySendMail() const;
    // The show commands of the customer, user, user group and filter lists (ShowListWindow); the
    // tool-bar twins are enabled by the right to see the list's records.
    void OnShowCustomerList() { ShowListWindow(ListWindowKind::kCustomers); }
    void OnShowUserList() { ShowListWindow(ListWindowKind::kUsers); }
    void OnShowUserGroupList() { ShowListWindow(ListWindowKind::kUserGroups); }
    void OnShowFilterList() { ShowListWindow(ListWindowKind::kFilters); }
    bool MayViewCustomers() const { return HoldsRight(57); }
    bool MayViewUsers() const { return HoldsRight(6); }
    bool MayViewUserGroups() const { return HoldsRight(10); }
    bool MayViewFilters() const { return HoldsRight(19); }
    // Whether the logged-in user holds right; false without an access control.
    bool HoldsRight(int16_t right) const;
    // View > Test Configurations (always offered) and its tool-bar button (offered with the right
    // to view test configurations): the test configuration list.
    void ShowTestConfigList() { ShowListWindow(ListWindowKind::kTestConfigs); }
    bool MayViewTestConfigs() const;
    // View > Defect List (always offered) and its tool-bar button (offered with the right to view
    // defects): the defect list, hidden from a user without that right.
    // The defect list command: shows the list; with Shift held the shown list is filled again
    // with the deleted defects among the others.
    void ShowDefectList();
    bool MayViewDefects() const;
    // View > Workbook and its tool-bar button, offered to every user.
    void ShowWorkbook() { ShowListWindow(ListWindowKind::kWorkbook); }
    // New > Defect (offered with the right to add defects): the defect window in add mode, with
    // nothing to step through.
    void OnNewDefect();
    bool MayAddDefects() const;
    // New > To Do Task (always offered): the to-do window in add mode, giving its tasks kind 2.
    void OnNewTask();
    // New > User Group (offered with right 9) and New > Test Config (right 14): their windows in
    // add mode.
    void OnNewUserGroup();
    bool MayAddUserGroups() const { return HoldsRight(9); }
    void OnNewTestConfig();
    bool MayAddTestConfigs() const { return HoldsRight(14); }
    // New > User (offered with right 5) and New > Customer (right 56): their windows in add mode.
    void OnNewUser();
    bool MayAddUsers() const { return HoldsRight(5); }
    void OnNewCustomer();
    bool MayAddCustomers() const { return HoldsRight(56); }
    // Opens the kind's window in add mode with nothing to step through (taskKind for to-do
    // windows only).
    void OpenNewRecordWindow(RecordWindowKind kind, int16_t taskKind = 0);
    // New > Filter (offered with the right to add filters): the filter window in add mode.
    void OnNewFilter();
    bool MayAddFilters() const { return HoldsRight(18); }
    // A new report definition window of kind (1 detail, 2 distribution, 3 list, 4 trend) in add
    // mode, through the reports service; nothing without one.
    void NewReport(ReportKind kind);
    // New > Detail, Distribution, Trend and List Report (offered with the right to add reports).
    void OnNewDetailReport() { NewReport(ReportKind::kDetail); }
    void OnNewDistributionReport() { NewReport(ReportKind::kDistribution); }
    void OnNewTrendReport() { NewReport(ReportKind::kTrend); }
    void OnNewListReport() { NewReport(ReportKind::kList); }
    bool MayAddReports() const { return HoldsRight(22); }
    // View > Reports (always offered) and its tool-bar button (offered with the right to view
    // reports): the report list.
    void ShowReportList() { ShowListWindow(ListWindowKind::kReports); }
    bool MayViewReports() const { return HoldsRight(23); }

    // ---- Project commands: records and finding (DBDocCommands.cpp) -------------------------------

    // The Project Information dialog (EditProjectInfo); right 27.
    void OnProjectInfo() { EditProjectInfo(); }
    bool MayChangeProjectInfo() const { return HoldsRight(27); }
    // Log In: the log-in dialogs for another user; once one is logged in, the marks since that
    // user's last log-out, every open list window takes the user's settings (defects,
    // customers, users, user groups, test configurations, filters, reports, workbook), and with
    // AutoLogin the user's login becomes the remembered one. The same user again changes
    // nothing. Offered in multi-user mode.
    void OnLogIn();
    // Set Password: the access control's password change.
    void OnSetPassword();
    // Go To: the number asked for (the last one asked shown again); 0 plays kAsteriskSound, a
    // number the user may not see (missing, deleted-marked, another reporter's for a user
    // limited to own defects, outside the group's filter) shows "Defect number %d does not
    // exist.". A found defect opens to edit with right 3, else to view.
    void OnGoToDefect();
    // Find: the defects of the open defect list (else every defect) whose summary or
    // description holds the text and that the user may see; they are selected in the defect
    // list, or opened to view or to edit (view without right 3). Nothing found, or an empty
    // text, plays kExclamationSound. Both Find commands need right 2.
    void OnFindDefects();
    // Defect Numbering: the numbering flags and the next number as the file holds them; right
    // 64. Where they cannot be read, the user is told why and no dialog opens. Only the flags
    // the user changed are stored, onto the set the file holds then. A next number at or
    // below the highest number of a defect the file holds (read under the lock that writes the
    // counter) is refused with a message, the counter kept. Where those numbers cannot be read,
    // or the counter cannot be written (its lock held elsewhere), the user is told and the
    // dialog comes back with the values entered. No box is shown while the file is held.
    void OnDefectNumbering();
    bool MayNumberDefects() const { return HoldsRight(64); }
    // A test-only seam: when set, Defect Numbering calls it right before each look at the other
    // stations' news (false) and right after it (true), before it takes the file to store the
    // counter, so that a test can act as another station in those moments. Empty removes it.
    void SetNumberingLookHook(std::function<void(bool looked)> hook) {
        numberingLook_ = std::move(hook);
    }
    // Makes a record the merge stored under id known (ProjectMerge.h): replaced, a record this
    // document holds is read again, told as changed and posted once; else a new one is loaded
    // and shown as added by another station. Nothing for a code that is no table here.
    void AdoptMergedRecord(uint32_t code, uint32_t id, bool replaced);
    // Merge Records: the Merge Data From File dialog; right 36, and refused while another user
    // is registered in a multi-user file.
    void OnMergeRecords();
    bool MayMergeRecords() const { return HoldsRight(36); }
    // Active Users: the web server's dialog; right 30 in multi-user mode.
    void OnActiveUsers();
    bool MayListActiveUsers() const { return AccessIsMultiUser() && HoldsRight(30); }
    // The sounds the commands play for nothing found: ids of the program's own, without a sound
    // of their own.
    static constexpr int kAsteriskSound = 9001;
    static constexpr int kExclamationSound = 9002;
    // The sound of new defects since the last log-in.
    static constexpr int kNewDefectsSound = 201;
    // What Go To and Find show when the dialogs open next: the last values asked for, for as
    // long as the program runs.
    static int32_t& LastGoToNumber();
    static FindDefectsChoice& LastFindChoice();

    // ---- Project commands: exchange (DBDocCommands.cpp) -------------------------------------------

    // Import Mail Now: the mailbox's import at once (ImportMail); offered while the import is on.
    void OnImportMailNow() { ImportMail(); }
    bool MayImportMailNow() const { return const_cast<CDBDoc*>(this)->GetPop3ImportOn(); }
    // Load Fennick Files: each report file chosen becomes a new defect; then the defect list
    // refreshes and the mail the imports queued is delivered once.
    void OnLoadFennickFiles();

    // ---- Project commands: maintenance (DBDocMaintenance.cpp) ------------------------------------

    // Backup: a save dialog proposing the project's name with ".bak", then the store's copy.
    void OnBackupProject();
    bool MayBackUp() const { return HoldsRight(48); }
    // Compact: refused while another user is registered; every deleted-marked record of the
    // record tables is deleted first (the first failure is shown and stops it), then the store
    // compacts the file.
    void OnCompactProject();
    bool MayCompact() const { return HoldsRight(36); }
    // Attachment Settings: refused while another user is registered; the record windows'
    // attachment settings dialog, then the moves of AttachmentMoves.h. See AttachmentMoves.cpp
    // for the order in which files, defects and settings change.
    void OnAttachmentSettings();
    bool MayChangeAttachmentSettings() const { return HoldsRight(60); }
    // Single- and multi-user: see the .cpp for the order in which the file changes.
    void OnToggleMultiUser();
    // Multi-user: right 61; single-user: always.
    bool MayToggleMultiUser() const { return !AccessIsMultiUser() || HoldsRight(61); }
    const char* ToggleMultiUserText() const;
    // Project Template: a save dialog for a file that must not exist yet, then
    // SaveProjectTemplate; a failure is shown.
    void OnSaveProjectTemplate();
    bool MaySaveTemplate() const { return HoldsRight(67); }
    // Writes a copy of the project with every table but its defects, attachments and messages,
    // and counters 5 to 7 at 0, into a new file at path, under this file's exclusive access.
    // Never replaces a file: one at path (made even after the check) answers 1004. A failure
    // removes what was made. 0 or the store's status.
    DBStatus SaveProjectTemplate(const std::string& path);
    // The eight pick-list editors (ConfigureListItems); right 29. A confirmed one refreshes the
    // defect list, re-sorted.
    void OnEditTypeNames();
    void OnEditResolutionNames();
    void OnEditPriorityNames();
    void OnEditSeverityNames();
    void OnEditProductNames();
    void OnEditComponentNames();
    void OnEditReproducibleNames();
    void OnEditDispositionNames();
    bool OnUpdateSetupLists() const { return HoldsRight(29); }
    // The set-up of one pick list: refused with a message (2) while another user is registered
    // in a multi-user file; else the record windows' Set Up dialog, 1 when it was closed with
    // Close.
    int ConfigureListItems(uint32_t fieldId, uint32_t listCode, const char* title,
                           const char* noun, bool mayBecomeEmpty, bool reassignOnDelete);
    // The defects for the clipboard, in their order: their count, then for each the record id,
    // summary, type, priority, product, component, reference, severity, date entered and the
    // name of who entered it (big-endian; texts as short strings). What the defect list's Copy
    // writes.
    static void WriteDefectsForClipboard(CFileStream& file, std::span<CRecord* const> defects);
    // Whether more than this station's user is registered in a multi-user file.
    bool OthersRegistered();

    // ---- Settings records (misc 1 to 4, 8) -----------------------------------------------------
    // The writers marked "throws" throw the store's status as DBStatus.

    // Puts the mirrored project word back into the project information and replaces 'misc' 2.
    // Throws.
    void SaveProjectInfo();
    // Every writer of the project information goes through here: under one exclusive access it
    // reads the stored record into the document's copy, lets change set the writer's own fields
    // and stores it, so an edit another station stored meanwhile is kept rather than overwritten
    // by this station's older copy. Answers the first failing status; after a failed write the
    // document's copy is read back from the record, which is as it was.
    DBStatus UpdateProjectInfo(const std::function<void(CProjectInfo&)>& change);
    // "Error <status> occured while saving the project settings."
    static std::string SettingsStoreFailureText(DBStatus status);
    // Multi-user mode: the logged-in user's list settings and report fonts (nothing without a
    // user). Single-user mode: 'misc' 3. A record that is missing, of the older raw form or
    // damaged by its own bytes (checksum, header) throws 1012; a read that failed throws its
    // status, so that no caller takes it for a missing record and stores defaults over it.
    void LoadUserSettings();
    // Multi-user mode: into the logged-in user's record, which is stored and posted (nothing
    // without a user; the record keeps its own alert options, which the Options sheet edits).
    // Single-user mode: replaces or puts 'misc' 3. Throws.
    void SaveUserSettings();
    // Single-user mode: stores the current settings as a new 'misc' 3. Throws.
    void AddDefaultUserSettings();
    // 'misc' 4 into the project copies: 0, the copies kept, when it is missing or damaged by
    // its own bytes; a read that failed answers its status and keeps the copies as they were.
    DBStatus LoadMailImportSettings();
    // Replaces or puts 'misc' 4; answers the store's status.
    DBStatus SaveMailImportSettings();
    // 'misc' 8, the numbering flags, as LoadMailImportSettings reads 'misc' 4.
    DBStatus LoadDefectNumberingSettings();
    // Replaces or puts 'misc' 8; answers the store's status.
    DBStatus SaveDefectNumberingSettings();

    // The list settings of the project, or of the logged-in user in multi-user use.
    const UserListSettings& GetUserSettings() const { return settings_.list; }
    // When id differs from the settings' filter: takes it and saves the settings. A store
    // failure keeps the value in memory and is answered, with no message.
    DBStatus SetDefectListFilter(uint32_t id);
    // Sets the user's order (multi-user mode) and always the project copy; a change refreshes and
    // re-sorts every open list window and repaints every record window. Store failures as
    // SetDefectListFilter.
    DBStatus SetNameOrder(int16_t order);
    // The logged-in user's option in multi-user mode, else the project copy.
    bool DoubleClickEdits();
    // Multi-user mode with a user: the user's record takes the flag and is stored; the
    // project copy always takes it. Store failures as SetDefectListFilter.
    DBStatus SetDoubleClickEdits(bool edits);

    // Every store of the logged-in user's own record (the list settings, the name order, the
    // double-click option, the Options sheet) is posted to the other stations as a change of
    // that user: a station that kept its older copy would write the user whole with it the next
    // time it stores the user (an administrator's rename, a group move, a merge), and so undo
    // the setting. While a batch lives those stores wait, so a caller that changes several
    // settings at once stores the record once and posts it once:
    //
    //   CDBDoc::OwnUserBatch batch(document);
    //   document.SetDoubleClickEdits(edits);
    //   document.SetNameOrder(order);
    //   user->SetMailFilterId(filter);               // in memory only
    //   if (batch.End() != dbNoError) ...            // one store, one 1002 'user'
    class OwnUserBatch {
    public:
        explicit OwnUserBatch(CDBDoc& document) : document_(document) { ++document_.ownUserHeld_; }
        // Ends the batch unless End did.
        ~OwnUserBatch() { End(); }
        OwnUserBatch(const OwnUserBatch&) = delete;
        OwnUserBatch& operator=(const OwnUserBatch&) = delete;
        // Stores the logged-in user's record and posts it, once, when this ends the outermost
        // batch, whatever the batch changed; the status of the store (0 without a user, for an
        // inner batch and for a second End).
        DBStatus End();

    private:
        CDBDoc& document_;
        bool ended_ = false;
    };

    // The mail import: the logged-in user's settings when the file is multi-user (without a
    // user: off, interval choice 10, acknowledgement and sequence number on, the project's
    // texts), else the project copies.
    bool GetPop3ImportOn();
    void SetPop3ImportOn(bool on) { mailImport_.importOn = on; }
    std::string GetPop3Host();
    std::string GetPop3Account();
    std::string GetPop3Password();
    // The project copies, at most 63 bytes each.
    void SetPop3Host(std::string_view text);
    void SetPop3Account(std::string_view text);
    void SetPop3Password(std::string_view text);
    // An index into MailImportInterval, 0..10.
    int16_t GetMailImportInterval();
    void SetMailImportInterval(int16_t choice);
    bool GetAckMailSubmitter();
    void SetAckMailSubmitter(bool on) { mailImport_.ackMailSubmitter = on; }
    bool GetAssignMailImportSeqNum();
    void SetAssignMailImportSeqNum(bool on) { mailImport_.assignImportSequenceNumber = on; }

    // The three report fonts: list reports, detail reports, distribution and trend reports.
    void SetReportFonts(const std::array<ReportFont, 3>& fonts) { settings_.fonts = fonts; }
    const std::array<ReportFont, 3>& GetReportFonts() const { return settings_.fonts; }
    // The font of a report kind (1 detail, 2 distribution, 3 list, 4 trend); another kind gives
    // an empty name and size 10.
    ReportFont GetReportFont(int16_t kind) const;
    // GetReportFont as the pages select it; an empty name or a size below 1 takes the report
    // default of IDBDoc.
    platform::DeviceFont GetReportDeviceFont(int16_t kind) override;

    const DefectNumberingSettings& GetNumbering() const { return numbering_; }
    void SetNumbering(const DefectNumberingSettings& numbering) { numbering_ = numbering; }

    // After the Options sheet was confirmed: the options node broadcasts, the list windows
    // re-font their buttons (redrawAll: the defect list redraws every row), the check intervals
    // are taken again from the preferences and the settings are saved (the mail import's project
    // copies only in a single-user file, the one whose sheet shows them). Answers the first
    // store failure, with no message; the rest still runs.
    DBStatus ApplyOptions(bool redrawAll);

    // ---- Counters (misc 5 to 7) ----------------------------------------------------------------

    // The 4-byte big-endian value of a record; the store's status, value 0 on failure (1011 for
    // a record that is not 4 bytes long). Without an open file 1013, as for the other counter
    // operations.
    DBStatus ReadCounter(uint32_t code, uint32_t id, uint32_t& value);
    // Stores value under the exclusive access and the logged-in user's record lock; a record
    // lock another station holds is answered at once (1001).
    DBStatus WriteCounter(uint32_t code, uint32_t id, uint32_t value);
    // Takes the next value of a counter for this station alone; value 0 on failure. 1001 when
    // its record lock stays held by another station. written, when given, gets the value the
    // counter record took in the file, also when the operation failed after that write stood
    // (the end of its bracket failed): 0 when none, so that a caller can give it back.
    DBStatus IncrementCounter(uint32_t code, uint32_t id, uint32_t& value, uint32_t* written = nullptr);
    // The next import sequence number; 0 when it cannot be taken.
    uint32_t NextImportSequenceNumber();
    // Gives back value, taken from a counter by IncrementCounter and not used, where the counter
    // still holds it (nobody took a value since): the counter goes back to value - 1. dbNoError
    // also when another value was taken since and the counter stays (value is then skipped).
    DBStatus GiveBackCounter(uint32_t code, uint32_t id, uint32_t value);

    // ---- Change notices --------------------------------------------------------------------------
    // A null record reaches nobody who would read it: the refreshes, the re-sort and the
    // broadcast still run, rows, the to-do list, the filter choice and the sessions are skipped.
    // A null deletion skips the windows but still broadcasts and tells the sessions.

    void NotifyDefectAdded(CRecord* defect);
    // flag is not used.
    void NotifyDefectChanged(CRecord* defect, int32_t flag);
    void NotifyUserChanged(CRecord* user, bool resort);
    void NotifyUserGroupAdded(CRecord* group);
    void NotifyUserGroupChanged(CRecord* group, bool resort);
    void NotifyTestConfigAdded(CRecord* config);
    void NotifyTestConfigChanged(CRecord* config, bool resort);
    void NotifyFilterAdded(CRecord* filter);
    // A filter carrying the deleted mark is told as removed; when it is the defect list's
    // filter, the settings' filter becomes 0.
    void NotifyFilterChanged(CRecord* filter, bool resort);
    void NotifyReportAdded(CRecord* report);
    void NotifyReportChanged(CRecord* report, bool resort);
    void NotifyTaskAdded(CRecord* task);
    void NotifyTaskChanged(CRecord* task);

    // ---- List windows and web sessions -----------------------------------------------------------

    // The open list window of a kind, null when it is closed. The window framework owns it.
    IRecordListFrame* GetListFrame(ListWindowKind kind) const;
    void SetListFrame(ListWindowKind kind, IRecordListFrame* frame);
    // A defect about to be deleted loses its mirror item in the to-do list: through the workbook
    // window when it is open, else from the task table. Nothing for null.
    void RemoveDefectTask(CRecord* defect);

    // Appends a session; the document owns it until it ends or the project closes.
    void AddWebSession(std::unique_ptr<IWebSession> session);
    const std::vector<std::unique_ptr<IWebSession>>& WebSessions() const { return sessions_; }
    // Takes a session out of the array and hands it to the caller; null when it is not there.
    std::unique_ptr<IWebSession> RemoveWebSession(IWebSession* session);
    // The number the next session gets; counts from 1.
    int32_t TakeSessionNumber() { return nextSessionNumber_++; }
    // The preference UserTimeout in seconds.
    int32_t SessionTimeout() const { return sessionTimeout_; }
    // What the request server keeps about the open project besides its sessions. The document
    // only holds it, and lets it go when the project closes or the document ends.
    std::shared_ptr<void>& WebServerState() { return webServerState_; }
    // What the imports of mail and report files into the open project could not take back, for
    // the next import of this project to remove. The document only holds it, and lets it go
    // when the project closes or the document ends.
    std::shared_ptr<void>& ImportLeftovers() { return importLeftovers_; }

    // ---- Periodic times (seconds of the clock's ticks; 0: due) -----------------------------------

    struct PeriodicTimes {
        int32_t databaseCheckInterval = -1;  // -1 never
        uint64_t nextDatabaseCheck = 0;
        int32_t fennickCheckInterval = -1;
        uint64_t nextFennickCheck = 0;
        int32_t mailImportInterval = -1;
        uint64_t nextMailImport = 0;
        uint64_t nextSessionExpiry = 0;
        // The periodic work runs only while set.
        bool periodicWork = false;
    };
    const PeriodicTimes& Periodic() const { return periodic_; }
    PeriodicTimes& Periodic() { return periodic_; }
    // Now, in the seconds of the periodic times.
    uint64_t NowSeconds() const;

    // The file's table directory as this program last looked at it.
    const TableDirectory& DirectorySnapshot() const { return directorySnapshot_; }
    void SetDirectorySnapshot(const TableDirectory& directory) { directorySnapshot_ = directory; }

    // Copied from the project information when the project opens and put back before each store
    // of it.
    int32_t MirroredProjectWord() const { return mirroredProjectWord_; }
    void SetMirroredProjectWord(int32_t word) { mirroredProjectWord_ = word; }

    // The two option words the defect windows read: 0 and 1, never changed.
    int32_t OptionWord1() const { return optionWord1_; }
    int32_t OptionWord2() const { return optionWord2_; }

    // Broadcasts 1600 after the options changed.
    CViewNotifier& OptionsNode() { return optionsNode_; }

private:
    // Builds the members; the constructor's last step.
    void Init();
    // The seconds between two looks at the file (or, fennick, at the Fennick folder) that the
    // preferences ask for; -1 never.
    static int32_t CheckSeconds(bool fennick);
    // Binds every table object and pick list to store (null detaches).
    void BindTables(CRecordStore* store);
    // The steps of CreateProject after the file was made; false at the first failure.
    bool BuildNewProject(int16_t secured);
    // Undoes a creation that failed after the file was made.
    void AbandonCreation(const std::string& path, const platform::FileIdentity& identity);
    // Stores the project's administrator: "Project Admin", logging in as "admin" with password,
    // put in a new "Administration" group unless the project has a group of that name already.
    // Answers the stored user, or nullptr when the user cannot be made (nothing stored then); a
    // write that fails throws its status. With announce, each record is shown in the open lists
    // and told to the web sessions as it is stored.
    CUserRecord* AddAdministrator(const std::string& password, bool announce);
    // The steps of OpenProject from reading the settings records to the counters: loads every
    // table, logs the user in and brings an older file up to date. Throws the status that ends
    // the opening (2: cancelled, or the user was told already).
    void LoadProjectFile(const std::string& path, std::optional<std::string_view> userName,
                         std::optional<std::string_view> password);
    // Creates table code under name when the file lacks it. Throws.
    void EnsureTable(uint32_t code, const char* name);
    // Makes or loads the pick lists and tables older files lack. Throws.
    void RepairOlderLayout(uint16_t infoVersion);
    // Puts the counters ('misc' 5 to 7) a file lacks, and reads or writes the numbering
    // settings. Throws.
    void PutMissingCounters();
    // The last steps of OpenProject: windows, schedules, the defect rewrite and the mail.
    // mailStarted tells whether it started the mail thread.
    void FinishOpening(bool rewriteDefects, bool& mailStarted);
    // Stores every defect again in the current layout, with a status window.
    void RewriteAllDefects();
    // Undoes an opening that failed after the file was opened: leaves no user registered, no
    // mail thread it started, no list window and no file open.
    void AbandonOpen(bool mailStarted);
    // Keeps the kinds of the list windows, bottom to top, in the preference WindowPos.
    void RememberListWindows();
    // Closes every list window the document holds (each stores its placement) and clears the
    // pointers.
    void CloseListWindows();
    // Stores a memory stream as a 'misc' record: replaced when present, else put under id.
    DBStatus PutMiscRecord(uint32_t id, const std::vector<uint8_t>& body);
    // The logged-in user; null without one.
    CUserRecord* CurrentUser() const;
    // Stores the logged-in user's record and, stored, posts it (1002 'user'); 0 without a
    // user. Inside an OwnUserBatch nothing: the batch's end stores.
    DBStatus StoreOwnUser();
    // Whether the access control is in multi-user mode.
    bool AccessIsMultiUser() const;
    // Tells every web session of a change, first to last.
    void TellSessionsAdded(uint32_t code, CRecord* record);
    void TellSessionsChanged(uint32_t code, CRecord* record);
    void TellSessionsDeleted(uint32_t code, CRecord* record);
    // The document's own reaction when the filter in use goes.
    void ForgetDeletedFilter(CRecord* filter);
    // The list frame slot of a kind.
    IRecordListFrame*& FrameSlot(ListWindowKind kind);

    // While one lives nothing is posted to the other stations. Change notices and the handling
    // of another station's message run inside one: the change they pass on was posted once by
    // the code that stored it, and posting it again would echo between stations without end.
    class PostingHold {
    public:
        explicit PostingHold(CDBDoc& document) : document_(document) { ++document_.postingHeld_; }
        ~PostingHold() { --document_.postingHeld_; }
        PostingHold(const PostingHold&) = delete;
        PostingHold& operator=(const PostingHold&) = delete;

    private:
        CDBDoc& document_;
    };

    // Stores what the Defect Numbering dialog chose, where shown is what it showed: only the
    // flags the user changed go onto the set the file holds, read afresh under the file's
    // exclusive access. stored is the next number the file held when the dialog first opened.
    // True when the next number was refused and the dialog is to be shown again.
    bool StoreDefectNumbering(const DefectNumberingChoice& shown,
                              const DefectNumberingChoice& choice, uint32_t stored);
    // Under the file's exclusive access: reads 'misc' 8 afresh, sets on it the flags choice
    // changed from shown and stores it when that changed it. The first failing status; after a
    // failure the document holds the set as read, or as it was when the read failed.
    DBStatus StoreNumberingFlags(const DefectNumberingChoice& shown,
                                 const DefectNumberingChoice& choice);
    // Shows indexed text 22900/index and answers true when OthersRegistered.
    bool OthersRegisteredRefusal(int index);
    // One pick-list editor: ConfigureListItems, and a confirmed one refreshes the defect list.
    void EditListNames(uint32_t fieldId, uint32_t listCode, const char* title, const char* noun,
                       bool mayBecomeEmpty, bool reassignOnDelete);

    // The periodic file check's parts (DBDocPeriodic.cpp).
    // Loads the records another station added to the table of code with ids from firstId up to
    // endId - 1 that the table does not hold yet: only ids the file's index holds are tried, so
    // an absurd next id costs one walk of the index. True when one is a defect assigned to the
    // logged-in user. indexRead false: the index could not be read and nothing was loaded.
    bool LoadAddedRecords(uint32_t code, uint32_t firstId, uint32_t endId, bool& indexRead);
    // Reads and handles every unread message; false when a failure left some unread.
    bool ReadUserMessages();
    // A read of a record that failed, not for want of the record, where this station was to
    // take in what another station stored: a record it lacks (reload false) or holds (reload
    // true, read again into it and told as changed). Owed reads are made again at the end of
    // every look (a deletion's too), which stays unfinished while one is left. Only "no such
    // record" (1012) leaves nothing owed; a damaged record (1036, 1037) is passed over and the
    // user told which.
    void OweRead(uint32_t code, uint32_t id, bool reload, DBStatus status);
    // Makes the owed reads again; alert becomes true for a defect loaded assigned to the
    // logged-in user. False when one is left owed.
    bool MakeOwedReads(bool& alert);
    // Tells the user, once for each record, that it cannot be read and why.
    void TellUnreadable(uint32_t code, uint32_t id, DBStatus status);
    // Loads one record another station stored, owing the read when it fails; the record
    // (adopted as added by another station) or null.
    CRecord* LoadOrOwe(CRecordTable& table, uint32_t code, uint32_t id);

    // The parts of handling another station's message (DBDocMessages.cpp).
    // Makes a record just loaded from the file known here: new mark, its list window, the web
    // sessions, and for a defect the to-do list. True for a defect assigned to the logged-in
    // user, which then carries its assigned-to-me flag.
    bool AdoptLoadedRecord(uint32_t code, CRecord* record);
    // Tells the logged-in user of a new assignment: the shell's alert while the program is in
    // the background, else the assignment sound.
    void AlertAssignment();
    // Whether a defect is assigned to the logged-in user (never without one).
    bool IsAssignedToCurrentUser(const CRecord* defect);
    // The list window that shows the records of a table code; null for other codes.
    IRecordListFrame* ListFrameOfTable(uint32_t code, const CRecord* record) const;
    void HandleRecordChanged(uint32_t code, uint32_t id);
    // Reads a record another station changed again into this station's copy and tells
    // everything that shows it; a read that fails is owed (OweRead), the copy left as it was
    // and untold.
    void ReloadChangedRecord(uint32_t code, CRecordTable& table, CRecord& record);
    void HandleRecordDeleted(uint32_t code, uint32_t id);
    void HandleRecordAdded(uint32_t code, uint32_t id);

    platform::Clock& clock_;

    // List windows, null when closed; the window framework owns them.
    IRecordListFrame* defectList_ = nullptr;
    IRecordListFrame* testConfigList_ = nullptr;
    IRecordListFrame* userList_ = nullptr;
    IRecordListFrame* userGroupList_ = nullptr;
    IRecordListFrame* filterList_ = nullptr;
    IRecordListFrame* reportList_ = nullptr;
    IRecordListFrame* workbook_ = nullptr;
    IRecordListFrame* customerList_ = nullptr;

    std::unique_ptr<CDefectTable> defects_;
    std::unique_ptr<CUserTable> users_;
    std::unique_ptr<CUserGroupTable> userGroups_;
    std::unique_ptr<CSystemTable> testConfigs_;
    std::unique_ptr<CFilterTable> filters_;
    std::unique_ptr<CRecordTable> reports_;
    std::unique_ptr<CTaskTable> tasks_;
    std::unique_ptr<CRecordStore> store_;
    std::unique_ptr<CAccessControl> accessControl_;
    std::unique_ptr<CProjectInfo> projectInfo_;
    std::string path_;
    // In the order of kPickListCodes.
    std::array<std::unique_ptr<CListItemTable>, 9> pickLists_;
    TableDirectory directorySnapshot_;

    // The list settings, report fonts, name order and double-click option: the project's, or
    // the logged-in user's in multi-user use.
    ProjectUserSettings settings_;
    int32_t mirroredProjectWord_ = 0;
    CViewNotifier optionsNode_;
    MailImportSettings mailImport_;
    DefectNumberingSettings numbering_;
    PeriodicTimes periodic_;

    std::vector<std::unique_ptr<IWebSession>> sessions_;
    std::shared_ptr<void> webServerState_;
    std::shared_ptr<void> importLeftovers_;
    int32_t sessionTimeout_ = 600;
    int32_t nextSessionNumber_ = 1;
    int32_t optionWord1_ = 0;
    int32_t optionWord2_ = 1;

    // The innermost CViewerScope's test; null: the access control answers.
    const ViewerRightsTest* viewerRights_ = nullptr;

    // How many PostingHold scopes are open.
    int postingHeld_ = 0;
    // How many OwnUserBatch scopes are open.
    int ownUserHeld_ = 0;
    // The last file check could not read everything it should (the directory, or messages
    // after a failure): the next one looks at the file even when its change counter stayed.
    bool recheckFile_ = false;
    // The reads a look owes (OweRead), in the order they failed; one entry per record.
    struct OwedRead {
        uint32_t code;
        uint32_t id;
        bool reload;
        DBStatus status;  // why the last try failed
    };
    std::vector<OwedRead> owedReads_;
    // The records the user was told cannot be read (TellUnreadable): each is told once.
    std::vector<std::pair<uint32_t, uint32_t>> toldUnreadable_;
    // SetNumberingLookHook.
    std::function<void(bool looked)> numberingLook_;
};
