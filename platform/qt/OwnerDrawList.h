// COwnerDrawList: a list box whose rows its subclass draws and measures itself, for lists whose
// rows are more than a line of text (a check box beside a name, a colour swatch, an icon).
//
//   class CColourList : public platform::COwnerDrawList {
//       int MeasureItem(int row) const override { return 18; }
//       void DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const override;
//   };
//
// Rows count from 0 and carry a text (what the keyboard's type-ahead finds) and a value of the
// caller's. The painter comes clipped to the row's rectangle, with nothing drawn yet. GUI thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QListWidget>

class QPainter;

namespace platform {

class COwnerDrawList : public QListWidget {
public:
    explicit COwnerDrawList(QWidget* parent = nullptr);

    // Appends a row; answers its index.
    int AddItem(std::string_view text, uintptr_t data = 0);
    int GetCount() const { return count(); }
    std::string GetText(int row) const;
    uintptr_t GetItemData(int row) const;

    // The height of row in pixels. The base gives the font's line spacing plus 2.
    virtual int MeasureItem(int row) const;
    // Draws row into rect. The base draws its text on the selection colour when selected.
    virtual void DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const;
};

}  // namespace platform
