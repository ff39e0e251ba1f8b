// The dialog base: a run from opening to its end, the buttons and keys that end it, the fields'
// exchange with the members (limits, numbers and their messages), focus, help and placement.
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/ModalDialog.h"
#include "platform/PromptService.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/MainClient.h"
#include "support/ScriptedPromptService.h"
#include "support/qt/Driving.h"

namespace {

using platform::CDialog;
using platform::DataExchange;
using platform::kIdCancel;
using platform::kIdOk;

// Ids from the compiled templates: 281 has one edit field with OK and Cancel, 132 has two edit
// fields. A change to either template shows up in these tests.
constexpr int kPortDialog = 281;
constexpr int kPortEdit = 1405;
constexpr int kLogonDialog = 132;
constexpr int kNameEdit = 1008;
constexpr int kPasswordEdit = 1009;

// The numbers repeat the limits PortDialog passes to Unsigned and must be changed together with
// them.
const char kRangeMessage[] = "Please enter an integer between 80 and 2048.";
const char kPositiveMessage[] = "Please enter a positive integer.";

// A number from 80 to 2048, as the port dialog asks for.
class PortDialog : public CDialog {
public:
    PortDialog() : CDialog(kPortDialog) {}
    uint32_t port = 0;

protected:
    // The one function serves both directions: opening the dialog puts port into the field, and OK
    // checks the entry and stores it in port.
    void DoDataExchange(DataExchange& dx) override { dx.Unsigned(kPortEdit, port, 80, 2048); }
};

// A signed number within the range it is made with, on the port dialog's field.
class SignedDialog : public CDialog {
public:
    SignedDialog(int32_t minimum, int32_t maximum)
        : CDialog(kPortDialog), minimum_(minimum), maximum_(maximum) {}
    // 99 is outside the range -10 to 10 that some cases use, and it is still loaded and shown: the
    // range applies to what is entered. As no accepted entry is 99, finding it afterwards means
    // the member was left alone.
    int32_t value = 99;

protected:
    void DoDataExchange(DataExchange& dx) override {
        dx.Signed(kPortEdit, value, minimum_, maximum_);
    }

private:
    int32_t minimum_;
    int32_t maximum_;
};

// Two limited texts on the log-on template, with what the handlers were asked recorded.
class NameDialog : public CDialog {
public:
    NameDialog() : CDialog(kLogonDialog) {}
    std::string name;
    std::string password;
    bool refuseCancel = false;
    int endInInit = 0;           // a result OnInitDialog ends with, 0 for none
    int focusInInit = 0;         // a control OnInitDialog moves the focus to, 0 for none
    int cancels = 0;
    std::vector<int> commands;
    std::vector<std::pair<QWidget*, int>> helpRequests;

protected:
    // The result says who places the focus: true leaves it to the dialog, which takes the first
    // field, and false keeps the control chosen here. Ending the dialog does not cut the handler
    // short; the rest of it still runs.
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        if (endInInit != 0) EndDialog(endInInit);
        if (focusInInit != 0) {
            GotoDlgCtrl(focusInInit);
            return false;
        }
        return true;
    }
    // The call is counted before it is decided, so refused attempts are counted too. Without the
    // call to the base class the dialog stays open.
    void OnCancel() override {
        ++cancels;
        if (!refuseCancel) CDialog::OnCancel();
    }
    void OnCommand(int id) override { commands.push_back(id); }
    void OnHelpRequest(QWidget* control, int controlId) override {
        helpRequests.emplace_back(control, controlId);
    }
    // The limits are in bytes of UTF-8, not in characters, so an é uses up two of the 32.
    void DoDataExchange(DataExchange& dx) override {
        dx.Text(kNameEdit, name, 32);
        dx.Text(kPasswordEdit, password, 32);
    }
};

QString U16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Ends a dialog a test's modal action left open, so that a failed expectation cannot hang the run.
void EnsureEnded(CDialog& dialog) {
    // Dismiss does not go through OnCancel, so it also ends a dialog whose handler refuses to
    // cancel.
    if (!dialog.IsEnded()) {
        ADD_FAILURE() << "the dialog was still open";
        dialog.Dismiss();
    }
}

TEST(WindowLayerDialogTest, DoModalRunsThroughThePromptService) {
    // A script works the dialog by id; its fields were loaded when it starts.
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // The answer to the range message has to be lined up before the dialog runs, because the
    // message comes up in the middle of DoModal.
    prompts.Expect(platform::PromptAnswer::Ok);
    // The script runs inside DoModal in place of a user. 79 is one below the range, so the first
    // OK brings the message and leaves the dialog open; 443 then passes and the second OK ends it.
    prompts.OnModal([&](platform::ModalDialog& dialog) {
        EXPECT_EQ(dialog.GetFieldText(kPortEdit), "99");
        dialog.SetFieldText(kPortEdit, "79");
        dialog.PressButton(kIdOk);
        EXPECT_FALSE(dialog.IsEnded());
        dialog.SetFieldText(kPortEdit, "443");
        dialog.PressButton(kIdOk);
    });
    PortDialog dialog;
    dialog.port = 99;
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.port, 443u);
    EXPECT_EQ(prompts.ModalTitles(), std::vector<std::string>{"TCI/IP Port Number"});
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, kRangeMessage);
}

// The test installs no prompt service, and DoModal then answers Cancel by itself. That the port
// field does not exist afterwards shows the controls were not even built.
TEST(WindowLayerDialogTest, DoModalHeadlessCancelsWithoutOpening) {
    PortDialog dialog;
    dialog.port = 99;
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    EXPECT_FALSE(dialog.HasControl(kPortEdit));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.port, 99u);
}

TEST(WindowLayerDialogTest, UnsignedFieldChecksItsEntryAndStaysOpenOnABadOne) {
    struct Case {
        const char* entry;
        const char* message;  // null when the entry passes
        uint32_t port;
    };
    // 79 and 2049 lie just outside the range, 80 and 2048 are its ends. 4294967296 is 2^32, one
    // more than 32 bits hold, so it counts as no number at all and gets the other message. A plus
    // sign is refused here, while blanks around the digits are accepted.
    const Case cases[] = {
        {"79", kRangeMessage, 99},       {"2049", kRangeMessage, 99},
        {"0", kRangeMessage, 99},        {"abc", kPositiveMessage, 99},
        {"-5", kPositiveMessage, 99},    {"", kPositiveMessage, 99},
        {"12ab", kPositiveMessage, 99},  {"4294967296", kPositiveMessage, 99},
        {"+80", kPositiveMessage, 99},   {"80", nullptr, 80},
        {"2048", nullptr, 2048},         {" 443 ", nullptr, 443},
    };
    for (const Case& c : cases) {
        // Every case has a service of its own, so the count of messages shown starts at none. An
        // answer is lined up just for the entries that should bring a message.
        ScriptedPromptService prompts;
        ScopedPromptService installed(prompts);
        if (c.message != nullptr) prompts.Expect(platform::PromptAnswer::Ok);

        PortDialog dialog;
        dialog.port = 99;
        // Open builds the controls, loads them and returns, so the test can work the dialog
        // directly without a modal run.
        dialog.Open();
        EXPECT_EQ(dialog.GetFieldText(kPortEdit), "99") << c.entry;
        ASSERT_TRUE(dialog.SetFieldText(kPortEdit, c.entry)) << c.entry;
        // True means that the button could be pressed, not that the dialog ended: a refused entry
        // gives true as well.
        ASSERT_TRUE(dialog.PressButton(kIdOk)) << c.entry;

        EXPECT_EQ(dialog.port, c.port) << c.entry;
        if (c.message == nullptr) {
            EXPECT_TRUE(dialog.IsEnded()) << c.entry;
            EXPECT_EQ(dialog.Result(), kIdOk) << c.entry;
            EXPECT_TRUE(prompts.Shown().empty()) << c.entry;
            continue;
        }
        EXPECT_FALSE(dialog.IsEnded()) << c.entry;
        ASSERT_EQ(prompts.Shown().size(), 1u) << c.entry;
        EXPECT_EQ(prompts.Shown()[0].text, c.message) << c.entry;
        EXPECT_EQ(prompts.Shown()[0].icon, platform::PromptIcon::Warning) << c.entry;
        // The field has the focus with its entry selected, ready to be typed over.
        auto* edit = dialog.GetDlgItem<QLineEdit>(kPortEdit);
        // This is the dialog's own record of its focused child, which is kept even while its
        // window is not the active one.
        EXPECT_EQ(dialog.focusWidget(), edit) << c.entry;
        EXPECT_EQ(edit->selectedText(), QString::fromUtf8(c.entry)) << c.entry;
    }
}

TEST(WindowLayerDialogTest, SignedFieldTakesASignAndEveryValueOf32Bits) {
    constexpr int32_t kLeast = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    const char kInteger[] = "Please enter an integer.";
    struct Case {
        const char* entry;
        int32_t minimum;
        int32_t maximum;
        const char* message;  // null when the entry passes
        int32_t value;
    };
    // The ends of the 32-bit range pass, and one step beyond either gets the plain message, as
    // such a text is no 32-bit integer. A number that can be read but lies outside narrower
    // limits, such as 11 for -10 to 10, gets the message that names them. A sign must stand
    // directly before the digits.
    const Case cases[] = {
        {"-2147483648", kLeast, kMost, nullptr, kLeast},
        {"2147483647", kLeast, kMost, nullptr, kMost},
        {"+12", kLeast, kMost, nullptr, 12},
        {" -7 ", kLeast, kMost, nullptr, -7},
        {"-0", kLeast, kMost, nullptr, 0},
        {"-2147483649", kLeast, kMost, kInteger, 99},
        {"2147483648", kLeast, kMost, kInteger, 99},
        {"-", kLeast, kMost, kInteger, 99},
        {"+", kLeast, kMost, kInteger, 99},
        {"--1", kLeast, kMost, kInteger, 99},
        {"- 1", kLeast, kMost, kInteger, 99},
        {"1-", kLeast, kMost, kInteger, 99},
        {"", kLeast, kMost, kInteger, 99},
        {"-11", -10, 10, "Please enter an integer between -10 and 10.", 99},
        {"11", -10, 10, "Please enter an integer between -10 and 10.", 99},
        {"-10", -10, 10, nullptr, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ScriptedPromptService prompts;
        ScopedPromptService installed(prompts);
        if (c.message != nullptr) prompts.Expect(platform::PromptAnswer::Ok);

        SignedDialog dialog(c.minimum, c.maximum);
        dialog.Open();
        EXPECT_EQ(dialog.GetFieldText(kPortEdit), "99");
        ASSERT_TRUE(dialog.SetFieldText(kPortEdit, c.entry));
        ASSERT_TRUE(dialog.PressButton(kIdOk));

        EXPECT_EQ(dialog.value, c.value);
        // The dialog ends exactly when no message is expected, so this one line covers both
        // outcomes.
        EXPECT_EQ(dialog.IsEnded(), c.message == nullptr);
        if (c.message == nullptr) {
            EXPECT_TRUE(prompts.Shown().empty());
        } else {
            ASSERT_EQ(prompts.Shown().size(), 1u);
            EXPECT_EQ(prompts.Shown()[0].text, c.message);
        }
    }
}

TEST(WindowLayerDialogTest, ABadEntryThenAGoodOneThroughTheKeyboard) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    prompts.Expect(platform::PromptAnswer::Ok);

    PortDialog dialog;
    dialog.port = 99;
    // The action has to be set before Exec, which does not return until the dialog has ended. It
    // runs from within Exec once the dialog is showing.
    WhenModalShows([&](QWidget* modal) {
        EXPECT_EQ(modal, &dialog);
        EXPECT_TRUE(dialog.isVisible());
        auto* edit = dialog.GetDlgItem<QLineEdit>(kPortEdit);
        // The field had the focus from the start, its text selected: typing replaces it.
        EXPECT_EQ(dialog.focusWidget(), edit);
        // The 99 is replaced, not added to, so the entry is 8080 and exceeds 2048. The refusal
        // selects the text again, and the 443 typed next replaces it in the same way.
        TypeText(edit, "8080");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_FALSE(dialog.IsEnded());
        EXPECT_EQ(prompts.Shown().size(), 1u);
        TypeText(edit, "443");
        QTest::keyClick(edit, Qt::Key_Return);
        EnsureEnded(dialog);
    });
    EXPECT_EQ(dialog.Exec(), kIdOk);
    EXPECT_EQ(dialog.port, 443u);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(WindowLayerDialogTest, EscapeAndTheCloseButtonCancelAndLeaveTheMembers) {
    for (const bool byEscape : {true, false}) {
        PortDialog dialog;
        dialog.port = 99;
        WhenModalShows([&](QWidget*) {
            // 500 would be accepted by OK. The member still being 99 afterwards therefore comes
            // from cancelling and not from a refused entry.
            dialog.SetFieldText(kPortEdit, "500");
            if (byEscape) {
                QTest::keyClick(dialog.GetDlgItem(kPortEdit), Qt::Key_Escape);
            } else {
                dialog.close();
            }
            EnsureEnded(dialog);
        });
        EXPECT_EQ(dialog.Exec(), kIdCancel) << byEscape;
        EXPECT_EQ(dialog.port, 99u) << byEscape;
    }
}

TEST(WindowLayerDialogTest, HidingTheDialogEndsItAsCancel) {
    PortDialog dialog;
    // Hiding the window by any other route than its buttons must also finish the run, or Exec
    // would wait for a dialog nobody can see.
    WhenModalShows([&](QWidget*) { dialog.hide(); });
    EXPECT_EQ(dialog.Exec(), kIdCancel);
    EXPECT_TRUE(dialog.IsEnded());
}

TEST(WindowLayerDialogTest, ACancelHandlerThatDeclinesKeepsTheDialogOpen) {
    NameDialog dialog;
    dialog.refuseCancel = true;
    WhenModalShows([&](QWidget*) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        EXPECT_TRUE(dialog.PressButton(kIdCancel));
        // Escape, closing the window and the Cancel button each go through OnCancel once, which
        // makes three. None of them may end the dialog past a handler that declines, and OK still
        // works afterwards.
        EXPECT_EQ(dialog.cancels, 3);
        EXPECT_FALSE(dialog.IsEnded());
        EXPECT_TRUE(dialog.isVisible());
        dialog.PressButton(kIdOk);
        EnsureEnded(dialog);
    });
    EXPECT_EQ(dialog.Exec(), kIdOk);
}

TEST(WindowLayerDialogTest, EndingWhileOpeningReturnsWithoutShowing) {
    NameDialog dialog;
    dialog.endInInit = 7;
    // The result set while opening is returned as it is, although 7 belongs to neither OK nor
    // Cancel.
    EXPECT_EQ(dialog.Exec(), 7);
    EXPECT_TRUE(dialog.IsEnded());
    EXPECT_FALSE(dialog.isVisible());
    // Once ended, the buttons and fields are dead.
    EXPECT_FALSE(dialog.PressButton(kIdOk));
    EXPECT_FALSE(dialog.SetFieldText(kNameEdit, "x"));
    // An ended dialog is not opened a second time: running it again returns the earlier result.
    EXPECT_EQ(dialog.Exec(), 7);
}

TEST(WindowLayerDialogTest, DismissEndsAsCancelWithoutTheHandlers) {
    NameDialog dialog;
    WhenModalShows([&](QWidget*) { dialog.Dismiss(); });
    EXPECT_EQ(dialog.Exec(), kIdCancel);
    EXPECT_EQ(dialog.cancels, 0);

    // A dialog dismissed before its run still gives Cancel, but Exec finds it ended and does not
    // build its controls.
    NameDialog early;
    early.Dismiss();
    EXPECT_EQ(early.Exec(), kIdCancel);
    EXPECT_FALSE(early.HasControl(kNameEdit));  // it never opened
}

TEST(WindowLayerDialogTest, TextFieldsKeepTheirByteLimit) {
    NameDialog dialog;
    dialog.name = std::string(40, 'x');
    dialog.password = "caf\xE9";  // from an older file: Windows-1252
    dialog.Open();
    // Loading cuts to the limit; an older text shows as the characters it stands for.
    EXPECT_EQ(dialog.GetFieldText(kNameEdit), std::string(32, 'x'));
    EXPECT_EQ(dialog.GetFieldText(kPasswordEdit), "caf\xC3\xA9");

    // A 33rd byte is refused, whether set as typed or typed key by key.
    const std::string full = std::string(31, 'a') + "\xC3\xA9";
    EXPECT_TRUE(dialog.SetFieldText(kNameEdit, full));
    EXPECT_EQ(dialog.GetFieldText(kNameEdit), std::string(31, 'a'));
    auto* password = dialog.GetDlgItem<QLineEdit>(kPasswordEdit);
    // The field still holds the loaded "café", which would use up part of the 32 bytes.
    password->clear();
    TypeText(password, QString(31, u'b') + U16(u"\u00E9"));
    EXPECT_EQ(dialog.GetFieldText(kPasswordEdit), std::string(31, 'b'));

    ASSERT_TRUE(dialog.PressButton(kIdOk));
    EXPECT_EQ(dialog.Result(), kIdOk);
    EXPECT_EQ(dialog.name, std::string(31, 'a'));
    EXPECT_EQ(dialog.password, std::string(31, 'b'));
}

TEST(WindowLayerDialogTest, ControlsByIdAndTheirTexts) {
    NameDialog dialog;
    EXPECT_EQ(dialog.GetDlgItem(kNameEdit), nullptr);  // not open yet
    dialog.Open();
    EXPECT_EQ(dialog.Title(), "Logon");
    EXPECT_NE(dialog.GetDlgItem<QLineEdit>(kNameEdit), nullptr);
    EXPECT_EQ(dialog.GetDlgItem<QPushButton>(kNameEdit), nullptr);
    EXPECT_TRUE(dialog.HasControl(1010));
    EXPECT_FALSE(dialog.HasControl(4242));

    // The byte E9 by itself is not valid UTF-8, so the text is taken as Windows-1252. Reading it
    // back gives UTF-8, where the é is the two bytes C3 A9.
    dialog.SetDlgItemText(1010, "Please enter your user name and password for the file: D\xE9mo.knr");
    EXPECT_EQ(dialog.GetDlgItemText(1010),
              "Please enter your user name and password for the file: D\xC3\xA9mo.knr");
    EXPECT_EQ(dialog.GetDlgItemText(4242), "");

    // Labels, unknown ids and disabled fields cannot be typed into; unknown or disabled buttons
    // cannot be pressed.
    EXPECT_FALSE(dialog.SetFieldText(1010, "x"));
    EXPECT_FALSE(dialog.SetFieldText(4242, "x"));
    // SetFieldText and PressButton follow what a user could do, so disabling a control closes it
    // to them too, although it is still found by its id.
    dialog.GetDlgItem(kNameEdit)->setEnabled(false);
    EXPECT_FALSE(dialog.SetFieldText(kNameEdit, "x"));
    EXPECT_FALSE(dialog.PressButton(1010));
    EXPECT_FALSE(dialog.PressButton(4242));
    dialog.GetDlgItem(kIdOk)->setEnabled(false);
    EXPECT_FALSE(dialog.PressButton(kIdOk));
    EXPECT_FALSE(dialog.IsEnded());
}

TEST(WindowLayerDialogTest, OtherButtonsGoToOnCommand) {
    NameDialog dialog;
    // The factory has to be set before Open, which builds the controls. It turns the label 1011
    // into a push button, and the template's text is put on it all the same.
    dialog.Builder().SetFactory(1011, [](const platform::DialogControl&, QWidget* parent) {
        return new QPushButton(parent);
    });
    dialog.Open();
    EXPECT_EQ(dialog.GetDlgItemText(1011), "Welcome to Korrin Web");
    EXPECT_TRUE(dialog.PressButton(1011));
    // A button other than OK and Cancel just reports its id to the handler and leaves the dialog
    // open.
    EXPECT_EQ(dialog.commands, std::vector<int>{1011});
    EXPECT_FALSE(dialog.IsEnded());
}

TEST(WindowLayerDialogTest, FocusStartsAtTheFirstFieldUnlessOpeningPlacesIt) {
    NameDialog first;
    first.Open();
    EXPECT_EQ(first.focusWidget(), first.GetDlgItem(kNameEdit));

    NameDialog placed;
    // The second dialog moves the focus while opening and returns false from OnInitDialog, so the
    // first field does not take it back.
    placed.focusInInit = kPasswordEdit;
    placed.Open();
    EXPECT_EQ(placed.focusWidget(), placed.GetDlgItem(kPasswordEdit));
}

TEST(WindowLayerDialogTest, F1AsksForHelpWithTheFocusedControl) {
    NameDialog dialog;
    WhenModalShows([&](QWidget*) {
        dialog.GotoDlgCtrl(kPasswordEdit);
        QTest::keyClick(dialog.GetDlgItem(kPasswordEdit), Qt::Key_F1);
        // F1 does not end the dialog, so the action has to do it for Exec to return.
        dialog.Dismiss();
    });
    dialog.Exec();
    ASSERT_EQ(dialog.helpRequests.size(), 1u);
    // The controls outlive the run: after Exec they are still found by id, and the recorded
    // pointer can be compared.
    EXPECT_EQ(dialog.helpRequests[0].first, dialog.GetDlgItem(kPasswordEdit));
    EXPECT_EQ(dialog.helpRequests[0].second, kPasswordEdit);
}

TEST(WindowLayerDialogTest, CentresOverTheMainClientAreaAndStaysInsideIt) {
    QWidget main;
    main.setGeometry(100, 80, 900, 700);
    main.show();
    platform::SetMainClient(&main);

    NameDialog dialog;
    dialog.Open();
    dialog.CenterInMainClient();
    const QPoint centre = main.geometry().center();
    // One pixel is allowed because a centre is given in whole pixels, and an even and an odd
    // length round differently.
    EXPECT_LE(std::abs(dialog.geometry().center().x() - centre.x()), 1);
    EXPECT_LE(std::abs(dialog.geometry().center().y() - centre.y()), 1);

    // Larger than the area: its top-left corner stays inside.
    main.setGeometry(100, 80, 60, 40);
    // Centred over 60 by 40 pixels, the larger dialog would begin to the left of and above the
    // area. It is moved to the corner at 100, 80 instead and reaches out on the right and below.
    dialog.CenterInMainClient();
    EXPECT_EQ(dialog.pos(), QPoint(100, 80));

    // Once the area is gone, the screen stands in.
    platform::SetMainClient(nullptr);
    dialog.CenterInMainClient();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(dialog.geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(dialog.geometry().center().y() - screen.center().y()), 1);
}

TEST(WindowLayerDialogTest, AMainClientDestroyedIsForgotten) {
    auto* main = new QWidget;
    platform::SetMainClient(main);
    EXPECT_EQ(platform::MainClient(), main);
    // The main client is not owned by the place it is registered with. Deleting the widget clears
    // the registration, so later callers get null and not a pointer to a destroyed window.
    delete main;
    EXPECT_EQ(platform::MainClient(), nullptr);
}

TEST(WindowLayerDialogTest, TemplateDecidesCaptionAndFrame) {
    CDialog status(234);
    status.Open();
    EXPECT_TRUE(status.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(status.Title(), "");
    CDialog logon(kLogonDialog);
    // The frame is settled when the dialog is constructed: this one has not been opened.
    EXPECT_FALSE(logon.windowFlags() & Qt::FramelessWindowHint);
    // An id without a template is reported by the constructor, so no dialog object exists that
    // could fail later on opening.
    EXPECT_THROW(CDialog(4242), std::invalid_argument);
}

}  // namespace
