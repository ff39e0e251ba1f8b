/*
 * Lets a subclass draw and measure list rows through two virtual functions. Qt asks the item
 * delegate to paint or size a row, and the delegate passes the call back to its list as DrawItem
 * or MeasureItem with the row number. Text and caller's value live in the list items themselves,
 * so no second table has to be kept in step.
 */
#include "platform/qt/OwnerDrawList.h"

#include <QAbstractItemDelegate>
#include <QPainter>

#include "platform/qt/QtText.h"

namespace platform {

namespace {

constexpr int kDataRole = Qt::UserRole;

// Hands the list's painting and measuring to the list's own virtual functions.
class OwnerDrawDelegate : public QAbstractItemDelegate {
public:
    explicit OwnerDrawDelegate(COwnerDrawList& list) : QAbstractItemDelegate(&list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Save and restore keep the clip, and any pen or brush DrawItem sets, from reaching the
        // next row.
        painter->save();
        painter->setClipRect(option.rect);
        list_.DrawItem(*painter, option.rect, index.row(),
                       option.state.testFlag(QStyle::State_Selected));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return QSize(list_.viewport()->width(), list_.MeasureItem(index.row()));
    }

private:
    COwnerDrawList& list_;
};

}  // namespace

COwnerDrawList::COwnerDrawList(QWidget* parent) : QListWidget(parent) {
    // The view does not take ownership of a delegate; the list is passed as its parent, which
    // deletes it.
    setItemDelegate(new OwnerDrawDelegate(*this));
}

int COwnerDrawList::AddItem(std::string_view text, uintptr_t data) {
    auto* item = new QListWidgetItem(ToQString(text));
    // Stored as qulonglong, a 64-bit type QVariant handles directly; GetItemData casts it back.
    item->setData(kDataRole, QVariant::fromValue<qulonglong>(data));
    addItem(item);
    return count() - 1;
}

std::string COwnerDrawList::GetText(int row) const {
    const QListWidgetItem* row_item = item(row);
    return row_item != nullptr ? FromQString(row_item->text()) : std::string();
}

uintptr_t COwnerDrawList::GetItemData(int row) const {
    const QListWidgetItem* row_item = item(row);
    return row_item != nullptr ? static_cast<uintptr_t>(row_item->data(kDataRole).toULongLong())
                               : 0;
}

int COwnerDrawList::MeasureItem(int) const { return fontMetrics().lineSpacing() + 2; }

void COwnerDrawList::DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const {
    const QPalette& colours = palette();
    painter.fillRect(rect, selected ? colours.highlight() : colours.base());
    painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
    // item() gives null for a row out of range, which leaves just the background painted.
    const QListWidgetItem* row_item = item(row);
    if (row_item != nullptr) {
        painter.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         row_item->text());
    }
}

}  // namespace platform
