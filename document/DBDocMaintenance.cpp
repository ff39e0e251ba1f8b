// The project commands that keep the file in shape and change its basic settings: backup,
// compaction, single- and multi-user, the project template, the pick-list editors, and the
// defects' clipboard form.
#include "document/DBDoc.h"

#include <cstdio>
#include <vector>

#include "core/containers/Messages.h"
#include "core/containers/Compare.h"
#include "core/containers/FileStream.h"
#include "core/containers/Messages.h"
#include "core/containers/ValueStream.h"
#include "core/services/ILoginDialogs.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "platform/File.h"
#include "platform/PromptService.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

// Table codes SaveProjectTemplate treats apart from the rest: the message table is not made in the
// template at all, the defect and attachment tables are made but get no records, and the misc
// table has three counters set back to 0 after its records are copied.
constexpr uint32_t kMisc = FourCharCode("misc");
constexpr uint32_t kDfct = FourCharCode("dfct");
constexpr uint32_t kAtch = FourCharCode("atch");
constexpr uint32_t kMsgs = FourCharCode("msgs");
// Indexes used from this list: 23 refuses a compaction and 28 a pick-list edit while others are
// registered; 25 reports a finished compaction.
constexpr int kMaintenanceList = 22900;
constexpr int kPickListList = 22500;

// "Error %d occured while ..." with status.
std::string ErrorText(const char* format, DBStatus status) {
    // The format must hold exactly one %d, which takes the status as an int. snprintf cuts a
    // longer text at 159 characters and still ends it with a zero byte.
    char text[160];
    std::snprintf(text, sizeof text, format, int(status));
    return text;
}

}  // namespace

// ---- Backup ------------------------------------------------------------------------------------

void CDBDoc::OnBackupProject() {
    if (store_ == nullptr || !store_->IsOpen()) return;
    std::string title = platform::FileTitle(path_);
    // Only the last extension goes: a title "web.client.knr" becomes "web.client", and the dialog
    // then suggests "web.client.bak" in the project's own directory. A title without a dot is kept
    // whole.
    const size_t dot = title.rfind('.');
    if (dot != std::string::npos) title.resize(dot);
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Save;
    dialog.title = "Backup project file to:";
    dialog.defaultExtension = ".bak";
    dialog.filters = {{"Backup Files (*.bak)", "*.bak"}, {"All Files (*.*)", "*.*"}};
    dialog.suggestedName = platform::DirectoryName(path_) + "/" + title + ".bak";
    dialog.warnOverwrite = true;
    const std::string chosen = platform::ChooseFile(dialog);
    // An empty path means no file was chosen, so the command ends without a message.
    if (chosen.empty()) return;
    const DBStatus status = store_->Backup(chosen);
    if (status != dbNoError) AlertBox(ErrorText("Error %d occured while backing up the file.", status));
}

// ---- Compaction --------------------------------------------------------------------------------

void CDBDoc::OnCompactProject() {
    if (store_ == nullptr || !store_->IsOpen()) return;
    // The refusal has already shown its alert when it returns true, so nothing more is said here.
    if (OthersRegisteredRefusal(23)) return;
    static constexpr const char* kFailed = "Error %d occured while compacting the file.";
    ShowStatusText("Performing housekeeping...");
    // What the others marked deleted, merged or duplicated since the last look is taken in
    // before the marked records are gathered; a deletion looks again where the file moved on.
    CheckForUpdates();
    // Plain pointers into the tables the document owns; the array lives only for this call.
    CRecordTable* tables[] = {defects_.get(), users_.get(),   userGroups_.get(), testConfigs_.get(),
                              filters_.get(), reports_.get(), tasks_.get()};
    for (CRecordTable* table : tables) {
        // Gathered first: a look at the others' changes inside a deletion may load or drop
        // records of the table, and a walk by position would then pass over some of them.
        std::vector<CRecord*> marked;
        // Positions start at 1. Counting down to 1 ends with n at 0, and an empty table skips the
        // loop because 0 >= 1 is false, so the unsigned counter never wraps.
        for (uint32_t n = table->Count(); n >= 1; --n) {
            CRecord* record = table->RecordAt(n);
            if (record->IsDeleted()) marked.push_back(record);
        }
        for (CRecord* record : marked) {
            // A look since may have read it back without the mark; one another station deleted
            // meanwhile is deleted already, which its deletion here finds.
            if (!record->IsDeleted()) continue;
            const DBStatus status = table->DeleteRecord(record, false);
            // The first failure ends the whole command before the store is compacted. Records
            // deleted in earlier rounds stay deleted, while the ones not yet reached keep their
            // marks, so running the command again picks up where this one stopped.
            if (status != dbNoError) {
                // The table clears the mark of a deletion that failed; this record was marked
                // before and stays so, for the next compaction.
                record->SetDeleted(true);
                ShowStatusText("Ready");
                AlertBox(ErrorText(kFailed, status));
                return;
            }
        }
    }
    ShowStatusText("Compacting...");
    // Runs only once every gathered deletion has succeeded. The status text returns to "Ready"
    // before either alert, so it does not go on saying "Compacting..." while the alert waits.
    const DBStatus status = store_->Compact();
    ShowStatusText("Ready");
    if (status != dbNoError) {
        AlertBox(ErrorText(kFailed, status));
    } else {
        AlertIndexed(kMaintenanceList, 25);
    }
}

// ---- Single- and multi-user --------------------------------------------------------------------

const char* CDBDoc::ToggleMultiUserText() const {
    // Names the mode the command would switch to, not the one in force, and so matches the choice
    // OnToggleMultiUser makes from the same test.
    return AccessIsMultiUser() ? "&Make Single-User" : "&Make Multi-User";
}

// Going multi-user stores the administrator (and its group) first and the file's flag, the access
// control's mode and its record only then: a failure on the way leaves a single-user file that
// opens as before, never a multi-user file nobody can log in to.
void CDBDoc::OnToggleMultiUser() {
    if (store_ == nullptr || !store_->IsOpen()) return;
    const bool toMulti = !AccessIsMultiUser();
    // Only the way to single-user has to wait for the others.
    if (!toMulti && OthersRegistered()) {
        AlertBox("Cannot change to single user until all other users log out.");
        return;
    }
    try {
        if (toMulti) {
            bool anyLogin = false;
            // Stops at the first user with a login name: with three users of whom only the second
            // has one, the third is never asked. No users at all leaves anyLogin false, which
            // leads to the administrator's password below.
            for (uint32_t n = 1; n <= users_->Count() && !anyLogin; ++n) {
                std::string login;
                static_cast<CUserRecord*>(users_->RecordAt(n))->GetLoginName(login);
                anyLogin = !login.empty();
            }
            if (!anyLogin) {
                // Nobody could log in to the multi-user file without the administrator's password.
                ILoginDialogs* dialogs = Services().loginDialogs;
                // A missing dialog service counts like a dialog that gave no password: both yield
                // no value, and the mode stays as it was.
                const std::optional<std::string> password =
                    dialogs != nullptr ? dialogs->AskNewPassword("") : std::nullopt;
                if (!password || password->empty()) {
                    AlertBox("The administrator needs a password.");
                    return;
                }
                // A null result ends the command here, before the file's flag or the access
                // control has been touched.
                if (AddAdministrator(*password, true) == nullptr) {
                    AlertBox("The administrator needs a password.");
                    return;
                }
            }
        }
        // A failure here goes straight to the handler below with the access control's mode still
        // unchanged.
        ThrowIfFailed(store_->SetMultiUser(toMulti ? 1 : 0));
        // Kept because SetMode changes the access control in memory before SaveSecuritySettings
        // stores it; a failed save needs the old value to go back to.
        const int16_t oldMode = accessControl_->GetMode();
        accessControl_->SetMode(toMulti ? CAccessControl::kMultiUser : CAccessControl::kSingleUser);
        const DBStatus saved = SaveSecuritySettings();
        if (saved != dbNoError) {
            // The file keeps the access control it had: so must this station.
            accessControl_->SetMode(oldMode);
            // The flag was stored before the save failed, so it is turned back as well. The throw
            // that follows carries the save's status to the handler, which shows it.
            store_->SetMultiUser(toMulti ? 0 : 1);
            ThrowIfFailed(saved);
        }
    } catch (DBStatus status) {
        AlertBox(SettingsStoreFailureText(status));
    }
}

// ---- Project template --------------------------------------------------------------------------

void CDBDoc::OnSaveProjectTemplate() {
    if (store_ == nullptr || !store_->IsOpen()) return;
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Save;
    dialog.title = "Save Project Template As";
    dialog.defaultExtension = ".knr";
    dialog.filters = {{"Project Files (*.knr)", "*.knr"}, {"All Files (*.*)", "*.*"}};
    dialog.suggestedName = "Untitled";
    dialog.warnOverwrite = true;
    const std::string chosen = platform::ChooseFile(dialog);
    if (chosen.empty()) return;
    // Agreeing to the dialog's overwrite question is not enough: an existing file is refused here,
    // before any copying starts. SaveProjectTemplate guards the same rule again at its final
    // rename.
    if (platform::FileExists(chosen)) {
        AlertBox("The file " + chosen +
                 " already exists. You must delete it from the operating system before creating "
                 "it within Korrin. This feature prevents users from accidently deleting existing "
                 "databases.");
        return;
    }
    const DBStatus status = SaveProjectTemplate(chosen);
    if (status != dbNoError) {
        AlertBox(ErrorText("Error %d occured while saving the project template.", status));
    }
}

// The copy is built under a name of its own beside the target and moved to the target only while
// nothing is there, so a file that appears at the target meanwhile is never replaced, and a
// failure leaves nothing behind.
DBStatus CDBDoc::SaveProjectTemplate(const std::string& path) {
    if (store_ == nullptr || !store_->IsOpen()) return dbNotOpen;
    // Taken before the table directory is read and ended only after the cleanup, so the list of
    // tables and their records are read under one hold. If it is not granted, the method returns
    // before any file has been made.
    CExclusiveAccess access(*store_, true);
    if (access.Status() != dbNoError) return access.Status();
    std::unique_ptr<IStatusWindow> status = ShowStatusWindow("Creating project file...");

    // Stays empty until the scratch file exists, which is how the cleanup below knows whether
    // there is something to remove.
    std::string building;
    DBStatus result = dbNoError;
    try {
        {
            // The inner block ends the File object's life before the new store creates its file
            // under the same name; only the path is kept.
            platform::File scratch = platform::CreateTemporaryFile(platform::DirectoryName(path));
            building = scratch.Path();
        }
        CRecordStore target(clock_);
        // The template takes over the project's multi-user setting.
        ThrowIfFailed(target.Create(building, store_->MultiUser()));
        // The directory is read again and then copied by value, so the codes gathered below come
        // from one fixed picture of it.
        ThrowIfFailed(store_->ReadTableDirectory());
        const TableDirectory directory = store_->Directory();
        std::vector<uint32_t> codes;
        for (const TableEntry& entry : directory.entries) {
            // Free entries stand for no table and would otherwise be created as one.
            if (!entry.IsFree()) codes.push_back(entry.code);
        }
        for (uint32_t code : codes) {
            if (code == kMsgs) continue;
            // A table the target holds already is no failure. All tables are made before the first
            // record is copied, including the two that stay without records.
            const DBStatus made = target.CreateTable(code, std::string());
            if (made != dbNoError && made != dbTableExists) ThrowIfFailed(made);
        }
        std::vector<uint8_t> body;
        for (uint32_t code : codes) {
            if (code == kMsgs || code == kDfct || code == kAtch) continue;
            std::string name;
            GetTableDisplayName(code, name);
            // The status window may be null; the copy runs the same without it.
            if (status != nullptr) {
                char text[96];
                std::snprintf(text, sizeof text, "Saving %s records...", name.c_str());
                status->SetText(text);
            }
            uint32_t count = 0;
            ThrowIfFailed(store_->GetRecordCount(code, count));
            // Record positions start at 1, so a table with a count of 0 copies nothing. The body
            // buffer is reused from record to record.
            for (uint32_t position = 1; position <= count; ++position) {
                uint32_t id = 0;
                ThrowIfFailed(store_->ReadRecordAt(code, position, body, &id));
                // Each record is put under the id it has in the project, not a new one. An id
                // already present in the target does not stop the copy; any other failure does.
                const DBStatus put = target.PutRecord(code, body.data(), uint32_t(body.size()), id,
                                                      CRecordStore::kPutRefuseShorter);
                if (put != dbNoError && put != dbRecordExists) ThrowIfFailed(put);
            }
        }
        // Has to follow the copy: the misc table is among the tables copied above, so these
        // counters could arrive with the project's values. Starting from 0 suits a file that holds
        // no defects or attachments.
        for (uint32_t counter :
             {kMiscAttachmentCounter, kMiscImportSequenceCounter, kMiscDefectNumberCounter}) {
            ThrowIfFailed(target.WriteLongRecord(kMisc, counter, 0));
        }
        // The store lets go of the file before it is moved to its final name.
        target.Close();
        // A false result means the move did not happen, for instance because something now stands
        // at the target; the built file is then removed below.
        if (!platform::RenameFileNoReplace(building, path)) result = dbCreateFailed;
    } catch (DBStatus failure) {
        // ThrowIfFailed's status is passed on to the caller as it is; exceptions from the platform
        // calls carry none and become dbCreateFailed.
        result = failure;
    } catch (const std::exception&) {
        result = dbCreateFailed;
    }
    // The target store is local to the try block, so it is gone by now on every path and no longer
    // holds the file. After a successful move the file is normally no longer under this name;
    // should it be, it is removed too.
    if (!building.empty() && (result != dbNoError || platform::FileExists(building))) {
        try {
            // A removal that throws is ignored, so the caller still gets the result of the copy
            // itself.
            platform::RemoveFile(building);
        } catch (const std::exception&) {
        }
    }
    status.reset();
    access.End(false);
    return result;
}

// ---- Pick lists --------------------------------------------------------------------------------

bool CDBDoc::OthersRegisteredRefusal(int index) {
    // True means the command was refused and the user told; the caller only has to return.
    if (!OthersRegistered()) return false;
    AlertIndexed(kMaintenanceList, index);
    return true;
}

// Returns 2 when the dialog could not be run, because others are registered, the window service is
// missing or the list is unknown; otherwise the dialog's own result. EditListNames takes only 1 as
// a reason to redraw.
int CDBDoc::ConfigureListItems(uint32_t fieldId, uint32_t listCode, const char* title,
                               const char* noun, bool mayBecomeEmpty, bool reassignOnDelete) {
    if (OthersRegisteredRefusal(28)) return 2;
    IRecordWindows* windows = Services().recordWindows;
    if (windows == nullptr || GetPickList(listCode) == nullptr) return 2;
    ListSetupRequest request;
    request.listCode = listCode;
    // Narrowed to 16 bits; the field ids passed by the commands below run from 3 to 43 and fit.
    request.fieldId = uint16_t(fieldId);
    request.title = title;
    request.noun = noun;
    request.mayBecomeEmpty = mayBecomeEmpty;
    request.reassignOnDelete = reassignOnDelete;
    // The two reassignment texts are fetched only for lists whose deleted items are to be replaced
    // by another; for the others these fields keep their defaults.
    if (reassignOnDelete) {
        request.reassignExplanation = IndexedText(kPickListList, 8);
        request.reassignLabel = IndexedText(kPickListList, 9);
    }
    return windows->RunListSetupDialog(*this, request);
}

void CDBDoc::EditListNames(uint32_t fieldId, uint32_t listCode, const char* title, const char* noun,
                           bool mayBecomeEmpty, bool reassignOnDelete) {
    if (ConfigureListItems(fieldId, listCode, title, noun, mayBecomeEmpty,
                           reassignOnDelete) != 1) {
        return;
    }
    // Defect rows can show the names just edited. The true asks for a new sort as well, since a
    // renamed item can change a row's place. A closed defect list needs nothing.
    if (IRecordListFrame* defects = GetListFrame(ListWindowKind::kDefects)) defects->Refresh(true);
}

// Type, resolution, priority, severity, reproducible and disposition pass false and true: the list
// may not become empty, and deleting an item calls for a reassignment. The field id and the list
// code must name the same field of a defect.
void CDBDoc::OnEditTypeNames() { EditListNames(4, FourCharCode("type"), "Defect Type", "defect type", false, true); }
void CDBDoc::OnEditResolutionNames() {
    EditListNames(7, FourCharCode("reso"), "Defect Resolution", "defect resolution", false, true);
}
void CDBDoc::OnEditPriorityNames() {
    EditListNames(5, FourCharCode("prio"), "Defect Priority", "defect priority", false, true);
}
void CDBDoc::OnEditSeverityNames() {
    EditListNames(33, FourCharCode("sevr"), "Defect Severity", "defect severity", false, true);
}
// Product and component are the two lists passed the opposite flags: they may become empty, and
// deleting an item asks for no reassignment.
void CDBDoc::OnEditProductNames() { EditListNames(3, FourCharCode("prod"), "Product", "product", true, false); }
void CDBDoc::OnEditComponentNames() {
    EditListNames(24, FourCharCode("comp"), "Component", "component", true, false);
}
void CDBDoc::OnEditReproducibleNames() {
    EditListNames(11, FourCharCode("rpro"), "Reproducible", "reproducible", false, true);
}
void CDBDoc::OnEditDispositionNames() {
    EditListNames(43, FourCharCode("usta"), "Disposition", "disposition", false, true);
}

// ---- Clipboard ---------------------------------------------------------------------------------

void CDBDoc::WriteDefectsForClipboard(CFileStream& file, std::span<CRecord* const> defects) {
    // The count comes first, then ten values for each defect in a fixed order with no field names
    // between them, so whatever reads this must follow the same order. Two defects give 1 + 2 * 10
    // = 21 values; an empty span gives just the count 0.
    WriteLong(file, uint32_t(defects.size()), false);
    std::string text;
    for (CRecord* record : defects) {
        // The cast is unchecked: the caller must pass defect records only.
        auto* defect = static_cast<CDefectRecord*>(record);
        WriteLong(file, defect->Id(), false);
        WritePString(file, defect->GetSummary().c_str(), false);
        // One string serves all the name getters, so each name has to be written before the next
        // getter fills it again.
        defect->GetTypeName(text);
        WritePString(file, text.c_str(), false);
        defect->GetPriorityName(text);
        WritePString(file, text.c_str(), false);
        defect->GetProductName(text);
        WritePString(file, text.c_str(), false);
        defect->GetComponentName(text);
        WritePString(file, text.c_str(), false);
        WritePString(file, defect->GetReference().c_str(), false);
        defect->GetSeverityName(text);
        WritePString(file, text.c_str(), false);
        WriteDate(file, defect->GetDateEntered(), false);
        defect->GetEnteredByName(text);
        WritePString(file, text.c_str(), false);
    }
}
