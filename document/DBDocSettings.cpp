// The project's settings records ('misc' 1 to 4 and 8), the settings that follow the logged-in
// user, and the options.
#include <algorithm>
#include <cstdio>

#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "platform/Utf8.h"
#include "records/defects/ProjectInfo.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

// Carries the project's settings between memory and their 'misc' records: a save serialises into a
// byte buffer and hands it to PutMiscRecord, a load reads the bytes and parses them. In a
// multi-user file the list settings, name order and mail import choices come from the logged-in
// user's record instead, which StoreOwnUser writes. A missing or damaged record counts as nothing
// stored, while other read failures are passed on. Some methods return a status and others throw
// it, so callers have to know which kind they use. ApplyOptions brings lists, stored settings and
// the periodic timers up to date together.
constexpr uint32_t kMisc = FourCharCode("misc");
constexpr int32_t kOptionsChanged = 1600;

// A stored interval choice outside the table means never.
int16_t ValidIntervalChoice(int16_t choice) {
    return choice >= 0 && choice <= MailImportSettings::kNeverChoice ? choice
                                                                      : MailImportSettings::kNeverChoice;
}

// The stream write (a callable taking a CMemoryFile and answering false when it refuses) makes,
// into body; the status when it fails: 1005, or what a file failure it threw says.
template <typename Write>
DBStatus SerializeSettings(Write write, std::vector<uint8_t>& body) {
    // Body is assigned after write has succeeded, so a failure leaves it as it was and no
    // half-made record can reach the store.
    try {
        CMemoryFile file;
        if (!write(file)) return dbOutOfMemory;
        body = file.TakeData();
        return dbNoError;
    } catch (...) {
        return StatusOfCurrentException(dbOutOfMemory);
    }
}

std::string CutText(std::string_view text) {
    // The cut falls between characters, because half of a multi-byte UTF-8 character would make
    // the stored text invalid.
    return std::string(platform::CutAtCharBoundary(text, kMaxSettingsText));
}

// Whether a settings record's read found nothing to take: no such record, or one whose own bytes
// say it is damaged. Any other failure is a read that did not happen (a share that failed for a
// moment): the record may hold anything, and nothing may be stored over it on that ground.
bool FoundNothing(DBStatus read) {
    return read == dbNoSuchRecord || read == dbChecksumMismatch || read == dbBadRecordHeader;
}

}  // namespace

// The answer is in seconds; ApplyOptions and the periodic work read -1 for the Fennick folder as
// never.
int32_t CDBDoc::CheckSeconds(bool fennick) {
    if (gPreferences != nullptr) {
        return fennick ? gPreferences->GetFennickCheckSeconds() : gPreferences->GetDBCheckSeconds();
    }
    // The preferences' own defaults: the file every 30 seconds, the Fennick folder never.
    return CheckInterval(fennick ? 9 : 2);
}

// ---- Records -----------------------------------------------------------------------------------

DBStatus CDBDoc::PutMiscRecord(uint32_t id, const std::vector<uint8_t>& body) {
    if (store_ == nullptr) return dbNotOpen;
    uint32_t length = 0;
    // Any failure of this query, not just a missing record, leads to PutRecord below, which is
    // given the fixed id and the replace flag.
    if (store_->GetRecordLength(kMisc, id, &length) == dbNoError) {
        return store_->WriteRecord(kMisc, id, body.data(), uint32_t(body.size()));
    }
    return store_->PutRecord(kMisc, body.data(), uint32_t(body.size()), id,
                             CRecordStore::kPutReplace);
}

// Needs accessControl_ to exist. A Write that answers false comes back as dbOutOfMemory and
// nothing is stored.
DBStatus CDBDoc::SaveSecuritySettings() {
    std::vector<uint8_t> body;
    const DBStatus status = SerializeSettings(
        [this](CMemoryFile& file) { return accessControl_->Write(file); }, body);
    return status != dbNoError ? status : PutMiscRecord(kMiscAccessControl, body);
}

// Reports failure by throwing a DBStatus, also when serialising threw something else;
// UpdateProjectInfo turns it back into a returned status.
void CDBDoc::SaveProjectInfo() {
    projectInfo_->SetMirroredProjectWord(mirroredProjectWord_);
    std::vector<uint8_t> body;
    try {
        projectInfo_->SerializeToMemory(body);
    } catch (...) {
        throw StatusOfCurrentException(dbOutOfMemory);
    }
    ThrowIfFailed(PutMiscRecord(kMiscProjectInfo, body));
}

// Reads, changes and writes the project info under one exclusive access, so what another station
// stored meanwhile is kept. The reading replaces what projectInfo_ holds, so a change made to it
// beforehand is lost: it has to be made inside the callable.
DBStatus CDBDoc::UpdateProjectInfo(const std::function<void(CProjectInfo&)>& change) {
    if (store_ == nullptr || projectInfo_ == nullptr) return dbNotOpen;
    CExclusiveAccess access(*store_, true);
    if (access.Status() != dbNoError) return access.Status();
    const auto readStored = [this]() -> DBStatus {
        std::vector<uint8_t> body;
        const DBStatus read = store_->ReadRecord(kMisc, kMiscProjectInfo, body);
        if (read != dbNoError) return read;
        try {
            CMemoryFile file(body.data(), body.size());
            projectInfo_->ReadStream(file);
        } catch (...) {
            return StatusOfCurrentException(dbOutOfMemory);
        }
        return dbNoError;
    };
    // Without the stored state there is nothing sound to change, so the callable isn't run and
    // nothing is written.
    if (const DBStatus read = readStored(); read != dbNoError) return read;
    change(*projectInfo_);
    try {
        SaveProjectInfo();
    } catch (...) {
        const DBStatus failed = StatusOfCurrentException(dbOutOfMemory);
        // Takes the refused change out of memory again. Its own status is dropped, since the
        // caller needs the reason the save failed.
        readStored();
        return failed;
    }
    return access.End(true);
}

std::string CDBDoc::SettingsStoreFailureText(DBStatus status) {
    // The fixed text takes 49 characters and the longest 32-bit number 11, so 60 and the closing
    // null fit.
    char text[96];
    std::snprintf(text, sizeof text, "Error %d occured while saving the project settings.", int(status));
    return text;
}

// Throws a DBStatus on failure. In a multi-user file with nobody logged in, the settings stay as
// they are and that is no failure.
void CDBDoc::LoadUserSettings() {
    if (AccessIsMultiUser()) {
        CUserRecord* user = CurrentUser();
        if (user == nullptr) return;
        user->GetListSettings(settings_.list);
        std::array<CUserRecord::ReportFont, 3> fonts;
        user->GetReportFonts(fonts);
        // The positions carry meaning: GetReportFont looks up kind 3 at 0, kind 1 at 1, and kinds
        // 2 and 4 at 2.
        for (size_t i = 0; i < fonts.size(); ++i) {
            settings_.fonts[i] = ReportFont{fonts[i].face, fonts[i].size};
        }
        return;
    }
    if (store_ == nullptr) throw dbNotOpen;
    std::vector<uint8_t> body;
    const DBStatus status = store_->ReadRecord(kMisc, kMiscUserSettings, body);
    // Missing and damaged are thrown alike as dbNoSuchRecord. Other failures keep their own
    // status, so a read that merely failed isn't mistaken for an empty place where defaults may
    // go.
    if (FoundNothing(status)) throw dbNoSuchRecord;
    ThrowIfFailed(status);
    CMemoryFile file(body.data(), body.size());
    // Parsed into a copy, so a record that is turned down halfway leaves settings_ untouched.
    ProjectUserSettings read = settings_;
    // The older raw form is taken as missing: the defaults are stored in its place.
    if (!ReadProjectUserSettings(file, read)) throw dbNoSuchRecord;
    settings_ = read;
}

// In a multi-user file just the list settings go to the user's record; the fonts in settings_
// aren't written back here. With nobody logged in nothing is stored and nothing is thrown.
void CDBDoc::SaveUserSettings() {
    if (AccessIsMultiUser()) {
        CUserRecord* user = CurrentUser();
        if (user == nullptr) return;
        UserListSettings list = settings_.list;
        UserListSettings own;
        user->GetListSettings(own);
        // The alerts are the Options sheet's, kept on the record alone: the copy here holds
        // the values of the log-in.
        list.soundAlert = own.soundAlert;
        list.dialogAlert = own.dialogAlert;
        user->TakeListSettings(list);
        ThrowIfFailed(StoreOwnUser());
        return;
    }
    AddDefaultUserSettings();
}

// Success doesn't always mean written: it is also the answer when nobody is logged in or while a
// batch holds the store back.
DBStatus CDBDoc::StoreOwnUser() {
    CUserRecord* user = CurrentUser();
    if (user == nullptr) return dbNoError;
    // The batch's end stores what was changed meanwhile.
    if (ownUserHeld_ > 0) return dbNoError;
    const DBStatus status = users_->UpdateRecord(user);
    if (status == dbNoError) {
        PostRecordChange(kRecordChangedMessage, FourCharCode("user"), user->Id());
    }
    return status;
}

// Batches may nest: with two open, the first End brings the count from 2 to 1 and writes nothing,
// the second brings it to 0 and stores once. A repeated End on the same batch does nothing, so the
// count can't drop twice.
DBStatus CDBDoc::OwnUserBatch::End() {
    if (ended_) return dbNoError;
    ended_ = true;
    // The count has to fall before StoreOwnUser is called, which would otherwise see the batch as
    // still open and skip the write.
    if (--document_.ownUserHeld_ > 0) return dbNoError;
    return document_.StoreOwnUser();
}

// Stores settings_ as they stand, defaults or not; SaveUserSettings uses it as the single-user
// save.
void CDBDoc::AddDefaultUserSettings() {
    if (AccessIsMultiUser()) return;
    std::vector<uint8_t> body;
    ThrowIfFailed(SerializeSettings(
        [this](CMemoryFile& file) {
            WriteProjectUserSettings(settings_, file);
            return true;
        },
        body));
    ThrowIfFailed(PutMiscRecord(kMiscUserSettings, body));
}

DBStatus CDBDoc::LoadMailImportSettings() {
    if (store_ == nullptr) return dbNotOpen;
    std::vector<uint8_t> body;
    const DBStatus read = store_->ReadRecord(kMisc, kMiscMailImport, body);
    // With nothing stored, mailImport_ keeps its present values and the load counts as done. Other
    // failures go to the caller, who then knows that the values in memory may not be the file's.
    if (read != dbNoError) return FoundNothing(read) ? dbNoError : read;
    CMemoryFile file(body.data(), body.size());
    ReadMailImportSettings(file, mailImport_);
    return dbNoError;
}

DBStatus CDBDoc::SaveMailImportSettings() {
    std::vector<uint8_t> body;
    const DBStatus status = SerializeSettings(
        [this](CMemoryFile& file) {
            WriteMailImportSettings(mailImport_, file);
            return true;
        },
        body);
    return status != dbNoError ? status : PutMiscRecord(kMiscMailImport, body);
}

// CheckForUpdates calls this whenever it takes in changes and treats a failure as an unfinished
// look. A missing record therefore has to be a success, or a project that never stored numbering
// would be looked at again at each check.
DBStatus CDBDoc::LoadDefectNumberingSettings() {
    if (store_ == nullptr) return dbNotOpen;
    std::vector<uint8_t> body;
    const DBStatus read = store_->ReadRecord(kMisc, kMiscDefectNumbering, body);
    if (read != dbNoError) return FoundNothing(read) ? dbNoError : read;
    CMemoryFile file(body.data(), body.size());
    ReadDefectNumberingSettings(file, numbering_);
    return dbNoError;
}

DBStatus CDBDoc::SaveDefectNumberingSettings() {
    std::vector<uint8_t> body;
    const DBStatus status = SerializeSettings(
        [this](CMemoryFile& file) {
            WriteDefectNumberingSettings(numbering_, file);
            return true;
        },
        body);
    return status != dbNoError ? status : PutMiscRecord(kMiscDefectNumbering, body);
}

// ---- List settings and options -----------------------------------------------------------------

DBStatus CDBDoc::SetDefectListFilter(uint32_t id) {
    if (id == settings_.list.defectFilterId) return dbNoError;
    // Set before the save and not taken back if that fails: the new filter stays in force in
    // memory and the status tells that it wasn't stored.
    settings_.list.defectFilterId = id;
    try {
        SaveUserSettings();
    } catch (DBStatus status) {
        return status;
    }
    return dbNoError;
}

int16_t CDBDoc::GetNameOrder() {
    if (AccessIsMultiUser()) {
        if (CUserRecord* user = CurrentUser()) return user->GetNameOrder();
    }
    // Also the answer for a multi-user file with nobody logged in.
    return settings_.nameOrder;
}

DBStatus CDBDoc::SetNameOrder(int16_t order) {
    // Has to be read before either copy is changed, or the comparison below would find no
    // difference and the lists would keep the old order on screen.
    const int16_t before = GetNameOrder();
    DBStatus status = dbNoError;
    if (AccessIsMultiUser()) {
        if (CUserRecord* user = CurrentUser()) {
            user->SetNameOrder(order);
            status = StoreOwnUser();
        }
    }
    // The document's copy follows in both modes, even after a refused store. For a single-user
    // file nothing is written here.
    settings_.nameOrder = order;
    if (order != before) {
        for (IRecordListFrame* frame : {defectList_, customerList_, userList_, userGroupList_,
                                        testConfigList_, filterList_, reportList_, workbook_}) {
            if (frame != nullptr) frame->Refresh(true);
        }
        if (IShell* shell = Services().shell) shell->RepaintAllRecordWindows();
    }
    return status;
}

bool CDBDoc::DoubleClickEdits() {
    if (AccessIsMultiUser()) {
        if (CUserRecord* user = CurrentUser()) {
            UserListSettings settings;
            user->GetListSettings(settings);
            return settings.doubleClickEdits != 0;
        }
    }
    return settings_.list.doubleClickEdits != 0;
}

DBStatus CDBDoc::SetDoubleClickEdits(bool edits) {
    DBStatus status = dbNoError;
    if (AccessIsMultiUser()) {
        if (CUserRecord* user = CurrentUser()) {
            UserListSettings list;
            // The settings are taken and put back as a whole, so they are read first to keep the
            // user's other choices, the alerts among them.
            user->GetListSettings(list);
            list.doubleClickEdits = edits ? 1 : 0;
            user->TakeListSettings(list);
            status = StoreOwnUser();
        }
    }
    // Without this the next SaveUserSettings, which puts settings_.list into the user's record,
    // would bring the old choice back.
    settings_.list.doubleClickEdits = edits ? 1 : 0;
    return status;
}

// Kinds 2 and 4 share one font. An unknown kind gets an empty name and size 10, which
// GetReportDeviceFont turns into the default face at 10 points.
ReportFont CDBDoc::GetReportFont(int16_t kind) const {
    switch (kind) {
        case 3: return settings_.fonts[0];
        case 1: return settings_.fonts[1];
        case 2:
        case 4: return settings_.fonts[2];
        default: return ReportFont{std::string(), 10};
    }
}

platform::DeviceFont CDBDoc::GetReportDeviceFont(int16_t kind) {
    const ReportFont font = GetReportFont(kind);
    // Name and size fall back separately: an empty name with size 12 gives the default face at 12
    // points, and a named font with size 0 keeps its face at the default size.
    platform::DeviceFont device{kReportFontFace, kReportFontPoints};
    if (!font.name.empty()) device.face = font.name;
    if (font.size >= 1) device.points = font.size;
    return device;
}

// A failed store doesn't stop the remaining steps, so lists and timers still follow the new
// options; the first failure is what comes back.
DBStatus CDBDoc::ApplyOptions(bool redrawAll) {
    DBStatus first = dbNoError;
    auto keep = [&first](DBStatus status) {
        if (first == dbNoError) first = status;
    };

    optionsNode_.Broadcast(kOptionsChanged, this);
    for (IRecordListFrame* frame : {defectList_, customerList_, userList_, userGroupList_,
                                    testConfigList_, filterList_, reportList_, workbook_}) {
        if (frame != nullptr) frame->UpdateFonts();
    }
    if (redrawAll && defectList_ != nullptr) defectList_->RedrawList();

    periodic_.databaseCheckInterval = CheckSeconds(false);
    // A time of 0 is due at the next tick, so a shorter interval doesn't first wait out the old
    // one.
    periodic_.nextDatabaseCheck = 0;
    // In a multi-user file the save would put the document's copy of the list settings over those
    // on the user's record.
    if (!AccessIsMultiUser()) {
        try {
            SaveUserSettings();
        } catch (DBStatus status) {
            keep(status);
        }
    }
    periodic_.fennickCheckInterval = CheckSeconds(true);
    // With -1 the next time can stay as it is, because DoPeriodicWork tests the interval as well.
    if (periodic_.fennickCheckInterval != -1) {
        periodic_.nextFennickCheck = 0;
        periodic_.periodicWork = true;
    }
    // The sheet shows the project's copies only in a single-user file; in a multi-user one its
    // Import Mail page is the user's, and the copies it did not show are not stored.
    if (!IsMultiUser()) keep(SaveMailImportSettings());
    const int16_t choice = GetMailImportInterval();
    periodic_.mailImportInterval = MailImportInterval(choice);
    // An import switched on again later is then due at once. With any other choice the time
    // already planned stands, and the new interval counts from the import made then.
    if (choice == MailImportSettings::kNeverChoice) periodic_.nextMailImport = 0;
    return first;
}

// ---- Mail import -------------------------------------------------------------------------------
// In a multi-user file the import is the logged-in user's; without one it is off.

bool CDBDoc::GetPop3ImportOn() {
    if (IsMultiUser()) {
        CUserRecord* user = CurrentUser();
        return user != nullptr && user->IsMailImportEnabled();
    }
    return mailImport_.importOn;
}

// Starts from the project's text, which is also what comes back in a multi-user file with nobody
// logged in; GetPop3ImportOn answers false in that case. Account and password work the same way.
std::string CDBDoc::GetPop3Host() {
    std::string text = mailImport_.pop3Host;
    if (IsMultiUser()) {
        if (CUserRecord* user = CurrentUser()) user->GetPop3Host(text);
    }
    return text;
}

std::string CDBDoc::GetPop3Account() {
    std::string text = mailImport_.pop3Account;
    if (IsMultiUser()) {
        if (CUserRecord* user = CurrentUser()) user->GetPop3Account(text);
    }
    return text;
}

std::string CDBDoc::GetPop3Password() {
    std::string text = mailImport_.pop3Password;
    if (IsMultiUser()) {
        if (CUserRecord* user = CurrentUser()) user->GetPop3Password(text);
    }
    return text;
}

// The three setters change the project's copy in memory, not a user's record;
// SaveMailImportSettings stores it.
void CDBDoc::SetPop3Host(std::string_view text) { mailImport_.pop3Host = CutText(text); }
void CDBDoc::SetPop3Account(std::string_view text) { mailImport_.pop3Account = CutText(text); }
void CDBDoc::SetPop3Password(std::string_view text) { mailImport_.pop3Password = CutText(text); }

int16_t CDBDoc::GetMailImportInterval() {
    if (IsMultiUser()) {
        CUserRecord* user = CurrentUser();
        // The user's stored choice is checked like the project's, so a value out of range means
        // never and can't reach MailImportInterval.
        return user != nullptr ? ValidIntervalChoice(user->GetMailCheckInterval())
                               : MailImportSettings::kNeverChoice;
    }
    return ValidIntervalChoice(mailImport_.intervalChoice);
}

// Changes the project's choice, which GetMailImportInterval doesn't consult in a multi-user file.
void CDBDoc::SetMailImportInterval(int16_t choice) {
    mailImport_.intervalChoice = ValidIntervalChoice(choice);
}

bool CDBDoc::GetAckMailSubmitter() {
    if (IsMultiUser()) {
        CUserRecord* user = CurrentUser();
        // With nobody logged in the answer is true, not the project's setting;
        // GetAssignMailImportSeqNum does likewise.
        return user == nullptr || user->GetAcknowledgeSubmitter();
    }
    return mailImport_.ackMailSubmitter;
}

bool CDBDoc::GetAssignMailImportSeqNum() {
    if (IsMultiUser()) {
        CUserRecord* user = CurrentUser();
        return user == nullptr || user->GetUseSequenceNumber();
    }
    return mailImport_.assignImportSequenceNumber;
}
