/*
 * Turns stored face names, sizes and style bits into Qt fonts. The public makers differ only in
 * how they reach a pixel height; MakeFont then maps the face, limits the height and applies the
 * styles.
 */
#include "platform/qt/QtFonts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QGuiApplication>
#include <QScreen>

#include "platform/qt/QtText.h"

namespace platform {

namespace {

constexpr int kTwipsPerPoint = 20;
constexpr int64_t kMinHeight = 1;
// Equals 800 points at 20 units each.
constexpr int64_t kMaxHeight = 16000;
constexpr double kDefaultScreenDpi = 96.0;

double ScreenDpiY() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInchY() : kDefaultScreenDpi;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

QFont MakeFont(std::string_view face, int64_t height, int style) {
    QFont font(QtFaceOf(face));
    // Heights come in as 64-bit so that a large point count cannot overflow before it is limited
    // here; zero or less becomes 1, since Qt needs a positive pixel size.
    font.setPixelSize(static_cast<int>(std::clamp(height, kMinHeight, kMaxHeight)));
    font.setWeight((style & kFontBold) != 0 ? QFont::Bold : QFont::Normal);
    font.setUnderline((style & kFontUnderline) != 0);
    font.setItalic((style & kFontItalic) != 0);
    return font;
}

}  // namespace

const char* FontFaceOfKind(int kind) {
    switch (kind) {
    case 1:
        return "Helv";
    case 2:
        return "Times New Roman";
    case 3:
        return "MS Sans Serif";
    default:
        return "System";
    }
}

QString QtFaceOf(std::string_view face) {
    for (const char* sans : {"Helv", "MS Sans Serif", "System"}) {
        if (EqualsIgnoringAsciiCase(face, sans)) return QStringLiteral("DejaVu Sans");
    }
    if (EqualsIgnoringAsciiCase(face, "Times New Roman")) return QStringLiteral("DejaVu Serif");
    // Other faces go to Qt under their own name, and Qt picks a substitute if it has no such font.
    return ToQString(face);
}

QFont CreatePointFont(std::string_view face, int points, int style) {
    // 10 points give a pixel size of 200.
    return MakeFont(face, int64_t{points} * kTwipsPerPoint, style);
}

QFont CreateFontByKind(int kind, int points, int style, bool scaleToScreen) {
    return CreateFontByName(FontFaceOfKind(kind), points, style, scaleToScreen);
}

QFont CreateFontByName(std::string_view face, int points, int style, bool scaleToScreen) {
    const int64_t height =
        scaleToScreen ? std::llround(points * ScreenDpiY() / 72.0) : int64_t{points};
    return MakeFont(face, height, style);
}

}  // namespace platform
