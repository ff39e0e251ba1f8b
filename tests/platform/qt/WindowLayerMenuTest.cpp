// The main menu as data, and the menus built from it.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "platform/qt/CommandActions.h"
#include "platform/qt/CommandRouter.h"
#include "platform/qt/CommandTable.h"
#include "platform/qt/CommandTarget.h"
#include "platform/qt/MenuTable.h"
#include "platform/qt/PopupMenu.h"

namespace {

using platform::CCmdUI;
using platform::CommandActions;
using platform::CommandMap;
using platform::CommandRouter;
using platform::MenuEntry;
using platform::MenuEntryKind;
using platform::MenuTable;

// The application's commands and the main frame's help commands.
constexpr uint32_t kApplicationCommands[] = {57601, 57600, 57602, 32956, 32794, 57664,
                                             57606, 32946, 32947, 32948, 32949};
// Shares 57664 with the list above. That does no harm, as both lists are only looked up in the set
// of menu ids.
constexpr uint32_t kHelpCommands[] = {57666, 57668, 32938, 32939, 57664};

TEST(WindowLayerMenuTest, TheMainMenuHoldsEveryApplicationAndHelpCommandOnce) {
    const MenuTable menu = MenuTable::Main();
    const std::vector<uint32_t> ids = menu.CommandIds();
    const std::set<uint32_t> unique(ids.begin(), ids.end());
    // A set drops repeats, so equal sizes mean that no id occurs twice. Ids 5, 7, 5 would give 2
    // against 3.
    EXPECT_EQ(unique.size(), ids.size()) << "a command listed twice";
    for (uint32_t id : kApplicationCommands) EXPECT_TRUE(unique.count(id)) << id;
    for (uint32_t id : kHelpCommands) EXPECT_TRUE(unique.count(id)) << id;
    // The project document's, list windows' and record windows' commands are there too.
    for (uint32_t id : {32777u, 32779u, 32820u, 32796u, 32782u, 32827u, 57634u}) {
        EXPECT_TRUE(unique.count(id)) << id;
    }
}

TEST(WindowLayerMenuTest, ItemsSitInTheirPopups) {
    const MenuTable menu = MenuTable::Main();
    // Copies the names into strings, so that the comparisons below go by content and not by the
    // address of a literal.
    auto path = [&](uint32_t id) {
        std::vector<std::string> names;
        for (const char* name : menu.PathTo(id)) names.emplace_back(name);
        return names;
    };
    EXPECT_EQ(path(57601), (std::vector<std::string>{"&File"}));
    EXPECT_EQ(path(57616), (std::vector<std::string>{"&File"}));
    // The path names the pop-ups from the outermost inwards and leaves out the item itself. An id
    // that is in no pop-up gives an empty path.
    EXPECT_EQ(path(32827), (std::vector<std::string>{"&Project", "&Field Names"}));
    EXPECT_EQ(path(57664), (std::vector<std::string>{"&Help"}));
    EXPECT_TRUE(path(12345).empty());
    ASSERT_NE(menu.FindItem(32947), nullptr);
    EXPECT_STREQ(menu.FindItem(32947)->text, "Pause MA&PI Mail");
}

TEST(WindowLayerMenuTest, TheBuiltMenuBarShowsOnlyCarriedCommandsEnabled) {
    // Before the application carries anything: no project commands, no help; the application
    // carries Open and, with no project, a disabled Close.
    CommandMap application;
    application.Add(57601, nullptr);
    // The third argument decides the state on each update. The command is carried and yet
    // disabled, unlike 57600, which is disabled because no target carries it.
    application.Add(57602, nullptr, [](CCmdUI& ui) { ui.Enable(false); });
    CommandRouter router;
    router.SetTargets({&application});
    QWidget window;
    CommandActions actions(router, &window);
    QMenuBar bar(&window);
    // No separate update follows, so the enabled states checked below must already be right when
    // the menus have been built.
    MenuTable::Main().BuildMenuBar(bar, actions);

    ASSERT_FALSE(bar.actions().isEmpty());
    QMenu* file = bar.actions().front()->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(bar.actions().front()->text(), "&File");
    // An item that nobody carries keeps its place in the menu, and it is the same action that its
    // id finds.
    EXPECT_EQ(file->actions().front(), actions.Find(57600));

    EXPECT_TRUE(actions.Find(57601)->isEnabled());
    EXPECT_EQ(actions.Find(57601)->text(), "&Open Project...");
    EXPECT_FALSE(actions.Find(57602)->isEnabled());
    for (uint32_t id : {57666u, 57668u, 32938u, 32939u, 32794u, 32777u}) {
        // Checked first because a command that is not carried must still have an action: it is
        // shown disabled, not left out.
        ASSERT_NE(actions.Find(id), nullptr) << id;
        EXPECT_FALSE(actions.Find(id)->isEnabled()) << id;
    }
    // Nested pop-ups are built too, with the prompts as status tips.
    ASSERT_NE(actions.Find(32827), nullptr);
    EXPECT_EQ(actions.Find(57602)->statusTip(), "Close the active project file");
}

TEST(WindowLayerMenuTest, ATableClosesItsPopupsAndBuildsNestedMenus) {
    // The end entry closes only "&More"; the top level ends with the array. The top level thus
    // gets 601, a separator, "&More" and 603, four items, while 602 goes into the nested menu.
    constexpr MenuEntry kEntries[] = {
        {MenuEntryKind::kItem, 601, "&Insert Column"},
        {MenuEntryKind::kSeparator, 0, nullptr},
        {MenuEntryKind::kPopup, 0, "&More"},
        {MenuEntryKind::kItem, 602, "&Name"},
        {MenuEntryKind::kEnd, 0, nullptr},
        {MenuEntryKind::kItem, 603, "&Owner"},
    };
    CommandMap target;
    int ran = 0;
    target.Add(602, [&] { ++ran; });
    CommandRouter router;
    router.SetTargets({&target});
    QWidget window;
    CommandActions actions(router, &window);
    // The call returns while the menu is open, so its items can be examined and triggered from
    // here.
    QMenu* popup = platform::ShowPopupMenu(MenuTable(kEntries), actions, &window, QPoint(5, 5));
    ASSERT_NE(popup, nullptr);
    const QList<QAction*> items = popup->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], actions.Find(601));
    EXPECT_TRUE(items[1]->isSeparator());
    ASSERT_NE(items[2]->menu(), nullptr);
    EXPECT_EQ(items[2]->menu()->actions().front(), actions.Find(602));
    EXPECT_EQ(items[3], actions.Find(603));  // after the pop-up closed, back at the top level
    // No target carries 601, so it is disabled, whereas 602 in the nested menu has a handler.
    EXPECT_FALSE(actions.Find(601)->isEnabled());

    // Triggering the action takes the path of a user's choice: through the router to the target
    // that carries the command.
    actions.Find(602)->trigger();
    EXPECT_EQ(ran, 1);
    popup->close();
}

}  // namespace
