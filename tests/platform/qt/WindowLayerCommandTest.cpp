// Commands: prompts from the string table, the routing chain, and the actions that menus and
// tool bars share.
#include <cstdint>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/qt/CommandActions.h"
#include "platform/qt/CommandRouter.h"
#include "platform/qt/CommandTable.h"
#include "platform/qt/CommandTarget.h"
#include "QStringPrinter.h"

namespace {

using platform::CCmdUI;
using platform::CommandActions;
using platform::CommandMap;
using platform::CommandRouter;
using platform::CommandTable;
using platform::ICommandTarget;

// Follows commands by number, from their prompts through the targets that carry them to the
// actions that show them. CommandRouter asks its targets in order, first with a CCmdUI to learn
// the state and then, if the command is enabled, without one to run it; the first target that
// carries the id ends the walk. CommandActions keeps one QAction per id and refreshes it from the
// router. The fixtures share a log or local flags with the handlers, so a test can see who was
// asked and what ran.
struct PromptCase {
    uint32_t id;
    const char* statusText;
    const char* toolTip;
};

TEST(WindowLayerCommandTest, PromptsSplitIntoStatusTextAndToolTip) {
    // An empty tool tip means the prompt has a status text only; the last row has neither part.
    const PromptCase cases[] = {
        {57601, "Open an existing project file", "Open"},
        {57600, "Create a new project file", "New"},
        {57602, "Close the active project file", "Close"},
        {32956, "Recover a corrupt project file", "Recover Project"},
        {32794, "Changes program and project file options", ""},
        {57606, "Change the printer and printing options", "Print Setup"},
        {32946, "Sends a reply to the submitters of the selected defect", ""},
        {32947, "Pauses and resumes sending mail via MAPI", ""},
        {32948, "Pauses and resumes sending mail via SMTP", ""},
        {32949, "Toggles between sending mail in background or immediately", ""},
        {57666, "Displays the table of contents for the online documentation", "Help Contents"},
        {57668, "Displays instructions about how to use help", "Help"},
        {32938, "Displays introduction information in the online help", "Getting Started"},
        {32939, "Locates a topic in the online help", "Search Help"},
        {57670, "Display help for current task or command", "Help"},
        {57669, "Display help for clicked on buttons, menus and windows", "Help"},
        {57671, "", ""},  // the default help command has no prompt
    };
    for (const PromptCase& c : cases) {
        // Adds the command number to any failure inside the loop.
        SCOPED_TRACE(c.id);
        const platform::CommandPrompt prompt = CommandTable::Prompt(c.id);
        EXPECT_EQ(prompt.statusText, c.statusText);
        EXPECT_EQ(prompt.toolTip, c.toolTip);
    }
    EXPECT_EQ(CommandTable::ToolTip(57664), "About");
}

// A target that logs what reaches it; carries the commands it is given, with a fixed state.
class LoggingTarget : public ICommandTarget {
public:
    // The log is held by reference and must outlive the target. Sharing one log between targets
    // records the order in which they were asked.
    LoggingTarget(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

    CommandMap commands;

    bool OnCmdMsg(uint32_t id, CCmdUI* update) override {
        // Written before the command is looked up, so a target that does not carry the id leaves a
        // line too. A null update means run: "child run 500" against "child update 500".
        log_.push_back(name_ + (update != nullptr ? " update " : " run ") + std::to_string(id));
        return commands.OnCmdMsg(id, update);
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// The application's place in the chain: the open project's document first, then itself.
class ApplicationTarget : public LoggingTarget {
public:
    using LoggingTarget::LoggingTarget;
    ICommandTarget* document = nullptr;

    bool OnCmdMsg(uint32_t id, CCmdUI* update) override {
        // Once the document carries the command the application neither sees it nor logs it. The
        // result says whether anyone carried it, and the router's walk depends on that.
        if (document != nullptr && document->OnCmdMsg(id, update)) return true;
        return LoggingTarget::OnCmdMsg(id, update);
    }
};

class WindowLayerRouterTest : public testing::Test {
protected:
    WindowLayerRouterTest() {
        application.document = &document;
        // The step is a function, asked on each walk, so a test can change activeChild later
        // without telling the router. Null means no child is open and the step is skipped.
        router.SetChildFrameStep([this]() -> ICommandTarget* { return activeChild; });
        // The document is not a target of its own here; it is reached only through the
        // application.
        router.SetTargets({&frame, &application});
    }

    // Has to stay above the targets, which take a reference to it when they are constructed.
    std::vector<std::string> log;
    LoggingTarget child{"child", log};
    LoggingTarget frame{"frame", log};
    LoggingTarget document{"document", log};
    ApplicationTarget application{"application", log};
    ICommandTarget* activeChild = nullptr;
    CommandRouter router;
};

TEST_F(WindowLayerRouterTest, TheChainRunsChildFrameApplicationWithTheDocumentFirst) {
    activeChild = &child;
    int ranBy = 0;
    application.commands.Add(500, [&] { ranBy = 1; });
    document.commands.Add(500, [&] { ranBy = 2; });

    EXPECT_TRUE(router.Execute(500));
    EXPECT_EQ(ranBy, 2);
    // Execute walks the chain twice, once for the state and once to run. Both walks end at the
    // document, so the application has no line although it carries 500 as well.
    const std::vector<std::string> expected = {
        "child update 500", "frame update 500", "document update 500",
        "child run 500",    "frame run 500",    "document run 500",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(WindowLayerRouterTest, TheFirstStepThatCarriesACommandDecidesItsState) {
    activeChild = &child;
    child.commands.Add(7, nullptr, [](CCmdUI& ui) { ui.SetText("child's"); });
    application.commands.Add(7, nullptr, [](CCmdUI& ui) { ui.Enable(false); });
    frame.commands.Add(8, nullptr, [](CCmdUI& ui) { ui.SetCheck(1); });

    const CCmdUI seven = router.Update(7);
    // A state starts out enabled and the child's update only sets a text. The application's
    // Enable(false) is never reached.
    EXPECT_TRUE(seven.IsEnabled());
    EXPECT_EQ(seven.Text(), "child's");
    const CCmdUI eight = router.Update(8);
    EXPECT_TRUE(eight.IsChecked());

    activeChild = nullptr;  // asked anew: now the application decides
    EXPECT_FALSE(router.Update(7).IsEnabled());
}

TEST_F(WindowLayerRouterTest, ACommandNobodyCarriesIsDisabledAndDoesNotRun) {
    EXPECT_FALSE(router.IsCarried(32794));
    EXPECT_FALSE(router.Update(32794).IsEnabled());
    // The two queries above have logged their own update lines; from here on the log is Execute's
    // alone.
    log.clear();
    EXPECT_FALSE(router.Execute(32794));
    for (const std::string& line : log) EXPECT_EQ(line.find(" run "), std::string::npos) << line;
}

TEST_F(WindowLayerRouterTest, ADisabledCommandNeverRuns) {
    bool open = false;
    int closes = 0;
    // Both lambdas hold the locals by reference, so the update reads the flag as it is at the
    // moment of asking.
    application.commands.Add(57602, [&] { ++closes; }, [&](CCmdUI& ui) { ui.Enable(open); });

    EXPECT_FALSE(router.Execute(57602));
    EXPECT_EQ(closes, 0);
    open = true;
    // Nothing tells the router that the flag changed: Execute asks for the state anew each time.
    EXPECT_TRUE(router.Execute(57602));
    EXPECT_EQ(closes, 1);
}

TEST_F(WindowLayerRouterTest, ACommandWithoutUpdateIsEnabledAndANullHandlerRunsNothing) {
    application.commands.Add(57601, nullptr);
    const CCmdUI state = router.Update(57601);
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_FALSE(state.IsCheckable());
    EXPECT_FALSE(state.Text().has_value());
    // True means that a target carried the command, not that any code ran.
    EXPECT_TRUE(router.Execute(57601));
}

TEST_F(WindowLayerRouterTest, ATargetTakenOutDuringACommandIsNotAskedAgain) {
    // The child closes itself in its own command: the walk goes on over its snapshot, and the
    // next command no longer sees it.
    activeChild = &child;
    child.commands.Add(32776, [&] { activeChild = nullptr; });
    EXPECT_TRUE(router.Execute(32776));
    // Only the child carries this id, so with the child gone nobody does.
    EXPECT_FALSE(router.IsCarried(32776));
}

// Actions: what the menus and buttons show follows the updates.
class WindowLayerActionTest : public testing::Test {
protected:
    WindowLayerActionTest() { router.SetTargets({&application}); }

    CommandMap application;
    CommandRouter router;
    QWidget owner;
    // Takes the router and the owner, so it is declared after both; members are destroyed in
    // reverse order, and it therefore goes first.
    CommandActions actions{router, &owner};
};

TEST_F(WindowLayerActionTest, AnActionCarriesThePromptAndTheCommandsState) {
    // Added before the action is asked for, because an action takes its state when it is made.
    application.Add(57601, nullptr);
    QAction* open = actions.Action(57601);
    EXPECT_EQ(actions.Action(57601), open);  // one action per id
    EXPECT_EQ(open->statusTip(), "Open an existing project file");
    EXPECT_EQ(open->toolTip(), "Open");
    EXPECT_TRUE(open->isEnabled());

    QAction* options = actions.Action(32794);  // nobody carries it yet
    EXPECT_FALSE(options->isEnabled());
    // The prompt has no tool tip part, so the action shows the status text in its place.
    EXPECT_EQ(options->toolTip(), "Changes program and project file options");
}

TEST_F(WindowLayerActionTest, AMenuUpdatesItsItemsAsItOpens) {
    int messages = 0;
    bool paused = true;
    application.Add(32947, nullptr, [&](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(paused ? 1 : 0);
        ui.SetText("Pause MA&PI Mail - " + std::to_string(messages) + " msgs");
    });
    QMenu menu;
    actions.SetLabel(32947, "Pause MA&PI Mail");
    menu.addAction(actions.Action(32947));
    // Ties the update to the menu's aboutToShow signal. The test emits that signal itself, so no
    // menu has to open on screen.
    actions.WatchMenu(&menu);
    QAction* pause = actions.Find(32947);
    // The text set by the update replaces the label given with SetLabel.
    EXPECT_EQ(pause->text(), "Pause MA&PI Mail - 0 msgs");  // made with its state

    messages = 3;
    paused = false;
    EXPECT_EQ(pause->text(), "Pause MA&PI Mail - 0 msgs");  // nothing updates it until ...
    emit menu.aboutToShow();                                 // ... the menu opens
    EXPECT_EQ(pause->text(), "Pause MA&PI Mail - 3 msgs");
    // SetCheck(0) still makes the item checkable, just not checked; an update that never calls
    // SetCheck leaves it not checkable.
    EXPECT_TRUE(pause->isCheckable());
    EXPECT_FALSE(pause->isChecked());
}

TEST_F(WindowLayerActionTest, EveryActionIsUpdatedAfterACommand) {
    bool open = false;
    application.Add(57601, [&] { open = true; });
    application.Add(57602, [&] { open = false; }, [&](CCmdUI& ui) { ui.Enable(open); });
    QAction* openAction = actions.Action(57601);
    QAction* closeAction = actions.Action(57602);
    EXPECT_FALSE(closeAction->isEnabled());

    // Running a command refreshes the other actions too: this handler only sets a flag, yet the
    // close action becomes enabled.
    openAction->trigger();
    EXPECT_TRUE(open);
    EXPECT_TRUE(closeAction->isEnabled());
    // QAction ignores trigger() while disabled, so this step works only because the previous
    // command updated the close action.
    closeAction->trigger();
    EXPECT_FALSE(closeAction->isEnabled());
}

TEST_F(WindowLayerActionTest, AStaleEnabledActionDoesNotRunADisabledCommand) {
    bool open = true;
    int closes = 0;
    application.Add(57602, [&] { ++closes; }, [&](CCmdUI& ui) { ui.Enable(open); });
    QAction* closeAction = actions.Action(57602);
    ASSERT_TRUE(closeAction->isEnabled());

    open = false;  // the project closed behind the menu's back (a tick, another station)
    // The action still counts as enabled, as no update ran since the flag changed. Run therefore
    // asks for the state again and refuses.
    EXPECT_FALSE(actions.Run(57602));
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(closeAction->isEnabled());  // and the action shows it now
}

TEST_F(WindowLayerActionTest, AHiddenItemComesBackWhenItsUpdateShowsIt) {
    bool listed = false;
    application.Add(57617, nullptr, [&](CCmdUI& ui) { ui.Show(listed); });
    QAction* recent = actions.Action(57617);
    EXPECT_FALSE(recent->isVisible());
    listed = true;
    // Hidden actions must be asked as well, or an item once hidden would never come back.
    actions.UpdateAll();
    EXPECT_TRUE(recent->isVisible());
}

}  // namespace
