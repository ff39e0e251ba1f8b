// The Mail Error prompt on the desktop: the dialog with only the buttons asked for, its answers,
// and QtMailUi carrying a prompt of the mail thread to the GUI thread and back.
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/shell/MailErrorDialog.h"
#include "app/shell/QtMailUi.h"
#include "platform/ModalDialog.h"
#include "platform/PromptService.h"
#include "support/ScriptedPromptService.h"

namespace {

using platform::ModalDialog;

// Opens the dialog with different sets of buttons and ends it by a button or by Escape. Escape
// must answer stop sending even in the last case, where the Stop button itself is not shown, so
// the mail thread gets a usable answer however the dialog is closed.
TEST(MailErrorDialogTest, OnlyTheButtonsAskedForAreShownAndEachAnswers) {
    struct Case {
        bool showDelete, showStop, showTryAgain;
        int press;  // a button id, or 0 for Escape
        int answer;
    };
    const Case cases[] = {
        {true, true, true, CMailErrorDialog::kTryAgainButton, kMailTryAgain},
        {true, true, true, CMailErrorDialog::kDeleteButton, kMailDeleteMessage},
        {true, true, true, CMailErrorDialog::kStopButton, kMailStopSending},
        {false, true, true, 0, kMailStopSending},
        {false, false, true, 0, kMailStopSending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.showDelete << c.showStop << c.showTryAgain << " press " << c.press);
        CMailErrorDialog dialog("SMTP send mail failed. Delete message?", c.showDelete, c.showStop, c.showTryAgain);
        dialog.Open();
        EXPECT_EQ(dialog.Title(), "Mail Error");
        EXPECT_EQ(dialog.GetDlgItemText(CMailErrorDialog::kMessageText), "SMTP send mail failed. Delete message?");
        // isVisibleTo asks whether the button would show whenever the dialog does, so the result
        // rests on the button's own setting and not on the window's state.
        EXPECT_EQ(dialog.GetDlgItem(CMailErrorDialog::kDeleteButton)->isVisibleTo(&dialog), c.showDelete);
        EXPECT_EQ(dialog.GetDlgItem(CMailErrorDialog::kStopButton)->isVisibleTo(&dialog), c.showStop);
        EXPECT_EQ(dialog.GetDlgItem(CMailErrorDialog::kTryAgainButton)->isVisibleTo(&dialog), c.showTryAgain);
        if (c.press == 0) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            dialog.PressButton(c.press);
        }
        EXPECT_TRUE(dialog.IsEnded());
        EXPECT_EQ(dialog.Answer(), c.answer);
    }
    // A separate dialog without the Delete button, since a press on a button that is not shown
    // must leave it open for the real answer that follows.
    CMailErrorDialog hidden("x", false, true, true);
    hidden.Open();
    hidden.PressButton(CMailErrorDialog::kDeleteButton);  // not shown: not an answer
    EXPECT_FALSE(hidden.IsEnded());
    // The default button is the one that Return presses, so an absent-minded Return tries again
    // and discards nothing.
    EXPECT_TRUE(dynamic_cast<QPushButton*>(hidden.GetDlgItem(CMailErrorDialog::kTryAgainButton))->isDefault());
    EXPECT_TRUE(hidden.PressButton(CMailErrorDialog::kTryAgainButton));
    EXPECT_TRUE(hidden.IsEnded());
    EXPECT_EQ(hidden.Answer(), kMailTryAgain);
}

// Turns the GUI thread's event loop until done is ready; false after ten seconds.
template <typename T>
bool TurnUntil(std::future<T>& done) {
    // The steady clock does not jump when the system time is set, so the limit holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A wait of zero only polls. A blocking wait would stop the event loop that the other thread's
    // prompt needs, and neither side would get on.
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(MailErrorDialogTest, TheMailThreadsPromptIsShownOnTheGuiThread) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // Starts as false, so a script that never ran fails the final check too.
    std::atomic<bool> onGuiThread{false};
    prompts.OnModal([&](ModalDialog& modal) {
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        EXPECT_EQ(modal.Title(), "Mail Error");
        EXPECT_EQ(modal.GetFieldText(CMailErrorDialog::kMessageText), "An error occured while logging into SMTP server.");
        modal.PressButton(CMailErrorDialog::kTryAgainButton);
    });
    QtMailUi ui;
    ASSERT_TRUE(ui.CanAsk());
    // launch::async forces a thread of its own. With the default policy the call might be deferred
    // to get(), which would run it on the GUI thread, and wait_for would never report it ready.
    std::future<int> answer = std::async(std::launch::async, [&] {
        return ui.MailErrorPrompt("An error occured while logging into SMTP server.", false, true, true);
    });
    // get() below blocks, so it is reached only once the answer is there.
    ASSERT_TRUE(TurnUntil(answer));
    EXPECT_EQ(answer.get(), kMailTryAgain);
    EXPECT_TRUE(onGuiThread);
}

TEST(MailErrorDialogTest, ACancelledPromptAnswersStopWithoutWaitingForAnybody) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    QtMailUi ui;
    // The new thread may not have asked yet when the first cancel comes. The loop below therefore
    // cancels again every 20 milliseconds until the answer arrives.
    std::future<int> answer = std::async(std::launch::async, [&] {
        return ui.MailErrorPrompt("SMTP send mail failed. Delete message?", true, true, true);
    });
    // The GUI thread does not turn its loop (it is stopping the mail thread): the cancel alone ends
    // the wait.
    while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) ui.CancelPrompt();
    EXPECT_EQ(answer.get(), kMailStopSending);
    QCoreApplication::processEvents();  // the queued prompt finds itself answered and shows nothing
}

TEST(MailErrorDialogTest, NobodyToAskAnswersStop) {
    // Has to be in place before CanAsk and the prompt are called, and to live through both.
    platform::NonInteractiveScope nobody;
    QtMailUi ui;
    EXPECT_FALSE(ui.CanAsk());
    testing::internal::CaptureStderr();
    // Called directly on the test's own thread: with nobody to ask there is no dialog to wait for,
    // so the answer comes back at once.
    EXPECT_EQ(ui.MailErrorPrompt("Error occured while initializing MAPI.", false, true, true), kMailStopSending);
    // The message is not lost: the whole output is the dialog's title, the text and a line end,
    // and nothing else.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Mail Error: Error occured while initializing MAPI.\n");
}

}  // namespace
