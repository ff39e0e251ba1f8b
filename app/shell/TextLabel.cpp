/*
 * Paints a label's text by hand, placing it from its measured width and the alignment.
 */
#include "app/shell/TextLabel.h"

#include <QFontMetrics>
#include <QPainter>

CTextLabel::CTextLabel(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = parentWidget() != nullptr ? parentWidget()->font() : this->font();
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font);
    const QString shown = text();
    const int width = metrics.horizontalAdvance(shown);
    // In a label 100 wide, text 60 wide starts at 40 when right-aligned, else at 20.
    const int x = (alignment() & Qt::AlignRight) ? this->width() - width : (this->width() - width) / 2;
    // drawText takes the baseline, so y is the ascent.
    painter.drawText(x, metrics.ascent(), shown);
}
