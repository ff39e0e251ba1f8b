/*
 * Keeps each item's tick in a data role of its own on the Qt row, beside the value the base list
 * stores. The mouse, the bulk methods and the record fill all write that role; DrawItem and the
 * collecting methods read it back. Public indexes start at 1, while the drawing and measuring
 * overrides receive rows from 0. Mouse handlers replace the base ones without calling them, which
 * keeps clicks from selecting.
 */
#include "ui/framework/CheckableItemList.h"

#include <algorithm>

#include <QListWidgetItem>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "platform/qt/Resources.h"
#include "ui/framework/FitText.h"

namespace {

// Where a tick is kept on its row, beside the value the base list keeps.
constexpr int kCheckedRole = Qt::UserRole + 7;
// The tick's column: the text always starts after it.
constexpr int kTickWidth = 16;

// A plain search through ids, run once for each item by CheckRecords and CheckAllExcept, so the
// work grows with the list length times the number of ids.
bool Contains(const std::vector<uint32_t>& ids, uint32_t value) {
    return std::find(ids.begin(), ids.end(), value) != ids.end();
}

}  // namespace

CCheckableItemList::CCheckableItemList(QWidget* parent) : COwnerDrawList(parent) {
    viewport()->setCursor(platform::Resources::Cursor(platform::Resources::kCheckCursor));
}

void CCheckableItemList::AddItem(std::string_view text, bool checked, uint32_t value) {
    const int row = COwnerDrawList::AddItem(text, value);
    // The base list returns the new row's place, and the tick is set there at once.
    item(row)->setData(kCheckedRole, checked);
}

bool CCheckableItemList::GetItemText(int index, std::string& text) const {
    if (index < 1 || index > count()) {
        text.clear();
        return false;
    }
    text = GetText(index - 1);
    return true;
}

uint32_t CCheckableItemList::GetItemValue(int index) const {
    // 0 is also the value of the "not set" entry, so a caller that must tell the two apart has to
    // check the index first.
    if (index < 1 || index > count()) return 0;
    return static_cast<uint32_t>(GetItemData(index - 1));
}

void CCheckableItemList::SetAll(bool checked) {
    for (int row = 0; row < count(); ++row) item(row)->setData(kCheckedRole, checked);
    // One repaint after the loop shows all the changes together.
    viewport()->repaint();
}

void CCheckableItemList::CheckAll() { SetAll(true); }

void CCheckableItemList::UncheckAll() { SetAll(false); }

bool CCheckableItemList::IsChecked(int index) const {
    if (index < 1 || index > count()) return false;
    return item(index - 1)->data(kCheckedRole).toBool();
}

void CCheckableItemList::SetChecked(int index, bool checked) {
    if (index < 1 || index > count()) return;
    item(index - 1)->setData(kCheckedRole, checked);
    viewport()->repaint();
}

void CCheckableItemList::RemoveAll() { clear(); }

void CCheckableItemList::CheckRecords(const std::vector<uint32_t>& ids) {
    for (int index = 1; index <= count(); ++index) {
        item(index - 1)->setData(kCheckedRole, Contains(ids, GetItemValue(index)));
    }
    viewport()->repaint();
}

void CCheckableItemList::CheckAllExcept(const std::vector<uint32_t>& ids) {
    for (int index = 1; index <= count(); ++index) {
        // An empty ids therefore ticks everything, where CheckRecords would untick everything.
        item(index - 1)->setData(kCheckedRole, !Contains(ids, GetItemValue(index)));
    }
    viewport()->repaint();
}

void CCheckableItemList::GetCheckedValues(std::vector<uint32_t>& values) const {
    // Whatever the caller's vector held is dropped, so results of several lists cannot be gathered
    // in one vector.
    values.clear();
    for (int index = 1; index <= count(); ++index) {
        if (IsChecked(index)) values.push_back(GetItemValue(index));
    }
}

void CCheckableItemList::GetUncheckedValues(std::vector<uint32_t>& values) const {
    values.clear();
    for (int index = 1; index <= count(); ++index) {
        if (!IsChecked(index)) values.push_back(GetItemValue(index));
    }
}

void CCheckableItemList::FillFromRecords(CRecordTable* collection, bool checked, bool withNotSet,
                                         const char* notSetText) {
    // Stored before the null check, so passing null also forgets the collection remembered
    // earlier.
    sourceRecords_ = collection;
    if (collection == nullptr) return;
    if (withNotSet) AddItem(notSetText != nullptr ? notSetText : "<<not set>>", checked, 0);
    // This local hides the list's own count() for the rest of the method.
    const uint32_t count = collection->Count();
    for (uint32_t position = 1; position <= count; ++position) {
        CRecord* record = collection->RecordAt(position);
        // A position may hold no record, so null is passed over along with deleted ones.
        if (record == nullptr || record->IsDeleted()) continue;
        std::string name;
        record->GetName(name);
        AddItem(name, checked, record->Id());
    }
}

int CCheckableItemList::MeasureItem(int row) const {
    // A row is never lower than the tick, even with a small font.
    return std::max(kTickWidth, COwnerDrawList::MeasureItem(row));
}

void CCheckableItemList::DrawItem(QPainter& painter, const QRect& rect, int row,
                                  bool selected) const {
    const QPalette& colours = palette();
    painter.fillRect(rect, selected ? colours.highlight() : colours.base());
    if (item(row)->data(kCheckedRole).toBool()) {
        // The tick is centred vertically: in a row 20 pixels high it starts (20 - 16) / 2 = 2
        // pixels down.
        painter.drawPixmap(rect.left(), rect.top() + (rect.height() - kTickWidth) / 2,
                           platform::Resources::IconPixmap(platform::Resources::kCheckIcon,
                                                           kTickWidth));
    }
    painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
    const QRect text(rect.left() + kTickWidth, rect.top(), rect.width() - kTickWidth,
                     rect.height());
    DrawFittedText(painter, text, GetText(row), kFitLeft);
}

void CCheckableItemList::mousePressEvent(QMouseEvent* event) {
    // Other buttons are dropped too, since the base handler would change the selection.
    if (event->button() != Qt::LeftButton) return;
    QListWidgetItem* clicked = itemAt(event->position().toPoint());
    if (clicked == nullptr) return;
    const int index = row(clicked) + 1;
    SetChecked(index, !IsChecked(index));
}

// The press did all a click does; letting the rest through would select the row.
void CCheckableItemList::mouseReleaseEvent(QMouseEvent*) {}

// Qt sends the second press of a quick pair here and not to mousePressEvent, so a double click
// toggles the tick once.
void CCheckableItemList::mouseDoubleClickEvent(QMouseEvent*) {}

// The base handler could extend the selection while the button is held.
void CCheckableItemList::mouseMoveEvent(QMouseEvent*) {}
