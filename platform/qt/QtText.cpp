/*
 * Converts stored bytes to Qt strings and back. The choice of encoding is made for a whole text:
 * one invalid UTF-8 sequence anywhere makes every byte of it read as Windows-1252.
 */
#include "platform/qt/QtText.h"

#include <QByteArray>

#include "platform/Utf8.h"

namespace platform {

namespace {

// Windows-1252 for 0x80 .. 0x9F, where it differs from Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// Each byte gives exactly one UTF-16 unit, so the string is sized up front and filled in place.
// Byte 0x80 takes table entry 0, U+20AC; 0xE9 lies outside the table and stays U+00E9.
QString FromWindows1252(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = (byte >= 0x80 && byte <= 0x9F) ? QChar(kWindows1252High[byte - 0x80])
                                                : QChar(static_cast<char16_t>(byte));
    }
    return text;
}

}  // namespace

QString ToQString(std::string_view bytes) {
    if (IsValidUtf8(bytes)) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return FromWindows1252(bytes);
}

std::string FromQString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

}  // namespace platform
