// Message boxes of the desktop: what each prompt puts up, how the user's choice comes back, and
// how the program ends the boxes still open.
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Driving.h"
#include "platform/PromptService.h"
#include "platform/qt/QtPromptService.h"

namespace {

using platform::Prompt;
using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::QtPromptService;

QMessageBox* Box(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    EXPECT_NE(box, nullptr);
    return box;
}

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
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            box->button(c.clicked)->click();
        });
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
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(service.Show(Prompt{"Text", "", c.icon, PromptButtons::Ok, PromptAnswer::Ok}),
                  PromptAnswer::Ok);
    }
}

TEST(WindowLayerPromptServiceTest, EndOpenPromptsEndsNestedBoxesWithTheirSafeAnswers) {
    QtPromptService service;
    std::vector<PromptAnswer> answers;
    WhenModalShows([&](QWidget* outer) {
        WhenModalShows([&](QWidget* inner) {
            EXPECT_NE(inner, outer);
            // The second box stands over the first.
            EXPECT_EQ(inner->parentWidget(), outer);
            EXPECT_EQ(service.OpenPromptCount(), 2u);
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
    PromptAnswer answer = PromptAnswer::Ok;
    std::thread other([&] {
        answer = service.Show(
            Prompt{"From the mail thread", "T", PromptIcon::Warning, PromptButtons::YesNo,
                   PromptAnswer::Yes});
    });
    other.join();
    EXPECT_EQ(answer, PromptAnswer::No);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
