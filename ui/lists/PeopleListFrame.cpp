/*
 * Runs the customer list and the user list as two views of one person record class, told apart by
 * the flag given to the constructor. Menu commands enter through OnFrameCommand, which either
 * reports their state or starts TransferRecords or SendMailToSelection on the selection.
 * ClonePerson, PersonAdded and AfterDeleted deal with copied, added and deleted people; the last
 * two keep the person's group in step and announce a group change only once it is stored.
 */
#include "ui/lists/PeopleListFrame.h"

#include <string>

#include "core/containers/Messages.h"
#include "core/services/IMailExchange.h"
#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "platform/qt/CommandTarget.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint32_t kUserGroupCode = FourCharCode("ugrp");

constexpr const char* kNotTransferred =
    "One or more users will not be transferred because they are in use by another user.";
constexpr const char* kOwnRecordNotTransferred = "Your own user record will not be transferred.";

}  // namespace

CPeopleListFrame::CPeopleListFrame(const TableListSpec& spec, bool customers, QWidget* parent)
    : CTableListFrame(spec, parent), customers_(customers) {}

bool CPeopleListFrame::Lists(CRecord* record) const {
    const auto* person = dynamic_cast<const CUserRecord*>(record);
    // Comparing the two flags covers both lists: a user in the user list gives false == false, so
    // true, and in the customer list false == true, so false.
    return person != nullptr && person->IsCustomer() == customers_;
}

void CPeopleListFrame::OnBroadcast(int32_t code, void* data) {
    switch (code) {
        case kUpdateButtonsBroadcast:
            UpdateButtons();
            break;
        case kAddBroadcast:
        case kFontsBroadcast:
        case kOpenBroadcast:
        case kEditBroadcast:
        case kDeleteBroadcast:
        case kViewBroadcast:
            CTableListFrame::OnBroadcast(code, data);
            break;
        default:
            break;
    }
}

bool CPeopleListFrame::MailEnabled() {
    // One of the two mail ways is enough; without preferences mail counts as off.
    return gPreferences != nullptr &&
           (gPreferences->EnableMAPI != 0 || gPreferences->EnableSMTP != 0);
}

bool CPeopleListFrame::OnFrameCommand(uint32_t id, platform::CCmdUI* update) {
    if (id == kTransferCommand) {
        // The people become the other kind: customers of the user list, users of the other.
        const int16_t right = customers_ ? kRightMakeCustomerAUser : kRightMakeUserACustomer;
        // With update set, the call only asks how the menu item should look; without it the
        // command runs. Both return true, so the base class never sees this id, even when the
        // right is missing.
        if (update != nullptr) {
            update->Enable(Allowed(right) && GetSelectedCount() > 0);
            update->SetText(customers_ ? "Transfer to User List\tCtrl+M"
                                       : "Transfer to Customer List\tCtrl+M");
        } else if (Allowed(right)) {
            // From the customer list customers_ is true, so false is passed and the people become
            // users.
            TransferRecords(!customers_);
        }
        return true;
    }
    if (id == kSendMailCommand) {
        const bool enabled = GetSelectedCount() > 0 && MailEnabled();
        if (update != nullptr) {
            update->Enable(enabled);
        } else if (enabled) {
            SendMailToSelection();
        }
        return true;
    }
    return CTableListFrame::OnFrameCommand(id, update);
}

void CPeopleListFrame::TransferRecords(bool customer) {
    CDBDoc* document = Document();
    if (document == nullptr) return;
    std::vector<CRecord*> records = GetSelectedRecords();
    if (records.empty()) return;
    // RemoveLockedRecords takes the held records out of this local vector; the selection itself is
    // not touched.
    if (RemoveLockedRecords(records) > 0) AlertBox(kNotTransferred);
    CAccessControl* access = document->GetAccessControl();
    CUserRecord* me = access != nullptr ? access->GetCurrentUser() : nullptr;
    // std::erase returns how many it removed, so the message appears only when the own record was
    // selected and not already left out as locked.
    if (me != nullptr && std::erase(records, me) > 0) AlertBox(kOwnRecordNotTransferred);
    int failure = 0;
    for (CRecord* record : records) {
        auto* person = dynamic_cast<CUserRecord*>(record);
        if (person == nullptr) continue;
        const DBStatus status = document->ChangeCustomerMark(*person, customer);
        // The first failure is kept and the loop goes on: statuses of no error, 5 and 7 end in one
        // alert for 5.
        if (status != dbNoError && failure == 0) failure = status;
    }
    if (failure != 0) AlertItemNotUpdated(failure);
}

void CPeopleListFrame::SendMailToSelection() {
    CDBDoc* document = Document();
    IMailExchange* mail = Services().mail;
    if (document == nullptr || mail == nullptr) return;
    SendMailRequest request;
    // Ids are passed instead of pointers, and looked up again once the dialog has closed; a person
    // no longer in the table by then is dropped.
    for (CRecord* record : GetSelectedRecords()) request.recipientIds.push_back(record->Id());
    if (!mail->RunSendMailDialog(*document, request)) return;

    std::vector<CUserRecord*> recipients;
    for (uint32_t id : request.recipientIds) {
        auto* person = dynamic_cast<CUserRecord*>(document->Users().FindById(id));
        if (person != nullptr) recipients.push_back(person);
    }
    CAccessControl* access = document->GetAccessControl();
    CUserRecord* sender = access != nullptr ? access->GetCurrentUser() : nullptr;
    std::vector<CUserRecord*> skipped;
    mail->SendNotificationMail(request.subject, request.text, recipients, sender, &skipped);
    mail->DeliverQueuedMail();
}

std::unique_ptr<CRecord> CPeopleListFrame::ClonePerson(CRecord& record) {
    auto* person = dynamic_cast<CUserRecord*>(&record);
    if (person == nullptr) return nullptr;
    std::unique_ptr<CUserRecord> copy = person->Clone();
    if (copy == nullptr) return nullptr;
    // An empty login opens nothing, so the copy shares no account with its original.
    copy->SetLoginName("");
    copy->SetPassword("");
    return copy;
}

void CPeopleListFrame::PersonAdded(CDBDoc& document, CRecord* record) {
    document.NotifyUserAdded(record);
    auto* person = dynamic_cast<CUserRecord*>(record);
    CUserGroupRecord* group = person != nullptr ? person->GetGroupRecord() : nullptr;
    if (group == nullptr) return;
    // AddUser stores the group; this command posts it.
    const DBStatus status = group->AddUser(person->Id());
    if (status != dbNoError) {
        AlertItemNotUpdated(status);
        return;
    }
    // Reached only when the store succeeded, so no change is posted that the file does not hold.
    document.PostRecordChange(kRecordChangedMessage, kUserGroupCode, group->Id());
    document.NotifyUserGroupChanged(group, false);
}

void CPeopleListFrame::AfterDeleted(CRecord* record) {
    CDBDoc* document = Document();
    auto* person = dynamic_cast<CUserRecord*>(record);
    if (document == nullptr || person == nullptr) return;
    CUserGroupRecord* group = person->GetGroupRecord();
    // When the group did not list the person, nothing changed and nothing is stored.
    if (group == nullptr || !group->RemoveUser(person->Id())) return;
    // RemoveUser is followed by an explicit store, whereas AddUser in PersonAdded stores the group
    // itself.
    const DBStatus status = document->UserGroups().UpdateRecord(group);
    if (status != dbNoError) {
        // The group as the file holds it: it still lists the person.
        document->UserGroups().ReloadRecord(group);
        AlertItemNotUpdated(status);
        return;
    }
    document->PostRecordChange(kRecordChangedMessage, kUserGroupCode, group->Id());
    document->NotifyUserGroupChanged(group, false);
}
