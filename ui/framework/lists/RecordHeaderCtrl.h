// CRecordHeaderCtrl: the column header of a record list. It draws each heading fitted into its
// section, left-aligned, with the sort marks after it: " '" on the primary sort column, " ''" on
// the secondary one (both, the primary's first, on a column that is both); the list's model
// answers the same text as the heading's header data, for a screen reader. It hands its clicks,
// its right-clicks and the double-clicks on its dividers to the list (CRecordListView), which
// decides what they do.
//
// Why the header and not the table reads the right-click: the column menu belongs to the
// headings only, and the header knows which point of its own it was given. Shift is the click's
// own modifier, so a Shift released before the button still counts.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include <QHeaderView>

class CRecordListView;

class CRecordHeaderCtrl : public QHeaderView {
public:
    explicit CRecordHeaderCtrl(CRecordListView* owner);

    // Copies of the list's sort columns (1-based; -1 or 0 for none).
    void SetSortColumns(int16_t primary, int16_t secondary);
    int16_t PrimarySortColumn() const { return primary_; }
    int16_t SecondarySortColumn() const { return secondary_; }

    // The text heading n (0-based) shows before fitting: its caption and marks.
    QString HeadingText(int section) const;
    // The divider under the content x, as the index of the section it ends; -1 for none.
    int DividerAt(int x) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CRecordListView* owner_;
    int16_t primary_ = 2;
    int16_t secondary_ = -1;
    int pressed_ = -1;
};
