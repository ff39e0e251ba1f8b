/*
 * Keeps one process-wide pointer to the client widget and places windows over it, working in
 * global coordinates until the final move.
 */
#include "platform/qt/MainClient.h"

#include <algorithm>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace platform {

namespace {

QPointer<QWidget>& Client() {
    // QPointer turns null by itself when the widget is destroyed.
    static QPointer<QWidget> client;
    return client;
}

// The position along one axis that centres length over [start, start + span), kept inside it.
int Centred(int start, int span, int length) {
    const int centred = start + (span - length) / 2;
    // The outer max wins for an oversized window: length 140 in a span of 100 from 0 gives centred
    // -20, limit -40, result 0.
    return std::max(start, std::min(centred, start + span - length));
}

}  // namespace

void SetMainClient(QWidget* client) { Client() = client; }

QWidget* MainClient() { return Client().data(); }

void CenterInMainClient(QWidget& window) {
    QRect area;
    if (QWidget* client = MainClient(); client != nullptr && client != &window) {
        area = QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    const QSize size = window.isVisible() ? window.frameGeometry().size() : window.size();
    QPoint position(Centred(area.left(), area.width(), size.width()),
                    Centred(area.top(), area.height(), size.height()));
    // A child widget's move() takes its parent's coordinates, so the global position is converted
    // first.
    if (!window.isWindow() && window.parentWidget() != nullptr) {
        position = window.parentWidget()->mapFromGlobal(position);
    }
    window.move(position);
}

}  // namespace platform
