// The Active Users dialog (CActiveUsersDialog): every user registered in the project file's user
// block, desktop stations of every server and web sessions alike, one line each in the block's
// order. Users with a web session on this server are marked " (web)"; for them the "Logout Web
// User" button ends that session.
//
//   CActiveUsersDialog dialog;
//   dialog.SetDocument(&document);
//   dialog.DoModal();
//
// The dialog keeps user ids, never session or record pointers: requests are served while it is
// showing, and may end a session or delete a user in the meantime. The button therefore looks
// the session up again by its user id when it is pressed. A registered user whose record is gone
// shows an empty line, which can be selected but ends nothing.
//
// Help. F1 stands for help topic kHelpContext; no help file ships, so it opens nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/qt/Dialog.h"

class CDBDoc;
class IWebSession;
class QListWidget;

class CActiveUsersDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 197;
    static constexpr int kIdUsers = 1121;
    static constexpr int kIdLogout = 1390;
    static constexpr int kHelpContext = 36;
    // The line's entry for a registered user whose record is gone.
    static constexpr uint32_t kGoneUser = 0;

    explicit CActiveUsersDialog(QWidget* parent = nullptr);

    // The project whose users are shown; none leaves the list empty.
    void SetDocument(CDBDoc* document) { document_ = document; }

    QListWidget* Users() const;
    // The user id of each line, in the list's order (kGoneUser for an empty line).
    const std::vector<uint32_t>& UserIds() const { return userIds_; }
    int HelpContext() const { return kHelpContext; }

    // The number (from 1) of the first of the document's web sessions whose user is userId; 0
    // when there is none.
    int FindSessionNumber(uint32_t userId) const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void Fill();
    void OnSelChangeUsers();
    void OnLogoutWebUser();
    // The selected line (from 0), -1 without one.
    int SelectedLine() const;
    IWebSession* FindSession(uint32_t userId) const;

    CDBDoc* document_ = nullptr;
    std::vector<uint32_t> userIds_;
};

// Runs the Active Users dialog over document, modally.
void RunActiveUsersDialog(CDBDoc& document);
