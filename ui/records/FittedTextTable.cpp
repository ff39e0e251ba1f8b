/*
 * Paints list cells through a delegate that asks the table for each cell's text and fits it to the
 * cell. ShownText applies FitText to the same CellText without painting, so a caller can learn
 * what a column's width leaves visible.
 */
#include "ui/records/FittedTextTable.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStyleOptionFocusRect>

#include "ui/framework/FitText.h"

class CFittedTextDelegate : public QStyledItemDelegate {
public:
    // The table is the delegate's Qt parent, so the delegate is deleted with it.
    explicit CFittedTextDelegate(CFittedTextTable& table)
        : QStyledItemDelegate(&table), table_(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        const int column = index.column();
        // Leaves before save(), so no restore() is owed.
        if (!table_.HasRowData(row)) return;
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies only the common style part, such as rectangle, state and palette; the
            // background colour belongs to the focus option and is set separately.
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = selected ? palette.highlight().color() : palette.base().color();
            table_.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, &table_);
        }
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        painter->setFont(option.font);
        const QTreeWidgetItem* heading = table_.headerItem();
        // Cells follow their heading: a right-aligned heading aligns right, anything else, centred
        // included, left.
        const int alignment = (heading->textAlignment(column) & Qt::AlignRight) ? kFitRight
                                                                                : kFitLeft;
        DrawFittedText(*painter, option.rect, table_.CellText(row, column), alignment);
        painter->restore();
    }

private:
    CFittedTextTable& table_;
};

CFittedTextTable::CFittedTextTable(QWidget* parent) : CListView(parent) {
    setItemDelegate(new CFittedTextDelegate(*this));
    header()->setSectionsClickable(false);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
    // A column may be narrowed until it shows nothing at all.
    header()->setMinimumSectionSize(0);
    setAllColumnsShowFocus(true);
}

CFittedTextTable::~CFittedTextTable() = default;

int CFittedTextTable::GetFirstSelected() const {
    for (int row = 0; row < GetItemCount(); ++row) {
        // If only the third row is selected, its index is 2 and the result 3, which keeps 0 free
        // for no selection.
        if (topLevelItem(row)->isSelected()) return row + 1;
    }
    return 0;
}

std::optional<std::string> CFittedTextTable::ShownText(int row, int column) const {
    const QFontMetrics metrics(font());
    auto measure = [&](std::string_view s) {
        return metrics.horizontalAdvance(
            QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    };
    return FitText(CellText(row, column), columnWidth(column), measure);
}
