// Placing and sizing windows relative to the main window's client area, where the child frames
// live. Centring and the status text are the platform layer's (platform/qt/MainClient.h).
//
//   QSize room = GetMainClientSize();            // the screen's size before a main frame exists
//   OffsetWindow(button, 0, 24);                 // one row lower, same size
//   ResizeWindowBy(list, 0, -24);                // and the list one row shorter
//
// GUI thread only.
#pragma once

#include <QSize>

class QWidget;

// The size of the main window's client area; the primary screen's size when there is no main
// frame yet (or no screen: an empty size).
QSize GetMainClientSize();

// Moves window by (dx, dy) within its parent, keeping its size, and repaints it; nothing for
// null.
void OffsetWindow(QWidget* window, int dx, int dy);

// Grows window by dw and dh (shrinks for negative values) keeping its top-left corner, and
// repaints it; false for null. A side never goes below 0.
bool ResizeWindowBy(QWidget* window, int dw, int dh);
