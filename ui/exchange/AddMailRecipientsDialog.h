// CAddMailRecipientsDialog (dialog 257, "Add Mail Recipients"): picks users and customers of the
// project as mail recipients. The list shows every undeleted person of the users-and-customers
// table in table order, users while "Users" is checked and customers while "Customers" is; each
// entry carries its person's id. Add (OK) hands back the ids of the selected entries in list
// order. Help context 278 (no help file).
//
//   CAddMailRecipientsDialog dialog;
//   dialog.document = &document;
//   if (dialog.DoModal() == platform::kIdOk) add(dialog.chosenIds);
#pragma once

#include <cstdint>
#include <vector>

#include "platform/qt/Dialog.h"

class CDBDoc;

class CAddMailRecipientsDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 257;
    static constexpr int kCaption = 1384;
    static constexpr int kCandidates = 1346;
    static constexpr int kUsers = 1345;
    static constexpr int kCustomers = 1021;

    explicit CAddMailRecipientsDialog(QWidget* parent = nullptr);

    CDBDoc* document = nullptr;
    int32_t users = 1;
    int32_t customers = 1;
    // The ids of the listed people, in list order.
    std::vector<uint32_t> shownIds;
    // After OK: the ids picked.
    std::vector<uint32_t> chosenIds;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void FillList();
};
