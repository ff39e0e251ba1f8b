#include "ui/framework/FitText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

namespace {

// Bytes of the last whole UTF-8 character of text (1 for a stray continuation byte run).
size_t LastCharacterLength(std::string_view text) {
    size_t n = text.size();
    size_t start = n - 1;
    while (start > 0 && n - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return n - start;
}

}  // namespace

std::optional<std::string> FitText(std::string_view text, int width, const TextMeasure& measure) {
    const int room = width - 8;
    if (room < 0) return std::nullopt;
    std::string_view kept = text;
    bool dropped = false;
    while (!kept.empty() && measure(kept) > room) {
        kept.remove_suffix(LastCharacterLength(kept));
        dropped = true;
    }
    if (!dropped) return std::string(text);
    if (!kept.empty()) kept.remove_suffix(LastCharacterLength(kept));
    return std::string(kept) + "...";
}

void DrawFittedText(QPainter& painter, const QRect& cell, std::string_view text, int alignment) {
    const QFontMetrics metrics = painter.fontMetrics();
    auto measure = [&](std::string_view s) {
        return metrics.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    };
    std::optional<std::string> shown = FitText(text, cell.width(), measure);
    if (!shown) return;
    QRect inner(cell.left() + 2, cell.top(), cell.width() - 4, cell.height());
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    if (alignment == kFitLeft) {
        flags |= Qt::AlignLeft;
    } else if (alignment == kFitCentre) {
        flags |= Qt::AlignHCenter;
    } else {
        flags |= Qt::AlignRight;
    }
    painter.drawText(inner, flags, QString::fromStdString(*shown));
}
