/*
 * Paints the program's icons, cursor, tool-bar buttons and about picture in code and hands them
 * out by numeric id. Each picture is a plain function that paints on the small grid; Render
 * supplies the surface and the scale, and MakeIcon calls it for two sizes. Two tables tie numbers
 * to functions: kIcons serves Icon, IconPixmap and IconIds, and kMainToolBarButtons serves
 * ToolBar, while Cursor and Bitmap test for their single id directly. An unknown id yields a null
 * picture, the arrow cursor or an empty list, not an error. Icon alone keeps what it drew; the
 * others paint anew at each call.
 */
#include "platform/qt/Resources.h"

#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <map>

namespace platform {

namespace {

// Each picture is drawn on a 16 x 16 grid, scaled to the size asked for.
using Draw = void (*)(QPainter&);

// The painter is fresh for each picture, so a Draw function may leave its pen and brush changed.
// Within one picture the settings carry over from one helper to the next. The size must be above
// zero, because a QImage without pixels is null and cannot be painted on.
QPixmap Render(Draw draw, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so this fill has to come before any drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dividing by a double keeps odd sizes exact: 24 gives a scale of 1.5, where integer division
    // would give 1.
    painter.scale(size / 16.0, size / 16.0);
    draw(painter);
    painter.end();
    return QPixmap::fromImage(image);
}

// Paints the picture once per size instead of stretching the small one, so lines stay sharp at 32
// pixels. QIcon chooses between the two by the size a control asks for.
QIcon MakeIcon(Draw draw) {
    QIcon icon;
    icon.addPixmap(Render(draw, 16));
    icon.addPixmap(Render(draw, 32));
    return icon;
}

// The width is in grid units, since the painter's scale applies to the pen too: 0.8 comes out as
// 0.8 pixels at size 16 and 1.6 at size 32. The round cap also turns drawPoint into a round dot as
// wide as the pen, which the exclamation, information and question marks rely on.
QPen Outline(const QColor& color, qreal width = 0.8) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A beetle seen from above, centred on (cx, cy), about 2 * r wide: the defect being tracked.
void DrawBug(QPainter& p, qreal cx, qreal cy, qreal r, const QColor& shell) {
    // Saving here and restoring at the end gives the caller its own pen and brush back. Every
    // offset and width below is a multiple of r, so the proportions hold at any size.
    p.save();
    p.setPen(Outline(QColor(40, 30, 30), r * 0.16));
    // Legs and feelers first, under the body.
    for (int side : {-1, 1}) {
        for (int i = -1; i <= 1; ++i) {
            // With r = 4 and cy = 8 the legs leave the body at y 6.2, 8 and 9.8. The extra i * r *
            // 0.3 at the far end spreads the front and hind pairs another 1.2 away from the middle
            // one.
            const qreal y = cy + i * r * 0.45;
            p.drawLine(QPointF(cx + side * r * 0.5, y), QPointF(cx + side * r * 1.05, y + i * r * 0.3));
        }
        p.drawLine(QPointF(cx + side * r * 0.2, cy - r * 0.95),
                   QPointF(cx + side * r * 0.55, cy - r * 1.35));
    }
    p.setBrush(QColor(40, 30, 30));
    // The head goes in before the shell, which overlaps it: the head reaches down to 0.48 r above
    // the centre, and the shell reaches up to 0.72 r.
    p.drawEllipse(QPointF(cx, cy - r * 0.78), r * 0.36, r * 0.3);  // head
    p.setBrush(shell);
    p.drawEllipse(QPointF(cx, cy + r * 0.1), r * 0.62, r * 0.82);  // shell
    // The seam of the shell stops just inside its ends, which lie 0.72 r above and 0.92 r below
    // the centre.
    p.drawLine(QPointF(cx, cy - r * 0.7), QPointF(cx, cy + r * 0.9));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 30, 30));
    p.drawEllipse(QPointF(cx - r * 0.3, cy + r * 0.05), r * 0.12, r * 0.12);
    p.drawEllipse(QPointF(cx + r * 0.3, cy + r * 0.35), r * 0.12, r * 0.12);
    p.restore();
}

// A globe of meridians and parallels: the web the program serves.
void DrawGlobe(QPainter& p, const QRectF& box) {
    p.save();
    // The bright centre sits a fifth of the box up and to the left, as if lit from there. The far
    // rim is about 0.78 box widths away and the radius is a full width, so the darkest colour is
    // approached but not reached.
    QRadialGradient sea(box.center() - QPointF(box.width() / 5, box.height() / 5), box.width());
    sea.setColorAt(0, QColor(120, 180, 240));
    sea.setColorAt(1, QColor(20, 80, 170));
    p.setBrush(sea);
    p.setPen(Outline(QColor(15, 55, 120), box.width() / 18));
    p.drawEllipse(box);
    // Without this the meridian ellipse would be filled with the sea gradient again. Taking 30 %
    // off each side leaves it 40 % as wide as the globe: 4.96 in the 12.4 box of the program icon.
    p.setBrush(Qt::NoBrush);
    p.setPen(Outline(QColor(200, 225, 255), box.width() / 28));
    p.drawEllipse(box.adjusted(box.width() * 0.3, 0, -box.width() * 0.3, 0));
    p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
    p.restore();
}

void DrawProgramIcon(QPainter& p) {
    DrawGlobe(p, QRectF(0.8, 0.8, 12.4, 12.4));
    DrawBug(p, 11.0, 10.8, 3.6, QColor(210, 40, 30));
}

// The two pictures of the new-assignment alert: a bug on a badge whose colours swap.
void DrawAssignment(QPainter& p, const QColor& badge, const QColor& shell, const QColor& mark) {
    p.setPen(Outline(QColor(90, 60, 0)));
    p.setBrush(badge);
    // The outline is centred on the edge, so half a unit of inset keeps its outer 0.4 from being
    // cut off at the image's border.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    DrawBug(p, 6.5, 8.8, 4.0, shell);
    // One pen draws both parts of the exclamation mark. With its round cap the stroke ends at 9.2
    // + 0.9 = 10.1 and the dot begins at 12.8 - 0.9 = 11.9, which leaves a clear gap.
    p.setPen(Outline(mark, 1.8));
    p.drawLine(QPointF(13.2, 2.2), QPointF(13.2, 9.2));
    p.drawPoint(QPointF(13.2, 12.8));
}
void DrawAssignmentIcon(QPainter& p) {
    DrawAssignment(p, QColor(255, 214, 60), QColor(210, 40, 30), QColor(170, 0, 0));
}
// Yellow and red trade places between badge and bug. The mark turns white because dark red would
// hardly show on the red badge.
void DrawAssignmentIconFlash(QPainter& p) {
    DrawAssignment(p, QColor(210, 40, 30), QColor(255, 214, 60), Qt::white);
}

void DrawEnvelope(QPainter& p, const QColor& paper, const QColor& edge) {
    const QRectF body(1, 3.5, 14, 9.5);
    p.setPen(Outline(edge));
    p.setBrush(paper);
    p.drawRect(body);
    // A polyline is neither closed nor filled, so the flap is just two strokes meeting at (8, 9),
    // although the paper brush is still set.
    p.drawPolyline(QPolygonF({body.topLeft(), QPointF(8, 9), body.topRight()}));
}
void DrawMailIdle(QPainter& p) { DrawEnvelope(p, QColor(225, 225, 225), QColor(120, 120, 120)); }
// Sending: the envelope with an arrow that stands left in one picture and right in the other, so
// the alternating repaints make it move.
void DrawMailSending(QPainter& p, qreal arrowX) {
    DrawEnvelope(p, Qt::white, QColor(40, 80, 160));
    p.setPen(Outline(QColor(0, 140, 40), 1.6));
    // The arrow is six units long: it spans 2.5 to 8.5 in the first picture and 7 to 13 in the
    // second, both within the envelope's 1 to 15.
    p.drawLine(QPointF(arrowX, 11), QPointF(arrowX + 6, 11));
    p.drawPolyline(QPolygonF({QPointF(arrowX + 4, 9), QPointF(arrowX + 6, 11),
                              QPointF(arrowX + 4, 13)}));
}
void DrawMailSending1(QPainter& p) { DrawMailSending(p, 2.5); }
void DrawMailSending2(QPainter& p) { DrawMailSending(p, 7.0); }

// ---- Tool-bar pictures ------------------------------------------------------------------------

void DrawPage(QPainter& p, const QColor& paper) {
    p.setPen(Outline(QColor(80, 80, 80)));
    p.setBrush(paper);
    p.drawPolygon(QPolygonF({QPointF(3, 1), QPointF(10, 1), QPointF(13, 4), QPointF(13, 15),
                             QPointF(3, 15)}));
    // The fold of the cut corner, from (10, 1) to (13, 4), the same two points as in the sheet's
    // outline. Callers set their own pen afterwards, as the grey one stays in force.
    p.drawPolyline(QPolygonF({QPointF(10, 1), QPointF(10, 4), QPointF(13, 4)}));
}
void DrawNew(QPainter& p) {
    DrawPage(p, Qt::white);
    p.setPen(Outline(QColor(230, 170, 0), 1.2));
    p.drawLine(QPointF(6, 9), QPointF(10, 9));
    p.drawLine(QPointF(8, 7), QPointF(8, 11));
}
void DrawOpen(QPainter& p) {
    p.setPen(Outline(QColor(120, 90, 20)));
    p.setBrush(QColor(240, 200, 90));
    p.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(6, 3), QPointF(7, 5), QPointF(14, 5),
                             QPointF(14, 14), QPointF(1, 14)}));
    // The front of the folder is painted over the back. Both share the bottom corners, but the
    // front's top edge is shifted to 3 and 15.5, so it seems to lean open.
    p.setBrush(QColor(250, 225, 140));
    p.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(15.5, 8), QPointF(14, 14), QPointF(1, 14)}));
}
void DrawRows(QPainter& p, qreal left) {
    p.setPen(Outline(QColor(60, 60, 60), 1.0));
    for (qreal y : {4.0, 7.0, 10.0, 13.0}) p.drawLine(QPointF(left, y), QPointF(15, y));
}
void DrawDefectList(QPainter& p) {
    DrawRows(p, 8);
    // The legs end at x = 4.2 + 1.05 * 3.4 = 7.77, beside the rows that start at 8.
    DrawBug(p, 4.2, 8.5, 3.4, QColor(210, 40, 30));
}
// The (1 - scale) terms push a smaller figure down so that it does not hang from the top of the
// grid. At 0.8 the head's centre is at 3.6 + 1.6 = 5.2 and the coat's top at 6.4 + 1.8 = 8.2; at
// 1.0 the terms vanish and leave 4.5 and 8.
void DrawPerson(QPainter& p, qreal cx, qreal scale, const QColor& coat) {
    p.setPen(Outline(QColor(50, 40, 30), 0.7));
    p.setBrush(QColor(240, 200, 160));
    p.drawEllipse(QPointF(cx, 4.5 * scale + (1 - scale) * 8), 2.6 * scale, 2.6 * scale);
    p.setBrush(coat);
    p.drawRoundedRect(QRectF(cx - 4.5 * scale, 8 * scale + (1 - scale) * 9, 9 * scale,
                             7.5 * scale),
                      2 * scale, 2 * scale);
}
void DrawUsers(QPainter& p) { DrawPerson(p, 8, 1.0, QColor(40, 100, 200)); }
void DrawCustomers(QPainter& p) {
    DrawPerson(p, 8, 1.0, QColor(40, 150, 80));
    p.setPen(Outline(QColor(120, 70, 20), 0.7));
    p.setBrush(QColor(170, 110, 40));
    // Painted last, so the case lies over the coat, whose right edge is at 8 + 4.5 = 12.5.
    p.drawRect(QRectF(9.5, 11, 5.5, 4));
}
void DrawUserGroups(QPainter& p) {
    // At 0.8 a coat is 7.2 wide: the first spans 1.9 to 9.1 and the second 6.9 to 14.1. They
    // overlap, and the one drawn later stands in front.
    DrawPerson(p, 5.5, 0.8, QColor(150, 60, 170));
    DrawPerson(p, 10.5, 0.8, QColor(40, 100, 200));
}
void DrawTestConfigs(QPainter& p) {
    p.setPen(Outline(QColor(50, 50, 50)));
    p.setBrush(QColor(60, 60, 70));
    p.drawRoundedRect(QRectF(1, 2, 14, 10), 1, 1);
    p.setBrush(QColor(90, 200, 230));
    p.drawRect(QRectF(2.5, 3.5, 11, 7));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(5, 12, 6, 1.5));
    p.drawRect(QRectF(3, 13.5, 10, 1.5));
}
void DrawFilters(QPainter& p) {
    p.setPen(Outline(QColor(40, 70, 120)));
    p.setBrush(QColor(110, 160, 230));
    p.drawPolygon(QPolygonF({QPointF(1, 2), QPointF(15, 2), QPointF(9.5, 8.5), QPointF(9.5, 14),
                             QPointF(6.5, 15), QPointF(6.5, 8.5)}));
}
void DrawReports(QPainter& p) {
    p.setPen(Outline(QColor(40, 40, 40)));
    p.drawLine(QPointF(1.5, 1.5), QPointF(1.5, 14.5));
    p.drawLine(QPointF(1.5, 14.5), QPointF(15, 14.5));
    const QColor colours[] = {QColor(210, 60, 50), QColor(50, 150, 70), QColor(50, 100, 200)};
    const qreal heights[] = {6, 11, 8};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(colours[i]);
        // Bars begin every 4 units and are 3 wide, which leaves a gap of 1. As y grows downward,
        // the top is 14 minus the height: the middle bar runs from y 3 to 14.
        p.drawRect(QRectF(3.5 + i * 4, 14 - heights[i], 3, heights[i]));
    }
}
void DrawWorkbook(QPainter& p) {
    DrawPage(p, QColor(255, 250, 210));
    p.setPen(Outline(QColor(0, 130, 40), 1.1));
    // The loop for the text lines below repeats these three heights to keep each tick level with
    // its line, so change both together.
    for (qreal y : {5.5, 9.0, 12.5}) {
        p.drawPolyline(QPolygonF({QPointF(4.5, y), QPointF(5.5, y + 1), QPointF(7, y - 1)}));
    }
    p.setPen(Outline(QColor(80, 80, 80), 0.8));
    for (qreal y : {5.5, 9.0, 12.5}) p.drawLine(QPointF(8, y), QPointF(11.5, y));
}
void DrawFind(QPainter& p) {
    // The handle goes first so that the filled lens hides its inner end, which lies 4.24 from the
    // lens's centre, within the radius of 4.8. DrawView follows the same order.
    p.setPen(Outline(QColor(60, 60, 60), 2.0));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
    p.setPen(Outline(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
}
void DrawProjectInfo(QPainter& p) {
    p.setPen(Outline(QColor(20, 60, 140)));
    p.setBrush(QColor(60, 120, 220));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Outline(Qt::white, 2.0));
    // The 2.0 pen makes this a dot from y 3.5 to 5.5. The stem's round cap begins at 6.5, so the
    // two stay apart.
    p.drawPoint(QPointF(8, 4.5));
    p.drawLine(QPointF(8, 7.5), QPointF(8, 12));
}
void DrawLogIn(QPainter& p) {
    p.setPen(Outline(QColor(120, 90, 10), 1.0));
    p.setBrush(QColor(235, 190, 50));
    p.drawEllipse(QPointF(4.5, 8), 3.5, 3.5);
    p.drawRect(QRectF(7.5, 7.2, 7.5, 1.8));
    p.drawRect(QRectF(12, 9, 1.5, 2.5));
    // The hole in the key is a white disc, not a cut-out, so it stays white on a coloured button.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(3.8, 8), 1.0, 1.0);
}
void DrawHelp(QPainter& p) {
    p.setPen(Outline(QColor(30, 30, 30), 0.9));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(1, 12), QPointF(3.8, 9.4), QPointF(5.8, 14),
                             QPointF(7.6, 13.2), QPointF(5.7, 8.6), QPointF(9.3, 8.6)}));
    p.setPen(Outline(QColor(20, 60, 160), 1.6));
    QPainterPath hook;
    // The first curve arches over the top to (15, 3.5) and the second leads back to the middle at
    // (12.5, 8). The point below them completes the question mark.
    hook.moveTo(10, 3.5);
    hook.cubicTo(10, 0.5, 15, 0.5, 15, 3.5);
    hook.cubicTo(15, 5.5, 12.5, 5.5, 12.5, 8);
    // drawPath fills even an open path, so the arrow's white brush has to be cleared first.
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.drawPoint(QPointF(12.5, 11));
}

// A sheet of paper with a downward arrow into a tray: save to a file.
void DrawSave(QPainter& p) {
    p.setPen(Outline(QColor(60, 60, 60)));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(3.5, 1.5, 9, 9));
    p.setPen(Outline(QColor(20, 90, 170), 1.6));
    p.drawLine(QPointF(8, 3.5), QPointF(8, 10.5));
    p.drawLine(QPointF(5.5, 8), QPointF(8, 10.5));
    p.drawLine(QPointF(10.5, 8), QPointF(8, 10.5));
    p.setPen(Outline(QColor(60, 60, 60)));
    p.setBrush(QColor(150, 150, 160));
    p.drawRect(QRectF(1.5, 11.5, 13, 3));
}

// A page with an arrow to the next (pointing down) or the previous (up) page.
void DrawPageArrow(QPainter& p, bool down) {
    p.setPen(Outline(QColor(60, 60, 60)));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 90, 170));
    // A larger y is lower, so a tip at 12.5 under a base at 7.5 points down. The shaft runs 0.2
    // into the head in both directions (7.7 against 7.5, and 8.3 against 8.5), so no seam shows
    // between them.
    const qreal tip = down ? 12.5 : 3.5;
    const qreal base = down ? 7.5 : 8.5;
    const QPointF arrow[] = {{8, tip}, {4.5, base}, {11.5, base}};
    p.drawPolygon(arrow, 3);
    p.drawRect(down ? QRectF(6.8, 3.5, 2.4, 4.2) : QRectF(6.8, 8.3, 2.4, 4.2));
}
void DrawNextPage(QPainter& p) { DrawPageArrow(p, true); }

// A closed padlock: the record is held by someone else.
void DrawLockedBy(QPainter& p) {
    // The shackle comes before the body, which then covers the round caps of its two ends at y
    // 7.5.
    p.setPen(Outline(QColor(90, 90, 90), 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(5, 7.5);
    shackle.lineTo(5, 5);
    shackle.cubicTo(5, 1.5, 11, 1.5, 11, 5);
    shackle.lineTo(11, 7.5);
    p.drawPath(shackle);
    p.setPen(Outline(QColor(120, 80, 10)));
    p.setBrush(QColor(230, 180, 40));
    p.drawRect(QRectF(2.5, 7.5, 11, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 10));
    // The disc and the slot, which starts at the disc's centre, merge into one keyhole because
    // neither has an outline.
    p.drawEllipse(QPointF(8, 10.5), 1.2, 1.2);
    p.drawRect(QRectF(7.5, 10.5, 1, 2.5));
}
void DrawPreviousPage(QPainter& p) { DrawPageArrow(p, false); }

// The list windows' buttons: a green plus (add), a magnifier (view), a pencil (edit) and a red
// cross (delete).
void DrawAdd(QPainter& p) {
    p.setPen(Outline(QColor(20, 100, 30), 0.8));
    p.setBrush(QColor(70, 170, 70));
    // A single outline with twelve corners, not two crossed bars, so no edge shows where the arms
    // meet.
    p.drawPolygon(QPolygonF({QPointF(6, 2), QPointF(10, 2), QPointF(10, 6), QPointF(14, 6),
                             QPointF(14, 10), QPointF(10, 10), QPointF(10, 14), QPointF(6, 14),
                             QPointF(6, 10), QPointF(2, 10), QPointF(2, 6), QPointF(6, 6)}));
}
void DrawView(QPainter& p) {
    p.setPen(Outline(QColor(90, 60, 30), 2.2));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    p.setPen(Outline(QColor(50, 50, 60), 1.2));
    p.setBrush(QColor(210, 235, 255));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
}
void DrawEdit(QPainter& p) {
    p.setPen(Outline(QColor(60, 50, 20), 0.8));
    p.setBrush(QColor(245, 200, 60));
    // The pencil's three polygons share corners: the point joins at (1.5, 12) and (4, 14.5), the
    // rubber at (11, 2.5) and (13.5, 5). A shared corner has to move in both polygons, or a gap
    // opens.
    p.drawPolygon(QPolygonF({QPointF(4, 14.5), QPointF(1.5, 12), QPointF(11, 2.5),
                             QPointF(13.5, 5)}));
    p.setBrush(QColor(60, 50, 20));
    p.drawPolygon(QPolygonF({QPointF(1.5, 12), QPointF(1, 15), QPointF(4, 14.5)}));
    p.setBrush(QColor(230, 120, 140));
    p.drawPolygon(QPolygonF({QPointF(11, 2.5), QPointF(12.2, 1.3), QPointF(14.7, 3.8),
                             QPointF(13.5, 5)}));
}
void DrawDelete(QPainter& p) {
    p.setPen(Outline(QColor(190, 30, 30), 2.6));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}
// The report list's buttons: a printer (print) and a sheet under a magnifier (preview).
void DrawPrint(QPainter& p) {
    p.setPen(Outline(QColor(60, 60, 60), 0.8));
    p.setBrush(Qt::white);
    // The order gives the depth: this sheet stands behind the case, while the printed one is
    // painted over the case's front and hangs out below it, to y 14.5 against 12.5.
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(150, 150, 160));
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 170, 60));
    p.drawEllipse(QPointF(12.5, 8.5), 0.8, 0.8);
}
void DrawPreview(QPainter& p) {
    p.setPen(Outline(QColor(60, 60, 60), 0.8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 9, 12));
    p.setPen(Outline(QColor(150, 150, 150), 0.8));
    for (double y : {4.5, 6.5, 8.5}) p.drawLine(QPointF(3.5, y), QPointF(8.5, y));
    p.setPen(Outline(QColor(90, 60, 30), 2));
    p.drawLine(QPointF(11, 11), QPointF(14.5, 14.5));
    p.setPen(Outline(QColor(50, 50, 60), 1));
    p.setBrush(QColor(210, 235, 255));
    // The filled lens hides part of the page's right edge, the ends of the lower text lines and
    // the inner end of the handle, which starts 2.83 from its centre.
    p.drawEllipse(QPointF(9, 9), 3, 3);
}
// The tick in front of a checked item of a checkable list.
void DrawTick(QPainter& p) {
    p.setPen(Outline(QColor(0, 120, 40), 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6, 12.5), QPointF(13.5, 3.5)}));
}
// The pointer over a checkable list: an arrow with a small tick beside it. Its hot spot is the
// arrow's tip at (1, 1).
void DrawCheckCursor(QPainter& p) {
    // The white outline keeps the black arrow visible over dark backgrounds. The tip has to match
    // the hot spot that Cursor passes on.
    p.setPen(Outline(Qt::white, 0.9));
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(1, 11), QPointF(3.6, 8.6), QPointF(5.4, 12.6),
                             QPointF(7, 11.9), QPointF(5.3, 8), QPointF(8.6, 8)}));
    p.setPen(Outline(QColor(0, 120, 40), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(11, 14.2), QPointF(15, 9)}));
}

// The defect window's folder tabs: a person who found it, a repeat arrow (reproduced), a screen
// (configuration) and a paper clip (attachments).
void DrawFoundBy(QPainter& p) { DrawPerson(p, 8, 1.0, QColor(200, 110, 30)); }
void DrawCircleArrow(QPainter& p, const QColor& color) {
    p.setPen(Outline(color, 1.8));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: the
    // stroke starts at 60 degrees and ends at 340. The gap of 80 degrees on the right leaves room
    // for the arrowhead, which sits at the arc's start near (10.75, 3.24) and points clockwise.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({QPointF(9.5, 0.5), QPointF(13.5, 3.2), QPointF(9.2, 5.6)}));
}
void DrawReproduced(QPainter& p) { DrawCircleArrow(p, QColor(40, 110, 190)); }
void DrawConfiguration(QPainter& p) {
    p.setPen(Outline(QColor(50, 50, 60)));
    p.setBrush(QColor(70, 140, 210));
    p.drawRect(QRectF(1.5, 2.5, 13, 8.5));
    p.setBrush(QColor(150, 150, 155));
    p.drawRect(QRectF(6, 11, 4, 2));
    p.drawRect(QRectF(3.5, 13, 9, 1.5));
}
void DrawAttachment(QPainter& p) {
    p.setPen(Outline(QColor(90, 90, 100), 1.3));
    p.setBrush(Qt::NoBrush);
    QPainterPath clip;
    // One unbroken wire: down the left side, round the bottom, up and over the top, ending free at
    // (13.5, 11).
    clip.moveTo(6, 5);
    clip.lineTo(6, 12);
    clip.cubicTo(6, 14.5, 10, 14.5, 10, 12);
    clip.lineTo(10, 3.5);
    clip.cubicTo(10, 1, 13.5, 1, 13.5, 3.5);
    clip.lineTo(13.5, 11);
    p.drawPath(clip);
}

// The defect window's event buttons, one picture per kind of event.
void DrawAssign(QPainter& p) {
    // Shrunk and moved left, the coat ends at x = 6 + 4.5 * 0.85 = 9.8, which leaves the right
    // side to the arrow.
    DrawPerson(p, 6, 0.85, QColor(40, 100, 200));
    p.setPen(Outline(QColor(20, 120, 40), 1.6));
    p.drawLine(QPointF(9.5, 11), QPointF(14.5, 11));
    p.drawPolyline(QPolygonF({QPointF(12.5, 8.8), QPointF(14.7, 11), QPointF(12.5, 13.2)}));
}
void DrawEstimate(QPainter& p) {
    p.setPen(Outline(QColor(60, 60, 70), 1.1));
    p.setBrush(QColor(255, 250, 225));
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setPen(Outline(QColor(30, 30, 40), 1.3));
    // The long hand points to twelve and the short one, 3 right and 1.5 down, to about four.
    p.drawLine(QPointF(8, 8), QPointF(8, 3.8));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}
void DrawFix(QPainter& p) {
    p.setPen(Outline(QColor(70, 70, 80), 2.4));
    p.drawLine(QPointF(3, 13), QPointF(9.5, 6.5));
    p.setPen(Outline(QColor(70, 70, 80), 1.0));
    p.setBrush(QColor(170, 170, 180));
    p.drawEllipse(QPointF(11, 5), 3.6, 3.6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 240, 240));
    // The light disc makes the notch in the wrench's head. It reaches 1.98 + 1.6 = 3.58 from the
    // head's centre, just up to the rim at 3.6, so the notch looks open.
    p.drawEllipse(QPointF(12.4, 3.6), 1.6, 1.6);
}
void DrawVerify(QPainter& p) {
    p.setPen(Outline(QColor(40, 90, 40)));
    p.setBrush(QColor(215, 240, 215));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    p.setPen(Outline(QColor(0, 130, 40), 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4, 8.5), QPointF(7, 11.5), QPointF(12, 4.5)}));
}
// The shape is the same as in DrawReproduced; the colour alone, orange here and blue there, tells
// them apart.
void DrawReopen(QPainter& p) { DrawCircleArrow(p, QColor(200, 110, 20)); }
void DrawCloseDefect(QPainter& p) {
    p.setPen(Outline(QColor(110, 70, 20)));
    p.setBrush(QColor(215, 165, 90));
    p.drawRect(QRectF(2, 6, 12, 8));
    p.setBrush(QColor(190, 140, 70));
    p.drawPolygon(QPolygonF({QPointF(1, 6), QPointF(3.5, 2.5), QPointF(12.5, 2.5),
                             QPointF(15, 6)}));
    p.setPen(Outline(QColor(110, 70, 20), 1.2));
    p.drawLine(QPointF(6, 9), QPointF(10, 9));
}
void DrawReleaseNotes(QPainter& p) {
    DrawPage(p, QColor(255, 252, 220));
    p.setPen(Outline(QColor(200, 40, 40), 1.4));
    p.drawLine(QPointF(5, 6), QPointF(11, 6));
    p.setPen(Outline(QColor(90, 90, 90), 0.9));
    p.drawLine(QPointF(5, 9), QPointF(11, 9));
    p.drawLine(QPointF(5, 11.5), QPointF(10, 11.5));
}
void DrawComment(QPainter& p) {
    p.setPen(Outline(QColor(60, 80, 120)));
    p.setBrush(QColor(230, 240, 255));
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.5, 2, 13, 9), 3, 3);
    bubble.moveTo(4.5, 10.5);
    bubble.lineTo(3.5, 14.5);
    bubble.lineTo(8, 10.8);
    // The rounded box and the tail are two overlapping figures. simplified() merges them into one
    // outline; without it the box's lower edge at y 11 would cut across the tail.
    p.drawPath(bubble.simplified());
    p.setPen(Outline(QColor(60, 80, 120), 0.9));
    p.drawLine(QPointF(4.5, 5.5), QPointF(11.5, 5.5));
    p.drawLine(QPointF(4.5, 7.8), QPointF(9.5, 7.8));
}

struct IconEntry {
    int id;
    Draw draw;
};
// A new icon needs a constant in the class and a row here, and the lookups then find it. Ids must
// not repeat: FindIcon stops at the first match, so a second row would never be drawn, yet IconIds
// would list it.
constexpr IconEntry kIcons[] = {
    {Resources::kProgramIcon, DrawProgramIcon},
    {Resources::kNewAssignmentIcon, DrawAssignmentIcon},
    {Resources::kNewAssignmentIconFlash, DrawAssignmentIconFlash},
    {Resources::kMailIdleIcon, DrawMailIdle},
    {Resources::kMailSendingIcon, DrawMailSending1},
    {Resources::kMailSendingIconFlash, DrawMailSending2},
    {Resources::kSaveIcon, DrawSave},
    {Resources::kNextPageIcon, DrawNextPage},
    {Resources::kPreviousPageIcon, DrawPreviousPage},
    {Resources::kLockedByIcon, DrawLockedBy},
    {Resources::kAddIcon, DrawAdd},
    {Resources::kViewIcon, DrawView},
    {Resources::kEditIcon, DrawEdit},
    {Resources::kDeleteIcon, DrawDelete},
    {Resources::kPrintIcon, DrawPrint},
    {Resources::kPreviewIcon, DrawPreview},
    {Resources::kCheckIcon, DrawTick},
    {Resources::kFoundByTabIcon, DrawFoundBy},
    {Resources::kConfigurationTabIcon, DrawConfiguration},
    {Resources::kReproducedTabIcon, DrawReproduced},
    {Resources::kAttachmentsTabIcon, DrawAttachment},
    {Resources::kAssignIcon, DrawAssign},
    {Resources::kEstimateIcon, DrawEstimate},
    {Resources::kFixIcon, DrawFix},
    {Resources::kVerifyIcon, DrawVerify},
    {Resources::kReopenIcon, DrawReopen},
    {Resources::kCloseDefectIcon, DrawCloseDefect},
    {Resources::kReleaseNotesIcon, DrawReleaseNotes},
    {Resources::kCommentIcon, DrawComment},
};

// A linear search through a short table. The null result is what Icon and IconPixmap turn into a
// null picture.
Draw FindIcon(int id) {
    for (const IconEntry& entry : kIcons) {
        if (entry.id == id) return entry.draw;
    }
    return nullptr;
}

// A separator has both a zero command and a null function: ToolBar goes by the function, its
// callers by the command.
struct ButtonEntry {
    uint32_t command;  // 0: a separator
    Draw draw;
};
// The commands whose prompts carry a tool tip: the files, the list windows, finding, the
// project's information and log-in, and the pointer that asks for help on what is clicked.
constexpr ButtonEntry kMainToolBarButtons[] = {
    {57600, DrawNew},       {57601, DrawOpen},        {0, nullptr},
    {32835, DrawDefectList}, {32960, DrawCustomers},  {32837, DrawUsers},
    {32838, DrawUserGroups}, {32836, DrawTestConfigs}, {32839, DrawFilters},
    {32840, DrawReports},   {32841, DrawWorkbook},    {0, nullptr},
    {32834, DrawFind},      {0, nullptr},
    {32777, DrawProjectInfo}, {32780, DrawLogIn},     {0, nullptr},
    {57669, DrawHelp},
};

// Works in pixels on an opaque image, since Render makes only squares. The steps run from back to
// front, and each borrowed grid picture sits between save and restore so that its shift and scale
// do not add up with the next one's.
QPixmap DrawAboutBitmap() {
    constexpr int kWidth = 400;
    constexpr int kHeight = 200;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The gradient covers the same 120 rows as the fill below, so the band shows both end colours;
    // keep the two numbers equal.
    QLinearGradient band(0, 0, 0, 120);
    band.setColorAt(0, QColor(20, 70, 150));
    band.setColorAt(1, QColor(70, 140, 220));
    p.fillRect(QRect(0, 0, kWidth, 120), band);

    p.save();
    // Shifting before scaling keeps the offset in pixels. The icon is 92 pixels square and ends at
    // y 106, inside the band.
    p.translate(24, 14);
    p.scale(92 / 16.0, 92 / 16.0);
    DrawProgramIcon(p);
    p.restore();

    QFont title(QStringLiteral("DejaVu Sans"));
    // A size in pixels, unlike one in points, does not vary with the screen's resolution, so the
    // title keeps its proportion to the fixed picture.
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(136, 22, kWidth - 146, 50), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Korrin Web"));
    p.setPen(QPen(QColor(255, 214, 60), 3));
    p.drawLine(138, 78, kWidth - 24, 78);

    // Bugs along the foot of the band, the last of them caught under a check mark.
    for (int i = 0; i < 5; ++i) {
        p.save();
        // A bug's centre lies 8 * 1.6 = 12.8 further on: at x 42.8 for the first and 178.8 for the
        // last. The check mark is placed in plain pixels, so it has to be moved by hand if this
        // row changes.
        p.translate(30 + i * 34, 140);
        p.scale(1.6, 1.6);
        DrawBug(p, 8, 8, 4.5, i == 4 ? QColor(60, 160, 70) : QColor(210, 40, 30));
        p.restore();
    }
    p.setPen(QPen(QColor(0, 130, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(172, 166), QPointF(182, 178), QPointF(206, 146)}));
    p.end();
    return QPixmap::fromImage(image);
}

}  // namespace

QIcon Resources::Icon(int id) {
    // Looking up the function first keeps unknown ids out of the map.
    const Draw draw = FindIcon(id);
    if (draw == nullptr) return QIcon();
    // Each icon is drawn once for the application: a record window shows a dozen, and drawing
    // them again at every opening costs more than building its controls. The icons are shared
    // copies; the map is never destroyed, since its pixmaps must not outlive the application at
    // exit, and starts again under a new application.
    static auto* drawn = new std::map<int, QIcon>;
    static const QCoreApplication* drawnFor = nullptr;
    // The old application is compared by address only and not dereferenced, as it may be gone by
    // now. The clearing has to come before the lookup, or a picture made under the old one could
    // be returned.
    if (drawnFor != QCoreApplication::instance()) {
        drawn->clear();
        drawnFor = QCoreApplication::instance();
    }
    auto found = drawn->find(id);
    // The find comes first because emplace's arguments are evaluated even for a key already
    // present, and MakeIcon is the costly part.
    if (found == drawn->end()) found = drawn->emplace(id, MakeIcon(draw)).first;
    return found->second;
}

// Leaves Icon's map alone, so a caller that repaints often does well to keep the result.
QPixmap Resources::IconPixmap(int id, int size) {
    const Draw draw = FindIcon(id);
    if (draw == nullptr || size <= 0) return QPixmap();
    return Render(draw, size);
}

QCursor Resources::Cursor(int id) {
    if (id != kCheckCursor) return QCursor(Qt::ArrowCursor);
    // The hot spot counts in pixels of the finished picture: grid point (1, 1) times 32 / 16 gives
    // (2, 2). A different size needs a different hot spot.
    return QCursor(Render(DrawCheckCursor, 32), 2, 2);
}

QPixmap Resources::Bitmap(int id) {
    return id == kAboutBitmap ? DrawAboutBitmap() : QPixmap();
}

std::vector<Resources::ToolBarButton> Resources::ToolBar(int id) {
    std::vector<ToolBarButton> buttons;
    if (id != kMainToolBar) return buttons;
    for (const ButtonEntry& entry : kMainToolBarButtons) {
        ToolBarButton button;
        button.command = entry.command;
        // These pictures have no row in kIcons, so they are made here directly. A separator keeps
        // its null icon.
        if (entry.draw != nullptr) button.icon = MakeIcon(entry.draw);
        buttons.push_back(button);
    }
    return buttons;
}

// Reads the same table that FindIcon searches, so the two cannot drift apart; the order is the
// table's, not numeric.
std::vector<int> Resources::IconIds() {
    std::vector<int> ids;
    for (const IconEntry& entry : kIcons) ids.push_back(entry.id);
    return ids;
}

}  // namespace platform
