// Placing and sizing windows relative to the main window's client area, where the child frames
// live. Centring and the status text are the platform layer's (platform/qt/MainClient.h).
//
//   QSize room = GetMainClientSize();            // the screen's size before a main frame exists
//   OffsetWindow(button, 0, 24);                 // one row lower, same size
//   ResizeWindowBy(list, 0, -24);                // and the list one row shorter
//   CDateEdit* due = nullptr;
//   if (SubclassChildControl(pane, 1163, due)) due->SetDate(date);
//
// GUI thread only.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

// The size of the main window's client area; the primary screen's size when there is no main
// frame yet (or no screen: an empty size).
QSize GetMainClientSize();

// Moves window by (dx, dy) within its parent, keeping its size, and repaints it; nothing for
// null.
void OffsetWindow(QWidget* window, int dx, int dy);

// Grows window by dw and dh (shrinks for negative values) keeping its top-left corner, and
// repaints it; false for null. A side never goes below 0.
bool ResizeWindowBy(QWidget* window, int dw, int dh);

// The child of parent with control id id (a template's control, named by its id) as the class
// the caller works it through: true, with control set, only when the builder made that id as a
// Control (by a factory or a registered window class); false, and control left alone, for a null
// parent, an id parent has no child of, or a child of another class.
template <class Control>
bool SubclassChildControl(QWidget* parent, int id, Control*& control) {
    if (parent == nullptr) return false;
    auto* child = dynamic_cast<Control*>(
        parent->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly));
    if (child == nullptr) return false;
    control = child;
    return true;
}
