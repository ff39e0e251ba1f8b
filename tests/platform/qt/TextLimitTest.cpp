// Text fields limited in UTF-8 bytes: typing, pasting and cutting keep whole characters.
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/qt/QtText.h"
#include "platform/qt/TextLimit.h"
#include "support/qt/Driving.h"

namespace {

using platform::CutToTextLimit;
using platform::FromQString;

// Checks a text limit that counts UTF-8 bytes, while QString counts UTF-16 units. CutToTextLimit
// is tried alone first, then SetTextLimit on a line edit through typing, inserting and limiting
// text already there. U16 builds the test strings from escaped characters and copies them.
QString U16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

TEST(WindowLayerTextLimitTest, CutKeepsWholeCharacters) {
    struct Case {
        const char* name;
        QString text;
        size_t limit;
        QString expected;
    };
    // 31 letters and an e-acute of two bytes make 33, so the accent goes whole; with 30 letters
    // they make 32 and fit. A euro sign takes three bytes, so a limit of 5 holds one. The
    // surrogate pair takes four, five with its letter.
    const Case cases[] = {
        {"fits", "abc", 3, "abc"},
        {"ascii cut", "abcd", 3, "abc"},
        {"two-byte char does not fit", QString(31, u'a') + U16(u"\u00E9"), 32, QString(31, u'a')},
        {"two-byte char fits", QString(30, u'a') + U16(u"\u00E9"), 32,
         QString(30, u'a') + U16(u"\u00E9")},
        {"three bytes", U16(u"\u20AC\u20AC"), 5, U16(u"\u20AC")},
        {"surrogate pair whole", U16(u"a\U0001F41B"), 4, "a"},
        {"surrogate pair fits", U16(u"a\U0001F41B"), 5, U16(u"a\U0001F41B")},
        {"zero", "abc", 0, ""},
    };
    for (const Case& c : cases) {
        const QString cut = CutToTextLimit(c.text, c.limit);
        EXPECT_EQ(cut, c.expected) << c.name;
        EXPECT_LE(FromQString(cut).size(), c.limit) << c.name;
    }
}

TEST(WindowLayerTextLimitTest, TypingRefusesTheCharacterThatWouldPassTheLimit) {
    QLineEdit edit;
    platform::SetTextLimit(edit, 32);
    EXPECT_EQ(platform::TextLimit(edit), 32u);
    QTest::keyClicks(&edit, QString(31, u'a'));
    TypeText(&edit, U16(u"\u00E9"));  // two bytes: 33
    EXPECT_EQ(edit.text(), QString(31, u'a'));
    QTest::keyClicks(&edit, "b");  // one byte: 32
    EXPECT_EQ(edit.text(), QString(31, u'a') + "b");
    QTest::keyClicks(&edit, "c");
    EXPECT_EQ(FromQString(edit.text()).size(), 32u);

    // Deleting and typing again works at the limit.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // The two deletions take out the b and one a, leaving 30 bytes and room for two.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    TypeText(&edit, U16(u"\u00E9"));
    EXPECT_EQ(edit.text(), QString(30, u'a') + U16(u"\u00E9"));
}

TEST(WindowLayerTextLimitTest, PasteKeepsTheWholeCharactersThatFit) {
    QLineEdit edit;
    platform::SetTextLimit(edit, 8);
    edit.setText("abcd");
    edit.setCursorPosition(2);
    edit.insert(U16(u"\u00E9\u00E9\u00E9"));  // 6 bytes where 4 are left
    // Two accents fill the four free bytes and the third is dropped. The text behind the cursor is
    // kept.
    EXPECT_EQ(edit.text(), U16(u"ab\u00E9\u00E9cd"));
    EXPECT_EQ(edit.cursorPosition(), 4);
}

TEST(WindowLayerTextLimitTest, SettingALimitCutsTheTextAndZeroRemovesIt) {
    QLineEdit edit;
    edit.setText(U16(u"abc\u00E9"));
    platform::SetTextLimit(edit, 4);
    // The text was five bytes; cutting at four would split the accent, so only three remain.
    EXPECT_EQ(edit.text(), "abc");
    // Zero lifts the limit here, whereas CutToTextLimit with zero returns nothing.
    platform::SetTextLimit(edit, 0);
    EXPECT_EQ(platform::TextLimit(edit), 0u);
    QTest::keyClicks(&edit, "defgh");
    EXPECT_EQ(edit.text(), "abcdefgh");
}

}  // namespace
