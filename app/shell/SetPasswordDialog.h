// CSetPasswordDialog: "Set Password", a new password for the project file (single-user) or for
// the logged-in user (multi-user), as the access control's "Set Password" command runs it. One
// password box serves three steps, its prompt telling which:
//
//   1 "Please type the old password."        only when there is an old password
//   2 "Please type the new password."        OK on an empty box: no password from now on
//   3 "Retype the new password to verify."
//
// A wrong old password is warned of ("Password incorrect -- please try again.") and step 1
// stays; a retyped password that differs ("The two passwords you have entered do not match --
// please try again.") goes back to step 2, and both entries must be typed again. The box is
// emptied after every step that does not close the dialog.
//
//   CSetPasswordDialog dialog(parent);
//   dialog.SetOldPassword(current);
//   if (dialog.DoModal() == platform::kIdOk) dialog.GetNewPassword(changed);   // "" for none
//
// Passwords follow the user record's one rule: kept in lower case (A-Z as a-z), compared without
// regard to case, at most 32 bytes, which the box holds to (bytes of UTF-8; a character that
// would pass the limit is refused). The box hides what is typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/qt/Dialog.h"

class CSetPasswordDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 136;
    static constexpr int kPromptText = 1015;
    static constexpr int kPasswordEdit = 1016;

    static constexpr int16_t kOldPasswordStep = 1;
    static constexpr int16_t kNewPasswordStep = 2;
    static constexpr int16_t kRetypeStep = 3;

    // No old password, nothing typed, step 2.
    explicit CSetPasswordDialog(QWidget* parent = nullptr);

    // The password the user must type first; empty when there is none (the dialog then starts at
    // step 2). At most 32 bytes are kept, cut at a character boundary.
    void SetOldPassword(std::string_view text);
    // After OK: the new password in lower case; empty for none.
    void GetNewPassword(std::string& text) const { text = newPassword_; }

    // The step the dialog is at.
    int16_t GetStep() const { return step_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    // Moves to step and shows its prompt.
    void GoToStep(int16_t step);

    std::string typed_;
    std::string oldPassword_;
    std::string newPassword_;
    int16_t step_ = kNewPasswordStep;
};
