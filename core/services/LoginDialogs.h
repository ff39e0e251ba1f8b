// The three modal dialogs that ask the desktop user for credentials, as the access control
// (records/project/AccessControl.h) runs them: the file password of a single-user project, the
// log-on of a multi-user one, and the change of a password. The dialogs only collect, check and
// report; the access control decides what follows. Passwords are compared without regard to
// case and typed ones are never shown.
//
// Each dialog is modal and answers only when closed: true for OK (its check passed), false for
// Cancel (the user gave up; nothing is handed back). Without the service (Services().loginDialogs
// null) the access control takes the Cancel answer.
//
// Only the GUI thread runs them.
#pragma once

#include <string>
#include <string_view>

class CUserRecord;
class IDBDoc;

class ILoginDialogs {
public:
    virtual ~ILoginDialogs() = default;

    // "Enter Password": asks for the password of the document's project file until the typed
    // text equals expectedPassword without regard to case; every wrong entry is answered with a
    // warning and the dialog stays open.
    virtual bool RunEnterPasswordDialog(IDBDoc& document, std::string_view expectedPassword) = 0;

    // "Logon": asks for a user name and password until the document's access control accepts
    // them (CAccessControl::CheckLogin answers 0), warning after each refusal. After OK, user is
    // the user the access control found; after Cancel it is left alone.
    virtual bool RunLogonDialog(IDBDoc& document, CUserRecord*& user) = 0;

    // "Set Password": asks for oldPassword first when it is not empty, then twice for the new
    // password. After OK, newPassword is the new password as typed turned to lower case (at most
    // 32 characters; empty for none); after Cancel it is left alone.
    virtual bool RunSetPasswordDialog(IDBDoc& document, std::string_view oldPassword,
                                      std::string& newPassword) = 0;
};
