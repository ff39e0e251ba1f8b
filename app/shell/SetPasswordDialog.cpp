/*
 * Drives a three-step password entry through one edit box, where step_ decides how the next OK is
 * read. Loading the dialog's data picks the starting step from oldPassword_, so SetOldPassword has
 * to come before the dialog is run. Saving fills typed_, which OnOK folds to lower case and
 * checks, and newPassword_ holds the step 2 entry until the retype confirms it.
 */
#include "app/shell/SetPasswordDialog.h"

#include "core/containers/Messages.h"
#include "core/containers/TextFunctions.h"
#include "platform/Utf8.h"
#include "records/project/PasswordScrambler.h"

namespace {

// 1000 "Password incorrect -- please try again.", 1001 "The two passwords you have entered do
// not match -- please try again."
constexpr int kPasswordTextList = 1000;
// Indexes count from 1, so index 2 of list 1000 is text 1001.
constexpr int kPasswordIncorrectIndex = 1;
constexpr int kPasswordsDifferIndex = 2;
// The step prompts: step n is text 20100 + n - 1.
constexpr int kStepPromptList = 20100;

// Bytes of multi-byte UTF-8 characters fall outside A-Z and pass through unchanged.
std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return StringsEqual(a.c_str(), b.c_str(), false);
}

}  // namespace

CSetPasswordDialog::CSetPasswordDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

void CSetPasswordDialog::SetOldPassword(std::string_view text) {
    oldPassword_.assign(platform::CutAtCharBoundary(text, kPasswordLimit));
}

void CSetPasswordDialog::GoToStep(int16_t step) {
    step_ = step;
    std::string prompt;
    // Any other step shows an empty prompt; step 3 loads text 20102.
    if (step >= kOldPasswordStep && step <= kRetypeStep) {
        LoadIndexedString(prompt, kStepPromptList, step);
    }
    SetDlgItemText(kPromptText, prompt);
}

bool CSetPasswordDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    GotoDlgCtrl(kPasswordEdit);
    return false;
}

void CSetPasswordDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Text(kPasswordEdit, typed_, kPasswordLimit);
    if (!dx.IsSaving()) GoToStep(oldPassword_.empty() ? kNewPasswordStep : kOldPasswordStep);
}

void CSetPasswordDialog::OnOK() {
    if (!UpdateData(true)) return;
    const std::string typed = LowerAscii(typed_);
    switch (step_) {
        case kOldPasswordStep:
            // oldPassword_ keeps the case it was given in, so only a comparison that ignores case
            // can match the lowered entry.
            if (SameNoCase(typed, oldPassword_)) {
                GoToStep(kNewPasswordStep);
            } else {
                AlertIndexed(kPasswordTextList, kPasswordIncorrectIndex);
            }
            break;
        case kNewPasswordStep:
            if (typed.empty()) {
                newPassword_.clear();
                EndDialog(platform::kIdOk);
                return;
            }
            newPassword_ = typed;
            GoToStep(kRetypeStep);
            break;
        case kRetypeStep:
            if (SameNoCase(typed, newPassword_)) {
                newPassword_ = typed;
                EndDialog(platform::kIdOk);
                return;
            }
            AlertIndexed(kPasswordTextList, kPasswordsDifferIndex);
            // Drops the first entry, so the next retype is checked against a fresh one.
            newPassword_.clear();
            GoToStep(kNewPasswordStep);
            break;
        default:
            break;
    }
    // Only paths that keep the dialog open get here; the closing ones have returned.
    SetDlgItemText(kPasswordEdit, "");
    GotoDlgCtrl(kPasswordEdit);
}
