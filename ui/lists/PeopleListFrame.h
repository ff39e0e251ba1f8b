// CPeopleListFrame: what the customer list and the user list share. Both show one table, the
// user-and-customer table, split by each person's customer flag, and both move people from one
// half to the other and send them mail.
//
//   Transfer (32788, Ctrl+M; "Transfer to User List" in the customer list with the right to make
//   customers users, "Transfer to Customer List" in the user list with the right to make users
//   customers): each selected person, in selection order, through CDBDoc::ChangeCustomerMark,
//   which stores the person before its group. People another station holds, and the logged-in
//   user's own record (the login in use would go), are left out, each with a message. A refused
//   write shows the update text once.
//
//   Send Mail (32945, while mail can be sent at all): the Send Mail dialog with the selected
//   people as recipients; on OK one message to the recipients still chosen, from the logged-in
//   user, then the queued mail is delivered once.
//
// A copy made by Duplicate keeps every field but its login name and password (no two accounts
// share a login) and joins the group of the person it copies. Deleting a person leaves its group
// only after the person was stored as deleted; in a multi-user project the user list refuses to
// delete every user.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/framework/lists/TableListFrame.h"

class CUserRecord;

class CPeopleListFrame : public CTableListFrame {
public:
    static constexpr uint32_t kTransferCommand = 32788;
    static constexpr uint32_t kSendMailCommand = 32945;

    CPeopleListFrame(const TableListSpec& spec, bool customers, QWidget* parent = nullptr);

    bool ShowsCustomers() const { return customers_; }
    // Customers or users, not deleted.
    bool Lists(CRecord* record) const override;
    // 9000 updates the buttons, the family's codes run as theirs, every other code is ignored.
    void OnBroadcast(int32_t code, void* data) override;

    // Turns the selected people into customers (customer true) or users.
    void TransferRecords(bool customer);
    void SendMailToSelection();
    // Whether the preferences let mail be sent at all.
    static bool MailEnabled();

    // The table's hooks: a copy without login, and a copy's place in its group.
    static std::unique_ptr<CRecord> ClonePerson(CRecord& record);
    static void PersonAdded(CDBDoc& document, CRecord* record);

protected:
    bool OnFrameCommand(uint32_t id, platform::CCmdUI* update) override;
    // The person leaves its group's member list, the group stored and posted.
    void AfterDeleted(CRecord* record) override;

private:
    bool customers_;
};
