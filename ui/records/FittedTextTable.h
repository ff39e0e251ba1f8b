// CFittedTextTable: a list of rows under column headings whose cells the list paints itself,
// each text cut to its column with "..." (FitText), as the defect window's event and attachment
// lists show their rows. A deriving list says what each cell shows (CellText); the text is built
// at every paint, so a renamed user or a widened column shows at the next repaint.
//
// Painting a row: the row is filled with the highlight colour when selected, else the window
// colour, with the focus rectangle on the current row; then each cell's text, in the highlight
// text colour on a selected row, single line, vertically centred, 2 pixels in from each side of
// its cell, aligned as its column. A column narrower than 8 pixels shows nothing.
//
// GUI thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/qt/ListView.h"

class CFittedTextTable : public platform::CListView {
public:
    explicit CFittedTextTable(QWidget* parent = nullptr);
    ~CFittedTextTable() override;

    // The 1-based position of the first selected row from the top; 0 when none is selected.
    int GetFirstSelected() const;

    // What a cell shows before fitting; empty for a row or column the list lacks.
    virtual std::string CellText(int row, int column) const = 0;
    // What the cell shows in its column's current width: the fitted text, or nothing when the
    // column is too narrow for any.
    std::optional<std::string> ShownText(int row, int column) const;

protected:
    // Whether the row has something to paint; the base says yes for every row.
    virtual bool HasRowData(int row) const { return true; }

private:
    friend class CFittedTextDelegate;
};
