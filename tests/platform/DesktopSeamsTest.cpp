// The small desktop seams: the modifier keys, the sounds, and the file dialogs of the prompt
// service, with the doubles that later tests install.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

#include "fakes/FakeKeyState.h"
#include "fakes/FakeSoundSink.h"
#include "platform/KeyState.h"
#include "platform/PromptService.h"
#include "platform/Sound.h"
#include "support/ScriptedPromptService.h"

namespace {

using platform::FileDialog;
using platform::FileDialogKind;
using platform::PromptAnswer;

// One reading of all three modifier keys, so that a check can also show that the others are up.
struct Keys {
    bool control, shift, alt;
};

Keys KeysNow() {
    return {platform::IsControlKeyDown(), platform::IsShiftKeyDown(), platform::IsAltKeyDown()};
}

// Sends standard error into a file for its lifetime; Text() reads what was written so far.
class StderrCapture {
public:
    // The duplicate in saved_ keeps the real standard error reachable; it has to be taken before
    // dup2 points the descriptor at the temporary file.
    StderrCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
        // Text buffered before the capture goes to the old destination, not into the file.
        fflush(stderr);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        // Flushing comes first, so that text still pending lands in the capture and not on the
        // restored standard error.
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        std::fclose(file_);
    }
    std::string Text() const {
        // Whatever stdio still buffers is not in the file yet and would be missing from the
        // answer.
        fflush(stderr);
        std::string text;
        char buffer[256];
        // The position is kept here and handed to pread, which leaves the file offset alone.
        // Standard error is a duplicate of this descriptor and shares that offset, so reading with
        // lseek and read would move the place where the next message lands.
        for (off_t at = 0;;) {
            const ssize_t got = pread(fileno(file_), buffer, sizeof buffer, at);
            if (got <= 0) return text;
            text.append(buffer, static_cast<size_t>(got));
            at += got;
        }
    }

private:
    FILE* file_;
    int saved_;
};

// A dialog with its fields filled in. Tests call it again for the expected values, so what reached
// the service is compared with a fresh copy.
FileDialog SaveDialog() {
    FileDialog dialog;
    dialog.kind = FileDialogKind::Save;
    dialog.title = "Save Recovered Database As";
    dialog.defaultExtension = ".knr";
    dialog.filters = {{"Project Files (*.knr)", "*.knr"}, {"All Files (*.*)", "*.*"}};
    dialog.suggestedName = "/p/Proj (fixed).knr";
    dialog.warnOverwrite = true;
    return dialog;
}

// A service that shows its own boxes and has no file dialogs of its own.
class BoxesOnly : public platform::PromptService {
public:
    PromptAnswer Show(const platform::Prompt&) override { return PromptAnswer::Ok; }
};

TEST(DesktopSeamsTest, NoKeyIsHeldUntilAKeyStateSaysSo) {
    const Keys none = KeysNow();
    EXPECT_FALSE(none.control || none.shift || none.alt);
    {
        // A fake becomes the current key state when it is constructed and hands back to the one
        // before it when it is destroyed, so the nested blocks decide who answers.
        fakes::FakeKeyState outer;
        outer.control = true;
        Keys keys = KeysNow();
        EXPECT_TRUE(keys.control);
        EXPECT_FALSE(keys.shift || keys.alt);
        {
            fakes::FakeKeyState inner;
            inner.shift = inner.alt = true;
            keys = KeysNow();
            // The inner state replaces the outer one and is not merged with it: outer still holds
            // control down here.
            EXPECT_FALSE(keys.control);
            EXPECT_TRUE(keys.shift && keys.alt);
        }
        // The outer one is current again, and still answers as it is set now.
        outer.alt = true;
        keys = KeysNow();
        EXPECT_TRUE(keys.control && keys.alt);
        EXPECT_FALSE(keys.shift);

        // With no key state installed, no key counts as held, even though outer still has control
        // and alt set. Outer is put back before its block ends.
        platform::SetKeyState(nullptr);
        EXPECT_FALSE(platform::IsControlKeyDown());
        platform::SetKeyState(&outer);
    }
    const Keys after = KeysNow();
    EXPECT_FALSE(after.control || after.shift || after.alt);
}

TEST(DesktopSeamsTest, SoundsGoToTheCurrentSinkAndAreSilentWithout) {
    platform::PlaySoundResource(201);  // nobody to play it: nothing happens
    {
        fakes::FakeSoundSink outer;
        platform::PlaySoundResource(201);
        {
            // Only the innermost sink hears a sound: 128 goes to inner alone, and outer gets the
            // 201 played before this block and the one after it.
            fakes::FakeSoundSink inner;
            platform::PlaySoundResource(128);
            EXPECT_EQ(inner.played, std::vector<int>{128});
        }
        platform::PlaySoundResource(201);
        EXPECT_EQ(outer.played, (std::vector<int>{201, 201}));
    }
    // The sinks are gone; a sound now must not reach them.
    platform::PlaySoundResource(201);
}

TEST(DesktopSeamsTest, AFileDialogReachesTheServiceWholeAndAnswersItsPath) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // The answers are used up in order, one for each dialog, and an empty path plays the part of
    // Cancel.
    prompts.ExpectFile("/q/chosen.knr").ExpectFile("");

    EXPECT_EQ(platform::ChooseFile(SaveDialog()), "/q/chosen.knr");
    FileDialog open;
    open.title = "Open";
    open.filters = {{"All Files (*.*)", "*.*"}};
    EXPECT_EQ(platform::ChooseFile(open), "");  // Cancel

    const auto shown = prompts.FileDialogs();
    ASSERT_EQ(shown.size(), 2u);
    const FileDialog expected = SaveDialog();
    EXPECT_EQ(shown[0].kind, FileDialogKind::Save);
    EXPECT_EQ(shown[0].title, expected.title);
    EXPECT_EQ(shown[0].defaultExtension, ".knr");
    ASSERT_EQ(shown[0].filters.size(), 2u);
    EXPECT_EQ(shown[0].filters[1].name, "All Files (*.*)");
    EXPECT_EQ(shown[0].filters[1].pattern, "*.*");
    EXPECT_EQ(shown[0].suggestedName, expected.suggestedName);
    EXPECT_TRUE(shown[0].warnOverwrite);
    // The second dialog set only a title and filters, so these two checks pin the defaults: Open,
    // with no overwrite warning.
    EXPECT_EQ(shown[1].kind, FileDialogKind::Open);
    EXPECT_FALSE(shown[1].warnOverwrite);
    EXPECT_TRUE(prompts.UnexpectedFileDialogs().empty());
    EXPECT_TRUE(prompts.Shown().empty());  // file answers and box answers do not mix
}

TEST(DesktopSeamsTest, InsideTheScopeAFileDialogIsObservedAndCancelled) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    prompts.ExpectFile("/q/kept.knr");
    {
        platform::NonInteractiveScope scope;
        EXPECT_EQ(platform::ChooseFile(SaveDialog()), "");
    }
    // A dialog cancelled by the scope is kept in a list of its own, apart from those that were
    // really put to the service.
    ASSERT_EQ(prompts.ObservedFileDialogs().size(), 1u);
    EXPECT_EQ(prompts.ObservedFileDialogs()[0].title, "Save Recovered Database As");
    EXPECT_TRUE(prompts.FileDialogs().empty());
    // The scripted answer was not spent on the dialog nobody saw.
    EXPECT_EQ(platform::ChooseFile(SaveDialog()), "/q/kept.knr");
}

TEST(DesktopSeamsTest, AnUnscriptedFileDialogCancelsAndFailsTheTestUnlessAllowed) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // The starting value shows that the call did return and assign an empty path, and did not
    // merely leave the variable alone.
    std::string answer = "untouched";
    // The service records a test failure itself; the macro catches it and checks its text, so this
    // test can pass.
    EXPECT_NONFATAL_FAILURE(answer = platform::ChooseFile(SaveDialog()),
                            "unscripted file dialog \"Save Recovered Database As\"");
    EXPECT_EQ(answer, "");
    prompts.AllowUnscripted();
    EXPECT_EQ(platform::ChooseFile(SaveDialog()), "");
    // Allowing unscripted dialogs silences the failure but not the record, so both calls are
    // counted.
    EXPECT_EQ(prompts.UnexpectedFileDialogs().size(), 2u);
    EXPECT_TRUE(prompts.Unexpected().empty());

    // The complaint about unused answers comes when the service is destroyed, so its whole life
    // has to lie inside the statement the macro watches.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPromptService unused;
            unused.ExpectFile("/q/never.knr");
        },
        "1 scripted file answer(s) were never used");
}

TEST(DesktopSeamsTest, WithoutFileDialogsTheLineIsWrittenAndTheDialogCancelled) {
    BoxesOnly boxes;
    platform::HeadlessPromptService headless;
    StderrCapture captured;
    {
        ScopedPromptService installed(boxes);
        EXPECT_EQ(platform::ChooseFile(SaveDialog()), "");
    }
    {
        ScopedPromptService installed(headless);
        EXPECT_EQ(platform::ChooseFile(SaveDialog()), "");
        platform::NonInteractiveScope scope;
        FileDialog open;
        open.title = "Open";
        EXPECT_EQ(platform::ChooseFile(open), "");
    }
    // One line for each call, in the form title, colon, suggested name: the service without file
    // dialogs, the headless one, and the headless one inside the scope. The last dialog suggests
    // no name, so its line ends after the colon and blank.
    EXPECT_EQ(captured.Text(),
              "Save Recovered Database As: /p/Proj (fixed).knr\n"
              "Save Recovered Database As: /p/Proj (fixed).knr\n"
              "Open: \n");
}

TEST(DesktopSeamsTest, CanPromptOnlyWithAnInteractiveServiceOutsideTheScope) {
    // The process starts headless: nobody to ask.
    EXPECT_FALSE(platform::CanPrompt());

    BoxesOnly boxes;
    {
        ScopedPromptService installed(boxes);
        EXPECT_TRUE(platform::CanPrompt());  // a service of the window layer shows its boxes
    }
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    EXPECT_TRUE(platform::CanPrompt());
    {
        platform::NonInteractiveScope scope;
        EXPECT_FALSE(platform::CanPrompt());
        // It starts as false, so a true value can only come from the other thread's answer; join
        // makes it ready to read.
        bool otherThread = false;
        std::thread other([&] { otherThread = platform::CanPrompt(); });
        other.join();
        EXPECT_TRUE(otherThread);  // the scope is this thread's
    }
    // Being interactive is asked of the installed service at each call, so a change shows at once
    // without installing it again.
    prompts.SetInteractive(false);
    EXPECT_FALSE(platform::CanPrompt());
    prompts.SetInteractive(true);
    EXPECT_TRUE(platform::CanPrompt());
}

}  // namespace
