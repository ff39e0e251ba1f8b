// CLoginDialogs: the credentials dialogs of the desktop, as the access control asks for them
// (ILoginDialogs). Start-up installs one for the whole run:
//
//   static CLoginDialogs loginDialogs;
//   Services().loginDialogs = &loginDialogs;
//
// Each request runs its dialog modally through the prompt service (a headless run cancels it
// unshown), over the main window when there is one (platform::MainClient), and answers what the
// dialog ended with. GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/services/ILoginDialogs.h"

class CLoginDialogs : public ILoginDialogs {
public:
    // CEnterPasswordDialog: true after OK.
    bool AskFilePassword(IDBDoc& document, std::string_view expected) override;
    // CLogonDialog: the accepted user after OK, null after Cancel.
    CUserRecord* AskLogon(IDBDoc& document) override;
    // CSetPasswordDialog: the new password in lower case ("" for none) after OK; nothing after
    // Cancel.
    std::optional<std::string> AskNewPassword(std::string_view oldPassword) override;
};
