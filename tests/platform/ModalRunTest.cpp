// Modal dialogs run through the prompt service: cancelled unopened where nobody can answer,
// worked by a script in tests.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/ModalDialog.h"
#include "platform/PromptService.h"
#include "support/ScriptedPromptService.h"

namespace {

using platform::kIdCancel;
using platform::kIdOk;

// The only control id FakeDialog accepts.
constexpr int kField = 10;

// A dialog whose OK passes only with "good" in its field, recording how it was worked.
class FakeDialog : public platform::ModalDialog {
public:
    int opens = 0;
    int endOnOpen = 0;  // a result Open ends with, 0 for none
    // Presses that were accepted, in order, including an OK that left the dialog open.
    std::vector<int> pressed;

    std::string Title() const override { return "Fake"; }
    void Open() override {
        // A repeated Open changes nothing, so opens never exceeds 1.
        if (opened_) return;
        opened_ = true;
        ++opens;
        if (endOnOpen != 0) End(endOnOpen);
    }
    // ADD_FAILURE does not stop the test, so a cancel is returned to let the caller carry on.
    int Exec() override {
        ADD_FAILURE() << "a scripted or headless run never shows the dialog";
        return kIdCancel;
    }
    bool IsEnded() const override { return ended_; }
    int Result() const override { return result_; }
    // False until Open has run, which lets a script check that the dialog was opened before it.
    bool HasControl(int id) const override { return opened_ && id == kField; }
    std::string GetFieldText(int id) const override { return id == kField ? field_ : ""; }
    bool SetFieldText(int id, std::string_view text) override {
        if (!opened_ || ended_ || id != kField) return false;
        field_ = text;
        return true;
    }
    // The return value says that the press was accepted, not that the dialog ended. With "bad" in
    // the field, OK is recorded and returns true, yet IsEnded stays false.
    bool PressButton(int id) override {
        if (!opened_ || ended_ || (id != kIdOk && id != kIdCancel)) return false;
        pressed.push_back(id);
        if (id == kIdCancel || field_ == "good") End(id);
        return true;
    }
    void Dismiss() override { End(kIdCancel); }

private:
    // The first result stands: a Dismiss after a successful OK leaves kIdOk in place.
    void End(int result) {
        if (ended_) return;
        ended_ = true;
        result_ = result;
    }
    bool opened_ = false;
    bool ended_ = false;
    int result_ = kIdCancel;
    std::string field_;
};

TEST(WindowLayerModalRunTest, HeadlessCancelsWithoutOpening) {
    platform::HeadlessPromptService headless;
    ScopedPromptService installed(headless);
    FakeDialog dialog;
    EXPECT_EQ(platform::RunModal(dialog), kIdCancel);
    EXPECT_EQ(dialog.opens, 0);
}

// No script is queued, so a dialog that got as far as the service would fail the test as
// unscripted. The scope has to cancel it before that, and the empty title list shows that it does.
TEST(WindowLayerModalRunTest, NoDialogWhileServingWithoutAUser) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    FakeDialog dialog;
    {
        platform::NonInteractiveScope serving;
        EXPECT_EQ(platform::RunModal(dialog), kIdCancel);
    }
    EXPECT_EQ(dialog.opens, 0);
    EXPECT_TRUE(prompts.ModalTitles().empty());
}

// Each RunModal takes the next script in the queue. The first script is refused once with "bad"
// and passes with "good", the second cancels, and none is left pending.
TEST(WindowLayerModalRunTest, ScriptsWorkTheDialogsInOrder) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    prompts
        .OnModal([](platform::ModalDialog& dialog) {
            EXPECT_TRUE(dialog.HasControl(kField));  // opened before the script runs
            EXPECT_TRUE(dialog.SetFieldText(kField, "bad"));
            EXPECT_TRUE(dialog.PressButton(kIdOk));
            EXPECT_FALSE(dialog.IsEnded());
            EXPECT_TRUE(dialog.SetFieldText(kField, "good"));
            EXPECT_TRUE(dialog.PressButton(kIdOk));
        })
        .OnModal([](platform::ModalDialog& dialog) { dialog.PressButton(kIdCancel); });

    FakeDialog first;
    FakeDialog second;
    EXPECT_EQ(platform::RunModal(first), kIdOk);
    EXPECT_EQ(first.pressed, (std::vector<int>{kIdOk, kIdOk}));
    EXPECT_EQ(first.GetFieldText(kField), "good");
    EXPECT_EQ(platform::RunModal(second), kIdCancel);
    EXPECT_EQ(second.pressed, std::vector<int>{kIdCancel});
    EXPECT_EQ(prompts.ModalTitles(), (std::vector<std::string>{"Fake", "Fake"}));
    EXPECT_EQ(prompts.PendingModalScripts(), 0u);
}

// The skipped script still has to count as used, because a script left over fails the test when
// prompts is destroyed.
TEST(WindowLayerModalRunTest, ADialogThatEndsAsItOpensSkipsItsScript) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    bool ran = false;
    prompts.OnModal([&](platform::ModalDialog&) { ran = true; });
    FakeDialog dialog;
    // Any nonzero number that is neither button id would do; it shows that RunModal hands back the
    // dialog's own result.
    dialog.endOnOpen = 7;
    EXPECT_EQ(platform::RunModal(dialog), 7);
    EXPECT_FALSE(ran);
}

TEST(WindowLayerModalRunTest, ADialogLeftOpenFailsAndIsDismissed) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // The script returns without pressing a button, so the dialog is still open when it finishes.
    prompts.OnModal([](platform::ModalDialog& dialog) { dialog.SetFieldText(kField, "bad"); });
    FakeDialog dialog;
    int result = 0;
    EXPECT_NONFATAL_FAILURE(result = platform::RunModal(dialog),
                            "the scripted modal dialog \"Fake\" was left open");
    EXPECT_EQ(result, kIdCancel);
    // Only End sets this, and the script never reached it, so the dialog was dismissed from
    // outside.
    EXPECT_TRUE(dialog.IsEnded());
}

TEST(WindowLayerModalRunTest, UnscriptedDialogFailsUnlessAllowedAndIsNotOpened) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    FakeDialog dialog;
    int result = 0;
    EXPECT_NONFATAL_FAILURE(result = platform::RunModal(dialog), "unscripted modal dialog \"Fake\"");
    EXPECT_EQ(result, kIdCancel);
    EXPECT_EQ(dialog.opens, 0);

    // Allowing unscripted dialogs stops the failure but not the recording, so both runs appear
    // among the unexpected titles.
    prompts.AllowUnscripted();
    EXPECT_EQ(platform::RunModal(dialog), kIdCancel);
    EXPECT_EQ(prompts.UnexpectedModalTitles().size(), 2u);
}

TEST(WindowLayerModalRunTest, UnusedScriptFailsTheTest) {
    // The inner block destroys prompts while the macro is still listening, because the leftover
    // script is reported from the destructor.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPromptService prompts;
            prompts.OnModal([](platform::ModalDialog&) {});
        },
        "1 scripted modal dialog(s) were never run");
}

}  // namespace
