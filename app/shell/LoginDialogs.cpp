/*
 * Answers each credentials request with a fresh modal dialog that lives only for the call. The
 * request's arguments go in before DoModal, and the result is read out before the dialog is
 * destroyed.
 */
#include "app/shell/LoginDialogs.h"

#include <QWidget>

#include "app/shell/EnterPasswordDialog.h"
#include "app/shell/LogonDialog.h"
#include "app/shell/SetPasswordDialog.h"
#include "platform/qt/MainClient.h"

namespace {

// The main window, which the dialogs belong to while they run; null before it exists.
QWidget* DialogParent() {
    QWidget* client = platform::MainClient();
    return client != nullptr ? client->window() : nullptr;
}

}  // namespace

bool CLoginDialogs::AskFilePassword(IDBDoc& document, std::string_view expected) {
    CEnterPasswordDialog dialog(DialogParent());
    dialog.SetDocument(&document);
    dialog.SetExpectedPassword(expected);
    return dialog.DoModal() == platform::kIdOk;
}

CUserRecord* CLoginDialogs::AskLogon(IDBDoc& document) {
    CLogonDialog dialog(DialogParent());
    dialog.SetDocument(&document);
    // The record belongs to the document, so the pointer stays usable after the local dialog is
    // gone.
    return dialog.DoModal() == platform::kIdOk ? dialog.GetUser() : nullptr;
}

std::optional<std::string> CLoginDialogs::AskNewPassword(std::string_view oldPassword) {
    CSetPasswordDialog dialog(DialogParent());
    dialog.SetOldPassword(oldPassword);
    // Checked before the text is read, so whatever was typed into a cancelled dialog is not taken
    // as a new password.
    if (dialog.DoModal() != platform::kIdOk) return std::nullopt;
    std::string password;
    dialog.GetNewPassword(password);
    return password;
}
