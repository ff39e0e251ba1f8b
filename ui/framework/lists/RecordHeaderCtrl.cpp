/*
 * Draws the column headings with their sort marks and passes clicks, divider double clicks and
 * menu requests to the owning list, which does the sorting and fitting. A click is put together
 * from press and release through pressed_. Sections count from 0 here, while the sort columns and
 * GetColumn count from 1.
 */
#include "ui/framework/lists/RecordHeaderCtrl.h"

#include <cstdlib>

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

#include "ui/framework/FitText.h"
#include "ui/framework/lists/RecordListView.h"

CRecordHeaderCtrl::CRecordHeaderCtrl(CRecordListView* owner)
    : QHeaderView(Qt::Horizontal, owner), owner_(owner) {
    // The list sorts its own collection; the header only reports the click.
    setSectionsClickable(false);
    setSortIndicatorShown(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CRecordHeaderCtrl::SetSortColumns(int16_t primary, int16_t secondary) {
    primary_ = primary;
    secondary_ = secondary;
    viewport()->repaint();
}

QString CRecordHeaderCtrl::HeadingText(int section) const {
    std::string text;
    if (const ColumnDescriptor* column = owner_->GetColumn(section + 1)) text = column->caption;
    // Cut before the marks are added, so that a long caption can't push them out.
    if (text.size() > 127) text.resize(127);
    // With primary 2 and secondary -1, section 1 gets a single mark and the others none.
    if (primary_ != -1 && primary_ == section + 1) text += " '";
    if (secondary_ != -1 && secondary_ == section + 1) text += " ''";
    return QString::fromStdString(text);
}

int CRecordHeaderCtrl::DividerAt(int x) const {
    const int margin = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    for (int i = 0; i < count(); ++i) {
        const int edge = sectionViewportPosition(i) + sectionSize(i);
        // Counts on both sides of the edge: with a margin of 4 and an edge at 100, x from 96 to
        // 104 hits. Where two edges are in reach, the left section wins.
        if (std::abs(x - edge) <= margin) return i;
    }
    return -1;
}

void CRecordHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    // The style then draws only the background and frame; the caption comes from DrawFittedText
    // below.
    option.text.clear();
    // The style leaves the painter clipped to what it was when it began, and a painter that was
    // not clipped then it leaves clipped to nothing: the caption would draw no ink.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
    painter->save();
    painter->setPen(palette().color(QPalette::ButtonText));
    DrawFittedText(*painter, rect, HeadingText(logicalIndex).toStdString(), kFitLeft);
    painter->restore();
}

void CRecordHeaderCtrl::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    // A press on a divider starts a resize and is stored as -1, so its release isn't taken for a
    // column click.
    pressed_ = event->button() == Qt::LeftButton && DividerAt(x) < 0 ? logicalIndexAt(x) : -1;
    QHeaderView::mousePressEvent(event);
}

void CRecordHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    const int clicked = pressed_;
    // Reset before the owner is called, so every release ends the press, whatever its outcome.
    pressed_ = -1;
    if (event->button() != Qt::LeftButton || clicked < 0) return;
    // Letting go over another section cancels the click.
    if (logicalIndexAt(event->position().toPoint().x()) != clicked) return;
    owner_->OnColumnClick(clicked, (event->modifiers() & Qt::ShiftModifier) != 0);
}

void CRecordHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const int divider = DividerAt(event->position().toPoint().x());
    if (divider < 0) {
        QHeaderView::mouseDoubleClickEvent(event);
        return;
    }
    // Not Qt's own fit, which would ask every row's size hint: the list measures its records.
    owner_->OnDividerDoubleClick(divider);
    event->accept();
}

void CRecordHeaderCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // Adding the scroll offset turns the visible x into one within the whole header: 30 with the
    // header scrolled by 200 gives 230.
    owner_->OpenHeaderMenu(event->pos().x() + offset(), event->globalPos());
    event->accept();
}
