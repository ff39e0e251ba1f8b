// The shell's small dialogs: the port dialog's range, the new-project instructions, the about box
// laid out over its picture, and the text label that shows the version on it.
#include <algorithm>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/shell/AboutDialog.h"
#include "app/shell/NewProjectInstructionsDialog.h"
#include "app/shell/PortNumberDialog.h"
#include "app/shell/TextLabel.h"
#include "platform/ModalDialog.h"
#include "platform/PromptService.h"
#include "platform/qt/MainClient.h"
#include "platform/qt/Resources.h"
#include "support/ScriptedPromptService.h"

namespace {

using platform::kIdCancel;
using platform::kIdOk;
using platform::ModalDialog;

// Compared whole with the prompt's text, so a change of wording in the dialog fails the test.
constexpr char kRangeMessage[] = "Please enter an integer between 80 and 2048.";
constexpr char kPositiveMessage[] = "Please enter a positive integer.";

// Screen coordinates let widgets of different windows be compared. QRect::center() rounds down to
// a whole pixel: 900 by 700 at (100, 80) gives (549, 429).
QPoint Centre(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()).center();
}

// ---- Port ------------------------------------------------------------------------------------

TEST(LoginDialogsPortTest, TakesAPortFrom80To2048) {
    struct Case {
        const char* entry;
        const char* message;  // null: accepted
    };
    // Both ends of the range are accepted, and the numbers just outside them get the range
    // message. Text and a negative number get the other message, so -5 does not count as merely
    // out of range.
    const Case cases[] = {
        {"79", kRangeMessage},     {"2049", kRangeMessage}, {"abc", kPositiveMessage},
        {"-5", kPositiveMessage},  {"80", nullptr},         {"2048", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A new service for each case, so that Shown() holds the prompts of that case alone.
        ScriptedPromptService prompts;
        ScopedPromptService installed(prompts);
        if (c.message != nullptr) prompts.Expect(platform::PromptAnswer::Ok);
        CPortNumberDialog dialog;
        // 99 is in range and differs from each entry, so afterwards it shows whether the entry was
        // stored.
        dialog.SetPort(99);
        // Has to be set before DoModal(), which returns only once the dialog has ended; these
        // steps press the buttons that end it.
        prompts.OnModal([&](ModalDialog& modal) {
            modal.SetFieldText(CPortNumberDialog::kPortEdit, c.entry);
            modal.PressButton(kIdOk);
            if (c.message == nullptr) return;
            // A refused OK leaves the dialog open with the focus back in the port field. Cancel
            // must then end it, or DoModal() would not return.
            EXPECT_FALSE(modal.IsEnded());
            EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CPortNumberDialog::kPortEdit));
            modal.PressButton(kIdCancel);
        });
        const int result = dialog.DoModal();
        if (c.message == nullptr) {
            EXPECT_EQ(result, kIdOk);
            EXPECT_EQ(dialog.GetPort(), std::stoul(c.entry));
            EXPECT_TRUE(prompts.Shown().empty());
        } else {
            EXPECT_EQ(result, kIdCancel);
            // The refused entry was not stored: the port is still the one set before opening.
            EXPECT_EQ(dialog.GetPort(), 99u);
            ASSERT_EQ(prompts.Shown().size(), 1u);
            EXPECT_EQ(prompts.Shown()[0].text, c.message);
        }
    }
}

// OK without an edit gives back the same port, so the number survives the way into the field and
// out again.
TEST(LoginDialogsPortTest, OpensWithThePortItWasGiven) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CPortNumberDialog dialog;
    dialog.SetPort(99);
    prompts.OnModal([](ModalDialog& modal) {
        EXPECT_EQ(modal.Title(), "TCI/IP Port Number");
        EXPECT_EQ(modal.GetFieldText(CPortNumberDialog::kPortEdit), "99");
        modal.PressButton(kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.GetPort(), 99u);
}

// ---- New project instructions ------------------------------------------------------------------

TEST(StatusWindowSmallDialogsTest, InstructionsCentredWithABoldWelcome) {
    QWidget main;
    main.setGeometry(100, 80, 900, 700);
    main.show();
    // Set before Open(), as the dialog is expected to be centred over this widget.
    platform::SetMainClient(&main);
    CNewProjectInstructionsDialog dialog;
    dialog.Open();
    // Cleared while main still exists: it is a local, and the pointer would dangle once the test
    // returns.
    platform::SetMainClient(nullptr);

    EXPECT_EQ(dialog.Title(), "New Project File Instructions");
    EXPECT_EQ(dialog.GetDlgItemText(1010), "You are currently logged in as user 'admin'.");
    EXPECT_TRUE(dialog.GetDlgItem(CNewProjectInstructionsDialog::kWelcomeText)->font().bold());
    EXPECT_FALSE(dialog.GetDlgItem(1010)->font().bold());
    // manhattanLength() adds the horizontal and vertical distances, so rounding may cost one pixel
    // each way.
    EXPECT_LE((Centre(dialog) - Centre(main)).manhattanLength(), 2);
    EXPECT_TRUE(dialog.PressButton(kIdOk));
    EXPECT_EQ(dialog.Result(), kIdOk);
}

// ---- About box ---------------------------------------------------------------------------------

TEST(StatusWindowSmallDialogsTest, VersionIsTheBuildsVersion) {
    // The build is configured as version 1.6, which is also what a build without one shows.
    EXPECT_EQ(ProgramVersionText(), "1.6");
}

TEST(StatusWindowSmallDialogsTest, AboutBoxIsSizedAndLaidOutByItsPicture) {
    const QPixmap picture = platform::Resources::Bitmap(platform::Resources::kAboutBitmap);
    // Stops here without a picture, since the sizes and pixels below are all measured against it.
    ASSERT_FALSE(picture.isNull());

    CAboutDialog about;
    about.SetVersionText("1.6.2 beta");
    about.Open();
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);

    QWidget* ok = about.GetDlgItem(kIdOk);
    // The cast gives null if the control is missing or is not a CTextLabel, and the assertion
    // below ends the test before it is used.
    auto* label = dynamic_cast<CTextLabel*>(about.GetDlgItem(CAboutDialog::kVersionLabel));
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "1.6.2 beta");
    // The picture sets the width; the button and 12 pixels are added below it. A 400 by 300
    // picture with a button 25 high would give 400 by 337.
    EXPECT_EQ(about.size(), QSize(picture.width(), picture.height() + ok->height() + 12));
    // OK under the picture, 12 pixels from the right edge.
    EXPECT_EQ(ok->geometry().right() + 1, about.width() - 12);
    EXPECT_GE(ok->y(), picture.height());
    // QRect::bottom() is y + height - 1, the last row inside, so adding 1 gives the edge itself.
    EXPECT_LE(ok->geometry().bottom() + 1, about.height());
    // The version ends 10 pixels from the right edge, over the picture.
    EXPECT_EQ(label->geometry().right() + 1, about.width() - 10);
    EXPECT_LE(label->geometry().bottom() + 1, picture.height());

    // The picture at the top left at its full size, white below it.
    const QImage shown = about.grab().toImage();
    const QImage expected = picture.toImage();
    EXPECT_EQ(shown.pixel(0, 0), expected.pixel(0, 0));
    // A second point, away from the corner, can show a picture that was scaled even though its
    // first pixel matches.
    EXPECT_EQ(shown.pixel(picture.width() / 3, picture.height() / 3),
              expected.pixel(picture.width() / 3, picture.height() / 3));
    // Near the left edge, in the strip below the picture, while OK sits at the right.
    EXPECT_EQ(QColor(shown.pixel(2, about.height() - 3)), QColor(Qt::white));

    EXPECT_TRUE(about.PressButton(kIdOk));
    EXPECT_EQ(about.Result(), kIdOk);
}

// ---- Text label --------------------------------------------------------------------------------

// The columns and rows a label painted into, on a transparent image.
struct Ink {
    // -1 means that nothing was painted. The four are set together at the first painted pixel, so
    // any() needs to test only one.
    int left = -1, right = -1, top = -1, bottom = -1;
    bool any() const { return left >= 0; }
};
Ink Painted(QWidget& label) {
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Draws into the image without showing the widget; pixels it leaves alone keep an alpha of 0.
    label.render(&image);
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) continue;
            // The first pixel is taken as it is, because std::min would keep the -1. The maximums
            // need no such test, as any column or row is above -1. Pixels at x = 5 and then 3 give
            // left 3 and right 5.
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = ink.top < 0 ? y : std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// Parent and label get very different font sizes, 30 and 8 pixels, so the height of the painted
// text tells which one was used.
TEST(StatusWindowSmallDialogsTest, TextLabelAlignsItsTextInItsParentsFont) {
    QWidget parent;
    QFont big = parent.font();
    big.setPixelSize(30);
    parent.setFont(big);

    struct Case {
        Qt::Alignment alignment;
        // Also false for Qt::AlignLeft, whose text is expected in the centre like that of
        // Qt::AlignHCenter.
        bool right;  // else centred
    };
    for (const Case c : {Case{Qt::AlignRight, true}, Case{Qt::AlignHCenter, false},
                         Case{Qt::AlignLeft, false}}) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        CTextLabel label(&parent);
        QFont small = label.font();
        small.setPixelSize(8);
        label.setFont(small);
        label.setAlignment(c.alignment | Qt::AlignTop);
        label.setText("1.6");
        // Much wider than the text, so that right-aligned and centred text end up clearly apart.
        label.resize(300, 60);

        const Ink ink = Painted(label);
        ASSERT_TRUE(ink.any());
        // Only the text is painted: the rest stays what was behind the label.
        EXPECT_GT(ink.left, 0);
        // A filled background would reach the last row and the first column.
        EXPECT_LT(ink.bottom, label.height() - 1);
        // In the parent's font, on the top line.
        EXPECT_GE(ink.bottom - ink.top, 15);
        EXPECT_LT(ink.top, 10);
        if (c.right) {
            // In a label 300 wide the ink must reach column 296 or beyond and start after column
            // 150.
            EXPECT_GE(ink.right, label.width() - 4);
            EXPECT_GT(ink.left, label.width() / 2);
        } else {
            // Compares the empty columns on both sides. Ink from 130 to 168 leaves 130 on the left
            // and 299 - 168 = 131 on the right, a difference of 1.
            EXPECT_LE(std::abs(ink.left - (label.width() - 1 - ink.right)), 4);
        }
    }
}

}  // namespace
