// CSendMailDialog (dialog 256, "Send Mail"): a message to chosen users and customers. The caller
// sets the document, may set the subject, the body and recipient ids, runs it, and on OK reads
// them back and sends (SendNotificationMail, then DeliverQueuedMail).
//
//   CSendMailDialog dialog;
//   dialog.document = &document;
//   dialog.recipientIds = {7, 3, 5};
//   if (dialog.DoModal() == platform::kIdOk) send(dialog.subject, dialog.body, dialog.recipientIds);
//
// Every list entry carries its person's id, so Remove takes out exactly the ids of the entries
// selected in the sorted list. An id without a record when the dialog opens is dropped from the
// ids as well as never shown: the dialog never hands back an id it did not show.
//
// Line ends. body is given and handed back with CR line ends, the project's one line end (the
// SMTP client sends each as CR LF); the edit shows CR LF. CR and LF typed into the subject
// become blanks. Send with nobody listed says "Please add one or more users to the recipient
// list." and stays open. Help context 278 (no help file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/Dialog.h"

class CDBDoc;

class CSendMailDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 256;
    static constexpr int kRecipients = 1351;
    static constexpr int kAdd = 1341;
    static constexpr int kRemove = 1342;
    static constexpr int kSubject = 1345;
    static constexpr int kBody = 1344;

    explicit CSendMailDialog(QWidget* parent = nullptr);

    CDBDoc* document = nullptr;
    std::string subject;
    std::string body;
    std::vector<uint32_t> recipientIds;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    // Lists the person of id; false when the document has no record of it.
    bool ListRecipient(uint32_t id);
};
