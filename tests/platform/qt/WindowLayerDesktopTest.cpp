// The tray icon, the clipboard formats and the drawn resources.
#include <cstdint>
#include <set>
#include <string>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <QCursor>

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "fakes/FakeTrayIcon.h"
#include "platform/qt/ClipboardFormats.h"
#include "platform/qt/CommandTable.h"
#include "platform/qt/Resources.h"
#include "platform/qt/TrayIcon.h"

namespace {

using platform::ClipboardFormats;
using platform::QtTrayIcon;
using platform::Resources;

// Covers what the program shows on or shares with the desktop: tray icon, clipboard data and drawn
// pictures. The real tray icon can only be seen failing here, so the course of a successful one is
// played through FakeTrayIcon. Clipboard formats are registered by name, and the number returned
// is the key for Put, Take and IsAvailable. The clipboard is one for the whole process, so the
// test first puts a known text on it. Pictures are judged by their pixels, not against stored
// images.
TEST(WindowLayerTrayTest, WithoutASystemTrayAddingFailsAndNothingShows) {
    ASSERT_FALSE(QtTrayIcon::IsAvailable());  // Qt's offscreen platform has none
    QtTrayIcon tray;
    int activations = 0;
    tray.SetActivationCallback([&] { ++activations; });
    const bool shown = tray.Add(Resources::kNewAssignmentIcon, "New Bug Assignment");
    EXPECT_FALSE(shown);
    EXPECT_FALSE(tray.IsShown());
    EXPECT_FALSE(tray.Modify(Resources::kNewAssignmentIconFlash));
    EXPECT_FALSE(tray.Remove());
    tray.OnActivated(QtTrayIcon::Activation::Trigger);  // nothing shown: nobody clicked it
    EXPECT_EQ(activations, 0);
}

TEST(WindowLayerTrayTest, TheDoubleFlashesAndFailsAsTheDesktopWould) {
    fakes::FakeTrayIcon tray;
    int activations = 0;
    // The callback removes the icon while Activate is still running, so the double has to cope
    // with its state changing under it.
    tray.SetActivationCallback([&] {
        ++activations;
        tray.Remove();
    });
    ASSERT_TRUE(tray.Add(243, "New Bug Assignment"));
    EXPECT_TRUE(tray.Modify(244));
    EXPECT_TRUE(tray.Modify(243));
    // The list records the icon given to Add and each later change. The tool tip stays, since
    // Modify replaces the picture only.
    EXPECT_EQ(tray.iconIds, (std::vector<int>{243, 244, 243}));
    EXPECT_EQ(tray.tooltip, "New Bug Assignment");
    EXPECT_TRUE(tray.Activate());
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(tray.IsShown());
    // The callback above took the icon away, so there is nothing left to click and the callback
    // does not run again.
    EXPECT_FALSE(tray.Activate());

    tray.available = false;
    EXPECT_FALSE(tray.Add(243, "New Bug Assignment"));
    EXPECT_FALSE(tray.IsShown());
}

TEST(WindowLayerClipboardTest, TheKorrinFormatHasOneNumberAndItsOwnMimeType) {
    const uint32_t format = ClipboardFormats::Register("CF_KORRIN");
    EXPECT_GE(format, ClipboardFormats::kFirstFormat);
    // Names are matched without regard to case, and the spelling registered first is the one kept.
    EXPECT_EQ(ClipboardFormats::Register("cf_korrin"), format);
    EXPECT_EQ(ClipboardFormats::NameOf(format), "CF_KORRIN");
    EXPECT_EQ(ClipboardFormats::MimeTypeOf(format), "application/x-korrin");

    const uint32_t other = ClipboardFormats::Register("Rich Text+2");
    EXPECT_NE(other, format);
    // The name goes to lower case, its space becomes a hyphen and the plus sign stays: "Rich
    // Text+2" ends up as "rich-text+2" behind the prefix.
    EXPECT_EQ(ClipboardFormats::MimeTypeOf(other), "application/x-korrin-rich-text+2");
    EXPECT_EQ(ClipboardFormats::Register(""), 0u);
    // A number that was never registered gives an empty answer, not an error.
    EXPECT_TRUE(ClipboardFormats::MimeTypeOf(0xBFFF).isEmpty());
    EXPECT_TRUE(ClipboardFormats::NameOf(0xFFFF).empty());
}

TEST(WindowLayerClipboardTest, BytesComeBackUnchangedZeroAndFFIncluded) {
    const uint32_t format = ClipboardFormats::Register("CF_KORRIN");
    // The length is given because the constructor would otherwise stop at the first zero byte.
    std::string bytes("\x00\xFF\x00", 3);
    // Counts in an int, as a byte would wrap from 255 to 0 and the loop would never end.
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    bytes += std::string("\xFF\x00", 2);

    // Puts a text there first, so that the check for it below proves Put cleared the clipboard.
    QGuiApplication::clipboard()->setText("left over");
    ASSERT_TRUE(ClipboardFormats::Put(format, bytes));
    EXPECT_TRUE(ClipboardFormats::IsAvailable(format));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText());  // replaced, not added to
    EXPECT_EQ(ClipboardFormats::Take(format), bytes);

    ASSERT_TRUE(ClipboardFormats::Put(format, std::string()));
    // Take returns an optional: an empty string is data that was put there, and no value means the
    // format is absent.
    EXPECT_EQ(ClipboardFormats::Take(format), std::string());  // empty, but there

    QGuiApplication::clipboard()->setText("text only");
    EXPECT_FALSE(ClipboardFormats::IsAvailable(format));
    EXPECT_FALSE(ClipboardFormats::Take(format).has_value());
    EXPECT_FALSE(ClipboardFormats::Put(0xBFFF, bytes));  // never registered
}

// Whether a picture shows anything: some pixel not fully transparent.
bool HasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Colour does not matter here, so a fully white picture counts as drawn too.
            if (qAlpha(image.pixel(x, y)) != 0) return true;
        }
    }
    return false;
}

TEST(WindowLayerResourcesTest, EveryIconIsDrawnAtBothSizesAndFlashingPairsDiffer) {
    const std::vector<int> listed = Resources::IconIds();
    // As a set, the ids compare without regard to the order in which they are listed.
    const std::set<int> ids(listed.begin(), listed.end());
    EXPECT_EQ(ids, (std::set<int>{132, 161, 162, 163, 165, 166, 167, 168, 169, 170, 171, 172, 173,
                                  174, 176, 177, 178, 179, 180, 181, 182, 183, 200, 203, 243, 244,
                                  253, 254, 255}));
    for (int id : ids) {
        SCOPED_TRACE(id);
        for (int size : {16, 32}) {
            const QImage picture = Resources::IconPixmap(id, size).toImage();
            ASSERT_EQ(picture.size(), QSize(size, size));
            EXPECT_TRUE(HasInk(picture));
        }
        EXPECT_FALSE(Resources::Icon(id).isNull());
        // Drawn once: a second ask shares the first drawing.
        EXPECT_EQ(Resources::Icon(id).cacheKey(), Resources::Icon(id).cacheKey());
    }
    // QImage compares by content, so each pair below must differ in at least one pixel at the
    // small size.
    auto image = [](int id) { return Resources::IconPixmap(id, 16).toImage(); };
    EXPECT_NE(image(243), image(244));  // the tray's flash
    EXPECT_NE(image(254), image(255));  // the sending mail's
    EXPECT_NE(image(253), image(254));  // idle against sending
    EXPECT_NE(image(173), image(180));  // reproduced against re-open, one arrow in two colours
    // Ids without a picture give a null icon or pixmap, which callers can test for.
    EXPECT_TRUE(Resources::Icon(999).isNull());
    EXPECT_TRUE(Resources::IconPixmap(247, 16).isNull());
}

TEST(WindowLayerResourcesTest, TheCheckCursorIsOurOwnPictureAndOtherIdsTheArrow) {
    const QCursor check = Resources::Cursor(Resources::kCheckCursor);
    // This shape means the cursor was made from a picture and is not one of Qt's stock cursors.
    EXPECT_EQ(check.shape(), Qt::BitmapCursor);
    EXPECT_TRUE(HasInk(check.pixmap().toImage()));
    EXPECT_EQ(check.hotSpot(), QPoint(2, 2));  // the arrow's tip
    EXPECT_EQ(Resources::Cursor(999).shape(), Qt::ArrowCursor);
}

TEST(WindowLayerResourcesTest, TheAboutPictureLeavesItsLowerRightCornerPlain) {
    const QImage about = Resources::Bitmap(Resources::kAboutBitmap).toImage();
    // Checked first, because the loops read fixed positions that must lie inside the picture.
    ASSERT_EQ(about.size(), QSize(400, 200));
    // qRgb sets full opacity, so a transparent pixel in the corner would not pass as white.
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 150; y < 200; ++y) {
        for (int x = 250; x < 400; ++x) {
            // Stops at the first wrong pixel; the corner is 150 by 50, and up to 7500 failures
            // would bury the message.
            ASSERT_EQ(about.pixel(x, y), white) << x << "," << y;
        }
    }
    EXPECT_NE(about.pixel(10, 10), white);
    EXPECT_TRUE(Resources::Bitmap(248).isNull());
}

TEST(WindowLayerResourcesTest, TheToolBarsButtonsHavePicturesAndSeparatorsNone) {
    const std::vector<Resources::ToolBarButton> buttons = Resources::ToolBar(Resources::kMainToolBar);
    // front() on an empty vector is undefined, so the test must end here if there are no buttons.
    ASSERT_FALSE(buttons.empty());
    EXPECT_EQ(buttons.front().command, 57600u);
    std::set<uint32_t> commands;
    for (const Resources::ToolBarButton& button : buttons) {
        // Command 0 marks a separator. It may occur more than once, so it is skipped before the
        // check for duplicates.
        if (button.command == 0) {
            EXPECT_TRUE(button.icon.isNull());
            continue;
        }
        // insert() reports false in second when the id is already in the set, which catches a
        // command placed on the bar twice.
        EXPECT_TRUE(commands.insert(button.command).second) << button.command << " twice";
        EXPECT_FALSE(button.icon.isNull()) << button.command;
    }
    // The application's own buttons name themselves in their tool tips.
    EXPECT_EQ(platform::CommandTable::ToolTip(57600), "New");
    // A number that names no tool bar gives an empty list.
    EXPECT_TRUE(Resources::ToolBar(129).empty());
}

}  // namespace
