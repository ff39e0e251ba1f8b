#include "ui/framework/FitText.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

// Six pixels a character, counting UTF-8 sequences as one.
int SixPerCharacter(std::string_view text) {
    int characters = 0;
    for (unsigned char c : text) {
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
    ASSERT_GE(leftFirst, 2);
    EXPECT_LT(leftLast, 40);
    EXPECT_GT(rightFirst, 90);
    EXPECT_LE(rightLast, 127);
    EXPECT_EQ(InkSpan(Drawn("12", 7, kFitLeft)).first, -1);
}

}  // namespace
