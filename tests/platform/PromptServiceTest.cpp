/*
 * Checks how questions, alerts and file dialogs travel from the platform functions to the
 * installed prompt service, and how they are answered when nobody is there to do so. Most tests
 * install a scripted service for their own duration, queue its answers before asking, and then
 * read back what it recorded. Prompts made inside a non-interactive scope get the headless answer
 * and are recorded as observed; those made outside it are recorded as shown. The installed service
 * is shared by the whole process, while the scope counts only for its own thread. A scripted
 * service is declared before the object that installs it, so it outlives the installation.
 */
#include "platform/PromptService.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/ScriptedPromptService.h"

namespace {

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

// The expected answer for each set of buttons when nobody can reply: Cancel where there is one,
// otherwise No or Abort, and Ok only where it stands alone. The order of the rows matters, as a
// later test expects YesNo at index 2.
const struct {
    PromptButtons buttons;
    PromptAnswer headless;
} kHeadlessAnswers[] = {
    {PromptButtons::Ok, PromptAnswer::Ok},
    {PromptButtons::OkCancel, PromptAnswer::Cancel},
    {PromptButtons::YesNo, PromptAnswer::No},
    {PromptButtons::YesNoCancel, PromptAnswer::Cancel},
    {PromptButtons::RetryCancel, PromptAnswer::Cancel},
    {PromptButtons::AbortRetryIgnore, PromptAnswer::Abort},
};

// Reads everything from fd until end of file.
std::string Drain(int fd) {
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any data arrives; that is no end of file, so it
        // is tried again.
        if (got < 0 && errno == EINTR) continue;
        // A read error ends the loop as end of file does, and returns what was collected so far.
        if (got <= 0) return text;
        text.append(buffer, static_cast<size_t>(got));
    }
}

TEST(PromptServiceTest, HeadlessAnswersWithStandardInputClosed) {
    // The child closes standard input, sends standard error into a pipe and asks every kind of
    // question through the default service, even with the default answer pointing elsewhere.
    // It reports each answer as one byte on another pipe.
    int answers[2];
    int errors[2];
    ASSERT_EQ(pipe(answers), 0);
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child keeps only the write ends, so the parent holds the only read ends.
        close(answers[0]);
        close(errors[0]);
        close(STDIN_FILENO);
        dup2(errors[1], STDERR_FILENO);
        close(errors[1]);
        for (const auto& c : kHeadlessAnswers) {
            // The default is Yes even for button sets that have no Yes, such as OkCancel, so an
            // answer taken from the default would show up as wrong.
            const PromptAnswer answer = platform::Ask("Overwrite?", "Korrin Web",
                                                      PromptIcon::Question, c.buttons,
                                                      PromptAnswer::Yes);
            // Each answer travels as its enum value in one char and is cast back by the parent, so
            // the values have to fit in a char.
            const char byte = static_cast<char>(answer);
            if (write(answers[1], &byte, 1) != 1) _exit(1);
        }
        platform::Alert("Disk full", "Korrin Web");
        // _exit ends the child here, without running the exit handlers or the remaining tests
        // copied from the parent by fork.
        _exit(0);
    }
    // The parent has to close its own write ends, or Drain would never see end of file.
    close(answers[1]);
    close(errors[1]);
    // The pipes are read one after the other. This works because the child writes only a few short
    // lines to standard error, which fit in the pipe's buffer; with much more, the child would
    // block there while the parent waits for the answers to end.
    const std::string answered = Drain(answers[0]);
    const std::string written = Drain(errors[0]);
    close(answers[0]);
    close(errors[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // An ASSERT, because the loop below uses the number of answers as its bound when indexing the
    // table.
    ASSERT_EQ(answered.size(), std::size(kHeadlessAnswers));
    std::string expectedErrors;
    for (size_t i = 0; i < answered.size(); ++i) {
        EXPECT_EQ(static_cast<PromptAnswer>(answered[i]), kHeadlessAnswers[i].headless) << i;
        // Each question leaves one "title: text" line, so six of them come before the line of the
        // alert.
        expectedErrors += "Korrin Web: Overwrite?\n";
    }
    EXPECT_EQ(written, expectedErrors + "Korrin Web: Disk full\n");
}

TEST(PromptServiceTest, HeadlessAnswerTable) {
    for (const auto& c : kHeadlessAnswers) {
        EXPECT_EQ(platform::HeadlessAnswer(c.buttons), c.headless);
    }
}

TEST(PromptServiceTest, OutsideTheScopeTheServiceAnswers) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // The alert uses up a scripted answer too, hence the Ok after the Yes.
    prompts.Expect(PromptAnswer::Yes).Expect(PromptAnswer::Ok);

    EXPECT_FALSE(platform::IsNonInteractive());
    EXPECT_EQ(platform::Ask("Delete the defect?", "Korrin Web", PromptIcon::Question,
                            PromptButtons::YesNo, PromptAnswer::No),
              PromptAnswer::Yes);
    platform::Alert("Saved", "Title");

    const auto shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Delete the defect?");
    EXPECT_EQ(shown[0].title, "Korrin Web");
    EXPECT_EQ(shown[0].icon, PromptIcon::Question);
    EXPECT_EQ(shown[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(shown[0].defaultAnswer, PromptAnswer::No);
    EXPECT_EQ(shown[1].icon, PromptIcon::Warning);  // the alert's default icon
    EXPECT_EQ(shown[1].buttons, PromptButtons::Ok);
    // Observed holds only the prompts made inside a non-interactive scope.
    EXPECT_TRUE(prompts.Observed().empty());
}

TEST(PromptServiceTest, InsideTheScopePromptsAreObservedAndAnsweredHeadless) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    {
        platform::NonInteractiveScope scope;
        EXPECT_TRUE(platform::IsNonInteractive());
        for (const auto& c : kHeadlessAnswers) {
            // Retry is a real button in the RetryCancel row, and still the headless Cancel is
            // returned.
            EXPECT_EQ(platform::Ask("The file is busy.", "Korrin Web", PromptIcon::Warning,
                                    c.buttons, PromptAnswer::Retry),
                      c.headless);
        }
        platform::Alert("Access denied", "Korrin Web", PromptIcon::Error);
    }
    EXPECT_TRUE(prompts.Shown().empty());
    const auto observed = prompts.Observed();
    // Six questions and the alert make seven entries.
    ASSERT_EQ(observed.size(), std::size(kHeadlessAnswers) + 1);
    EXPECT_EQ(observed[0].text, "The file is busy.");
    EXPECT_EQ(observed[2].buttons, PromptButtons::YesNo);
    EXPECT_EQ(observed.back().text, "Access denied");
    EXPECT_EQ(observed.back().icon, PromptIcon::Error);
}

TEST(PromptServiceTest, ScopesNestAndBelongToTheirThread) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    {
        platform::NonInteractiveScope outer;
        {
            platform::NonInteractiveScope inner;
            EXPECT_TRUE(platform::IsNonInteractive());
        }
        EXPECT_TRUE(platform::IsNonInteractive());  // the outer scope still holds

        bool otherThreadInteractive = false;
        // The thread starts while the outer scope is alive, yet has none of its own. Joining it
        // before the flag is read keeps the two threads from racing.
        std::thread other([&] { otherThreadInteractive = !platform::IsNonInteractive(); });
        other.join();
        EXPECT_TRUE(otherThreadInteractive);

        EXPECT_EQ(platform::Ask("q", "t", PromptIcon::Question, PromptButtons::YesNoCancel,
                                PromptAnswer::Yes),
                  PromptAnswer::Cancel);
    }
    EXPECT_FALSE(platform::IsNonInteractive());
    prompts.Expect(PromptAnswer::Yes);
    EXPECT_EQ(platform::Ask("q", "t", PromptIcon::Question, PromptButtons::YesNoCancel,
                            PromptAnswer::No),
              PromptAnswer::Yes);
    // The Ask inside the scope was observed and the one after it was shown, one entry each.
    EXPECT_EQ(prompts.Observed().size(), 1u);
    EXPECT_EQ(prompts.Shown().size(), 1u);
}

TEST(PromptServiceTest, InstallingRestoresThePreviousService) {
    platform::PromptService& original = platform::CurrentPromptService();
    ScriptedPromptService outer;
    {
        ScopedPromptService installOuter(outer);
        ScriptedPromptService inner;
        {
            ScopedPromptService installInner(inner);
            EXPECT_EQ(&platform::CurrentPromptService(), &inner);
        }
        EXPECT_EQ(&platform::CurrentPromptService(), &outer);
    }
    EXPECT_EQ(&platform::CurrentPromptService(), &original);

    // With outer installed first, the null pointer has a service to replace; passing null brings
    // back a headless service.
    platform::SetPromptService(&outer);
    platform::SetPromptService(nullptr);
    EXPECT_NE(dynamic_cast<platform::HeadlessPromptService*>(&platform::CurrentPromptService()),
              nullptr);
}

TEST(PromptServiceTest, UnscriptedPromptFailsTheTestUnlessAllowed) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // Starts at a value other than the expected one, so the Cancel below must come from Ask.
    PromptAnswer answer = PromptAnswer::Ok;
    EXPECT_NONFATAL_FAILURE(answer = platform::Ask("Retry?", "t", PromptIcon::Warning,
                                                   PromptButtons::RetryCancel, PromptAnswer::Retry),
                            "unscripted prompt \"t: Retry?\"");
    EXPECT_EQ(answer, PromptAnswer::Cancel);

    // From here on an unscripted prompt gets the headless answer without failing the test, but is
    // still listed as unexpected.
    prompts.AllowUnscripted();
    EXPECT_EQ(platform::Ask("Go on?", "t", PromptIcon::Question, PromptButtons::YesNo,
                            PromptAnswer::Yes),
              PromptAnswer::No);
    const auto unexpected = prompts.Unexpected();
    ASSERT_EQ(unexpected.size(), 2u);
    EXPECT_EQ(unexpected[0].text, "Retry?");
    EXPECT_EQ(unexpected[1].text, "Go on?");
    EXPECT_EQ(prompts.Shown().size(), 2u);
}

TEST(PromptServiceTest, UnusedScriptedAnswerFailsTheTest) {
    // The block ends the life of prompts inside the macro, where the failure from its destructor
    // can be caught.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPromptService prompts;
            prompts.Expect(PromptAnswer::Yes);
        },
        "1 scripted prompt answer(s) were never used");
}

}  // namespace

namespace {

// A service that has only the one-file dialog, answering a fixed path.
class OneFileService : public platform::PromptService {
public:
    PromptAnswer Show(const platform::Prompt&) override { return PromptAnswer::Ok; }
    std::string ChooseFile(const platform::FileDialog&) override { return answer; }
    std::string answer;
};

}  // namespace

TEST(PromptServiceTest, SeveralFilesComeFromTheServiceAndNoneInsideTheScope) {
    OneFileService one;
    platform::FileDialog dialog;
    dialog.title = "Fennick Files to Import";
    one.answer = "/in/a.fnk";
    // The service overrides only ChooseFile, so the inherited ChooseFiles has to build its list
    // from that single path.
    EXPECT_EQ(one.ChooseFiles(dialog), std::vector<std::string>{"/in/a.fnk"});
    one.answer.clear();
    // An empty path means that nothing was chosen, and gives an empty list, not a list holding one
    // empty string.
    EXPECT_TRUE(one.ChooseFiles(dialog).empty());

    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // One scripted answer carries several paths, separated by line breaks.
    prompts.ExpectFile("/in/a.fnk\n/in/b.fnk");
    EXPECT_EQ(platform::ChooseFiles(dialog), (std::vector<std::string>{"/in/a.fnk", "/in/b.fnk"}));
    {
        platform::NonInteractiveScope headless;
        EXPECT_TRUE(platform::ChooseFiles(dialog).empty());
    }
    // Only the dialog asked for inside the scope is observed; the one answered by the script is
    // not counted.
    ASSERT_EQ(prompts.ObservedFileDialogs().size(), 1u);
    EXPECT_EQ(prompts.ObservedFileDialogs()[0].title, "Fennick Files to Import");
}
