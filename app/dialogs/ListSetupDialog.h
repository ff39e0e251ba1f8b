// The Set Up dialog of a pick list (CListSetupDialog) and its list (CListItemListBox).
//
//   CPickListSetup setup(document, request);
//   CListSetupDialog dialog(setup);
//   dialog.DoModal();            // 1 after Close; every change is stored as it is made
//
// Add and Edit ask for the name in the Add/Edit List Item dialog; Delete, Up and Down act on the
// selected line at once. The work itself (names, the defects of a deleted item, the order) is
// CPickListSetup's; the dialog shows the list again after each change, the moved item still
// selected.
//
// Help. F1 stands for help topic kHelpContext; no help file ships, so it opens nothing.
#pragma once

#include "document/PickListSetup.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/OwnerDrawList.h"

// One line per item of the list, in the list's order; each line draws its item's name from the
// list as it is now, indented by 16 pixels and cut with "..." to the line's width.
class CListItemListBox : public platform::COwnerDrawList {
public:
    explicit CListItemListBox(QWidget* parent = nullptr);

    void SetSetup(const CPickListSetup* setup) { setup_ = setup; }
    // One empty line per item; the drawing reads the names.
    void Fill();

    void DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const override;

private:
    const CPickListSetup* setup_ = nullptr;
};

class CListSetupDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 230;
    static constexpr int kIdList = 1273;
    static constexpr int kIdUp = 1274;
    static constexpr int kIdDown = 1275;
    static constexpr int kIdAdd = 1276;
    static constexpr int kIdEdit = 1277;
    static constexpr int kIdDelete = 1278;
    static constexpr int kIdExplanation = 1279;
    static constexpr int kHelpContext = 6;

    explicit CListSetupDialog(CPickListSetup& setup, QWidget* parent = nullptr);

    CListItemListBox* List() const { return list_; }
    int HelpContext() const { return kHelpContext; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMove(int direction);
    // The selected line (1-based), 0 without one.
    uint32_t SelectedPlace() const;
    // Shows the list again with place (1-based; 0 none) selected.
    void Refill(uint32_t place);

    CPickListSetup& setup_;
    CListItemListBox* list_ = nullptr;
};

// Runs the Set Up dialog of a request over document: 1 after Close, 2 otherwise.
int RunListSetupDialog(CDBDoc& document, const ListSetupRequest& request);
