// The desktop's text converters: stored UTF-8 and an older file's Windows-1252 both read as the
// characters they stand for; what the desktop writes back is UTF-8.
#include <string>
#include <string_view>

#include <QString>

#include <gtest/gtest.h>

#include "platform/qt/QtText.h"

namespace {

using platform::FromQString;
using platform::ToQString;

QString U16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

struct ToQStringCase {
    const char* name;
    std::string_view bytes;
    QString expected;
};

TEST(QtDeviceContextTest, ToQStringReadsUtf8ElseWindows1252) {
    const ToQStringCase cases[] = {
        {"utf8", "caf\xC3\xA9", U16(u"caf\u00E9")},
        {"windows1252", "caf\xE9", U16(u"caf\u00E9")},
        {"empty", "", QString()},
        {"ascii", "plain & <simple>", U16(u"plain & <simple>")},
        {"utf8 four bytes", "\xF0\x9F\x90\x9B", U16(u"\U0001F41B")},
        // Where Windows-1252 parts from Latin-1, and the bytes it leaves unassigned.
        {"high range", "\x80\x8A\x91\x92\x99\x9F", U16(u"\u20AC\u0160\u2018\u2019\u2122\u0178")},
        {"unassigned", "\x81\x8D\x8F\x90\x9D", U16(u"\u0081\u008D\u008F\u0090\u009D")},
        // One invalid byte makes the whole text an older one, its valid-looking pairs included.
        {"mixed", "\xC3\xA9 \xE9", U16(u"\u00C3\u00A9 \u00E9")},
        {"cut sequence", "caf\xC3", U16(u"caf\u00C3")},
        {"embedded nul", std::string_view("a\0b", 3), U16(u"a") + QChar(u'\0') + U16(u"b")},
    };
    for (const ToQStringCase& c : cases) {
        EXPECT_EQ(ToQString(c.bytes), c.expected) << c.name;
    }
}

TEST(QtDeviceContextTest, FromQStringWritesUtf8) {
    EXPECT_EQ(FromQString(U16(u"caf\u00E9")), "caf\xC3\xA9");
    EXPECT_EQ(FromQString(QString()), "");
    EXPECT_EQ(FromQString(U16(u"\u20AC \U0001F41B")), "\xE2\x82\xAC \xF0\x9F\x90\x9B");
    // A text read from an older file is written back as UTF-8, never as the bytes it came from.
    EXPECT_EQ(FromQString(ToQString("caf\xE9 \x80")), "caf\xC3\xA9 \xE2\x82\xAC");
    // A lone surrogate has no UTF-8 form; what comes out must still be valid UTF-8.
    EXPECT_EQ(FromQString(U16(u"a") + QChar(char16_t{0xD800}) + U16(u"b")), "a?b");
}

}  // namespace
