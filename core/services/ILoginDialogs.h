// The three modal dialogs that ask the desktop user for credentials, as the access control
// (records/project/AccessControl.h) runs them: the file password of a single-user project, the
// log-on of a multi-user one, and the change of a password. The dialogs collect and check; the
// access control decides what follows. Passwords compare without regard to case and typed ones
// are never shown.
//
// Each dialog is modal and answers only when closed. Without the service (Services().loginDialogs
// null: a headless server, a tool) the access control shows the dialog's prompt text through the
// prompt service instead (headless: one line on standard error) and takes the Cancel answer, so
// a project that needs a log-in never opens silently.
//
// Only the GUI thread runs them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class CUserRecord;
class IDBDoc;

class ILoginDialogs {
public:
    virtual ~ILoginDialogs() = default;

    // "Enter Password": asks for the password of the document's project file until the typed
    // text equals expected without regard to case (each wrong entry is warned of and the dialog
    // stays open). True after OK, false after Cancel.
    virtual bool AskFilePassword(IDBDoc& document, std::string_view expected) = 0;

    // "Logon": asks for a user name and password and checks them with the document's access
    // control (CAccessControl::CheckLogin) until it accepts them (0); refusals 2, 3 and 4 are
    // warned of and the dialog stays open. The user the check accepted, or null after Cancel.
    virtual CUserRecord* AskLogon(IDBDoc& document) = 0;

    // "Set Password": asks for oldPassword first when it is not empty, then twice for the new
    // password. The new password in lower case (empty: none), or nothing after Cancel.
    virtual std::optional<std::string> AskNewPassword(std::string_view oldPassword) = 0;
};
