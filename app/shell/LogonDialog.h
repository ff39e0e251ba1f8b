// CLogonDialog: "Logon", the user name and password of a multi-user project. The access control
// runs it when a project opens without remembered credentials (or with a name it does not know)
// and takes the user the dialog accepted.
//
//   CLogonDialog dialog(parent);
//   dialog.SetDocument(&document);
//   if (dialog.DoModal() == platform::kIdOk) user = dialog.GetUser();
//
// OK asks the document's access control (CAccessControl::CheckLogin). Accepted, the dialog keeps
// the user and closes. An empty or unknown name and a wrong password are answered alike, "Either
// the user name or password you entered is not valid. Please try again.", so that the dialog
// does not tell which names exist; a user logged in at another station with "That user is already
// logged in somewhere, please login under a different user name.". After either warning both
// boxes are emptied and the name box has the focus. Any other answer of the check leaves the
// dialog open without a word. Names and passwords compare without regard to case.
//
// Both boxes take at most 32 bytes of UTF-8; the password box hides what is typed.
#pragma once

#include <string>

#include "platform/qt/Dialog.h"

class CUserRecord;
class IDBDoc;

class CLogonDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 132;
    static constexpr int kWelcomeText = 1011;
    static constexpr int kPromptText = 1010;
    static constexpr int kUserNameEdit = 1008;
    static constexpr int kPasswordEdit = 1009;

    // No document, empty name and password, no user.
    explicit CLogonDialog(QWidget* parent = nullptr);

    // The project to log in to; not owned. Without one (or without its access control) OK stays
    // open without a word.
    void SetDocument(IDBDoc* document) { document_ = document; }

    // The texts typed when the dialog last took them (OK), as typed.
    void GetUserName(std::string& text) const { text = userName_; }
    void GetPassword(std::string& text) const { text = password_; }
    // The user the access control accepted; null until a log-in succeeded. Not owned: a record of
    // the document's 'user' table.
    CUserRecord* GetUser() const { return user_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    IDBDoc* document_ = nullptr;
    std::string userName_;
    std::string password_;
    CUserRecord* user_ = nullptr;
};
