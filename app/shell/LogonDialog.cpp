/*
 * Collects a user name and password and lets the document's access control decide on them. OnOK
 * moves both boxes into the members, passes them to CheckLogin and either closes with the accepted
 * user or warns and starts over. SetDocument must come before DoModal, since both the prompt and
 * the check depend on it.
 */
#include "app/shell/LogonDialog.h"

#include "app/shell/ShellFonts.h"
#include "core/containers/Messages.h"
#include "core/services/IDBDoc.h"
#include "core/store/RecordStore.h"
#include "records/project/AccessControl.h"
#include "records/project/PasswordScrambler.h"
#include "records/project/UserRecord.h"

namespace {

// 21000 "Either the user name or password you entered is not valid. Please try again.", 21003
// "That user is already logged in somewhere, please login under a different user name."
constexpr int kLogonTextList = 21000;
constexpr int kInvalidLoginIndex = 1;
// Indexes into the list count from 1, so 21000 with index 4 is text 21003.
constexpr int kLoggedInElsewhereIndex = 4;

}  // namespace

CLogonDialog::CLogonDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CLogonDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterInMainClient();
    if (QWidget* welcome = GetDlgItem(kWelcomeText)) welcome->setFont(BoldDialogFont());
    CRecordStore* store = document_ != nullptr ? document_->GetRecordStore() : nullptr;
    const std::string title = store != nullptr ? store->GetFileTitle() : std::string();
    SetDlgItemText(kPromptText, "Please enter your user name and password for the file: " + title);
    GotoDlgCtrl(kUserNameEdit);
    return false;
}

void CLogonDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Text(kUserNameEdit, userName_, CUserRecord::kNameLimit);
    dx.Text(kPasswordEdit, password_, kPasswordLimit);
}

void CLogonDialog::OnOK() {
    if (!UpdateData(true)) return;
    CAccessControl* access = document_ != nullptr ? document_->GetAccessControl() : nullptr;
    // Returning here leaves the dialog open with the typed texts still in their boxes.
    if (access == nullptr) return;
    CUserRecord* user = nullptr;
    switch (access->CheckLogin(userName_, password_, &user)) {
        case CAccessControl::kLoginAccepted:
            // Set only on acceptance, so GetUser stays null through any number of refused
            // attempts.
            user_ = user;
            EndDialog(platform::kIdOk);
            return;
        case CAccessControl::kLoginUnknownName:
        case CAccessControl::kLoginWrongPassword:
            AlertIndexed(kLogonTextList, kInvalidLoginIndex);
            break;
        case CAccessControl::kLoginElsewhere:
            AlertIndexed(kLogonTextList, kLoggedInElsewhereIndex);
            break;
        default:
            // Leaves before the boxes are cleared, unlike the two warned cases, which break out of
            // the switch to reach the reset below.
            return;
    }
    SetDlgItemText(kUserNameEdit, "");
    SetDlgItemText(kPasswordEdit, "");
    GotoDlgCtrl(kUserNameEdit);
}
