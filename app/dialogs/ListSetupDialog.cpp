/*
 * Shows a pick list and passes each edit on to CPickListSetup, which holds the names. The rows are
 * empty items whose text is read from the setup object at drawing time, so they carry no copy that
 * could grow stale, but their number must be renewed after a change. Each command turns the
 * selected row into a place counted from 1, lets the setup object do the work and calls Refill
 * only when that reports success.
 */
#include "app/dialogs/ListSetupDialog.h"

#include <QPainter>
#include <QPalette>

#include "platform/qt/QtText.h"
#include "ui/framework/ListItemDialog.h"

namespace {

constexpr int kTextIndent = 16;
constexpr int kTextMargin = 8;

// name cut from its end until it fits width with "..." after it; whole when it fits.
QString Fitted(const QFontMetrics& metrics, const QString& name, int width) {
    if (metrics.horizontalAdvance(name) <= width) return name;
    QString text = name;
    while (!text.isEmpty() && metrics.horizontalAdvance(text) > width) text.chop(1);
    // One more character gives way to the dots: if 10 characters fit, the first 9 are drawn with
    // "..." after them. A width too small for a single character leaves the dots alone.
    if (!text.isEmpty()) text.chop(1);
    return text + QStringLiteral("...");
}

}  // namespace

// ---- The list ----------------------------------------------------------------------------------

CListItemListBox::CListItemListBox(QWidget* parent) : COwnerDrawList(parent) {}

void CListItemListBox::Fill() {
    clear();
    if (setup_ == nullptr) return;
    for (uint32_t n = 1; n <= setup_->Count(); ++n) AddItem("");
}

void CListItemListBox::DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const {
    const QPalette& colours = palette();
    painter.fillRect(rect, selected ? colours.highlight() : colours.base());
    // A repaint can come between a change in the setup object and the next Fill; a row beyond the
    // count then gets its background only, and NameAt is not asked for a place that is gone.
    if (setup_ == nullptr || row < 0 || uint32_t(row) >= setup_->Count()) return;
    painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
    const QString name = platform::ToQString(setup_->NameAt(uint32_t(row) + 1));
    QRect text = rect.adjusted(kTextIndent, 0, 0, 0);
    // The name starts 16 + 2 = 18 pixels in. In a row 200 pixels wide it may take 200 - 8 - 16 =
    // 176, so it ends by pixel 194.
    painter.drawText(text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     Fitted(painter.fontMetrics(), name, rect.width() - kTextMargin - kTextIndent));
}

// ---- The dialog --------------------------------------------------------------------------------

CListSetupDialog::CListSetupDialog(CPickListSetup& setup, QWidget* parent)
    : CDialog(kTemplateId, parent), setup_(setup) {
    // Set in the constructor so that it is in place before the controls are created. The Qt parent
    // owns the list box and list_ only refers to it; until the factory has run list_ is null,
    // which SelectedPlace and Refill allow for.
    Builder().SetFactory(kIdList, [this](const platform::DialogControl&, QWidget* parent) {
        list_ = new CListItemListBox(parent);
        list_->SetSetup(&setup_);
        return list_;
    });
}

bool CListSetupDialog::OnInitDialog() {
    setWindowTitle(platform::ToQString(setup_.Caption()));
    SetDlgItemText(kIdExplanation, setup_.Explanation());
    Refill(0);
    return true;
}

uint32_t CListSetupDialog::SelectedPlace() const {
    if (list_ == nullptr) return 0;
    const int row = list_->currentRow();
    // The current row can be left unselected, and commands must act only on a line the user sees
    // highlighted.
    if (row < 0 || !list_->item(row)->isSelected()) return 0;
    return uint32_t(row) + 1;
}

// Fill throws away the rows and the selection with them, so the caller says which place to select
// afterwards. A place of 0 or beyond the count selects nothing.
void CListSetupDialog::Refill(uint32_t place) {
    if (list_ == nullptr) return;
    list_->Fill();
    if (place >= 1 && place <= uint32_t(list_->count())) list_->setCurrentRow(int(place) - 1);
    list_->viewport()->update();
}

void CListSetupDialog::OnCommand(int id) {
    switch (id) {
        case kIdAdd: OnAdd(); break;
        case kIdEdit: OnEdit(); break;
        case kIdDelete: OnDelete(); break;
        case kIdUp: OnMove(-1); break;
        case kIdDown: OnMove(+1); break;
        default: break;
    }
}

void CListSetupDialog::OnAdd() {
    CListItemDialog dialog(this);
    dialog.title = setup_.AddCaption();
    dialog.prompt = CPickListSetup::NamePrompt();
    if (dialog.DoModal() != platform::kIdOk) return;
    // Count() already includes the new item here, so the last line is the one selected.
    if (setup_.AddItem(dialog.name)) Refill(setup_.Count());
}

void CListSetupDialog::OnEdit() {
    const uint32_t place = SelectedPlace();
    if (place == 0) return;
    CListItemDialog dialog(this);
    dialog.title = setup_.EditCaption();
    dialog.prompt = CPickListSetup::NamePrompt();
    dialog.name = setup_.NameAt(place);
    if (dialog.DoModal() != platform::kIdOk) return;
    if (setup_.RenameItem(place, dialog.name)) Refill(place);
}

void CListSetupDialog::OnDelete() {
    const uint32_t place = SelectedPlace();
    if (place == 0) return;
    if (setup_.DeleteItem(place)) Refill(0);
}

void CListSetupDialog::OnMove(int direction) {
    const uint32_t place = SelectedPlace();
    if (place == 0) return;
    // The selection follows the item: from place 3, up selects 2 and down selects 4. When MoveItem
    // answers false the rows and the selection stay untouched.
    if (setup_.MoveItem(place, direction)) Refill(direction < 0 ? place - 1 : place + 1);
}

int RunListSetupDialog(CDBDoc& document, const ListSetupRequest& request) {
    CPickListSetup setup(document, request);
    // A request that yields no list shows no dialog and is answered like a cancel.
    if (setup.List() == nullptr) return platform::kIdCancel;
    CListSetupDialog dialog(setup);
    return dialog.DoModal() == platform::kIdOk ? platform::kIdOk : platform::kIdCancel;
}
