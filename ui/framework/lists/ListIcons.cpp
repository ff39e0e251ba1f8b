/*
 * Paints the row pictures with QPainter and keeps each one after its first use, so a list can ask
 * for them on every repaint. ListIcon looks in the cache and calls Draw only for an id it hasn't
 * seen. Pixmaps need a running QGuiApplication and belong to the GUI thread, so the first call
 * must come after the application object exists.
 */
#include "ui/framework/lists/ListIcons.h"

#include <cmath>
#include <map>

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// The shapes below use fixed coordinates within this square; a new size would not scale them.
constexpr int kSize = 12;

QPixmap Draw(int id) {
    QPixmap pixmap(kSize, kSize);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (id) {
        case 164: {  // new: a green star
            QPolygonF star;
            for (int i = 0; i < 10; ++i) {
                const double radius = i % 2 == 0 ? 5.5 : 2.4;
                // Ten points 36 degrees apart, starting straight up, alternate between the outer
                // and the inner radius. Point 0 lies at (6, 0.5), point 1 at about (7.4, 4.1).
                const double angle = -M_PI / 2 + i * M_PI / 5;
                star << QPointF(6 + radius * std::cos(angle), 6 + radius * std::sin(angle));
            }
            painter.setPen(QColor(0, 110, 0));
            painter.setBrush(QColor(60, 190, 60));
            painter.drawPolygon(star);
            break;
        }
        case 245:  // changed: an amber dot with a mark
            painter.setPen(QColor(150, 100, 0));
            painter.setBrush(QColor(250, 190, 40));
            painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
            painter.drawLine(QPointF(6, 3.5), QPointF(6, 7));
            painter.drawPoint(QPointF(6, 8.7));
            break;
        case 187: {  // closed, done: a grey tick
            QPen pen(QColor(90, 90, 90), 2);
            painter.setPen(pen);
            painter.drawPolyline(QPolygonF({QPointF(2, 6.5), QPointF(5, 9.5), QPointF(10, 2.5)}));
            break;
        }
        case 150:  // assigned to you: a blue figure
            // Without a pen the two shapes get no outline, only the fill.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(40, 90, 200));
            painter.drawEllipse(QRectF(3.5, 0.5, 5, 5));
            painter.drawRoundedRect(QRectF(1.5, 6.5, 9, 5), 2, 2);
            break;
        case 201:  // a defect in the workbook: a red bug
            painter.setPen(QColor(120, 0, 0));
            painter.setBrush(QColor(210, 50, 40));
            painter.drawEllipse(QRectF(2.5, 3, 7, 8));
            painter.drawLine(QPointF(1, 5), QPointF(11, 5));
            painter.drawLine(QPointF(1, 9), QPointF(11, 9));
            break;
        case 202:  // a reminder: a yellow note
            painter.setPen(QColor(130, 110, 0));
            painter.setBrush(QColor(250, 235, 120));
            // Edges on half coordinates let the one-pixel pen cover whole pixels, 1 to 2 on the
            // left, so antialiasing doesn't blur them.
            painter.drawRect(QRectF(1.5, 1.5, 9, 9));
            painter.drawLine(QPointF(3.5, 4.5), QPointF(8.5, 4.5));
            painter.drawLine(QPointF(3.5, 7.5), QPointF(8.5, 7.5));
            break;
        case 242:  // new filter: a funnel
            painter.setPen(QColor(60, 60, 60));
            painter.setBrush(QColor(200, 200, 220));
            painter.drawPolygon(QPolygonF({QPointF(1, 1.5), QPointF(11, 1.5), QPointF(7, 6.5),
                                           QPointF(7, 11), QPointF(5, 10), QPointF(5, 6.5)}));
            break;
        default:
            return QPixmap();
    }
    return pixmap;
}

}  // namespace

QPixmap ListIcon(int id) {
    static std::map<int, QPixmap> drawn;
    auto found = drawn.find(id);
    // The null pixmap of an unknown id is kept as well, so it isn't tried again.
    if (found == drawn.end()) found = drawn.emplace(id, Draw(id)).first;
    return found->second;
}
