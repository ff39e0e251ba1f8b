// The system's font names and sizes made into Qt fonts, resolved against the DejaVu faces the
// machine has.
#include <climits>
#include <string>
#include <vector>

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include "platform/qt/QtFonts.h"

namespace {

using platform::CreateFontByKind;
using platform::CreateFontByName;
using platform::CreatePointFont;
using platform::FontFaceOfKind;

// Checks the path from a face name or kind number, a size in points and style flags to a QFont.
// CreateFontByKind and CreateFontByName take the same size, flags and scale switch, while
// CreatePointFont has a scale of its own, so one point size gives different pixel heights
// depending on the function called. The family checks need the DejaVu fonts installed, and the
// scaled sizes need a primary screen at 96 dots per inch.
TEST(DesktopQtFontsTest, FaceOfEachKind) {
    const std::vector<std::string> faces = {"System", "Helv", "Times New Roman", "MS Sans Serif",
                                            "System"};
    for (int kind = 0; kind < static_cast<int>(faces.size()); ++kind) {
        EXPECT_EQ(FontFaceOfKind(kind), faces[kind]) << kind;
    }
    // A kind below 0 still gets a face, the same one as kinds 0 and 4.
    EXPECT_STREQ(FontFaceOfKind(-1), "System");
}

// Ten points in twips, as the printing pages count them: 10 x 1440 / 72 = 200 units high.
TEST(DesktopQtFontsTest, APointFontIsSizedInTwips) {
    const QFont font = CreatePointFont("Helv", 10, platform::kFontBold | platform::kFontItalic);
    EXPECT_EQ(font.pixelSize(), 200);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_EQ(font.family(), "DejaVu Sans");
    // family() only gives back the name asked for; QFontInfo tells which installed face Qt
    // matched, so this line fails where DejaVu Sans is absent.
    EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans");

    // 9 points x 20 twips = 180, and without the bold flag the weight stays Normal.
    const QFont plain = CreatePointFont("Helv", 9, platform::kFontUnderline);
    EXPECT_EQ(plain.pixelSize(), 180);
    EXPECT_EQ(plain.weight(), QFont::Normal);
    EXPECT_FALSE(plain.italic());
    EXPECT_TRUE(plain.underline());
}

TEST(DesktopQtFontsTest, EachSystemFaceIsMadeFromItsDejaVuFace) {
    struct Case {
        const char* face;
        const char* expected;
    };
    const Case cases[] = {
        {"Helv", "DejaVu Sans"},          {"MS Sans Serif", "DejaVu Sans"},
        {"System", "DejaVu Sans"},        {"HELV", "DejaVu Sans"},
        {"Times New Roman", "DejaVu Serif"}, {"times new roman", "DejaVu Serif"},
        {"DejaVu Sans Mono", "DejaVu Sans Mono"},
    };
    for (const Case& c : cases) {
        const QFont font = CreateFontByName(c.face, 12, 0, false);
        EXPECT_EQ(font.family(), c.expected) << c.face;
        EXPECT_EQ(QFontInfo(font).family(), c.expected) << c.face;
    }
    // Kind 2 is Times New Roman and kind 3 MS Sans Serif, so they must end at the faces those
    // names give above.
    EXPECT_EQ(CreateFontByKind(2, 12, 0, false).family(), "DejaVu Serif");
    EXPECT_EQ(CreateFontByKind(3, 12, 0, false).family(), "DejaVu Sans");
}

TEST(DesktopQtFontsTest, TheScaleFlagSizesInScreenPixels) {
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0)
        << "the offscreen screen's resolution";

    // 9 x 96 / 72 = 12; 10 x 96 / 72 = 13.3, rounded.
    const QFont buttons = CreateFontByKind(1, 9, platform::kFontBold, true);
    EXPECT_EQ(buttons.pixelSize(), 12);
    EXPECT_EQ(buttons.weight(), QFont::Bold);
    EXPECT_EQ(buttons.family(), "DejaVu Sans");
    EXPECT_EQ(CreateFontByName("Times New Roman", 10, 0, true).pixelSize(), 13);

    // Without it the points are the height as they are.
    EXPECT_EQ(CreateFontByKind(1, 9, 0, false).pixelSize(), 9);
}

// A size of 0 or below, or one whose height passes what Qt can measure, still makes a font.
TEST(DesktopQtFontsTest, HeightsOutsideWhatQtMeasuresAreKeptInside) {
    EXPECT_EQ(CreatePointFont("Helv", 0, 0).pixelSize(), 1);
    EXPECT_EQ(CreatePointFont("Helv", -5, 0).pixelSize(), 1);
    // INT_MAX x 20 does not fit an int, so the height has to be limited or worked out in a wider
    // type; 16000 is the ceiling.
    EXPECT_EQ(CreatePointFont("Helv", INT_MAX, 0).pixelSize(), 16000);
    EXPECT_EQ(CreateFontByName("Helv", INT_MAX, 0, true).pixelSize(), 16000);
    EXPECT_EQ(CreateFontByName("Helv", INT_MIN, 0, true).pixelSize(), 1);
}

}  // namespace
