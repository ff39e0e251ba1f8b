// The periodic work: the file check, the imports and the end of idle web sessions.
//
// Every time here is a second of the clock's monotonic ticks, so moving the wall clock (by hand
// or for daylight saving) neither ends every session at once nor holds a check back.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/containers/Messages.h"
#include "core/services/IRecordWindows.h"
#include "core/services/Services.h"
#include "core/services/Shell.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "platform/Sound.h"
#include "records/defects/DefectTable.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint32_t kMessagesCode = FourCharCode("msgs");
constexpr uint32_t kUserCode = FourCharCode("user");

// The sound after Fennick files were imported.
constexpr int kFennickSound = 128;

// A next time of 0 is due at once; a time equal to now has come.
bool IsDue(uint64_t next, uint64_t now) { return next <= now; }

// The tables whose new records the file check loads, each with its list window.
bool IsWatchedTable(uint32_t code) {
    switch (code) {
        case FourCharCode("dfct"):
        case FourCharCode("dflt"):
        case FourCharCode("rprt"):
        case FourCharCode("scfg"):
        case FourCharCode("task"):
        case FourCharCode("ugrp"):
        case FourCharCode("user"):
            return true;
        default:
            return false;
    }
}

// The directory entry of a table code (the first free one for kFreeCode), or null.
TableEntry* EntryOf(TableDirectory& directory, uint32_t code) {
    for (TableEntry& entry : directory.entries) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

// A step of the periodic work may show a dialog, and the ticks that arrive meanwhile find the
// periodic work switched off, so no step runs inside another, however the step was started
// (by the tick or by a command).
class PeriodicPause {
public:
    explicit PeriodicPause(CDBDoc::PeriodicTimes& times)
        : times_(times), saved_(times.periodicWork) {
        times_.periodicWork = false;
    }
    ~PeriodicPause() { times_.periodicWork = saved_; }
    PeriodicPause(const PeriodicPause&) = delete;
    PeriodicPause& operator=(const PeriodicPause&) = delete;

private:
    CDBDoc::PeriodicTimes& times_;
    bool saved_;
};

// now plus an interval; an interval of -1 (never) leaves the time as it was.
void Schedule(uint64_t& next, uint64_t now, int32_t interval) {
    if (interval >= 0) next = now + uint64_t(interval);
}

}  // namespace

// ---- The one-second tick -------------------------------------------------------------------------

void CDBDoc::DoPeriodicWork() {
    if (!periodic_.periodicWork || store_ == nullptr || !store_->IsOpen()) return;
    periodic_.periodicWork = false;
    const uint64_t now = NowSeconds();

    if (IsDue(periodic_.nextDatabaseCheck, now) && IsMultiUser()) CheckForUpdates();
    if (IsDue(periodic_.nextFennickCheck, now) && periodic_.fennickCheckInterval != -1) {
        OnLookForFennickFiles();
    }
    if (IsDue(periodic_.nextMailImport, now) && periodic_.mailImportInterval != -1 &&
        GetPop3ImportOn()) {
        ImportMail();
    }
    if (IsDue(periodic_.nextSessionExpiry, now)) ExpireIdleSessions();

    periodic_.periodicWork = true;
}

// ---- The file check ------------------------------------------------------------------------------

void CDBDoc::CheckForUpdates() {
    if (!IsMultiUser()) return;
    PeriodicPause pause(periodic_);

    // What a failed write left owed (a record lock this station could not free) would keep the
    // other stations waiting until this one writes again: paid here, where nothing else writes.
    store_->PayWhatIsOwed();

    const bool recheck = recheckFile_ || !owedReads_.empty();
    recheckFile_ = false;
    if (store_->HasDatabaseChanged() || recheck) {
        bool alert = false;
        if (store_->ReadTableDirectory() != dbNoError) {
            // The file's counter has moved on already: without this the next check would find
            // nothing changed and never look again.
            recheckFile_ = true;
        } else {
            // A copy: loading records and reading messages read the store's directory again.
            const TableDirectory file = store_->Directory();
            for (const TableEntry& entry : file.entries) {
                if (entry.IsFree()) continue;
                TableEntry* seen = EntryOf(directorySnapshot_, entry.code);
                // A table made since the last look is new from its first record.
                const uint32_t seenNextId = seen != nullptr ? seen->nextId : 1;
                if (entry.nextId <= seenNextId) continue;

                if (entry.code == kMessagesCode) {
                    if (!ReadUserMessages()) {
                        // Left unread: the next check reads on from the same place.
                        recheckFile_ = true;
                        continue;
                    }
                } else if (IsWatchedTable(entry.code)) {
                    bool indexRead = true;
                    if (LoadAddedRecords(entry.code, seenNextId, entry.nextId, indexRead)) {
                        alert = true;
                    }
                    if (!indexRead) {
                        // Left unloaded: the next check looks at the same range again.
                        recheckFile_ = true;
                        continue;
                    }
                }
                if (seen == nullptr) seen = EntryOf(directorySnapshot_, kFreeCode);
                if (seen != nullptr) {
                    seen->code = entry.code;
                    seen->nextId = entry.nextId;
                }
            }
        }
        // Last, so that what the messages told of a record owed (a deletion, a later change) is
        // in before it is read again.
        if (!MakeOwedReads(alert)) recheckFile_ = true;
        if (LoadDefectNumberingSettings() != dbNoError) recheckFile_ = true;  // owed: read again
        if (alert) AlertAssignment();
    }
    // A look left unfinished leaves the changes untaken, for the next look to finish.
    if (!recheckFile_) store_->MarkChangesTakenIn();
    Schedule(periodic_.nextDatabaseCheck, NowSeconds(), periodic_.databaseCheckInterval);
}

IDBDoc::Look CDBDoc::TakeInOtherStationsChanges() {
    if (store_ == nullptr || !store_->IsOpen()) return Look::kNoView;
    CheckForUpdates();
    return recheckFile_ ? Look::kUnfinished : Look::kWhole;
}

bool CDBDoc::LoadAddedRecords(uint32_t code, uint32_t firstId, uint32_t endId,
                              bool& indexRead) {
    indexRead = true;
    CRecordTable* table = GetTable(code);
    if (table == nullptr || endId <= firstId) return false;
    // The ids of the range the file's index holds: the directory's next id alone may lie far
    // beyond them (a damaged entry), and trying every id up to it would take hours.
    std::vector<uint32_t> stored;
    if (store_->GetRecordIds(code, firstId, endId, stored) != dbNoError) {
        indexRead = false;
        return false;
    }
    if (stored.empty()) return false;
    // The ids in the range the table holds already (this station's own adds among them), found
    // in one pass over the table rather than one search per id.
    std::unordered_set<uint32_t> held;
    for (uint32_t index = 1; index <= table->Count(); ++index) {
        const uint32_t id = table->RecordAt(index)->Id();
        if (id >= firstId && id < endId) held.insert(id);
    }
    bool assigned = false;
    for (const uint32_t id : stored) {
        if (held.count(id) != 0) continue;
        // One deleted meanwhile or damaged is passed over for good; one whose read failed is
        // owed, so the next id moving past it loses nothing.
        CRecord* record = LoadOrOwe(*table, code, id);
        if (record != nullptr && AdoptLoadedRecord(code, record)) assigned = true;
    }
    return assigned;
}

// ---- Reads owed ----------------------------------------------------------------------------------

CRecord* CDBDoc::LoadOrOwe(CRecordTable& table, uint32_t code, uint32_t id) {
    DBStatus status = dbNoError;
    CRecord* record = table.LoadRecord(id, status);
    if (record == nullptr && status != dbNoError) OweRead(code, id, false, status);
    return record;
}

void CDBDoc::OweRead(uint32_t code, uint32_t id, bool reload, DBStatus status) {
    if (status == dbNoError || status == dbNoSuchRecord || status == dbNotOpen) return;
    if (status == dbChecksumMismatch || status == dbBadRecordHeader) {
        TellUnreadable(code, id, status);
        return;
    }
    for (OwedRead& owed : owedReads_) {
        if (owed.code == code && owed.id == id) {
            owed.reload = owed.reload || reload;
            owed.status = status;
            return;
        }
    }
    owedReads_.push_back({code, id, reload, status});
}

bool CDBDoc::OwesReadOf(uint32_t code, uint32_t id) {
    for (const OwedRead& owed : owedReads_) {
        if (owed.reload && owed.code == code && owed.id == id) return true;
    }
    return false;
}

void CDBDoc::ReadMade(uint32_t code, uint32_t id) {
    std::erase_if(owedReads_, [&](const OwedRead& owed) { return owed.code == code && owed.id == id; });
}

bool CDBDoc::MakeOwedReads(bool& alert) {
    if (owedReads_.empty()) return true;
    std::vector<OwedRead> owed;
    owed.swap(owedReads_);
    for (const OwedRead& read : owed) {
        CRecordTable* table = GetTable(read.code);
        if (table == nullptr) continue;
        // Whether the table holds it now decides: a message since may have loaded or dropped it.
        CRecord* held = table->FindById(read.id);
        if (held != nullptr) {
            if (read.reload) ReloadChangedRecord(read.code, *table, *held);
        } else if (!read.reload) {
            CRecord* record = LoadOrOwe(*table, read.code, read.id);
            if (record != nullptr && GetPickList(read.code) == nullptr &&
                AdoptLoadedRecord(read.code, record)) {
                alert = true;
            }
        }
    }
    // What failed twice running stays unreadable for a while yet: the user hears of it once.
    for (const OwedRead& again : owedReads_) {
        for (const OwedRead& before : owed) {
            if (before.code == again.code && before.id == again.id) {
                TellUnreadable(again.code, again.id, again.status);
            }
        }
    }
    return owedReads_.empty();
}

void CDBDoc::TellUnreadable(uint32_t code, uint32_t id, DBStatus status) {
    const std::pair<uint32_t, uint32_t> record{code, id};
    if (std::find(toldUnreadable_.begin(), toldUnreadable_.end(), record) !=
        toldUnreadable_.end()) {
        return;
    }
    toldUnreadable_.push_back(record);
    std::string name;
    if (!GetTableDisplayName(code, name)) name = TableCodeText(code);
    const bool damaged = status == dbChecksumMismatch || status == dbBadRecordHeader;
    AlertBox(name + " record #" + std::to_string(id) +
             (damaged ? " is corrupt and cannot be loaded (error "
                      : " could not be read (error ") +
             std::to_string(status) +
             (damaged ? ")." : "). It will be read again at the next check of the file."));
}

bool CDBDoc::ReadUserMessages() {
    UserMessage message;
    for (;;) {
        const DBStatus status = store_->GetNextUserMessage(message);
        if (status == dbNoMessage) return true;
        if (status == dbNoError) {
            HandleUserMessage(message);
            CRecordStore::FreeUserMessage(message);
            continue;
        }
        // A damaged message was reported and passed by the store; the next one follows.
        if (status == dbChecksumMismatch || status == dbBadRecordHeader) continue;
        // A read that failed keeps the store on that message: the look stays unfinished, and
        // the next one reads on from it.
        return false;
    }
}

// ---- Imports -------------------------------------------------------------------------------------

void CDBDoc::OnLookForFennickFiles() {
    PeriodicPause pause(periodic_);
    ShowStatusText("Looking for new Fennick files...");

    int32_t added = 0;
    std::string source;
    IMailExchange* mail = Services().mail;
    // Without a folder there is nothing to look in: an empty name must not become the working
    // folder.
    if (mail != nullptr && gPreferences != nullptr &&
        gPreferences->GetFennickSourcePath(source) == 0 && !source.empty()) {
        std::string target;
        gPreferences->GetFennickTargetPath(target);
        added = mail->ImportFennickFolder(*this, source, target, gPreferences->FennickAfterImport);
    }
    Schedule(periodic_.nextFennickCheck, NowSeconds(), periodic_.fennickCheckInterval);

    if (added < 1) {
        ShowStatusText("No Fennick files were found.");
        return;
    }
    ShowStatusText(std::to_string(added) + (added == 1
                                                ? " Fennick file was added to the defect list."
                                                : " Fennick files were added to the defect list."));
    platform::PlaySoundResource(kFennickSound);
}

void CDBDoc::ImportMail() {
    PeriodicPause pause(periodic_);
    if (IMailExchange* mail = Services().mail) {
        mail->ImportPop3Mail(*this, GetPop3Host(), GetPop3Account(), GetPop3Password());
    }
    Schedule(periodic_.nextMailImport, NowSeconds(), periodic_.mailImportInterval);
}

// ---- Web sessions --------------------------------------------------------------------------------

void CDBDoc::ExpireIdleSessions() {
    const uint64_t now = clock_.Ticks();
    const uint64_t timeout = uint64_t(sessionTimeout_ > 0 ? sessionTimeout_ : 0) * 60;
    // By index from the end: ending a session may end or add others meanwhile (a busy question
    // lets requests in), so each step looks at the array as it is then.
    for (size_t index = sessions_.size(); index > 0; --index) {
        if (index > sessions_.size()) continue;
        IWebSession* session = sessions_[index - 1].get();
        if (session == nullptr) continue;
        const uint64_t last = session->GetLastActivityTicks();
        // Idle exactly the timeout is still in time.
        if (now > last && now - last > timeout) EndWebSession(session);
    }
    periodic_.nextSessionExpiry = NowSeconds() + 60;
}

void CDBDoc::EndWebSession(IWebSession* session) {
    if (session == nullptr) return;
    bool held = false;
    for (const auto& entry : sessions_) held = held || entry.get() == session;
    if (!held) return;

    auto* user = dynamic_cast<CUserRecord*>(users_->FindById(session->GetUserId()));
    if (user != nullptr && !user->IsDeleted() && user->StampLastLogout(clock_) == dbNoError) {
        PostRecordChange(kRecordChangedMessage, kUserCode, user->Id());
    }
    // The stamp's store may have let a request in that ended the session already.
    std::unique_ptr<IWebSession> ended = RemoveWebSession(session);
    if (ended == nullptr) return;
    ended->SaveUserRecord();
    ended.reset();
}

// ---- Commands ------------------------------------------------------------------------------------

void CDBDoc::CreateReleaseNotes() {
    if (IReports* reports = Services().reports) reports->CreateReleaseNotes(*this);
}

bool CDBDoc::MayViewTestConfigs() const {
    return HoldsRight(kRightViewTestConfigs);
}

bool CDBDoc::MayViewDefects() const {
    return accessControl_ != nullptr && accessControl_->IsAllowed(kRightViewDefects);
}

bool CDBDoc::MayAddDefects() const {
    return HoldsRight(kRightAddDefects);
}

void CDBDoc::OpenNewRecordWindow(RecordWindowKind kind, int16_t taskKind) {
    IRecordWindows* windows = Services().recordWindows;
    if (windows == nullptr) return;
    RecordWindowRequest request;
    request.kind = kind;
    request.document = this;
    request.mode = RecordWindowMode::kAdd;
    request.position = 1;
    request.value = 0;
    request.taskKind = taskKind;
    windows->OpenRecordWindow(request);
}

void CDBDoc::OnNewDefect() { OpenNewRecordWindow(RecordWindowKind::kDefect); }

void CDBDoc::OnNewTask() { OpenNewRecordWindow(RecordWindowKind::kTask, CTaskRecord::kReminder); }

void CDBDoc::OnNewUserGroup() { OpenNewRecordWindow(RecordWindowKind::kUserGroup); }

void CDBDoc::OnNewTestConfig() { OpenNewRecordWindow(RecordWindowKind::kTestConfig); }

void CDBDoc::OnNewFilter() { OpenNewRecordWindow(RecordWindowKind::kFilter); }

void CDBDoc::NewReport(ReportKind kind) {
    if (IReports* reports = Services().reports) reports->OpenNewReportWindow(*this, kind);
}
void CDBDoc::OnNewUser() { OpenNewRecordWindow(RecordWindowKind::kUser); }

void CDBDoc::OnNewCustomer() { OpenNewRecordWindow(RecordWindowKind::kCustomer); }

std::span<const CDBDoc::Command> CDBDoc::Commands() {
    static constexpr Command kCommands[] = {
        {32816, &CDBDoc::CheckForUpdates, &CDBDoc::IsMultiUserMode},
        {32818, &CDBDoc::CreateReleaseNotes, &CDBDoc::AlwaysEnabled},
        {32935, &CDBDoc::OnLookForFennickFiles, &CDBDoc::AlwaysEnabled},
        {32782, &CDBDoc::OnImport, &CDBDoc::AlwaysEnabled},
        {32784, &CDBDoc::OnExport, &CDBDoc::AlwaysEnabled},
        {32936, &CDBDoc::OnCustomizeFennick, &CDBDoc::AlwaysEnabled},
        {32962, &CDBDoc::OnEditMailTemplates, &CDBDoc::AlwaysEnabled},
        {32945, &CDBDoc::OnSendMail, &CDBDoc::MaySendMail},
        {32951, &CDBDoc::OnShowCustomerList, &CDBDoc::AlwaysEnabled},
        {32960, &CDBDoc::OnShowCustomerList, &CDBDoc::MayViewCustomers},
        {32821, &CDBDoc::OnShowUserList, &CDBDoc::AlwaysEnabled},
        {32837, &CDBDoc::OnShowUserList, &CDBDoc::MayViewUsers},
        {32822, &CDBDoc::OnShowUserGroupList, &CDBDoc::AlwaysEnabled},
        {32838, &CDBDoc::OnShowUserGroupList, &CDBDoc::MayViewUserGroups},
        {32824, &CDBDoc::OnShowFilterList, &CDBDoc::AlwaysEnabled},
        {32839, &CDBDoc::OnShowFilterList, &CDBDoc::MayViewFilters},
        {32823, &CDBDoc::ShowTestConfigList, &CDBDoc::AlwaysEnabled},
        {32836, &CDBDoc::ShowTestConfigList, &CDBDoc::MayViewTestConfigs},
        {32820, &CDBDoc::ShowDefectList, &CDBDoc::AlwaysEnabled},
        {32835, &CDBDoc::ShowDefectList, &CDBDoc::MayViewDefects},
        {32819, &CDBDoc::ShowWorkbook, &CDBDoc::AlwaysEnabled},
        {32841, &CDBDoc::ShowWorkbook, &CDBDoc::AlwaysEnabled},
        {32796, &CDBDoc::OnNewDefect, &CDBDoc::MayAddDefects},
        {32798, &CDBDoc::OnNewUserGroup, &CDBDoc::MayAddUserGroups},
        {32799, &CDBDoc::OnNewTestConfig, &CDBDoc::MayAddTestConfigs},
        {32795, &CDBDoc::OnNewTask, &CDBDoc::AlwaysEnabled},
        {32800, &CDBDoc::OnNewFilter, &CDBDoc::MayAddFilters},
        {32801, &CDBDoc::OnNewDetailReport, &CDBDoc::MayAddReports},
        {32802, &CDBDoc::OnNewDistributionReport, &CDBDoc::MayAddReports},
        {32803, &CDBDoc::OnNewTrendReport, &CDBDoc::MayAddReports},
        {32804, &CDBDoc::OnNewListReport, &CDBDoc::MayAddReports},
        {32825, &CDBDoc::ShowReportList, &CDBDoc::AlwaysEnabled},
        {32840, &CDBDoc::ShowReportList, &CDBDoc::MayViewReports},
        // Records and finding.
        {32777, &CDBDoc::OnProjectInfo, &CDBDoc::MayChangeProjectInfo},
        {32780, &CDBDoc::OnLogIn, &CDBDoc::IsMultiUserMode},
        {32781, &CDBDoc::OnSetPassword, &CDBDoc::AlwaysEnabled},
        {32793, &CDBDoc::OnGoToDefect, &CDBDoc::MayViewDefects},
        {32792, &CDBDoc::OnFindDefects, &CDBDoc::MayViewDefects},
        {32834, &CDBDoc::OnFindDefects, &CDBDoc::MayViewDefects},
        {32961, &CDBDoc::OnDefectNumbering, &CDBDoc::MayNumberDefects},
        {32942, &CDBDoc::OnMergeRecords, &CDBDoc::MayMergeRecords},
        {32815, &CDBDoc::OnActiveUsers, &CDBDoc::MayListActiveUsers},
        // Exchange.
        {32950, &CDBDoc::OnImportMailNow, &CDBDoc::MayImportMailNow},
        {32783, &CDBDoc::OnLoadFennickFiles, &CDBDoc::AlwaysEnabled},
        // Maintenance.
        {32779, &CDBDoc::OnBackupProject, &CDBDoc::MayBackUp},
        {32778, &CDBDoc::OnCompactProject, &CDBDoc::MayCompact},
        {32954, &CDBDoc::OnAttachmentSettings, &CDBDoc::MayChangeAttachmentSettings},
        {32955, &CDBDoc::OnToggleMultiUser, &CDBDoc::MayToggleMultiUser,
         &CDBDoc::ToggleMultiUserText},
        {32941, &CDBDoc::OnSaveProjectTemplate, &CDBDoc::MaySaveTemplate},
        {32827, &CDBDoc::OnEditTypeNames, &CDBDoc::OnUpdateSetupLists},
        {32828, &CDBDoc::OnEditResolutionNames, &CDBDoc::OnUpdateSetupLists},
        {32829, &CDBDoc::OnEditPriorityNames, &CDBDoc::OnUpdateSetupLists},
        {32830, &CDBDoc::OnEditSeverityNames, &CDBDoc::OnUpdateSetupLists},
        {32831, &CDBDoc::OnEditProductNames, &CDBDoc::OnUpdateSetupLists},
        {32832, &CDBDoc::OnEditComponentNames, &CDBDoc::OnUpdateSetupLists},
        {32833, &CDBDoc::OnEditReproducibleNames, &CDBDoc::OnUpdateSetupLists},
        {32963, &CDBDoc::OnEditDispositionNames, &CDBDoc::OnUpdateSetupLists},
        {32797, &CDBDoc::OnNewUser, &CDBDoc::MayAddUsers},
        {32952, &CDBDoc::OnNewCustomer, &CDBDoc::MayAddCustomers},
    };
    return kCommands;
}
