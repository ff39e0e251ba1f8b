// Message boxes of the desktop: what each prompt puts up, how the user's choice comes back, and
// how the program ends the boxes still open.
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/PromptService.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/QtPromptService.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "support/qt/Driving.h"

namespace {

using platform::Prompt;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::QtPromptService;

// Drives real message boxes, file dialogs and a CDialog through QtPromptService and compares what
// the blocking call returns with what was done to the window. Each test that expects a window
// first hands a handler to WhenModalShows and then calls Show, ChooseFile or DoModal; the handler
// runs while that call is still waiting, inspects the modal widget and closes it. Registering the
// handler after the call would be too late, since nothing would close the window. Nested windows
// repeat the same pattern inside a handler, and OpenPromptCount has to fall back to 0 once the
// calls have returned.
QMessageBox* Box(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    EXPECT_NE(box, nullptr);
    return box;
}

// One row names each choice twice, as the service's PromptAnswer and as Qt's button: preferred
// goes with preferredButton, answer with clicked. In three rows the clicked button is not the
// preferred one, so a service that merely returned the preferred answer would fail there.
struct ButtonsCase {
    PromptButtons buttons;
    QMessageBox::StandardButtons shown;
    PromptAnswer preferred;
    QMessageBox::StandardButton preferredButton;
    QMessageBox::StandardButton clicked;
    PromptAnswer answer;
};

TEST(WindowLayerPromptServiceTest, EachKindOfBoxShowsItsButtonsAndAnswersTheOneClicked) {
    using SB = QMessageBox;
    const ButtonsCase cases[] = {
        {PromptButtons::Ok, SB::Ok, PromptAnswer::Ok, SB::Ok, SB::Ok, PromptAnswer::Ok},
        {PromptButtons::OkCancel, SB::Ok | SB::Cancel, PromptAnswer::Cancel, SB::Cancel, SB::Ok,
         PromptAnswer::Ok},
        {PromptButtons::YesNo, SB::Yes | SB::No, PromptAnswer::Yes, SB::Yes, SB::No,
         PromptAnswer::No},
        {PromptButtons::YesNoCancel, SB::Yes | SB::No | SB::Cancel, PromptAnswer::No, SB::No,
         SB::Cancel, PromptAnswer::Cancel},
        {PromptButtons::RetryCancel, SB::Retry | SB::Cancel, PromptAnswer::Retry, SB::Retry,
         SB::Retry, PromptAnswer::Retry},
        {PromptButtons::AbortRetryIgnore, SB::Abort | SB::Retry | SB::Ignore,
         PromptAnswer::Ignore, SB::Ignore, SB::Ignore, PromptAnswer::Ignore},
    };
    QtPromptService service;
    for (const ButtonsCase& c : cases) {
        WhenModalShows([&](QWidget* modal) {
            QMessageBox* box = Box(modal);
            if (box == nullptr) return;
            EXPECT_EQ(box->standardButtons(), c.shown);
            EXPECT_EQ(box->defaultButton(), box->button(c.preferredButton));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->windowTitle(), "Delete");
            EXPECT_EQ(box->text(), "Delete <b>all</b> of \"D\u00E9mo\"?");
            // Plain text keeps the <b> in the message as characters; with Qt's automatic detection
            // it could be taken for markup and vanish from the text the user reads.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            box->button(c.clicked)->click();
        });
        // The accented letter goes in as its two UTF-8 bytes, C3 A9, and must reach the box as the
        // single character U+00E9.
        const Prompt prompt{"Delete <b>all</b> of \"D\xC3\xA9mo\"?", "Delete",
                            PromptIcon::Question, c.buttons, c.preferred};
        EXPECT_EQ(service.Show(prompt), c.answer) << static_cast<int>(c.buttons);
        EXPECT_EQ(service.OpenPromptCount(), 0u);
    }
}

TEST(WindowLayerPromptServiceTest, EscapeGivesTheSafeAnswer) {
    QtPromptService service;
    for (const PromptButtons buttons :
         {PromptButtons::Ok, PromptButtons::OkCancel, PromptButtons::YesNo,
          PromptButtons::YesNoCancel, PromptButtons::RetryCancel,
          PromptButtons::AbortRetryIgnore}) {
        WhenModalShows([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        // Ok is preferred for every set, even those without an Ok button, so the expected answer
        // has to come from the set of buttons and not from the preference.
        const Prompt prompt{"Text", "Title", PromptIcon::Warning, buttons, PromptAnswer::Ok};
        EXPECT_EQ(service.Show(prompt), platform::HeadlessAnswer(buttons))
            << static_cast<int>(buttons);
    }
}

TEST(WindowLayerPromptServiceTest, IconsAndTheProgramsNameAsTheDefaultTitle) {
    struct IconCase {
        PromptIcon icon;
        QMessageBox::Icon shown;
    };
    const IconCase cases[] = {
        {PromptIcon::None, QMessageBox::NoIcon},
        {PromptIcon::Information, QMessageBox::Information},
        {PromptIcon::Warning, QMessageBox::Warning},
        {PromptIcon::Error, QMessageBox::Critical},
        {PromptIcon::Question, QMessageBox::Question},
    };
    QtPromptService service;
    for (const IconCase& c : cases) {
        WhenModalShows([&](QWidget* modal) {
            QMessageBox* box = Box(modal);
            if (box == nullptr) return;
            EXPECT_EQ(box->icon(), c.shown);
            EXPECT_EQ(box->windowTitle(), QGuiApplication::applicationDisplayName());
            // Return presses the box's only button, Ok, which ends Show and lets the loop go on to
            // the next icon.
            QTest::keyClick(box, Qt::Key_Return);
        });
        // The empty title is what makes the box fall back to the application's display name.
        EXPECT_EQ(service.Show(Prompt{"Text", "", c.icon, PromptButtons::Ok, PromptAnswer::Ok}),
                  PromptAnswer::Ok);
    }
}

// The inner Show runs inside the outer box's handler, so it returns first and its answer is stored
// first: No for YesNo, then Cancel for OkCancel. Both prompts prefer the other answer, Yes and Ok,
// which shows that ending a box ignores the preference.
TEST(WindowLayerPromptServiceTest, EndOpenPromptsEndsNestedBoxesWithTheirSafeAnswers) {
    QtPromptService service;
    std::vector<PromptAnswer> answers;
    WhenModalShows([&](QWidget* outer) {
        WhenModalShows([&](QWidget* inner) {
            EXPECT_NE(inner, outer);
            // The second box stands over the first.
            EXPECT_EQ(inner->parentWidget(), outer);
            EXPECT_EQ(service.OpenPromptCount(), 2u);
            // One call from the innermost handler has to end both boxes; the outer one has no
            // other way to close here.
            service.EndOpenPrompts();
        });
        answers.push_back(service.Show(
            Prompt{"Inner", "T", PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::Yes}));
    });
    answers.push_back(service.Show(
        Prompt{"Outer", "T", PromptIcon::Warning, PromptButtons::OkCancel, PromptAnswer::Ok}));
    EXPECT_EQ(answers, (std::vector<PromptAnswer>{PromptAnswer::No, PromptAnswer::Cancel}));
    EXPECT_EQ(service.OpenPromptCount(), 0u);
}

TEST(WindowLayerPromptServiceTest, AnotherThreadGetsTheSafeAnswerWithoutABox) {
    QtPromptService service;
    // Starts as Ok, which a YesNo prompt cannot give, so the No found below must have been written
    // by Show.
    PromptAnswer answer = PromptAnswer::Ok;
    std::thread other([&] {
        answer = service.Show(
            Prompt{"From the mail thread", "T", PromptIcon::Warning, PromptButtons::YesNo,
                   PromptAnswer::Yes});
    });
    // The main thread blocks here without running its event loop, so a Show that waited for this
    // thread to put up a box would never return. The join also makes it valid to read the plain
    // variable answer afterwards.
    other.join();
    EXPECT_EQ(answer, PromptAnswer::No);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

namespace {

using platform::FileDialog;
using platform::FileDialogKind;
using platform::FileFilter;

// A null return has already failed the test, but the handler goes on running, so callers must
// check it before using the dialog.
QFileDialog* FileBox(QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    EXPECT_NE(dialog, nullptr);
    return dialog;
}

TEST(WindowLayerPromptServiceTest, OpenFileDialogOffersTheFiltersAndAnswersTheChosenFile) {
    TempDir dir;
    const std::string project = dir.File("Demo.knr");
    // The dialog is in ExistingFile mode, which accepts only a file that is really there, so it is
    // written before the dialog opens.
    WriteFileBytes(project, {1, 2, 3});

    QtPromptService service;
    WhenModalShows([&](QWidget* modal) {
        QFileDialog* dialog = FileBox(modal);
        if (dialog == nullptr) return;
        EXPECT_EQ(dialog->windowTitle(), "Open");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        // "*.*" matched every file, names without a dot too.
        EXPECT_EQ(dialog->nameFilters(),
                  (QStringList{"Project Files (*.knr)", "All Files (*)"}));
        EXPECT_EQ(dialog->selectedNameFilter(), "Project Files (*.knr)");
        dialog->selectFile(QString::fromStdString(project));
        // QFileDialog declares accept() protected while QDialog has it public, hence the cast; the
        // call is virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
    FileDialog request;
    request.title = "Open";
    request.filters = {{"Project Files (*.knr)", "*.knr"}, {"All Files (*.*)", "*.*"}};
    EXPECT_EQ(service.ChooseFile(request), project);
    EXPECT_EQ(service.OpenPromptCount(), 0u);
}

TEST(WindowLayerPromptServiceTest, SaveFileDialogAddsTheDefaultExtension) {
    TempDir dir;
    QtPromptService service;
    for (const bool warn : {false, true}) {
        WhenModalShows([&](QWidget* modal) {
            QFileDialog* dialog = FileBox(modal);
            if (dialog == nullptr) return;
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog->defaultSuffix(), "knr");
            // Qt's option is the negative of the request's flag: warnOverwrite false sets
            // DontConfirmOverwrite, true leaves it off. Untitled.knr is never created, so no
            // overwrite question comes up in either round.
            EXPECT_EQ(dialog->testOption(QFileDialog::DontConfirmOverwrite), !warn);
            EXPECT_EQ(dialog->nameFilters(), QStringList{"Project Files (*.knr)"});
            static_cast<QDialog*>(dialog)->accept();  // the suggested name as it stands
        });
        FileDialog request;
        request.kind = FileDialogKind::Save;
        request.title = "Save new project file as:";
        request.defaultExtension = ".knr";
        request.filters = {{"Project Files (*.knr)", "*.knr"}};
        // The name has no extension, so the .knr in the expected result can only come from
        // defaultExtension.
        request.suggestedName = dir.File("Untitled");
        request.warnOverwrite = warn;
        EXPECT_EQ(service.ChooseFile(request), dir.File("Untitled.knr")) << warn;
    }
}

TEST(WindowLayerPromptServiceTest, CancelledFileDialogAnswersNothing) {
    QtPromptService service;
    WhenModalShows([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    FileDialog request;
    request.title = "Recover Project File";
    request.filters = {{"All Files (*.*)", "*.*"}};
    // An empty path is how a caller learns that the user cancelled.
    EXPECT_EQ(service.ChooseFile(request), "");
}

// A dialog with a box in front of it, both ended by the program.
class PortDialog : public platform::CDialog {
public:
    PortDialog() : CDialog(281) {}
    // 99 lies inside the accepted range of 80 to 2048, so the first dialog closes on Ok with its
    // field untouched.
    uint32_t port = 99;
    int cancels = 0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override { dx.Unsigned(1405, port, 80, 2048); }
    // Counts before passing on to the base class, so the test can tell a cancel that went through
    // this handler from a dialog ended by the service.
    void OnCancel() override {
        ++cancels;
        CDialog::OnCancel();
    }
};

TEST(WindowLayerPromptServiceTest, DialogsShowAndEndOpenPromptsEndsThemUnderTheirBoxes) {
    QtPromptService service;
    // Dialogs reach the service through the installed one, which is why DoModal raises this
    // service's count and the message about a bad entry opens here too.
    ScopedPromptService installed(service);

    PortDialog shown;
    WhenModalShows([&](QWidget* modal) {
        EXPECT_EQ(modal, &shown);
        EXPECT_EQ(service.OpenPromptCount(), 1u);
        shown.PressButton(platform::kIdOk);
    });
    EXPECT_EQ(shown.DoModal(), platform::kIdOk);

    PortDialog ended;
    WhenModalShows([&](QWidget* dialog) {
        WhenModalShows([&](QWidget* box) {
            // The bad entry's message stands over the dialog.
            EXPECT_NE(qobject_cast<QMessageBox*>(box), nullptr);
            EXPECT_EQ(box->parentWidget(), dialog);
            EXPECT_EQ(service.OpenPromptCount(), 2u);
            service.EndOpenPrompts();
        });
        // 79 is one below the lowest accepted port, so Ok opens a message instead of closing the
        // dialog. The handler for that message is registered above because PressButton does not
        // return until the message has ended.
        ended.SetFieldText(1405, "79");
        ended.PressButton(platform::kIdOk);
    });
    EXPECT_EQ(ended.DoModal(), platform::kIdCancel);
    EXPECT_EQ(ended.cancels, 0);  // ended, not cancelled through its handler
    // The rejected 79 never reaches the member, which keeps its starting value.
    EXPECT_EQ(ended.port, 99u);
    EXPECT_EQ(service.OpenPromptCount(), 0u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
