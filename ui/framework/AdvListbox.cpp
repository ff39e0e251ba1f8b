/*
 * Stores the address of an AdvListItem as the data value of each Qt row, and GetItem turns it back
 * into a pointer for the other methods. Public row numbers start at 1 while Qt's start at 0, so
 * the code shifts by one wherever the two meet. Selection queries ask Qt directly. The record list
 * builds its items from record names and finds the sorted place by comparing item texts, not the
 * rows' own strings.
 */
#include "ui/framework/AdvListbox.h"

#include <new>

#include <QListWidgetItem>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include "core/Record.h"
#include "core/containers/Compare.h"
#include "core/containers/ObjectList.h"
#include "platform/qt/TemplateBuilder.h"
#include "ui/framework/FitText.h"

namespace {

constexpr size_t kMaxItemText = 255;

// Where text must be cut to hold at most limit bytes without splitting a character.
size_t CutAt(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[cut] is the first byte left out. If it is a UTF-8 continuation byte, the cut moves back
    // to that character's lead byte, which is then left out too. With 254 ASCII bytes and a
    // two-byte character, the size is 256, byte 255 is a continuation byte and the cut becomes
    // 254.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

AdvListItem::AdvListItem(std::string_view name, void* object) : pointer(object) { SetText(name); }

void AdvListItem::SetText(std::string_view name) {
    text.assign(name.substr(0, CutAt(name, kMaxItemText)));
}

CAdvListbox::CAdvListbox(QWidget* parent) : COwnerDrawList(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Qt knows the items only as numbers and would not free them, so this must happen while the rows
// still exist. Virtual calls made from here reach this class's versions, not those of a derived
// class.
CAdvListbox::~CAdvListbox() { DeleteAll(); }

void CAdvListbox::AddItem(std::string_view text, int, AdvListItem* item) {
    COwnerDrawList::AddItem(text, reinterpret_cast<uintptr_t>(item));
}

void CAdvListbox::InsertItem(int index, std::string_view text, int flag, AdvListItem* item) {
    AddItem(text, flag, item);
    // The new row is already last, so an index at or past that place needs no move; a negative
    // index leaves it there as well.
    if (index < 0 || index >= count() - 1) return;
    QListWidgetItem* row = takeItem(count() - 1);
    insertItem(index, row);
}

AdvListItem* CAdvListbox::GetItem(int row) const {
    if (!ValidRow(row)) return nullptr;
    return reinterpret_cast<AdvListItem*>(GetItemData(row - 1));
}

bool CAdvListbox::GetItemText(int row, std::string& text) const {
    const AdvListItem* item = GetItem(row);
    if (item == nullptr) {
        text.clear();
        return false;
    }
    text = item->text;
    return true;
}

void CAdvListbox::SelectAll() {
    for (int row = 1; row <= count(); ++row) {
        if (!IsSelected(row)) SetSelected(row, true);
    }
}

void CAdvListbox::DeselectAll() {
    for (int row = 1; row <= count(); ++row) {
        if (IsSelected(row)) SetSelected(row, false);
    }
}

bool CAdvListbox::IsSelected(int row) const { return ValidRow(row) && item(row - 1)->isSelected(); }

int CAdvListbox::SetSelected(int row, bool state) {
    AdvListItem* entry = GetItem(row);
    if (entry == nullptr) return -1;
    // The mirror is written together with Qt's state, but IsSelected, GetFirstSelected and
    // GetLastSelected never read it.
    entry->selected = state ? 1 : 0;
    item(row - 1)->setSelected(state);
    return 0;
}

void CAdvListbox::DeleteAll() {
    // Going backwards keeps the numbers of the remaining rows valid after each deletion.
    for (int row = count(); row >= 1; --row) DeleteItem(row, true);
}

void* CAdvListbox::GetItemPointer(int row) const {
    const AdvListItem* entry = GetItem(row);
    return entry != nullptr ? entry->pointer : nullptr;
}

void CAdvListbox::DeleteItem(int row, bool free) {
    if (!ValidRow(row)) return;
    // The item is reached through the row, so it must be freed before the row goes. Without free,
    // the caller has to fetch the pointer with GetItem beforehand or it is lost.
    if (free) delete GetItem(row);
    delete takeItem(row - 1);
}

bool CAdvListbox::HasSelection() const { return GetFirstSelected() != 0; }

int CAdvListbox::GetFirstSelected() const {
    for (int row = 1; row <= count(); ++row) {
        if (item(row - 1)->isSelected()) return row;
    }
    return 0;
}

int CAdvListbox::GetLastSelected() const {
    for (int row = count(); row >= 1; --row) {
        if (item(row - 1)->isSelected()) return row;
    }
    return 0;
}

int CAdvListbox::MeasureItem(int) const { return fontMetrics().height() + 2; }

void CAdvListbox::DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const {
    // The row arrives counted from 0 here, while GetItem counts from 1.
    const AdvListItem* entry = GetItem(row + 1);
    if (entry == nullptr) return;
    const QPalette& colours = palette();
    painter.fillRect(rect, selected ? colours.highlight() : colours.base());
    if (hasFocus() && currentRow() == row) {
        // A dotted outline, as a focus rectangle is: some styles fill theirs.
        QPen dotted(colours.text().color());
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        // drawRect with a thin pen reaches one pixel past the width and height, so the rectangle
        // is shrunk to stay inside the row.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
    DrawFittedText(painter, rect, entry->text, kFitLeft);
}

void CAdvListbox::RegisterControlClasses() {
    platform::TemplateBuilder::RegisterControlClass(
        "CAdvListbox", [](const platform::DialogControl&, QWidget* parent) -> QWidget* {
            return new CAdvListbox(parent);
        });
    platform::TemplateBuilder::RegisterControlClass(
        "CItemToTrackListbox", [](const platform::DialogControl&, QWidget* parent) -> QWidget* {
            return new CItemToTrackListbox(parent);
        });
}

CItemToTrackListbox::CItemToTrackListbox(QWidget* parent) : CAdvListbox(parent) {}

namespace {

// The item takes a copy of the name, so a later rename of the record changes neither the shown
// text nor the sort place. Null means the item could not be allocated.
AdvListItem* MakeRecordItem(CRecord* record) {
    std::string name;
    record->GetName(name);
    AdvListItem* item = new (std::nothrow) AdvListItem();
    if (item == nullptr) return nullptr;
    item->SetText(name);
    item->pointer = record;
    return item;
}

}  // namespace

void CItemToTrackListbox::AddRecordSorted(CRecord* record) {
    AdvListItem* item = MakeRecordItem(record);
    if (item == nullptr) throw kRecordMemoryFailure;
    // The first row whose name is greater, found by halving: the rows are in order, and a
    // 2,000-name member list should not walk the whole list for every add.
    int low = 1;
    int high = count() + 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const AdvListItem* there = GetItem(middle);
        const char* name = there != nullptr ? there->text.c_str() : "";
        // An equal name moves the search to the right. Adding "BOB" to Anna, Bob, bob, Carl starts
        // with low 1 and high 5; middle 3 is equal, so low becomes 4; middle 4 is greater, so high
        // becomes 4. The record goes in at index 3, before Carl.
        if (CompareStringsNoCase(name, item->text.c_str()) > 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    InsertItem(low - 1, "", 0, item);
}

// Nothing is sorted here. The halving in AddRecordSorted relies on rows in name order, so using
// both on one box needs a collection that is already in that order.
void CItemToTrackListbox::AddRecords(CObjectList* records) {
    if (records == nullptr) return;
    for (uint32_t index = 1; index <= records->Count(); ++index) {
        auto* record = static_cast<CRecord*>(records->GetValueAt(index));
        if (record == nullptr) continue;
        AdvListItem* item = MakeRecordItem(record);
        if (item != nullptr) AddItem("", 0, item);
    }
}

int CItemToTrackListbox::FindRecord(const CRecord* record) const {
    for (int row = 1; row <= count(); ++row) {
        // Records are matched by address, so another object with the same name or id is not found.
        if (GetItemPointer(row) == record) return row;
    }
    return 0;
}

void CItemToTrackListbox::RemoveRecord(CRecord* record) {
    if (const int row = FindRecord(record); row != 0) DeleteItem(row, true);
}
