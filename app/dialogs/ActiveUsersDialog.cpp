/*
 * Lists the registered users of a project and ends the web session of the chosen one. Fill builds
 * the rows and userIds_ side by side, so row n of the list belongs to entry n of userIds_, and a
 * row that is removed must take its entry with it. Selecting a row looks for a session to decide
 * whether the logout button is enabled; pressing the button searches again and works with what it
 * finds then.
 */
#include "app/dialogs/ActiveUsersDialog.h"

#include <string>

#include <QListWidget>
#include <QPushButton>

#include "core/services/IWebServer.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/qt/QtText.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

CActiveUsersDialog::CActiveUsersDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

QListWidget* CActiveUsersDialog::Users() const { return GetDlgItem<QListWidget>(kIdUsers); }

bool CActiveUsersDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (QListWidget* list = Users()) {
        QObject::connect(list, &QListWidget::itemSelectionChanged, this, [this] { OnSelChangeUsers(); });
    }
    Fill();
    return true;
}

void CActiveUsersDialog::Fill() {
    // The ids go before the rows, so a selection signal raised while the list empties finds no id
    // for its row and SelectedLine answers -1.
    userIds_.clear();
    QListWidget* list = Users();
    if (list == nullptr) return;
    list->clear();
    if (document_ != nullptr && document_->GetRecordStore() != nullptr) {
        std::vector<uint32_t> registered;
        // A block that cannot be read shows nobody rather than a part of it.
        if (document_->GetRecordStore()->GetRegisteredUsers(registered) != dbNoError) registered.clear();
        for (uint32_t id : registered) {
            auto* user = dynamic_cast<CUserRecord*>(document_->Users().FindById(id));
            std::string line;
            if (user != nullptr) {
                user->GetDisplayName(line);
                if (FindSessionNumber(id) != 0) line += " (web)";
            }
            // Pushed for a missing record too: skipping it would shift the ids of all later rows
            // by one.
            userIds_.push_back(user != nullptr ? id : kGoneUser);
            list->addItem(platform::ToQString(line));
        }
    }
    if (QWidget* button = GetDlgItem(kIdLogout)) button->setEnabled(false);
}

// The place is counted from 1 so that 0 can mean none: a first match at sessions[2] gives 3. The
// kGoneUser test comes first, so an empty line cannot match a session whose user id is 0.
int CActiveUsersDialog::FindSessionNumber(uint32_t userId) const {
    if (document_ == nullptr || userId == kGoneUser) return 0;
    const auto& sessions = document_->WebSessions();
    for (size_t n = 0; n < sessions.size(); ++n) {
        if (sessions[n] != nullptr && sessions[n]->GetUserId() == userId) return int(n) + 1;
    }
    return 0;
}

IWebSession* CActiveUsersDialog::FindSession(uint32_t userId) const {
    const int number = FindSessionNumber(userId);
    // A number other than 0 implies that document_ is set. The pointer is borrowed from the
    // document and must not be kept beyond the call that asked for it.
    return number == 0 ? nullptr : document_->WebSessions()[size_t(number) - 1].get();
}

int CActiveUsersDialog::SelectedLine() const {
    QListWidget* list = Users();
    if (list == nullptr) return -1;
    const int row = list->currentRow();
    // In Qt a row can be current without being selected, so both are tested; the size test keeps
    // the result valid as an index into userIds_.
    if (row < 0 || size_t(row) >= userIds_.size() || !list->item(row)->isSelected()) return -1;
    return row;
}

void CActiveUsersDialog::OnCommand(int id) {
    if (id == kIdLogout) OnLogoutWebUser();
}

void CActiveUsersDialog::OnSelChangeUsers() {
    const int line = SelectedLine();
    if (line < 0) return;
    if (QWidget* button = GetDlgItem(kIdLogout)) button->setEnabled(FindSessionNumber(userIds_[size_t(line)]) != 0);
}

void CActiveUsersDialog::OnLogoutWebUser() {
    const int line = SelectedLine();
    if (line < 0) return;
    // Looked up afresh: the session the line was made for may have ended since.
    IWebSession* session = FindSession(userIds_[size_t(line)]);
    if (session != nullptr) {
        document_->EndWebSession(session);
        userIds_.erase(userIds_.begin() + line);
        QListWidget* list = Users();
        delete list->takeItem(line);
        // The line that slid into the place is not chosen by the user: nothing stays selected.
        list->clearSelection();
        list->setCurrentRow(-1);
    }
    if (QWidget* button = GetDlgItem(kIdLogout)) button->setEnabled(false);
}

void RunActiveUsersDialog(CDBDoc& document) {
    CActiveUsersDialog dialog;
    dialog.SetDocument(&document);
    dialog.DoModal();
}
