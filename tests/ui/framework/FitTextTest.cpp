/*
 * Checks how a text is shortened with dots to fit a cell, and how the result is drawn. FitText
 * gets the text, the cell width and a measuring function, so the first tests feed it simple
 * made-up widths and need no font. An optional guess of prefix widths may save measurements but
 * must not change the answer, and the unguided call is the reference for that. The drawing tests
 * paint into images and look at the dark pixels or compare whole images with a reference drawing.
 */
#include "ui/framework/FitText.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// Six pixels a character, counting UTF-8 sequences as one.
int SixPerCharacter(std::string_view text) {
    int characters = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes have the top bits 10, so only the first byte of each sequence
        // counts.
        if ((c & 0xC0) != 0x80) ++characters;
    }
    return characters * 6;
}

TEST(FitTextTest, ShortensTextsThatDoNotFitAndKeepsThoseThatDo) {
    struct Case {
        const char* text;
        int width;
        std::optional<std::string> shown;
    };
    // The room is the width less 8. For "abcdefgh" in 40 it is 32: five characters take 30, the
    // fifth is given up and the dots follow the other four. Dropping that one character is all
    // that is done for the dots; their own width is not measured. An empty optional means draw
    // nothing, which differs from the empty text that fits in a room of 0.
    const Case cases[] = {
        {"abcde", 38, "abcde"},        // 30 pixels in a room of 30: fits exactly
        {"abcdefgh", 40, "abcd..."},   // room 32 holds five; one more goes for the dots
        {"abcdef", 37, "abc..."},
        {"abc", 7, std::nullopt},      // room -1: nothing drawn
        {"abc", 8, "..."},             // room 0
        {"", 8, ""},
        {"\xC3\xA9t\xC3\xA9s", 30, "\xC3\xA9t..."},  // whole characters go, never half of one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitText(c.text, c.width, SixPerCharacter), c.shown) << c.text << " in " << c.width;
    }
}

TEST(FitTextTest, FormatsMapToAlignments) {
    EXPECT_EQ(AlignmentOfFormat(130), kFitRight);
    EXPECT_EQ(AlignmentOfFormat(129), kFitLeft);
    EXPECT_EQ(AlignmentOfFormat(0), kFitLeft);
}

// Leftmost and rightmost dark columns of an image, -1 when all white.
std::pair<int, int> InkSpan(const QImage& image) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // Lighter shades from smoothed glyph edges do not count as ink. One dark pixel settles
            // a column, and since columns run left to right the latest hit is the rightmost.
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

QImage Drawn(const char* text, int width, int alignment) {
    // The image is wider than the cells drawn into it, so ink that ran past a cell's right edge
    // would still be seen.
    QImage image(200, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(QFont("DejaVu Sans", 9));
    painter.setPen(Qt::black);
    DrawFittedText(painter, QRect(0, 0, width, 20), text, alignment);
    return image;
}

TEST(FitTextTest, DrawsInsideTheInsetsRightAlignedForFormat130AndNothingWhenTooNarrow) {
    auto [leftFirst, leftLast] = InkSpan(Drawn("12", 130, AlignmentOfFormat(129)));
    auto [rightFirst, rightLast] = InkSpan(Drawn("12", 130, AlignmentOfFormat(130)));
    // InkSpan gives -1 for a blank image, so this also proves that something was drawn. For the
    // right-aligned text the cell of 130 less an inset of 2 leaves 127 as the last column.
    ASSERT_GE(leftFirst, 2);
    EXPECT_LT(leftLast, 40);
    EXPECT_GT(rightFirst, 90);
    EXPECT_LE(rightLast, 127);
    EXPECT_EQ(InkSpan(Drawn("12", 7, kFitLeft)).first, -1);
}


// Mixed widths: W and M 12 pixels, i, l and space 3, other ASCII 6, any longer UTF-8 sequence 9.
int MixedWidths(std::string_view text) {
    int width = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        // Continuation bytes add nothing, so a sequence is paid for once, at its first byte: an
        // accented letter followed by W measures 9 + 12 = 21.
        if ((c & 0xC0) == 0x80) continue;
        if (c >= 0x80) {
            width += 9;
        } else if (c == 'W' || c == 'M') {
            width += 12;
        } else if (c == 'i' || c == 'l' || c == ' ') {
            width += 3;
        } else {
            width += 6;
        }
    }
    return width;
}

TEST(FitTextTest, AGuessChangesHowManyMeasurementsNotTheAnswer) {
    const char* texts[] = {
        "WMWM iiii llll abc",
        "Installer crashes when the disk is full",
        "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E W \xF0\x9F\x90\x9B bug",
        "x",
    };
    struct Guess {
        const char* name;
        PrefixWidthGuess guess;
    };
    // Declared outside the loop and captured by reference: the guesses are built once and follow
    // whichever text is assigned later. A guess receives the length of a prefix in bytes, not
    // characters.
    std::string text;
    auto exact = [&](size_t bytes) {
        return MixedWidths(std::string_view(text).substr(0, bytes));
    };
    const Guess guesses[] = {
        {"exact", exact},
        {"nothing", [](size_t) { return 0; }},
        {"everything", [](size_t) { return 100000; }},
        {"too wide", [&](size_t bytes) { return exact(bytes) + 13; }},
        {"too narrow", [&](size_t bytes) { return exact(bytes) - 13; }},
        {"scattered", [](size_t bytes) { return static_cast<int>((bytes * 7919) % 211); }},
    };
    for (const char* t : texts) {
        text = t;
        // From a room of -8 up to one 2 pixels wider than the whole text, so nothing drawn, bare
        // dots, every cut and the full text all come up.
        for (int width = 0; width <= MixedWidths(text) + 10; ++width) {
            const std::optional<std::string> expected = FitText(text, width, MixedWidths);
            for (const Guess& g : guesses) {
                // Counts the real measurements of the guided call only; the reference call above
                // uses the plain function.
                int guided = 0;
                const std::optional<std::string> shown = FitText(
                    text, width, [&](std::string_view s) { ++guided; return MixedWidths(s); },
                    g.guess);
                EXPECT_EQ(shown, expected) << text << " in " << width << ", guess " << g.name;
                // A right guess costs the whole text and at most one prefix each side of the cut.
                if (std::string_view(g.name) == "exact") {
                    EXPECT_LE(guided, 3) << text << " in " << width;
                }
            }
        }
    }
}

// What the drawing showed before a cell's prefixes were guessed from one shaping: the text the
// halving measured prefix by prefix, drawn as DrawFittedText draws it.
QImage DrawnAsHalved(const char* text, int width, const QFont& font) {
    QImage image(260, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics = painter.fontMetrics();
    // No guess is passed, so every prefix width comes from the font metrics themselves.
    const std::optional<std::string> shown = FitText(text, width, [&](std::string_view s) {
        return metrics.horizontalAdvance(
            QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    });
    if (shown) {
        // The rectangle starts 2 pixels in and is 4 narrower than the cell, while FitText holds
        // back 8 from the same width.
        painter.drawText(QRect(2, 0, width - 4, 20),
                         Qt::AlignVCenter | Qt::TextSingleLine | Qt::AlignLeft,
                         QString::fromStdString(*shown));
    }
    return image;
}

TEST(FitTextTest, DrawingCutsMixedAndMultiByteTextsWhereTheHalvingCutThem) {
    // Kerning pairs, a ligature, accents, CJK, a character beyond 16 bits, combining marks,
    // trailing spaces and a broken UTF-8 sequence.
    const char* texts[] = {
        "AVAVAVA WAWAWA To Ty Yo LT",
        "office affine baffled",
        "\xC3\xA9t\xC3\xA9 caf\xC3\xA9 na\xC3\xAFve \xC3\x85ngstr\xC3\xB6m",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x90\xE3\x82\xB0 mixed",
        "bug \xF0\x9F\x90\x9B in \xF0\x9F\x90\x9B the parser",
        "e\xCC\x81" "e\xCC\x81" "e\xCC\x81 combining",
        "trailing spaces      ",
        "bad \xC3 byte \x80 here",
        "Installer crashes when the disk is full and the log is on it",
    };
    for (const QFont& font : {QFont("DejaVu Sans", 9), QFont("DejaVu Sans", 11, QFont::Bold)}) {
        for (const char* text : texts) {
            for (int width = 0; width <= 260; width += 3) {
                QImage image(260, 20, QImage::Format_RGB32);
                image.fill(Qt::white);
                {
                    // The inner block ends the painter before the image is compared.
                    QPainter painter(&image);
                    painter.setFont(font);
                    painter.setPen(Qt::black);
                    DrawFittedText(painter, QRect(0, 0, width, 20), text, kFitLeft);
                }
                // Whole images are compared, so a cut one character off or a shift of one pixel
                // fails.
                EXPECT_TRUE(image == DrawnAsHalved(text, width, font))
                    << text << " in " << width << " at " << font.pointSize();
            }
        }
    }
}

}  // namespace
