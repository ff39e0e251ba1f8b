// The project document: its members, the lookups by table code, the attachment folder, the
// project information dialog and the creation of a new project file.
#include "document/DBDoc.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <utility>

#include "core/containers/Compare.h"
#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "document/prefs/Preferences.h"
#include "platform/File.h"
#include "platform/StringTable.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ProjectInfo.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

// Builds a document's tables unbound, then ties them to a record store when a project file is
// opened or created. Init makes the table objects, AttachFile or CreateProject opens the store,
// and BindTables hands it to them; before a bound store is closed, BindTables(nullptr) must run,
// or the tables would keep a pointer to a destroyed store. Lookups by code go through GetTable,
// which falls back to the pick lists. Inside the open and create steps a failed store call travels
// as a thrown DBStatus, which AttachFile returns and CreateProject turns into false after removing
// the half-made file.
constexpr uint32_t kMisc = FourCharCode("misc");

// The tables of a new project file, in the order they are made.
constexpr std::array<uint32_t, 19> kNewProjectTables = {
    FourCharCode("misc"), FourCharCode("dfct"), FourCharCode("scfg"), FourCharCode("user"),
    FourCharCode("ugrp"), FourCharCode("dflt"), FourCharCode("rprt"), FourCharCode("type"),
    FourCharCode("reso"), FourCharCode("prio"), FourCharCode("prod"), FourCharCode("stat"),
    FourCharCode("comp"), FourCharCode("rpro"), FourCharCode("atch"), FourCharCode("task"),
    FourCharCode("sevr"), FourCharCode("usta"), FourCharCode("etmp"),
};

// The pick lists a new project fills from the string table.
struct DefaultList {
    uint32_t code;
    int stringList;
};
// Three pick lists are absent here because BuildNewProject treats them apart: 'stat' gets its
// fixed states, 'prod' one item named after the file, and 'comp' starts empty.
constexpr DefaultList kDefaultLists[] = {
    {FourCharCode("type"), 20600}, {FourCharCode("reso"), 20900}, {FourCharCode("prio"), 20700},
    {FourCharCode("rpro"), 23100}, {FourCharCode("sevr"), 24500}, {FourCharCode("usta"), 25100},
};

constexpr const char* kAdministratorNotes =
    "Administrator for this project. Responsible for managing security and backing up this "
    "project file.";

// A report definition as a project without the reports service keeps it: its stored body,
// written back unchanged, so that nothing of it is lost when the table stores it again.
class COpaqueRecord : public CRecord {
public:
    // Copies the bytes, so the record does not depend on the caller's buffer afterwards.
    COpaqueRecord(const uint8_t* body, size_t length, IDBDoc* owner)
        : CRecord(owner), body_(body, body + length) {}
    explicit COpaqueRecord(IDBDoc* owner) : CRecord(owner) {}

    void Write(CFileStream& file) override { file.Write(body_.data(), body_.size()); }
    void Read(CFileStream& file) override {
        // Takes everything from the current position to the end, then trims to what was really
        // read. With length 100 and position 20 it asks for 80 bytes; if only 50 arrive, the body
        // ends up 50 long, with no zero padding that would be stored later.
        body_.resize(static_cast<size_t>(file.GetLength() - file.GetPosition()));
        body_.resize(file.Read(body_.data(), body_.size()));
    }
    bool SerializeToMemory(std::vector<uint8_t>& stream) override {
        // Replaces what the stream held rather than appending to it.
        stream = body_;
        return true;
    }

private:
    std::vector<uint8_t> body_;
};

// Init falls back to this table for 'rprt', so reports can be loaded and stored again without
// their format being understood.
class COpaqueRecordTable : public CRecordTable {
public:
    COpaqueRecordTable(uint32_t code, IDBDoc* owner) : CRecordTable(code, owner) {}

    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override {
        // Only a null buffer gives no record; a buffer of length 0 still makes one with an empty
        // body. The caller owns the new record.
        if (body == nullptr) return nullptr;
        return new COpaqueRecord(body, length, Owner());
    }
    CRecord* CreateRecord() override { return new COpaqueRecord(Owner()); }
};

// A folder name that stays inside the project's folder: one plain path component.
bool IsContainedFolderName(std::string_view name) {
    // "." and ".." contain no separator, so the search below would let them through, yet they lead
    // to the project's own folder and to its parent.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

// A file time as the Project Information dialog shows it, in local time.
std::string FormatFileTime(int64_t unixSeconds) {
    // localtime_r fills the caller's own buffer, so no other thread can change it midway. A time
    // it cannot convert gives an empty text. Time 0 in a UTC zone with English names reads "Thu,
    // Jan 01, 1970, 12:00 AM".
    std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return std::string();
    char text[64];
    size_t length = std::strftime(text, sizeof text, "%a, %b %d, %Y, %I:%M %p", &local);
    return std::string(text, length);
}

}  // namespace

CDBDoc::CDBDoc(platform::Clock& clock) : clock_(clock) { Init(); }

CDBDoc::~CDBDoc() {
    // The mail thread is stopped first, so that it no longer runs while the windows, sessions and
    // store are taken down.
    if (IMailExchange* mail = Services().mail) mail->StopMailThread();
    // No window or session may outlive the records it shows.
    CloseListWindows();
    sessions_.clear();
    // Closing the file gives up the user's session byte: no station counts the user as logged
    // in any more.
    BindTables(nullptr);
    store_.reset();
}

// Puts every member at its starting value and makes the tables with no store behind them; they can
// reach a file only after BindTables.
void CDBDoc::Init() {
    for (ListWindowKind kind :
         {ListWindowKind::kDefects, ListWindowKind::kUsers, ListWindowKind::kUserGroups,
          ListWindowKind::kTestConfigs, ListWindowKind::kReports, ListWindowKind::kWorkbook,
          ListWindowKind::kFilters, ListWindowKind::kCustomers}) {
        FrameSlot(kind) = nullptr;
    }
    store_.reset();
    settings_ = ProjectUserSettings{};

    accessControl_ = std::make_unique<CAccessControl>(this, clock_);
    defects_ = std::make_unique<CDefectTable>(this);
    testConfigs_ = std::make_unique<CSystemTable>(this);
    users_ = std::make_unique<CUserTable>(this);
    userGroups_ = std::make_unique<CUserGroupTable>(this);
    projectInfo_ = std::make_unique<CProjectInfo>(this);
    // The project information is a single fixed record of 'misc' and no table object creates it,
    // so nothing else here would give it its id.
    projectInfo_->SetId(kMiscProjectInfo);
    filters_ = std::make_unique<CFilterTable>(this);
    if (IReports* reports = Services().reports) {
        // reports_ takes over the raw pointer. The service may also answer null, so the test below
        // covers both a missing service and one that made no table.
        reports_.reset(reports->CreateReportTable(*this));
    }
    if (reports_ == nullptr) {
        reports_ = std::make_unique<COpaqueRecordTable>(FourCharCode("rprt"), this);
    }
    tasks_ = std::make_unique<CTaskTable>(this);
    for (uint32_t code : {FourCharCode("type"), FourCharCode("reso"), FourCharCode("prio"),
                          FourCharCode("prod"), FourCharCode("stat"), FourCharCode("comp"),
                          FourCharCode("rpro"), FourCharCode("sevr"), FourCharCode("usta")}) {
        // Each list goes into the slot its code has in kPickListCodes, the order GetPickList
        // searches. A code added to this loop must be in that array too, otherwise find returns
        // the end and the index lies one past the last slot.
        const auto slot = std::find(kPickListCodes.begin(), kPickListCodes.end(), code);
        pickLists_[size_t(slot - kPickListCodes.begin())] = std::make_unique<CListItemTable>(code, this);
    }

    periodic_ = PeriodicTimes{};
    // An interval of -1 means the check is never scheduled; BuildNewProject tests for it before it
    // adds the interval to the current time.
    periodic_.databaseCheckInterval = CheckSeconds(false);
    periodic_.fennickCheckInterval = CheckSeconds(true);

    std::string face(platform::LoadString(1003).value_or("Arial"));
    for (ReportFont& font : settings_.fonts) font = ReportFont{face, 9};

    mailImport_ = MailImportSettings{};
    mirroredProjectWord_ = 0;
    settings_.nameOrder = 1;
    settings_.list.doubleClickEdits = 1;
    periodic_.mailImportInterval = MailImportInterval(GetMailImportInterval());

    numbering_ = DefectNumberingSettings{};

    const uint16_t timeoutMinutes = gPreferences != nullptr ? gPreferences->UserTimeout : 10;
    // Minutes become seconds: without preferences 10 gives 600. The largest 16-bit value, 65535,
    // gives 3,932,100, which fits the 32-bit result.
    sessionTimeout_ = int32_t(timeoutMinutes) * 60;
    nextSessionNumber_ = 1;
    optionWord1_ = 0;
    optionWord2_ = 1;
}

// Gives the store, or nullptr to let go of it, to every table and pick list. The access control
// and the project information are no record tables; they are read and written as 'misc' records by
// AttachFile and BuildNewProject.
void CDBDoc::BindTables(CRecordStore* store) {
    for (CRecordTable* table : std::initializer_list<CRecordTable*>{
             defects_.get(), users_.get(), userGroups_.get(), testConfigs_.get(), filters_.get(),
             reports_.get(), tasks_.get()}) {
        if (table != nullptr) table->SetStore(store);
    }
    for (auto& list : pickLists_) {
        if (list != nullptr) list->SetStore(store);
    }
}

// ---- IDBDoc ------------------------------------------------------------------------------------

CRecordTable* CDBDoc::GetTable(uint32_t code) {
    // Tables with a member of their own are named here and any other code is tried as a pick list.
    // A code without a table gives nullptr, so callers must check.
    switch (code) {
        case FourCharCode("dfct"): return defects_.get();
        case FourCharCode("user"): return users_.get();
        case FourCharCode("ugrp"): return userGroups_.get();
        case FourCharCode("scfg"): return testConfigs_.get();
        case FourCharCode("dflt"): return filters_.get();
        case FourCharCode("rprt"): return reports_.get();
        case FourCharCode("task"): return tasks_.get();
        default: return GetPickList(code);
    }
}

// The position in kPickListCodes is the position in pickLists_. Both an unknown code and a slot
// not yet filled give nullptr.
CListItemTable* CDBDoc::GetPickList(uint32_t code) {
    for (size_t i = 0; i < kPickListCodes.size(); ++i) {
        if (kPickListCodes[i] == code) return pickLists_[i].get();
    }
    return nullptr;
}

CRecord* CDBDoc::FindRecord(uint32_t code, uint32_t id) {
    CRecordTable* table = GetTable(code);
    return table != nullptr ? table->FindById(id) : nullptr;
}

// After Close the access control and the project information are gone; what asks for them
// then hears "nobody" and "no name".
uint32_t CDBDoc::GetCurrentUserId() {
    return accessControl_ != nullptr ? accessControl_->GetCurrentUserId() : 0;
}

CUserRecord* CDBDoc::CurrentUser() const {
    return accessControl_ != nullptr ? accessControl_->GetCurrentUser() : nullptr;
}

bool CDBDoc::AccessIsMultiUser() const {
    return accessControl_ != nullptr && accessControl_->GetMode() == CAccessControl::kMultiUser;
}

bool CDBDoc::GetProjectName(std::string& name) {
    if (projectInfo_ == nullptr) return false;
    projectInfo_->GetName(name);
    return true;
}

void CDBDoc::GetRecordName(uint32_t code, uint32_t id, std::string& name) {
    // The fallback text is put in first, so an id without a record still leaves something to show.
    if (!LoadIndexedString(name, 21300, 7)) name = "<not set>";
    if (CRecord* record = FindRecord(code, id)) record->GetName(name);
}

// Rights are numbered from 1 to kRightCount and anything outside is refused. When a viewer test is
// set it decides alone, without asking about the logged-in user; with neither a test nor an access
// control the answer is no.
bool CDBDoc::ViewerHasRight(int16_t right) {
    if (right < 1 || right > CAccessControl::kRightCount) return false;
    if (viewerRights_ != nullptr && *viewerRights_) return (*viewerRights_)(right);
    return accessControl_ != nullptr && accessControl_->IsAllowed(right);
}

// Returns the test that was set before, so a caller can put it back when done. Only the pointer is
// kept, so the test must live as long as it is set.
const IDBDoc::ViewerRightsTest* CDBDoc::SetViewerRights(const ViewerRightsTest* test) {
    const ViewerRightsTest* previous = viewerRights_;
    viewerRights_ = test;
    return previous;
}

// Returns the new item's id, or 0 on every kind of failure, so 0 must never be taken for an id.
uint32_t CDBDoc::AddListItem(uint32_t code, std::string_view name) {
    CListItemTable* list = GetPickList(code);
    // The state list holds the six fixed states only.
    if (list == nullptr || code == CListItemTable::kStateList) return 0;
    auto* item = static_cast<CListItem*>(list->CreateRecord());
    if (item == nullptr) return 0;
    item->SetName(name);
    // Places the item last: in a list of 4 it gets order 5. The count is taken before the item is
    // added.
    item->SetOrder(int32_t(list->Count()) + 1);
    if (list->AddRecord(item) != dbNoError) {
        // The table owns the item only after a successful AddRecord; until then it must be freed
        // here.
        delete item;
        return 0;
    }
    return item->Id();
}

// ---- Lookups -----------------------------------------------------------------------------------

CRecord* CDBDoc::FindRecordByName(uint32_t code, std::string_view text) {
    CRecordTable* table = GetTable(code);
    if (table == nullptr) return nullptr;
    const std::string wanted(text);
    std::string name;
    // The index is unsigned and counts from 1: an empty table never enters the loop, and the loop
    // ends at 0 before it could wrap.
    for (uint32_t index = table->Count(); index >= 1; --index) {
        CRecord* record = table->RecordAt(index);
        if (record == nullptr || record->IsDeleted()) continue;
        name.clear();
        record->GetName(name);
        if (CompareStringsNoCase(name.c_str(), wanted.c_str()) == 0) return record;
    }
    return nullptr;
}

uint32_t CDBDoc::FindRecordIdByName(uint32_t code, std::string_view text) {
    CRecord* record = FindRecordByName(code, text);
    return record != nullptr ? record->Id() : 0;
}

// Answers from the open file's header, whereas AccessIsMultiUser asks the access control for its
// mode. CreateProject sets both from the same argument, so they must be kept in step.
bool CDBDoc::IsMultiUser() const {
    return store_ != nullptr && store_->IsOpen() && store_->Header().multiUser != 0;
}

std::string CDBDoc::GetAttachmentFolder() const {
    return AttachmentFolderOf(projectInfo_->AttachmentsFolder());
}

// Puts the name beside the project file: "/work/demo.db" and "files" give "/work/files/". The
// closing slash is part of the result. An empty result means there is no usable folder, either
// because the name is not a plain one or because no file is attached; OnAttachmentSettings refuses
// a new name on that answer.
std::string CDBDoc::AttachmentFolderOf(std::string_view name) const {
    if (!IsContainedFolderName(name) || path_.empty()) return std::string();
    return path_.substr(0, path_.rfind('/') + 1) + std::string(name) + "/";
}

bool CDBDoc::AttachmentsInDatabase() const { return projectInfo_->AttachmentsInDatabase(); }

void CDBDoc::SetAttachmentsInDatabase(bool inDatabase) {
    projectInfo_->SetAttachmentsInDatabase(inDatabase);
}

std::string CDBDoc::GetAttachmentFolderName() const { return projectInfo_->AttachmentsFolder(); }

bool CDBDoc::SetAttachmentFolderName(std::string_view name) {
    // A refused name leaves the present one as it was.
    if (!IsContainedFolderName(name)) return false;
    projectInfo_->SetAttachmentsFolder(name);
    return true;
}

// Fills the choice from memory and the file, lets the dialog change it and stores the result.
// False covers a missing window service, a cancelled dialog and a failed store alike; only the
// last shows a message.
bool CDBDoc::EditProjectInfo() {
    ProjectInfoChoice choice;
    projectInfo_->GetName(choice.name);
    choice.description = projectInfo_->Description();
    // The record keeps bare CR line ends and the dialog works with CRLF, so the text is converted
    // here and back again after the dialog.
    ConvertCRToCRLF(choice.description);
    if (store_ != nullptr && store_->IsOpen()) {
        choice.location = path_;
        platform::FileStatus status;
        if (platform::GetFileStatus(path_, status)) {
            // A birth time of 0 means none is known, and the modification time is shown in its
            // place.
            choice.created = FormatFileTime(status.birthTime != 0 ? status.birthTime
                                                                  : status.modifiedTime);
            choice.modified = FormatFileTime(status.modifiedTime);
            // Whole kilobytes, rounded down: 1536 bytes show as "1K" and a file below 1024 bytes
            // as "0K".
            choice.size = std::to_string(status.size / 1024) + "K";
            const uint64_t freeBytes = store_->GetFreeSpace();
            // The share of the file in use. With 50,000 free bytes in 200,000 the free share is 25
            // and the result 75. The free share is rounded down, so a third free counts as 33 and
            // shows 67. The test for size 0 avoids a division by zero.
            const uint64_t percent =
                status.size == 0 ? 0 : 100 - (freeBytes * 100) / status.size;
            choice.efficiency =
                std::to_string(percent) + "% (" + std::to_string(freeBytes) + " bytes unused)";
        }
    }
    accessControl_->GetModeText(choice.security);

    IRecordWindows* windows = Services().recordWindows;
    if (windows == nullptr || !windows->RunProjectInfoDialog(*this, choice)) return false;

    ConvertCRLFToCR(choice.description);
    // The dialog's own two fields over the stored record: another station's edits of the rest
    // (assignment rules, attachment place) stand.
    const DBStatus status = UpdateProjectInfo([&choice](CProjectInfo& info) {
        info.SetName(choice.name);
        info.SetDescription(choice.description);
    });
    if (status != dbNoError) {
        AlertBox(SettingsStoreFailureText(status));
        return false;
    }
    return true;
}

// ---- List windows and web sessions -------------------------------------------------------------

IRecordListFrame*& CDBDoc::FrameSlot(ListWindowKind kind) {
    switch (kind) {
        case ListWindowKind::kDefects: return defectList_;
        case ListWindowKind::kUsers: return userList_;
        case ListWindowKind::kUserGroups: return userGroupList_;
        case ListWindowKind::kTestConfigs: return testConfigList_;
        case ListWindowKind::kReports: return reportList_;
        case ListWindowKind::kWorkbook: return workbook_;
        case ListWindowKind::kFilters: return filterList_;
        case ListWindowKind::kCustomers: return customerList_;
    }
    return defectList_;  // not reached: every kind is named above
}

IRecordListFrame* CDBDoc::GetListFrame(ListWindowKind kind) const {
    // Casting const away is harmless here because the slot is only read and its value copied out.
    return const_cast<CDBDoc*>(this)->FrameSlot(kind);
}

void CDBDoc::SetListFrame(ListWindowKind kind, IRecordListFrame* frame) { FrameSlot(kind) = frame; }

// Exactly one side removes the task: the workbook window when one is open, otherwise the task
// table directly. The record must really be a defect, since the cast does not check it.
void CDBDoc::RemoveDefectTask(CRecord* defect) {
    if (defect == nullptr) return;
    if (IRecordListFrame* workbook = GetListFrame(ListWindowKind::kWorkbook)) {
        workbook->RemoveDefectTask(defect);
    } else if (tasks_ != nullptr) {
        tasks_->RemoveDefectItem(static_cast<CDefectRecord*>(defect));
    }
}

void CDBDoc::AddWebSession(std::unique_ptr<IWebSession> session) {
    if (session != nullptr) sessions_.push_back(std::move(session));
}

// Hands the session back to the caller, who decides when it is destroyed; ignoring the result
// destroys it at once. A session not in the list gives nullptr.
std::unique_ptr<IWebSession> CDBDoc::RemoveWebSession(IWebSession* session) {
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->get() == session) {
            // Ownership is moved out before the erase, which would otherwise destroy the session
            // along with its list entry.
            std::unique_ptr<IWebSession> taken = std::move(*it);
            sessions_.erase(it);
            return taken;
        }
    }
    return nullptr;
}

// The clock runs at 60 ticks a second, so 7200 ticks are 120 seconds. The times BuildNewProject
// schedules are in these seconds.
uint64_t CDBDoc::NowSeconds() const { return clock_.Ticks() / 60; }

// ---- Opening and creation ----------------------------------------------------------------------

DBStatus CDBDoc::AttachFile(const std::string& path) {
    // The tables must let go of the previous store before the next line destroys it.
    BindTables(nullptr);
    store_ = std::make_unique<CRecordStore>(clock_);
    DBStatus status = store_->Open(path);
    if (status != dbNoError) {
        store_.reset();
        return status;
    }
    // The resolved path is kept, so for a project opened through a link the attachment folder is
    // looked for beside the real file, not beside the link.
    path_ = platform::RealPath(path);
    BindTables(store_.get());
    try {
        std::vector<uint8_t> body;
        // The access control and the project information are found by fixed ids in 'misc', the
        // same ids BuildNewProject insists on when it writes them.
        ThrowIfFailed(store_->ReadRecord(kMisc, kMiscAccessControl, body));
        CMemoryFile access(body.data(), body.size());
        accessControl_->Read(access);
        ThrowIfFailed(store_->ReadRecord(kMisc, kMiscProjectInfo, body));
        CMemoryFile info(body.data(), body.size());
        projectInfo_->ReadStream(info);
        mirroredProjectWord_ = projectInfo_->MirroredProjectWord();
        userGroups_->LoadAll(true);
        users_->LoadAll(true);
    } catch (DBStatus failure) {
        // The tables are unbound before the store goes, and the path is cleared so that nothing
        // derives a folder from a file that did not open.
        BindTables(nullptr);
        store_.reset();
        path_.clear();
        return failure;
    }
    return dbNoError;
}

// A nonzero secured makes a multi-user project. Any file the document had open is closed first,
// even when creation then fails.
bool CDBDoc::CreateProject(const std::string& path, int16_t secured) {
    BindTables(nullptr);
    store_.reset();
    path_.clear();
    // Never over an existing file, whoever made it.
    if (path.empty() || platform::FileExists(path)) return false;

    // The mode must be set before BuildNewProject, which writes the access control into the new
    // file as its first record.
    accessControl_->SetMode(secured != 0 ? CAccessControl::kMultiUser
                                         : CAccessControl::kSingleUser);
    store_ = std::make_unique<CRecordStore>(clock_);
    if (store_->Create(path, secured != 0 ? 1 : 0) != dbNoError) {
        store_.reset();
        return false;
    }
    platform::FileIdentity identity;
    try {
        // Remembers which file was just made, so that AbandonCreation can tell it from another
        // that has since taken the same path.
        identity = platform::IdentityOf(path);
        path_ = platform::RealPath(path);
    } catch (const std::exception&) {
        store_.reset();
        return false;
    }

    bool built = false;
    try {
        built = BuildNewProject(secured);
    } catch (DBStatus) {
        built = false;
    } catch (long) {  // a record's memory failure
        built = false;
    } catch (const std::exception&) {
        built = false;
    }
    if (!built) {
        AbandonCreation(path, identity);
        return false;
    }
    return true;
}

// Fills the empty store. Failure comes back either as false or as an exception, and CreateProject
// treats the two alike.
bool CDBDoc::BuildNewProject(int16_t secured) {
    // The tables must exist in the file before any record can be added to them.
    for (uint32_t code : kNewProjectTables) ThrowIfFailed(store_->CreateTable(code, std::string()));
    BindTables(store_.get());

    CMemoryFile access;
    if (!accessControl_->Write(access)) return false;
    uint32_t id = 0;
    ThrowIfFailed(store_->AddRecord(kMisc, access.GetData(), uint32_t(access.GetLength()), &id));
    // The store hands out the id, so the order of the two additions matters: access control first,
    // project information second. Any other id would leave a file that AttachFile could not read,
    // and creation fails instead.
    if (id != kMiscAccessControl) return false;
    // Init sets this word to 0 and AttachFile takes it from the file it reads; it goes into the
    // information before that is serialized.
    projectInfo_->SetMirroredProjectWord(mirroredProjectWord_);
    std::vector<uint8_t> info;
    projectInfo_->SerializeToMemory(info);
    ThrowIfFailed(store_->AddRecord(kMisc, info.data(), uint32_t(info.size()), &id));
    if (id != kMiscProjectInfo) return false;

    if (secured != 0) {
        // The administrator must be stored before it can be registered as the current user.
        CUserRecord* user = AddAdministrator("", false);
        if (user == nullptr) return false;
        ThrowIfFailed(accessControl_->RegisterCurrentUser(user));
    } else {
        AddDefaultUserSettings();
    }

    for (const DefaultList& list : kDefaultLists) {
        ThrowIfFailed(GetPickList(list.code)->AddDefaultItems(list.stringList));
    }
    // The state list has its own filling step because AddListItem refuses that list.
    GetPickList(CListItemTable::kStateList)->AddStateItems();
    if (AddListItem(FourCharCode("prod"), platform::FileTitle(path_)) == 0) return false;

    // Each counter starts as four zero bytes, which read as 0 in either byte order. They are put
    // under their fixed ids, where the code that takes the next number looks for them.
    const uint8_t zero[4] = {0, 0, 0, 0};
    for (uint32_t counter :
         {kMiscAttachmentCounter, kMiscImportSequenceCounter, kMiscDefectNumberCounter}) {
        ThrowIfFailed(store_->PutRecord(kMisc, zero, sizeof zero, counter,
                                       CRecordStore::kPutReplace));
    }
    ThrowIfFailed(SaveDefectNumberingSettings());

    ReopenListWindows();

    const uint64_t now = NowSeconds();
    if (secured != 0) {
        // The directory is read again after the tables were filled, so the snapshot includes the
        // records added above.
        ThrowIfFailed(store_->ReadTableDirectory());
        directorySnapshot_ = store_->Directory();
        // Without this test an interval of -1 would be cast and added as well, giving a time one
        // second in the past. With now at 1000 and an interval of 30 the check is due at 1030.
        if (periodic_.databaseCheckInterval != -1) {
            periodic_.nextDatabaseCheck = now + uint64_t(periodic_.databaseCheckInterval);
        }
    }
    if (periodic_.fennickCheckInterval != -1) {
        periodic_.nextFennickCheck = now + uint64_t(periodic_.fennickCheckInterval);
    }
    periodic_.mailImportInterval = MailImportInterval(GetMailImportInterval());
    // The interval is kept even when POP3 import is off; only the next run is left unscheduled.
    if (periodic_.mailImportInterval != -1 && GetPop3ImportOn()) {
        periodic_.nextMailImport = now + uint64_t(periodic_.mailImportInterval);
    }
    // Set whatever is scheduled: session expiry and a mail import enabled later run in every
    // project.
    periodic_.periodicWork = true;

    ShowStatusText("Ready");
    if (IMailExchange* mail = Services().mail) {
        // Without preferences mail goes out in the background. The queue files are loaded below
        // whether or not the thread was started.
        const bool background =
            gPreferences != nullptr ? gPreferences->GetMailSettings().BackgroundMail == 1 : true;
        if (background) mail->StartMailThread();
        mail->LoadFromTempFile(MailQueueKind::kMapi, kMapiQueueFileName);
        mail->LoadFromTempFile(MailQueueKind::kSmtp, kSmtpQueueFileName);
        // Mail an earlier run left behind goes out now, not with the next message.
        mail->WakeMailThread();
    }

    // A failure in this last step still makes CreateProject give up the whole file.
    ThrowIfFailed(SaveSecuritySettings());
    return true;
}

// Adds the user, then a group for it if needed. Returns nullptr when the user could not be made,
// while a failed store call throws. With announce false the windows are not told.
CUserRecord* CDBDoc::AddAdministrator(const std::string& password, bool announce) {
    std::unique_ptr<CUserRecord> admin(static_cast<CUserRecord*>(users_->CreateRecord()));
    if (admin == nullptr) return nullptr;
    admin->SetFirstName("Project Admin");
    admin->SetLastName("");
    if (!admin->SetLoginName("admin") || !admin->SetPassword(password)) return nullptr;
    admin->SetNotes(kAdministratorNotes);
    ThrowIfFailed(users_->AddRecord(admin.get()));
    // The table owns the record from here on. Had AddRecord thrown, admin would still have held
    // and freed it.
    CUserRecord* user = admin.release();
    if (announce) NotifyUserAdded(user);

    // A group of that name the project has already is left as its people made it.
    bool haveAdministration = false;
    for (uint32_t n = 1; n <= userGroups_->Count() && !haveAdministration; ++n) {
        std::string name;
        userGroups_->RecordAt(n)->GetName(name);
        haveAdministration = StringsEqual(name.c_str(), "Administration", false);
    }
    // A user who already has a group, or a project that already has a group of that name, ends the
    // work here.
    if (user->GetGroupId() != 0 || haveAdministration) return user;
    std::unique_ptr<CUserGroupRecord> group(
        static_cast<CUserGroupRecord*>(userGroups_->CreateRecord()));
    if (group == nullptr) return user;
    group->SetName("Administration");
    group->SetDescription("Project file administration");
    ThrowIfFailed(userGroups_->AddRecord(group.get()));
    CUserGroupRecord* administration = group.release();
    if (announce) NotifyUserGroupAdded(administration);
    // Membership is kept on both sides: the group lists the user and the user names the group.
    // Both records were added first so that each has an id to refer to, and both must be stored
    // again afterwards.
    ThrowIfFailed(administration->AddUser(user->Id()));
    user->SetGroupId(administration->Id());
    ThrowIfFailed(userGroups_->UpdateRecord(administration));
    ThrowIfFailed(users_->UpdateRecord(user));
    return user;
}

// Logs out while the store is still open, then unbinds the tables, closes the store and only then
// deletes the file.
void CDBDoc::AbandonCreation(const std::string& path, const platform::FileIdentity& identity) {
    accessControl_->LogOut();
    BindTables(nullptr);
    store_.reset();
    path_.clear();
    try {
        // Deletes only the file this creation made; if another one now stands at the path, it is
        // left alone.
        if (platform::FileExists(path) && platform::IdentityOf(path) == identity) {
            platform::RemoveFile(path);
        }
    } catch (const std::exception&) {
        // Nothing more can be done for a file that cannot be removed; creation still failed.
    }
}
