/*
 * Asks for one known password and stays open until the entry matches or the user cancels. The
 * caller sets the document and the expected password before DoModal; OnInitDialog builds the
 * prompt from the document's store, and OnOK reads the box through DoDataExchange and compares.
 */
#include "app/shell/EnterPasswordDialog.h"

#include "core/containers/Messages.h"
#include "core/containers/TextFunctions.h"
#include "core/services/IDBDoc.h"
#include "core/store/RecordStore.h"
#include "platform/Utf8.h"
#include "records/project/PasswordScrambler.h"

namespace {

// "Password incorrect -- please try again."
constexpr int kPasswordIncorrectList = 1000;
constexpr int kPasswordIncorrectIndex = 1;

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        // Only the 26 ASCII capitals change, so the bytes of multi-byte UTF-8 characters pass
        // through intact.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

CEnterPasswordDialog::CEnterPasswordDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

void CEnterPasswordDialog::SetExpectedPassword(std::string_view password) {
    // Cut to the same limit that DoDataExchange gives the edit box, so a longer password can still
    // be matched by what fits there.
    expected_.assign(platform::CutAtCharBoundary(password, kPasswordLimit));
}

bool CEnterPasswordDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterInMainClient();
    CRecordStore* store = document_ != nullptr ? document_->GetRecordStore() : nullptr;
    const std::string title = store != nullptr ? store->GetFileTitle() : std::string();
    SetDlgItemText(kPromptText, "The file " + title +
                                    " is password protected. Please enter the password below.");
    GotoDlgCtrl(kPasswordEdit);
    // False because the focus has already been placed in the password box.
    return false;
}

void CEnterPasswordDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Text(kPasswordEdit, typed_, kPasswordLimit);
}

void CEnterPasswordDialog::OnOK() {
    if (!UpdateData(true)) return;
    const std::string typed = LowerAscii(typed_);
    if (StringsEqual(typed.c_str(), expected_.c_str(), false)) {
        // Stored only on a match, so a rejected entry never shows up in GetPassword.
        password_ = typed;
        EndDialog(platform::kIdOk);
        return;
    }
    AlertIndexed(kPasswordIncorrectList, kPasswordIncorrectIndex);
    SetDlgItemText(kPasswordEdit, "");
    GotoDlgCtrl(kPasswordEdit);
}
