/*
 * Builds the Options sheet for the preferences and, if one is open, the project, then copies the
 * values into the pages and, after OK, back again. Which pages exist depends on the project, on
 * whether it is multi-user, on the login and on one right; loading and applying both follow that
 * choice through the page pointers. Stored values that a list cannot show are remembered at
 * loading, so that applying can put them back. Applying sets the project's values first, then
 * saves the preferences, and stores the assignment rules last, only if they changed.
 */
#include "app/options/OptionsSheet.h"

#include <optional>

#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "core/services/Services.h"
#include "platform/PromptService.h"
#include "records/project/UserRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserTable.h"

namespace options {

namespace {

constexpr const char* kCaption = "Options";
constexpr const char* kDefaultFace = "Arial";
// The order matches the page's notify array: notify[i] stands for kNotifyBits[i].
constexpr uint32_t kNotifyBits[] = {1, 2, 4, 8, 16};

// A choice stored as 1..count, shown as its index; one the list lacks shows none.
int32_t IndexOfChoice(int value, int count) {
    // With a count of 8, a stored 3 becomes index 2, while 0 and 9 become -1.
    return value >= 1 && value <= count ? value - 1 : -1;
}

// The index the user left, or the stored choice when the list still shows none.
int16_t ChoiceOfIndex(int32_t index, int16_t stored) {
    // The reverse of IndexOfChoice: index 2 is stored as 3. With -1 the loaded value goes back
    // unchanged, so a stored 12 that an 8-entry list could not show survives an OK.
    return index >= 0 ? static_cast<int16_t>(index + 1) : stored;
}

void TellStoreFailure(DBStatus status) {
    platform::Alert(CDBDoc::SettingsStoreFailureText(status), kCaption, platform::PromptIcon::Warning);
}

// Null when nobody is logged in (id 0), and also when the table has no user record under that id.
CUserRecord* LoggedInUser(CDBDoc& project) {
    const uint32_t id = project.GetCurrentUserId();
    if (id == 0) return nullptr;
    return dynamic_cast<CUserRecord*>(project.Users().FindById(id));
}

}  // namespace

COptionsSheet::COptionsSheet(CPreferences& preferences, CDBDoc* project, QWidget* parent)
    : CPropertySheet(kCaption, parent), preferences_(preferences), project_(project) {
    const bool multiUser = project_ != nullptr && project_->IsMultiUser();
    CUserRecord* user = project_ != nullptr ? LoggedInUser(*project_) : nullptr;
    general_ = new CGeneralPrefsPage;
    server_ = new CKNWebPrefsPage;
    mail_ = new CMailPrefsPage;
    AddPage(general_);
    AddPage(server_);
    AddPage(mail_);
    // The reports page exists exactly when there is a project, so later code uses reports_ after
    // testing only project_.
    if (project_ != nullptr) {
        reports_ = new CReportPrefsPage;
        AddPage(reports_);
        // In a multi-user project the mail import settings belong to the user's record, so without
        // a login there is nothing for this page to edit. A single-user project keeps them in the
        // document.
        if (!multiUser || user != nullptr) {
            importMail_ = new CImportMailPrefsPage;
            AddPage(importMail_);
        }
        if (multiUser) {
            if (user != nullptr) {
                user_ = new CUserPrefsPage;
                AddPage(user_);
            }
            // The right is asked for only in a multi-user project; a single-user project gets the
            // assignment page without it.
            if (project_->HoldsRight(kChangeProjectPrefsRight)) {
                assign_ = new CAssignPrefsPage;
                AddPage(assign_);
            }
        } else {
            project_page_ = new CProjectPrefsPage;
            AddPage(project_page_);
            assign_ = new CAssignPrefsPage;
            AddPage(assign_);
        }
    }
    fennick_ = new CFennickPrefsPage;
    AddPage(fennick_);
    // Loading comes last because it tests which pages were created. It also hands over the filter
    // and user tables, which the pages need when they are initialised.
    Load();
}

void COptionsSheet::Load() {
    CPreferences& p = preferences_;
    // The sense is reversed: the preference is 1 for reopening the last file, while the page's
    // first button is index 0.
    general_->startIndex = p.OpenLastFile != 0 ? 0 : 1;
    general_->autoLogin = p.AutoLogin;
    general_->strikeClosed = p.StrikeClosedDefects;
    // The raw value is kept beside the index, since an index of -1 no longer tells what was
    // stored.
    loadedDbCheck_ = p.DBCheckTime;
    general_->checkIndex = IndexOfChoice(p.DBCheckTime, 8);
    general_->fullPath = p.FullPathInTitleBar;
    general_->multipleInstances = p.MultipleInstances;

    loadedFennickCheck_ = p.FennickCheckTime;
    loadedFennickAfter_ = p.FennickAfterImport;
    fennick_->checkIndex = IndexOfChoice(p.FennickCheckTime, 9);
    fennick_->afterIndex = IndexOfChoice(p.FennickAfterImport, 3);
    fennick_->sourcePath = p.FennickSrcPath;
    fennick_->targetPath = p.FennickDstPath;
    fennick_->ack = p.AckFennickSubmitter;
    fennick_->sequenceNumber = p.AssignFennickImportSeqNum;

    const MailSettings mail = p.GetMailSettings();
    mail_->enableMapi = mail.EnableMAPI;
    mail_->profile = mail.MAPIProfile;
    mail_->mapiPassword = mail.MAPIPassword;
    mail_->sendmailPath = mail.SendmailPath;
    mail_->enableSmtp = mail.EnableSMTP;
    mail_->smtpHost = mail.SMTPHost;
    mail_->background = mail.BackgroundMail;
    mail_->promptToBackup = p.PromptToBackupQueues;
    server_->port = p.Port;
    server_->timeout = p.UserTimeout;

    if (project_ == nullptr) return;
    const auto& fonts = project_->GetReportFonts();
    // The pages list list, detail and tabular reports; the document keeps them in that order.
    for (size_t i = 0; i < 3; ++i) {
        reports_->faces[i] = fonts[i].name;
        loadedSizes_[i] = fonts[i].size;
        // Sizes 9 to 14 become indexes 0 to 5, so 12 gives 3. A size of 16 gives -1 and stays in
        // loadedSizes_ for applying.
        reports_->sizeIndex[i] = fonts[i].size >= 9 && fonts[i].size <= 14 ? fonts[i].size - 9 : -1;
    }
    if (importMail_ != nullptr) {
        importMail_->importOn = project_->GetPop3ImportOn() ? 1 : 0;
        importMail_->host = project_->GetPop3Host();
        importMail_->account = project_->GetPop3Account();
        importMail_->password = project_->GetPop3Password();
        loadedInterval_ = project_->GetMailImportInterval();
        importMail_->intervalIndex = IndexOfChoice(loadedInterval_, 10);
        importMail_->ack = project_->GetAckMailSubmitter() ? 1 : 0;
        importMail_->sequenceNumber = project_->GetAssignMailImportSeqNum() ? 1 : 0;
    }
    if (user_ != nullptr) {
        // No null test is needed: user_ is created only when this same lookup found a record, and
        // loading runs within the constructor.
        CUserRecord* user = LoggedInUser(*project_);
        UserListSettings list;
        user->GetListSettings(list);
        user_->sound = list.soundAlert != 0;
        user_->dialog = list.dialogAlert != 0;
        user_->doubleClickIndex = project_->DoubleClickEdits() ? 0 : 1;
        user_->nameOrder = project_->GetNameOrder() != 0 ? 1 : 0;
        const uint32_t bits = user->GetNotificationBits();
        for (size_t i = 0; i < user_->notify.size(); ++i) {
            user_->notify[i] = (bits & kNotifyBits[i]) != 0;
        }
        user_->mailFilterId = user->GetMailFilterId();
        user_->filters = &project_->Filters();
    }
    if (project_page_ != nullptr) {
        project_page_->doubleClickIndex = project_->DoubleClickEdits() ? 0 : 1;
        project_page_->nameOrder = project_->GetNameOrder() != 0 ? 1 : 0;
    }
    if (assign_ != nullptr) {
        // This copy is what applying compares the page with, to tell whether the user changed
        // anything.
        loadedAssign_ = GetAssignmentSettings(*project_);
        assign_->addChoice = loadedAssign_.newDefectRule;
        assign_->addUser = loadedAssign_.newDefectUser;
        assign_->afterChoice = loadedAssign_.afterEventRule;
        assign_->afterUser = loadedAssign_.afterEventUser;
        assign_->users = &project_->Users();
    }
}

// Takes the page members into the preferences and the project, and expects the sheet to have been
// closed with OK. A failed save is reported and the remaining steps still run.
void COptionsSheet::Apply() {
    CPreferences& p = preferences_;
    p.Port = static_cast<uint16_t>(server_->port);
    p.UserTimeout = static_cast<uint16_t>(server_->timeout);

    p.FullPathInTitleBar = general_->fullPath;
    p.AutoLogin = general_->autoLogin;
    // This has to be worked out before the next line overwrites the old value. Both sides are
    // compared as yes or no, so two different nonzero values are no change.
    const bool strikeChanged = (p.StrikeClosedDefects != 0) != (general_->strikeClosed != 0);
    p.StrikeClosedDefects = general_->strikeClosed;
    p.OpenLastFile = general_->startIndex == 0 ? 1 : 0;
    p.MultipleInstances = general_->multipleInstances;
    p.DBCheckTime = ChoiceOfIndex(general_->checkIndex, loadedDbCheck_);

    // Tests the value just taken from the page, so switching automatic login on records the
    // current user at once. With nobody logged in, the last login recorded stays as it was.
    if (project_ != nullptr && p.AutoLogin != 0) {
        if (CUserRecord* user = LoggedInUser(*project_)) {
            std::string name;
            std::string password;
            user->GetLoginName(name);
            user->GetPassword(password);
            p.SetLastLogin(name.c_str(), password.c_str());
        }
    }

    if (project_ != nullptr) ApplyProject();

    // Starting from the current settings keeps any field that the page does not set.
    MailSettings mail = p.GetMailSettings();
    // Remembered before the new value goes in, because the mail thread at the end is started or
    // stopped only on a change.
    const bool backgroundWas = mail.BackgroundMail != 0;
    mail.EnableMAPI = mail_->enableMapi;
    mail.EnableSMTP = mail_->enableSmtp;
    mail.SMTPHost = mail_->smtpHost;
    mail.MAPIPassword = mail_->mapiPassword;
    mail.MAPIProfile = mail_->profile;
    mail.SendmailPath = mail_->sendmailPath;
    mail.BackgroundMail = mail_->background;
    p.SetMailSettings(mail);
    p.PromptToBackupQueues = mail_->promptToBackup;

    p.FennickCheckTime = ChoiceOfIndex(fennick_->checkIndex, loadedFennickCheck_);
    p.FennickAfterImport = ChoiceOfIndex(fennick_->afterIndex, loadedFennickAfter_);
    p.SetFennickSourcePath(fennick_->sourcePath);
    p.SetFennickTargetPath(fennick_->targetPath);
    p.AssignFennickImportSeqNum = fennick_->sequenceNumber;
    p.AckFennickSubmitter = fennick_->ack;

    if (p.SavePreferences() == 0) {
        platform::Alert("The preferences could not be saved.", kCaption,
                        platform::PromptIcon::Warning);
    }

    if (project_ == nullptr) return;
    if (assign_ != nullptr) {
        // A choice of -1 would turn into 65535 in the uint16_t, so a negative choice is taken as
        // rule 0.
        const AssignmentSettings chosen{static_cast<uint16_t>(std::max(assign_->addChoice, 0)),
                                        assign_->addUser,
                                        static_cast<uint16_t>(std::max(assign_->afterChoice, 0)),
                                        assign_->afterUser};
        // Stored only when changed: an unchanged page must not write over another station's edit.
        if (!(chosen == loadedAssign_)) {
            const DBStatus status = StoreAssignmentSettings(*project_, chosen);
            if (status != dbNoError) TellStoreFailure(status);
        }
    }
    // Comes after the project's setters and the assignment store, so the document already holds
    // the new values.
    project_->ApplyOptions(strikeChanged);

    // The mail thread follows the switch, as the Background Mail command makes it.
    if ((mail_->background != 0) != backgroundWas) {
        if (IMailExchange* exchange = Services().mail) {
            if (mail_->background != 0) {
                exchange->StartMailThread();
            } else {
                exchange->StopMailThread();
            }
        }
    }
}

// Writes the project pages' values to where they belong: the document for a single-user project,
// and for a multi-user one the logged-in user's record, with some in the document as well. Apply
// calls it only with a project open.
void COptionsSheet::ApplyProject() {
    CDBDoc& doc = *project_;
    const bool multiUser = doc.IsMultiUser();
    CUserRecord* user = LoggedInUser(doc);
    // Every page's values go into the user's record in memory; it is stored and posted once.
    std::optional<CDBDoc::OwnUserBatch> batch;
    // The batch opens before the first setter and is ended after the last one; a setter moved past
    // that end would miss the single store. Without a login there is no batch and no user record
    // to write.
    if (multiUser && user != nullptr) batch.emplace(doc);

    if (importMail_ != nullptr) {
        const int16_t interval = ChoiceOfIndex(importMail_->intervalIndex, loadedInterval_);
        if (!multiUser) {
            doc.SetPop3Host(importMail_->host);
            doc.SetPop3Account(importMail_->account);
            doc.SetPop3Password(importMail_->password);
            doc.SetPop3ImportOn(importMail_->importOn != 0);
            doc.SetMailImportInterval(interval);
            doc.SetAckMailSubmitter(importMail_->ack != 0);
            doc.SetAssignMailImportSeqNum(importMail_->sequenceNumber != 0);
            // The single-user settings are stored here at once, while the user's values in the
            // other branch wait for the batch to end.
            if (const DBStatus status = doc.SaveMailImportSettings(); status != dbNoError) {
                TellStoreFailure(status);
            }
        } else if (user != nullptr) {
            user->SetPop3Host(importMail_->host);
            user->SetPop3Account(importMail_->account);
            user->SetPop3Password(importMail_->password);
            user->SetMailImportEnabled(importMail_->importOn != 0);
            user->SetMailCheckInterval(interval);
            user->SetAcknowledgeSubmitter(importMail_->ack != 0);
            user->SetUseSequenceNumber(importMail_->sequenceNumber != 0);
        }
    }

    std::array<ReportFont, 3> fonts;
    for (size_t i = 0; i < 3; ++i) {
        // An empty face means that no font was selected in the list; it is stored as the default
        // face.
        fonts[i].name = reports_->faces[i].empty() ? std::string(kDefaultFace) : reports_->faces[i];
        const int32_t index = reports_->sizeIndex[i];
        // Undoes the loading step: index 3 is size 12 again, and -1 puts back the loaded size,
        // such as 16.
        fonts[i].size = index >= 0 ? static_cast<int16_t>(index + 9) : loadedSizes_[i];
    }
    doc.SetReportFonts(fonts);

    if (multiUser) {
        if (user != nullptr && user_ != nullptr) {
            UserListSettings list;
            // The record's settings are read first, so fields that this page does not set go back
            // unchanged.
            user->GetListSettings(list);
            list.soundAlert = user_->sound != 0 ? 1 : 0;
            list.dialogAlert = user_->dialog != 0 ? 1 : 0;
            list.doubleClickEdits = user_->doubleClickIndex == 0 ? 1 : 0;
            user->TakeListSettings(list);
            // The double-click choice goes to the document as well as to the user's list settings,
            // since loading reads it from the document.
            doc.SetDoubleClickEdits(user_->doubleClickIndex == 0);
            doc.SetNameOrder(static_cast<int16_t>(user_->nameOrder));
            std::array<CUserRecord::ReportFont, 3> userFonts;
            // The document and the user record have separate font types, so the entries are copied
            // one by one in the same report order.
            for (size_t i = 0; i < 3; ++i) userFonts[i] = {fonts[i].name, fonts[i].size};
            user->SetReportFonts(userFonts);
            uint32_t bits = user->GetNotificationBits();
            for (size_t i = 0; i < user_->notify.size(); ++i) {
                // Only the five known bits are changed and higher ones are kept: with 37 stored
                // (32, 4 and 1), clearing the third box gives 33.
                bits = user_->notify[i] != 0 ? (bits | kNotifyBits[i]) : (bits & ~kNotifyBits[i]);
            }
            user->SetNotificationBits(bits);
            user->SetMailFilterId(user_->mailFilterId);
        }
        if (batch) {
            // Ended only after the last change to the user's record, and a failure to store is
            // told to the user.
            if (const DBStatus status = batch->End(); status != dbNoError) TellStoreFailure(status);
        }
    } else if (project_page_ != nullptr) {
        doc.SetDoubleClickEdits(project_page_->doubleClickIndex == 0);
        doc.SetNameOrder(static_cast<int16_t>(project_page_->nameOrder));
    }
}

// Answers true only when the sheet was closed with OK; otherwise nothing is applied. The sheet
// works on its pages' own copies, so Cancel needs no undoing.
bool RunOptions(CPreferences& preferences, CDBDoc* project, QWidget* parent,
                const std::function<void()>& updateTitle) {
    COptionsSheet sheet(preferences, project, parent);
    if (sheet.DoModal() != platform::kIdOk) return false;
    sheet.Apply();
    // Called after applying, when the full path preference is already the new one. An empty
    // function is skipped.
    if (updateTitle) updateTitle();
    return true;
}

}  // namespace options
