#include "ui/framework/FitText.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <array>
#include <functional>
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

// Where each whole character ends: the prefixes the loop of dropping one character at a time
// would try, from the text less its last character down to the empty prefix.
std::vector<size_t> CharacterEnds(std::string_view text) {
    std::vector<size_t> ends;
    for (size_t at = text.size(); at > 0;) {
        at -= LastCharacterLength(text.substr(0, at));
        ends.push_back(at);
    }
    return ends;
}

// The first index of ends whose prefix fits, knowing that it lies in low..high and that the
// prefix at high fits (or is the empty one, which always does): halving, in log n measurements.
template <class Fits>
size_t Halve(size_t low, size_t high, const Fits& fits) {
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (fits(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// The first index of ends whose prefix fits, searched outward from a guess: one measurement
// each side of a right guess, and steps doubling away from a wrong one, then halving.
template <class Fits>
size_t Gallop(size_t guess, size_t last, const Fits& fits) {
    if (guess >= last) guess = last;
    if (guess == last || fits(guess)) {
        size_t high = guess;  // fits
        for (size_t step = 1;; step *= 2) {
            if (high == 0) return 0;
            const size_t probe = high > step ? high - step : 0;
            if (!fits(probe)) return Halve(probe + 1, high, fits);
            high = probe;
        }
    }
    size_t low = guess + 1;  // the first index not known to miss
    for (size_t step = 1;; step *= 2) {
        const size_t probe = std::min(low - 1 + step, last);
        if (probe == last || fits(probe)) return Halve(low, probe, fits);
        low = probe + 1;
    }
}

std::string WithEllipsis(std::string_view text, size_t end) {
    std::string_view kept = text.substr(0, end);
    if (!kept.empty()) kept.remove_suffix(LastCharacterLength(kept));
    return std::string(kept) + "...";
}

// The text shortened to fit the room, for a text that does not fit whole. guessWidth, when set,
// guesses a prefix's width from its length in bytes.
std::string ShortenToFit(std::string_view text, int room, const TextMeasure& measure,
                         const PrefixWidthGuess& guessWidth) {
    // A wider prefix never fits where a narrower one does not, so the longest prefix that fits
    // is found by halving, in log n measurements instead of one per dropped character (a long
    // summary in a narrow column would otherwise cost its length squared).
    const std::vector<size_t> ends = CharacterEnds(text);
    const size_t last = ends.size() - 1;  // the empty prefix, which always fits
    auto fits = [&](size_t index) { return measure(text.substr(0, ends[index])) <= room; };
    size_t found;
    if (guessWidth) {
        // The guessed widths cost no measurement: they only choose where measuring starts.
        const size_t guess =
            Halve(0, last, [&](size_t index) { return guessWidth(ends[index]) <= room; });
        found = Gallop(guess, last, fits);
    } else {
        found = Halve(0, last, fits);
    }
    return WithEllipsis(text, ends[found]);
}

// The advances of the first 128 characters in a painter's font, and a guess for the others,
// kept while the painter's font and device stay the same.
struct CharacterAdvances {
    QFont font;
    const QPaintDevice* device = nullptr;
    bool known = false;
    std::array<qreal, 128> ascii{};
    qreal other = 0;
};

const CharacterAdvances& AdvancesOf(const QPainter& painter) {
    thread_local CharacterAdvances cache;
    if (cache.known && cache.device == painter.device() && cache.font == painter.font()) {
        return cache;
    }
    const QFontMetricsF metrics(painter.font(), painter.device());
    for (int c = 0; c < 128; ++c) cache.ascii[c] = metrics.horizontalAdvance(QChar(c));
    cache.other = metrics.averageCharWidth();
    cache.font = painter.font();
    cache.device = painter.device();
    cache.known = true;
    return cache;
}

}  // namespace

std::optional<std::string> FitText(std::string_view text, int width, const TextMeasure& measure) {
    return FitText(text, width, measure, nullptr);
}

std::optional<std::string> FitText(std::string_view text, int width, const TextMeasure& measure,
                                   const PrefixWidthGuess& guess) {
    const int room = width - 8;
    if (room < 0) return std::nullopt;
    if (text.empty() || measure(text) <= room) return std::string(text);
    return ShortenToFit(text, room, measure, guess);
}

void DrawFittedText(QPainter& painter, const QRect& cell, std::string_view text, int alignment) {
    const int room = cell.width() - 8;
    if (room < 0) return;
    const QFontMetrics metrics = painter.fontMetrics();
    auto measure = [&](std::string_view s) {
        return metrics.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    };
    const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString drawn;
    if (text.empty() || metrics.horizontalAdvance(whole) <= room) {
        drawn = whole;
    } else {
        // The font's own advances of the characters, summed, guess where the cut falls; the cut
        // itself is still measured as before, prefix by prefix, so a kerning or a ligature
        // across it changes nothing. Without the guess a cell took a shaping for each halving
        // step, about five for a summary; with it, usually two.
        const CharacterAdvances& advances = AdvancesOf(painter);
        size_t fitting = 0;
        qreal x = 0;
        for (size_t at = 0; at < text.size();) {
            const auto lead = static_cast<unsigned char>(text[at]);
            x += lead < 0x80 ? advances.ascii[lead] : advances.other;
            if (x > room) break;
            at += lead < 0x80 ? 1 : std::min<size_t>(lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2,
                                                     text.size() - at);
            fitting = at;
        }
        const PrefixWidthGuess guess = [fitting, room](size_t bytes) {
            return bytes <= fitting ? 0 : room + 1;
        };
        drawn = QString::fromStdString(ShortenToFit(text, room, measure, guess));
    }
    QRect inner(cell.left() + 2, cell.top(), cell.width() - 4, cell.height());
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    if (alignment == kFitLeft) {
        flags |= Qt::AlignLeft;
    } else if (alignment == kFitCentre) {
        flags |= Qt::AlignHCenter;
    } else {
        flags |= Qt::AlignRight;
    }
    painter.drawText(inner, flags, drawn);
}
