#include "ui/framework/FitText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

#include <vector>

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
    if (text.empty() || measure(text) <= room) return std::string(text);
    // Where each whole character ends: the prefixes the loop of dropping one character at a time
    // would try. A wider prefix never fits where a narrower one does not, so the longest prefix
    // that fits is found by halving, in log n measurements instead of one per dropped character
    // (a long summary in a narrow column would otherwise cost its length squared).
    std::vector<size_t> ends;
    for (size_t at = text.size(); at > 0;) {
        at -= LastCharacterLength(text.substr(0, at));
        ends.push_back(at);
    }
    // ends runs from the text less its last character down to the empty prefix.
    size_t low = 0;                 // index into ends: the longest candidate
    size_t high = ends.size() - 1;  // the empty prefix, which always fits
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (measure(text.substr(0, ends[middle])) <= room) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    std::string_view kept = text.substr(0, ends[low]);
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
