// Opening a project file, logging in, the list windows, and closing.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/FileStream.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "core/store/Recovery.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "platform/File.h"
#include "platform/KeyState.h"
#include "platform/PromptService.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ProjectInfo.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint32_t kMisc = FourCharCode("misc");

// The project information's version this program writes; a file holding a newer one is
// refused, an older one is brought up to it.
constexpr uint16_t kCurrentInfoVersion = CProjectInfo::kStreamVersion;
// Files older than this lack the to-do list, the components, the reproducibility list and the
// attachments table.
constexpr uint16_t kFirstInfoVersionWithTasks = 258;

// Statuses of an opening that ends without the store's word for it.
constexpr DBStatus kOpenCancelled = DBStatus(2);        // the user cancelled or was told already
constexpr DBStatus kInfoVersionTooNew = DBStatus(2000);  // project information newer than ours

// The messages of a failed opening.
constexpr int kOpenFailureList = 24400;

constexpr const char* kCorruptQuestion =
    "Cannot open the project file. Some key data structures are corrupt.\nDo you want to recover "
    "the records to a new file?";
constexpr const char* kUpgradeQuestion =
    "Korrin needs to update the database with new information. You will not be able to open "
    "this database with older versions of Korrin. Make sure you have created a backup of the "
    "file.";
constexpr const char* kUsersLoggedIn =
    "Cannot update database while other users are logged in. Please ask all users to log out, "
    "then re-open this database.";
constexpr const char* kModeMismatch =
    "Warning: Security settings and database access type mismatch. Database could become "
    "corrupt if accessed by more than one user!";
constexpr const char* kRewriteFinished =
    "Update is finished. Now...\n1. Close the file.\n2. Make a copy of the file.\n3. Open the "
    "file and compact it.\n4. Enjoy improved performance!";
constexpr const char* kSaveQueuesQuestion =
    "Korrin has not finished sending e-mail notifications. Would you like to save the mail "
    "queues and resume sending the next time you start Korrin?";

// One kind of list window: who may see it, where its placement is kept, what it lists, and what
// the status bar says while it is re-opened. In the order the windows are closed.
struct ListWindowEntry {
    ListWindowKind kind;
    int16_t right;  // kRightNone: everybody
    const char* placementName;
    uint32_t tableCode;
    const char* openingText;
};

constexpr ListWindowEntry kListWindows[] = {
    {ListWindowKind::kDefects, kRightViewDefects, "DefectListPos", FourCharCode("dfct"),
     "Opening defect list window..."},
    {ListWindowKind::kTestConfigs, kRightViewTestConfigs, "ConfigListPos", FourCharCode("scfg"),
     "Opening test config list window..."},
    {ListWindowKind::kUsers, kRightViewUsers, "UserListPos", FourCharCode("user"),
     "Opening user list window..."},
    {ListWindowKind::kCustomers, kRightViewCustomers, "CustomerListPos", FourCharCode("user"),
     "Opening customer window..."},
    {ListWindowKind::kUserGroups, kRightViewUserGroups, "UserGroupListPos", FourCharCode("ugrp"),
     "Opening group list window..."},
    {ListWindowKind::kFilters, kRightViewFilters, "FilterListPos", FourCharCode("dflt"),
     "Opening filter list window..."},
    {ListWindowKind::kReports, kRightViewReports, "ReportListPos", FourCharCode("rprt"),
     "Opening report list window..."},
    {ListWindowKind::kWorkbook, kRightNone, "TaskListPos", FourCharCode("task"),
     "Opening workbook window..."},
};

const ListWindowEntry* FindListWindowEntry(uint32_t kind) {
    for (const ListWindowEntry& entry : kListWindows) {
        if (static_cast<uint32_t>(entry.kind) == kind) return &entry;
    }
    return nullptr;
}

// The two set-up values of the defect list; every other list takes 0 and 0.
constexpr int32_t kDefectListValue1 = 201;
constexpr int32_t kDefectListValue2 = 128;

bool Asked(const char* question, platform::PromptButtons buttons,
           platform::PromptAnswer defaultAnswer, platform::PromptAnswer wanted) {
    return platform::Ask(question, std::string(kApplicationTitle), platform::PromptIcon::Question,
                         buttons, defaultAnswer) == wanted;
}

// Asks an OK / Cancel question that starts work the user must be there for: with nobody to
// answer, the text is still told and the answer is Cancel.
bool ConfirmedByUser(const char* question, platform::PromptAnswer defaultAnswer) {
    if (!platform::CanPrompt()) {
        platform::Alert(question, std::string(kApplicationTitle));
        return false;
    }
    return Asked(question, platform::PromptButtons::OkCancel, defaultAnswer,
                 platform::PromptAnswer::Ok);
}

// Recovers the records of a damaged file into one the user chooses, and says how it went.
void RecoverDamagedFile(const std::string& path) {
    const int result = RecoverProjectFile(path);
    if (result == 0) {
        AlertBox("Project file recovered.");
    } else if (result != -2) {
        char text[64];
        std::snprintf(text, sizeof text, "Recovery failed with error code #%d", result);
        AlertBox(text);
    }
}

// Tells the user why the file did not open; nothing for a cancelled opening.
void ReportOpenFailure(DBStatus status) {
    int index = 0;
    switch (static_cast<int32_t>(status)) {
        case kOpenCancelled: return;
        case dbBadMagic: index = 7; break;
        case dbCreateFailed: index = 6; break;
        case dbOutOfMemory: index = 8; break;
        case dbTableExists: index = 9; break;
        case dbFileError: index = 10; break;
        case dbFileNotFound: index = 5; break;
        case dbVersionTooOld: index = 14; break;
        case dbVersionTooNew:
        case kInfoVersionTooNew: index = 11; break;
        default: break;
    }
    if (index != 0) {
        AlertIndexed(kOpenFailureList, index);
        return;
    }
    std::string text;
    LoadIndexedString(text, kOpenFailureList, 12);
    text += std::to_string(static_cast<int32_t>(status));
    AlertBox(text.substr(0, 255));
}

// The version word that opens a stored project information; 0 when the body is too short.
uint16_t StoredInfoVersion(const std::vector<uint8_t>& body) {
    return body.size() >= 2 ? GetBigEndian16(body.data()) : 0;
}

void PutLittleEndian(std::vector<unsigned char>& block, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) block.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

uint32_t GetLittleEndian(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

// ---- Opening -----------------------------------------------------------------------------------

bool CDBDoc::OpenProject(const std::string& path, std::optional<std::string_view> userName,
                         std::optional<std::string_view> password) {
    if (platform::IsControlKeyDown()) {
        ShowStatusText("Recovering the project file...");
        RecoverDamagedFile(path);
        return false;
    }
    const bool rewriteDefects = platform::IsAltKeyDown();
    ShowStatusText("Opening the project file...");

    BindTables(nullptr);
    store_ = std::make_unique<CRecordStore>(clock_);
    const DBStatus opened = store_->Open(path);
    if (opened != dbNoError) {
        store_.reset();
        if (opened == dbBadMagic || opened == dbTableExists || opened == dbFileError) {
            if (ConfirmedByUser(kCorruptQuestion, platform::PromptAnswer::Ok)) {
                RecoverDamagedFile(path);
            }
        } else {
            ReportOpenFailure(opened);
        }
        return false;
    }

    bool mailStarted = false;
    try {
        LoadProjectFile(path, userName, password);
        FinishOpening(rewriteDefects, mailStarted);
    } catch (...) {
        const DBStatus failure = StatusOfCurrentException();
        AbandonOpen(mailStarted);
        ReportOpenFailure(failure);
        return false;
    }
    return true;
}

void CDBDoc::LoadProjectFile(const std::string& path, std::optional<std::string_view> userName,
                             std::optional<std::string_view> password) {
    path_ = platform::RealPath(path);

    ShowStatusText("Loading project info...");
    std::vector<uint8_t> body;
    ThrowIfFailed(store_->ReadRecord(kMisc, kMiscAccessControl, body));
    {
        CMemoryFile access(body.data(), body.size());
        accessControl_->Read(access);
    }
    if (AccessIsMultiUser() && store_->Header().multiUser == 0) AlertBox(kModeMismatch);

    ThrowIfFailed(store_->ReadRecord(kMisc, kMiscProjectInfo, body));
    const uint16_t version = StoredInfoVersion(body);
    if (version > kCurrentInfoVersion) throw kInfoVersionTooNew;
    // A project information this program cannot read would be replaced by an empty one.
    if (version < CProjectInfo::kOldestStreamVersion) throw dbVersionTooOld;
    {
        CMemoryFile info(body.data(), body.size());
        projectInfo_->ReadStream(info);
    }
    mirroredProjectWord_ = projectInfo_->MirroredProjectWord();

    if (version < kCurrentInfoVersion) {
        if (!ConfirmedByUser(kUpgradeQuestion, platform::PromptAnswer::Cancel)) {
            throw kOpenCancelled;
        }
        std::vector<uint32_t> registered;
        ThrowIfFailed(store_->GetRegisteredUsers(registered));
        if (!registered.empty()) {
            AlertBox(kUsersLoggedIn);
            throw kOpenCancelled;
        }
        ThrowIfFailed(store_->UpgradeUserBlock());
    }

    BindTables(store_.get());
    ThrowIfFailed(store_->ReadTableDirectory());
    directorySnapshot_ = store_->Directory();

    ShowStatusText("Loading users...");
    users_->LoadAll(true);
    ShowStatusText("Loading user groups...");
    userGroups_->LoadAll(true);

    if (AccessIsMultiUser()) {
        if (LogIn(userName, password) != CAccessControl::kLoggedIn) {
            ShowStatusText("");
            throw kOpenCancelled;
        }
    } else {
        if (accessControl_->LogIn(std::nullopt, std::nullopt) != CAccessControl::kLoggedIn) {
            ShowStatusText("");
            throw kOpenCancelled;
        }
        try {
            LoadUserSettings();
        } catch (...) {
            // Only settings the file lacks take the defaults. A read that failed ends the opening
            // with its reason: the stored settings may be sound, and are not written over.
            if (StatusOfCurrentException() != dbNoSuchRecord) throw;
            AddDefaultUserSettings();
        }
        ShowStatusText("");
    }

    ShowStatusText("Loading defects...");
    defects_->LoadAll(false);
    ShowStatusText("Loading test configs...");
    testConfigs_->LoadAll(true);
    ShowStatusText("Loading filters...");
    filters_->LoadAll(true);
    ShowStatusText("Loading reports...");
    reports_->LoadAll(false);

    if (version < kFirstInfoVersionWithTasks) {
        EnsureTable(FourCharCode("task"), "Tasks");
    } else {
        ShowStatusText("Loading workbook...");
        tasks_->LoadAll(false);
    }
    // Also for a file that had no to-do list: the user's assigned defects belong in it.
    ShowStatusText("Adding assigned defects to workbook...");
    tasks_->RebuildDefectItems();

    ShowStatusText("Loading field names...");
    for (uint32_t code : {FourCharCode("type"), FourCharCode("reso"), FourCharCode("prio"),
                          FourCharCode("prod")}) {
        GetPickList(code)->LoadAll(true);
    }
    CListItemTable* states = GetPickList(CListItemTable::kStateList);
    states->AddStateItems();
    states->Sort();

    RepairOlderLayout(version);
    // Settings that were not read would be shown as defaults and stored back with the next OK.
    ThrowIfFailed(LoadMailImportSettings());

    if (version < kCurrentInfoVersion) {
        SaveProjectInfo();
        for (uint32_t i = 1; i <= users_->Count(); ++i) {
            if (CRecord* user = users_->RecordAt(i)) ThrowIfFailed(users_->UpdateRecord(user));
        }
    }
    PutMissingCounters();
    // Every record was loaded after the store's open read the change counter.
    store_->MarkChangesTakenIn();
}

void CDBDoc::EnsureTable(uint32_t code, const char* name) {
    if (store_->FindTable(code) == nullptr) ThrowIfFailed(store_->CreateTable(code, name));
}

void CDBDoc::RepairOlderLayout(uint16_t infoVersion) {
    struct DefaultedList {
        uint32_t code;
        int stringList;
    };
    for (const DefaultedList& list : {DefaultedList{FourCharCode("sevr"), 24500},
                                      DefaultedList{FourCharCode("usta"), 25100}}) {
        CListItemTable* items = GetPickList(list.code);
        if (store_->FindTable(list.code) == nullptr) {
            ThrowIfFailed(store_->CreateTable(list.code, std::string()));
            ThrowIfFailed(items->AddDefaultItems(list.stringList));
        } else {
            items->LoadAll(true);
        }
    }
    EnsureTable(FourCharCode("etmp"), "");

    if (infoVersion < kFirstInfoVersionWithTasks) {
        EnsureTable(FourCharCode("comp"), "Component");
        if (store_->FindTable(FourCharCode("rpro")) == nullptr) {
            ThrowIfFailed(store_->CreateTable(FourCharCode("rpro"), "ReproList"));
            ThrowIfFailed(GetPickList(FourCharCode("rpro"))->AddDefaultItems(23100));
        } else {
            GetPickList(FourCharCode("rpro"))->LoadAll(true);
        }
        EnsureTable(FourCharCode("atch"), "Attachments");
    } else {
        GetPickList(FourCharCode("comp"))->LoadAll(true);
        GetPickList(FourCharCode("rpro"))->LoadAll(true);
    }
}

void CDBDoc::PutMissingCounters() {
    // Only a record the file lacks is put. A counter or a numbering record that could not be
    // looked at ends the opening with the reason: a default put over it would hand out numbers
    // and attachment file names in use again.
    const auto stored = [this](uint32_t id, uint32_t& length) {
        length = 0;
        const DBStatus status = store_->GetRecordLength(kMisc, id, &length);
        if (status != dbNoError && status != dbNoSuchRecord) throw status;
        return status == dbNoError;
    };
    const uint8_t zero[4] = {0, 0, 0, 0};
    uint32_t length = 0;
    for (uint32_t counter : {kMiscAttachmentCounter, kMiscImportSequenceCounter}) {
        if (!stored(counter, length)) {
            ThrowIfFailed(store_->PutRecord(kMisc, zero, sizeof zero, counter,
                                           CRecordStore::kPutReplace));
        }
    }
    // The next defect number goes on after the records the file holds.
    if (!stored(kMiscDefectNumberCounter, length) || length != 4) {
        TableEntry defects;
        ThrowIfFailed(store_->GetTableEntry(FourCharCode("dfct"), defects));
        uint8_t last[4];
        PutBigEndian32(last, defects.nextId > 0 ? defects.nextId - 1 : 0);
        ThrowIfFailed(store_->PutRecord(kMisc, last, sizeof last, kMiscDefectNumberCounter,
                                       CRecordStore::kPutReplace));
    }
    if (stored(kMiscDefectNumbering, length) && length == 6) {
        ThrowIfFailed(LoadDefectNumberingSettings());
    } else {
        ThrowIfFailed(SaveDefectNumberingSettings());
    }
}

void CDBDoc::FinishOpening(bool rewriteDefects, bool& mailStarted) {
    if (gPreferences != nullptr) {
        gPreferences->SetLastOpenFile(path_.c_str());
        gPreferences->SavePreferences();
    }
    ReopenListWindows();
    const uint64_t now = NowSeconds();
    if (AccessIsMultiUser()) {
        MarkDefectsSinceLastLogin();
        if (periodic_.databaseCheckInterval != -1) {
            periodic_.nextDatabaseCheck = now + uint64_t(periodic_.databaseCheckInterval);
        }
    } else {
        ShowStatusText("Ready");
    }

    if (rewriteDefects) RewriteAllDefects();

    if (IMailExchange* mail = Services().mail) {
        const bool background =
            gPreferences != nullptr ? gPreferences->GetMailSettings().BackgroundMail == 1 : true;
        if (background) {
            mail->StartMailThread();
            mailStarted = true;
        }
        mail->LoadFromTempFile(MailQueueKind::kMapi, kMapiQueueFileName);
        mail->LoadFromTempFile(MailQueueKind::kSmtp, kSmtpQueueFileName);
        // What an earlier run left unsent goes out now, not with the next message.
        mail->WakeMailThread();
    }

    if (periodic_.fennickCheckInterval != -1) periodic_.nextFennickCheck = now;
    periodic_.mailImportInterval = MailImportInterval(GetMailImportInterval());
    if (periodic_.mailImportInterval != -1 && GetPop3ImportOn()) periodic_.nextMailImport = now;
    // Each check runs only when it is due, so the flag is set in every open project: sessions
    // expire and a mail import switched on later starts.
    periodic_.periodicWork = true;
}

void CDBDoc::RewriteAllDefects() {
    // The table re-sorts on every store; the records are walked as they stood.
    std::vector<CRecord*> records;
    for (uint32_t i = 1; i <= defects_->Count(); ++i) records.push_back(defects_->RecordAt(i));

    std::unique_ptr<IStatusWindow> window;
    bool shown = false;
    for (size_t i = 0; i < records.size(); ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "Updating defect %zu of %zu...", i + 1, records.size());
        if (!shown) {
            window = ShowStatusWindow(text);
            shown = true;
        } else {
            SetStatusWindowText(window.get(), text);
        }
        // Written back whole in the current layout; one that cannot be stored is passed over.
        if (records[i] != nullptr) defects_->UpdateRecord(records[i]);
    }
    window.reset();
    AlertBox(kRewriteFinished);
    ShowStatusText("Ready.");
}

void CDBDoc::AbandonOpen(bool mailStarted) {
    if (mailStarted) {
        if (IMailExchange* mail = Services().mail) mail->StopMailThread();
    }
    CloseListWindows();
    // Unregisters a user logged in meanwhile; the tables still reach the store for it.
    accessControl_->LogOut();
    BindTables(nullptr);
    store_.reset();
    path_.clear();
    periodic_.periodicWork = false;
}

// ---- Log-in ------------------------------------------------------------------------------------

int16_t CDBDoc::LogIn(std::optional<std::string_view> userName,
                      std::optional<std::string_view> password) {
    const int16_t answer = accessControl_->LogIn(userName, password);
    if (answer != CAccessControl::kLoggedIn) return answer;

    ShowStatusText("Adding assigned defects to workbook...");
    tasks_->RebuildDefectItems();
    // Locks a station left behind when it ended without closing the file.
    if (AccessIsMultiUser() && store_ != nullptr && CurrentUser() != nullptr) {
        store_->UnlockAllRecords(CurrentUser()->Id());
    }
    if (IShell* shell = Services().shell) shell->CloseAllRecordWindows();

    for (const ListWindowEntry& entry : kListWindows) {
        IRecordListFrame* frame = GetListFrame(entry.kind);
        if (frame != nullptr && !accessControl_->IsAllowed(entry.right)) frame->Hide();
    }

    try {
        LoadUserSettings();
    } catch (...) {
        // A single-user project without its settings record keeps the settings it has.
    }
    // The windows the new user may see take the user's settings and rights; a hidden one does
    // when a user who may see it logs in.
    for (const ListWindowEntry& entry : kListWindows) {
        IRecordListFrame* frame = GetListFrame(entry.kind);
        if (frame != nullptr && accessControl_->IsAllowed(entry.right)) frame->OnUserChanged();
    }
    return CAccessControl::kLoggedIn;
}

// ---- List windows ------------------------------------------------------------------------------

void CDBDoc::ReopenListWindows() {
    if (platform::IsControlKeyDown()) {
        settings_.list.defectFilterId = 0;
        return;
    }
    std::vector<unsigned char> block;
    if (gPreferences != nullptr) {
        if (std::unique_ptr<CMemoryFile> stored = gPreferences->GetWindowPosData()) {
            block.assign(stored->GetData(), stored->GetData() + stored->GetLength());
        }
    }
    if (block.size() >= 2) {
        const uint32_t count = GetLittleEndian(block.data(), 2);
        size_t offset = 2;
        for (uint32_t i = 0; i < count && offset + 4 <= block.size(); ++i, offset += 4) {
            const ListWindowEntry* entry = FindListWindowEntry(GetLittleEndian(&block[offset], 4));
            if (entry == nullptr) continue;
            ShowStatusText(entry->openingText);
            ShowListWindow(entry->kind);
        }
    }
    EnsureDefectListShown();
}

void CDBDoc::EnsureDefectListShown() {
    IListWindows* windows = Services().listWindows;
    if (windows == nullptr) return;
    for (IRecordListFrame* frame : windows->GetListFrames()) {
        if (frame != nullptr && frame->IsVisible()) return;
    }
    ShowListWindow(ListWindowKind::kDefects);
}

void CDBDoc::ShowDefectList() {
    ShowListWindow(ListWindowKind::kDefects);
    IRecordListFrame* frame = FrameSlot(ListWindowKind::kDefects);
    if (frame != nullptr && frame->IsVisible() && platform::IsShiftKeyDown()) frame->RefillWithDeleted();
}

void CDBDoc::ShowListWindow(ListWindowKind kind) {
    const ListWindowEntry* entry = FindListWindowEntry(static_cast<uint32_t>(kind));
    if (entry == nullptr) return;
    IRecordListFrame*& frame = FrameSlot(kind);
    if (!accessControl_->IsAllowed(entry->right)) {
        if (frame != nullptr) frame->Hide();
        return;
    }
    if (frame != nullptr) {
        frame->BringToFront();
        return;
    }
    IListWindows* windows = Services().listWindows;
    if (windows == nullptr) return;
    frame = windows->CreateListFrame(kind);
    if (frame == nullptr) return;
    if (kind == ListWindowKind::kDefects) {
        frame->Setup(*this, kDefectListValue1, kDefectListValue2, &settings_.list);
    } else {
        frame->Setup(*this, 0, 0, nullptr);
    }
    const bool show = frame->RestorePlacement(entry->placementName, true, ListWindowSizes{});
    frame->SetTable(GetTable(entry->tableCode));
    if (show) frame->ShowFrame();
}

void CDBDoc::RememberListWindows() {
    IListWindows* windows = Services().listWindows;
    std::vector<IRecordListFrame*> frames;
    if (windows != nullptr) frames = windows->GetListFrames();
    std::vector<unsigned char> block;
    PutLittleEndian(block, 0, 2);
    uint16_t count = 0;
    for (IRecordListFrame* frame : frames) {
        if (frame == nullptr || count == UINT16_MAX) continue;
        PutLittleEndian(block, static_cast<uint32_t>(frame->GetListWindowKind()), 4);
        ++count;
    }
    block[0] = static_cast<unsigned char>(count);
    block[1] = static_cast<unsigned char>(count >> 8);
    if (gPreferences != nullptr) {
        gPreferences->SetWindowPosData(block.data(), block.size());
        gPreferences->SavePreferences();
    }
}

void CDBDoc::CloseListWindows() {
    for (const ListWindowEntry& entry : kListWindows) {
        IRecordListFrame*& frame = FrameSlot(entry.kind);
        if (frame == nullptr) continue;
        IRecordListFrame* closing = frame;
        frame = nullptr;
        closing->Close();
    }
}

// ---- Closing -----------------------------------------------------------------------------------

void CDBDoc::Close() {
    periodic_.periodicWork = false;

    if (IMailExchange* mail = Services().mail) {
        // The thread must not send from the queues while they are saved and emptied.
        mail->StopMailThread();
        if (mail->GetMessageCount(MailQueueKind::kMapi) > 0 ||
            mail->GetMessageCount(MailQueueKind::kSmtp) > 0) {
            const bool ask =
                gPreferences != nullptr ? gPreferences->PromptToBackupQueues == 1 : true;
            // With nobody to answer, unsent mail is kept rather than lost.
            bool save = true;
            if (ask && platform::CanPrompt()) {
                save = Asked(kSaveQueuesQuestion, platform::PromptButtons::YesNo,
                             platform::PromptAnswer::Yes, platform::PromptAnswer::Yes);
            }
            if (save) {
                mail->SaveToTempFile(MailQueueKind::kMapi);
                mail->SaveToTempFile(MailQueueKind::kSmtp);
            }
            mail->RemoveAll(MailQueueKind::kMapi);
            mail->RemoveAll(MailQueueKind::kSmtp);
        }
    }

    if (IShell* shell = Services().shell) shell->CloseAllRecordWindows();

    if (AccessIsMultiUser()) {
        if (CUserRecord* user = CurrentUser()) {
            if (user->StampLastLogout(clock_) == dbNoError) {
                PostRecordChange(kRecordChangedMessage, FourCharCode("user"), user->Id());
            }
        }
        accessControl_->LogOut();
    }

    if (store_ != nullptr && store_->IsOpen()) RememberListWindows();
    CloseListWindows();

    std::vector<std::unique_ptr<IWebSession>> sessions = std::move(sessions_);
    sessions_.clear();
    for (std::unique_ptr<IWebSession>& session : sessions) {
        if (session != nullptr) session->SaveUserRecord();
        session.reset();
    }
    webServerState_.reset();
    importLeftovers_.reset();

    BindTables(nullptr);
    if (store_ != nullptr) store_->Close();
    store_.reset();

    defects_.reset();
    testConfigs_.reset();
    users_.reset();
    userGroups_.reset();
    filters_.reset();
    reports_.reset();
    tasks_.reset();
    for (auto& list : pickLists_) list.reset();
    // Last: the windows and sessions above still asked them for rights and names.
    accessControl_.reset();
    projectInfo_.reset();
}
