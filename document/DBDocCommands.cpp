// The project commands of records and finding: log-in, password, Go To, Find, numbering, merge
// and the active users, and the marks of what changed since the user's last log-in.
#include "document/DBDoc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/containers/Messages.h"
#include "document/prefs/Preferences.h"
#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/containers/TextFunctions.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "platform/PromptService.h"
#include "platform/Sound.h"
#include "platform/StringTable.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserRecord.h"

namespace {

constexpr uint32_t kMisc = FourCharCode("misc");
constexpr int kLoginMarksList = 22600;
constexpr int kFindTextLimit = 255;
// The status bar holds at most this many bytes of the log-in summary.
constexpr size_t kStatusTextLimit = 255;
// Defect Numbering looks at the file this often for a moment no other station stores in, then
// says the project is busy.
constexpr int kNumberingLooks = 3;
constexpr int kNumberingBusyList = 22900;
constexpr int kNumberingBusyIndex = 29;
constexpr int kNumbersUnreadIndex = 30;
constexpr uint32_t kDefectsCode = FourCharCode("dfct");
constexpr char kMergeRefused[] =
    "Cannot merge records while other users are logged in. Ask all other users to log out and "
    "try again.";

// What the logged-in user may see of the defects, as the web and the windows see them: Go To and
// Find apply the same limits. Without a logged-in user every defect not marked deleted is there.
bool MaySee(const DefectVisibility& visible, const CDefectRecord& defect) {
    return visible.UserKnown() ? visible.Passes(defect) : !defect.IsDeleted();
}

// Why Defect Numbering did not open its dialog.
std::string NumberingUnreadText(DBStatus status) {
    return "Error #" + std::to_string(int(status)) +
           " occured while reading the next defect number and the numbering settings. Nothing "
           "was changed.";
}

}  // namespace

int32_t& CDBDoc::LastGoToNumber() {
    static int32_t number = 1;
    return number;
}

FindDefectsChoice& CDBDoc::LastFindChoice() {
    static FindDefectsChoice choice;
    return choice;
}

bool CDBDoc::OthersRegistered() {
    if (!AccessIsMultiUser() || store_ == nullptr || !store_->IsOpen()) return false;
    std::vector<uint32_t> users;
    if (store_->GetRegisteredUsers(users) != dbNoError) return false;
    return users.size() > 1;
}

// ---- Log-in ------------------------------------------------------------------------------------

void CDBDoc::OnLogIn() {
    if (LogIn(std::nullopt, std::nullopt) != CAccessControl::kLoggedIn) return;
    // LogIn has given every open list window the new user's settings.
    MarkDefectsSinceLastLogin();
    CUserRecord* user = CurrentUser();
    if (AccessIsMultiUser() && user != nullptr && gPreferences != nullptr &&
        gPreferences->AutoLogin != 0) {
        std::string name;
        std::string password;
        user->GetLoginName(name);
        user->GetPassword(password);
        gPreferences->SetLastLogin(name.c_str(), password.c_str());
        // The next start would log in as the user before; the user must know.
        if (gPreferences->SavePreferences() == 0) AlertBox("The preferences could not be saved.");
    }
}

void CDBDoc::OnSetPassword() { accessControl_->ChangePassword(); }

void CDBDoc::MarkDefectsSinceLastLogin() {
    ShowStatusText(IndexedText(kLoginMarksList, 2));
    CUserRecord* user = CurrentUser();
    if (user == nullptr) return;
    const uint32_t lastLogout = user->GetLastLogout();
    const uint32_t me = user->Id();
    uint32_t added = 0;
    uint32_t assigned = 0;
    for (uint32_t n = 1; n <= defects_->Count(); ++n) {
        auto* defect = static_cast<CDefectRecord*>(defects_->RecordAt(n));
        if (defect->IsDeleted()) continue;
        const uint32_t addedTime = defect->AddedTime();
        if (addedTime != kDateNotSet && lastLogout < addedTime) {
            defect->SetNew(true);
            ++added;
        } else {
            defect->SetNew(false);
            const uint32_t changed = defect->LastChangeTime();
            if (changed != kDateNotSet && lastLogout < changed) defect->SetChanged(true);
        }
        const bool mine = defect->GetWorkflow().assignedTo == me;
        defect->SetAssignedToMe(mine);
        if (mine) ++assigned;
    }
    std::string text;
    if (added > 0) {
        platform::PlaySoundResource(kNewDefectsSound);
        text = added == 1 ? IndexedText(kLoginMarksList, 3)
                          : std::to_string(added) + IndexedText(kLoginMarksList, 4);
    }
    text += assigned == 1 ? IndexedText(kLoginMarksList, 5)
                          : std::to_string(assigned) + IndexedText(kLoginMarksList, 6);
    if (text.size() > kStatusTextLimit) text.resize(kStatusTextLimit);
    ShowStatusText(text);
}

// ---- Go To and Find ----------------------------------------------------------------------------

void CDBDoc::OnGoToDefect() {
    IRecordWindows* windows = Services().recordWindows;
    int32_t number = LastGoToNumber();
    if (windows == nullptr || !windows->RunGoToDefectDialog(number)) return;
    LastGoToNumber() = number;
    if (number == 0) {
        platform::PlaySoundResource(kAsteriskSound);
        return;
    }
    const DefectVisibility visible(CurrentUser(), clock_);
    CDefectRecord* found = nullptr;
    for (uint32_t n = 1; n <= defects_->Count(); ++n) {
        auto* defect = static_cast<CDefectRecord*>(defects_->RecordAt(n));
        if (defect->GetNumber() != number) continue;
        if (MaySee(visible, *defect)) found = defect;
        break;
    }
    if (found == nullptr) {
        char text[96];
        std::snprintf(text, sizeof text, "Defect number %d does not exist.", number);
        AlertBox(text);
        return;
    }
    if (HoldsRight(3)) {
        found->OpenEditWindow();
    } else {
        found->OpenViewWindow();
    }
}

void CDBDoc::OnFindDefects() {
    IRecordWindows* windows = Services().recordWindows;
    FindDefectsChoice choice = LastFindChoice();
    if (windows == nullptr || !windows->RunFindDefectsDialog(choice)) return;
    if (choice.text.size() > kFindTextLimit) choice.text.resize(kFindTextLimit);
    LastFindChoice() = choice;

    IRecordListFrame* list = GetListFrame(ListWindowKind::kDefects);
    std::vector<CRecord*> searched;
    if (list != nullptr) {
        searched = list->GetRecords();
    } else {
        for (uint32_t n = 1; n <= defects_->Count(); ++n) searched.push_back(defects_->RecordAt(n));
    }
    const DefectVisibility visible(CurrentUser(), clock_);
    const CFoldedSearch search(choice.text);
    std::vector<CRecord*> hits;
    if (!choice.text.empty()) {
        for (CRecord* record : searched) {
            auto* defect = dynamic_cast<CDefectRecord*>(record);
            if (defect == nullptr) continue;
            const bool matches = choice.whereToLook == 2 ? defect->DescriptionContains(search)
                                                         : search.FoundIn(defect->GetSummary());
            if (matches && MaySee(visible, *defect)) hits.push_back(defect);
        }
    }
    if (hits.empty()) {
        if (list != nullptr) list->ClearSelection();
        platform::PlaySoundResource(kExclamationSound);
        return;
    }
    if (choice.whatToDo == 1) {
        if (list == nullptr) {
            ShowListWindow(ListWindowKind::kDefects);
            list = GetListFrame(ListWindowKind::kDefects);
        }
        if (list != nullptr) {
            list->ClearSelection();
            list->SelectRecords(hits, true);
        }
        return;
    }
    if (list != nullptr) list->ClearSelection();
    // Open to edit without the right to edit opens to view, as Go To does.
    const bool edit = choice.whatToDo == 3 && HoldsRight(3);
    defects_->OpenDefectWindow(edit ? RecordWindowMode::kEdit : RecordWindowMode::kView,
                               std::move(hits), 1, 1);
}

// ---- Numbering ---------------------------------------------------------------------------------

void CDBDoc::OnDefectNumbering() {
    IRecordWindows* windows = Services().recordWindows;
    if (windows == nullptr) return;
    // The dialog shows what the file holds: flags this station last read may be older than
    // another station's change, and a number it could not read would be a guess.
    uint32_t counter = 0;
    DBStatus read = ReadCounter(kMisc, kMiscDefectNumberCounter, counter);
    if (read == dbNoError) read = LoadDefectNumberingSettings();
    if (read != dbNoError) {
        AlertBox(NumberingUnreadText(read));
        return;
    }
    DefectNumberingChoice choice;
    choice.submittedByUsers = numbering_.numberSubmitted != 0;
    choice.importedFromFennick = numbering_.numberFennickImports != 0;
    choice.importedViaMail = numbering_.numberMailImports != 0;
    choice.nextNumber = counter + 1;
    // The next number the file holds: a number that could not be stored is shown again, and
    // OK without a change then tries it again.
    const uint32_t stored = choice.nextNumber;
    for (;;) {
        const DefectNumberingChoice shown = choice;
        if (!windows->RunDefectNumberingDialog(choice)) return;
        if (!StoreDefectNumbering(shown, choice, stored)) return;
    }
}

DBStatus CDBDoc::StoreNumberingFlags(const DefectNumberingChoice& shown,
                                     const DefectNumberingChoice& choice) {
    // The file's set, read under the hold that writes it, takes the flags the user changed and
    // no other: a flag the dialog showed unchanged may be older than another station's change.
    CExclusiveAccess access(*store_, true);
    if (access.Status() != dbNoError) return access.Status();
    if (const DBStatus read = LoadDefectNumberingSettings(); read != dbNoError) return read;
    const DefectNumberingSettings fresh = numbering_;
    const auto take = [](bool was, bool is, uint8_t& flag) {
        if (was != is) flag = is ? 1 : 0;
    };
    take(shown.submittedByUsers, choice.submittedByUsers, numbering_.numberSubmitted);
    take(shown.importedFromFennick, choice.importedFromFennick, numbering_.numberFennickImports);
    take(shown.importedViaMail, choice.importedViaMail, numbering_.numberMailImports);
    const DefectNumberingSettings wanted = numbering_;
    DBStatus status = dbNoError;
    if (!(wanted == fresh)) status = SaveDefectNumberingSettings();
    const DBStatus ended = access.End(status == dbNoError);
    if (status == dbNoError) status = ended;
    if (status == dbNoError) return dbNoError;
    // A failure after the write stood (a read beneath the end of the hold) leaves the set
    // stored: asked of the file, it is not told as a failure.
    numbering_ = fresh;
    if (LoadDefectNumberingSettings() == dbNoError && numbering_ == wanted) return dbNoError;
    // The station goes on numbering as the file says, not as the dialog wished; the next look
    // reads the set again, should it still be unsure.
    recheckFile_ = true;
    return status;
}

bool CDBDoc::StoreDefectNumbering(const DefectNumberingChoice& shown,
                                  const DefectNumberingChoice& choice, uint32_t stored) {
    const bool flagsChanged = shown.submittedByUsers != choice.submittedByUsers ||
                              shown.importedFromFennick != choice.importedFromFennick ||
                              shown.importedViaMail != choice.importedViaMail;
    if (flagsChanged) {
        if (const DBStatus status = StoreNumberingFlags(shown, choice); status != dbNoError) {
            AlertBox(SettingsStoreFailureText(status));
            return false;
        }
    }
    if (choice.nextNumber == stored || choice.nextNumber == 0) return false;

    // Whether the entered number lies above every number in use is judged on what the file
    // holds, inside the one bracket that writes the counter: no station can number or renumber
    // a defect between that reading and the write, and what this station has loaded decides
    // nothing. The look at the other stations' news before the bracket brings this station's
    // lists and windows up to date (a message may put up a box, and no box stands on the screen
    // while every other station waits for the file); while the file keeps moving on between
    // the look and the bracket the command looks again, and after a few tries says the project
    // is busy rather than hold up the user. The mark is taken just before each look, so this
    // station's own adds are behind it. A directory that cannot be read counts as moved on.
    using Mark = std::array<uint32_t, 2>;
    constexpr std::array<uint32_t, 2> kWatched = {kDefectsCode, FourCharCode("msgs")};
    const auto readMark = [this, &kWatched](Mark& mark) {
        if (store_->ReadTableDirectory() != dbNoError) return false;
        for (size_t n = 0; n < kWatched.size(); ++n) {
            TableEntry entry;
            mark[n] = store_->GetTableEntry(kWatched[n], entry) == dbNoError ? entry.nextId : 1;
        }
        return true;
    };
    DBStatus written = dbNoError;
    for (int look = 1;; ++look) {
        Mark before{};
        const bool marked = readMark(before);
        if (numberingLook_) numberingLook_(false);
        CheckForUpdates();
        if (numberingLook_) numberingLook_(true);
        CExclusiveAccess access(*store_, true);
        if (access.Status() != dbNoError) {
            // The file could not be had (busy, or its header unread): nothing was changed.
            AlertItemNotUpdated(access.Status());
            return true;
        }
        Mark now{};
        if (!marked || !readMark(now) || now != before) {
            recheckFile_ = true;
            if (look < kNumberingLooks) continue;
            // The file is let go before the box, and the dialog comes back with what was
            // entered.
            access.End(false);
            AlertIndexed(kNumberingBusyList, kNumberingBusyIndex);
            return true;
        }
        const uint32_t wanted = choice.nextNumber - 1;
        // Only the deleted mark and the number of each stored defect are read, not the defect.
        int64_t highest = 0;
        const DBStatus read = store_->ReadEveryRecord(
            kDefectsCode, [&highest](uint32_t id, const std::vector<uint8_t>& body) {
                const CDefectRecord::StoredNumber stored =
                    CDefectRecord::ReadStoredNumber(body.data(), body.size(), id);
                if (!stored.deleted) highest = std::max<int64_t>(highest, stored.number);
                return true;
            });
        if (read != dbNoError) {
            // A defect or the table's index that cannot be read may hold any number: the
            // counter stays, and the dialog comes back with what was entered.
            access.End(false);
            AlertIndexed(kNumberingBusyList, kNumbersUnreadIndex);
            return true;
        }
        if (int64_t(wanted) < highest) {
            access.End(false);
            AlertBox(
                "You must enter a defect number that is higher than the highest defect number.");
            return false;
        }
        written = WriteCounter(kMisc, kMiscDefectNumberCounter, wanted);
        const DBStatus ended = access.End(false);
        if (written == dbNoError) written = ended;
        break;
    }
    if (written == dbNoError) return false;
    // A failure after the write stood (the release of the counter's lock, the end of the hold)
    // leaves the number set: the user is not told otherwise.
    uint32_t now = 0;
    if (ReadCounter(kMisc, kMiscDefectNumberCounter, now) == dbNoError &&
        now == choice.nextNumber - 1) {
        return false;
    }
    // Refused (another station holds the counter's lock): the counter keeps its number, and
    // the dialog comes back with what was entered for another try.
    AlertItemNotUpdated(written);
    return true;
}

// ---- Exchange ----------------------------------------------------------------------------------

void CDBDoc::OnLoadFennickFiles() {
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Open;
    dialog.title = "Fennick Files to Import";
    dialog.filters = {{"Fennick Files (*.fnk)", "*.FNK"}, {"All Files (*.*)", "*.*"}};
    const std::vector<std::string> paths = platform::ChooseFiles(dialog);
    if (paths.empty()) return;
    IMailExchange* mail = Services().mail;
    {
        std::unique_ptr<IStatusWindow> status = ShowStatusWindow("Loading Fennick files...");
        if (mail != nullptr) {
            for (const std::string& path : paths) mail->ImportFennickReport(*this, path, true);
        }
    }
    if (IRecordListFrame* list = GetListFrame(ListWindowKind::kDefects)) list->Refresh(true);
    if (mail != nullptr) mail->DeliverQueuedMail();
}

// ---- Merge and active users --------------------------------------------------------------------

void CDBDoc::OnMergeRecords() {
    if (store_ == nullptr || !store_->IsOpen()) return;
    if (OthersRegistered()) {
        AlertBox(kMergeRefused);
        return;
    }
    if (IRecordWindows* windows = Services().recordWindows) windows->RunMergeDataDialog(*this);
}

void CDBDoc::OnActiveUsers() {
    if (IWebServer* server = Services().webServer) server->RunActiveUsersDialog(*this);
}
