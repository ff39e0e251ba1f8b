/*
 * Measures, moves and resizes windows for layouts done in code; the changes are painted at once
 * rather than on the next pass of the event loop.
 */
#include "ui/framework/WindowGeometry.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/qt/MainClient.h"

QSize GetMainClientSize() {
    if (QWidget* client = platform::MainClient()) return client->size();
    if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->size();
    return QSize(0, 0);
}

void OffsetWindow(QWidget* window, int dx, int dy) {
    if (window == nullptr) return;
    window->move(window->pos() + QPoint(dx, dy));
    window->repaint();
}

bool ResizeWindowBy(QWidget* window, int dw, int dh) {
    if (window == nullptr) return false;
    // Each side is held at 0: width 10 with dw -24 gives 0.
    window->resize(std::max(0, window->width() + dw), std::max(0, window->height() + dh));
    window->repaint();
    return true;
}
