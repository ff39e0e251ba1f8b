// MenuTable: a menu as data, the way a menu resource holds it: pop-ups with their items and
// separators, each item a command id and its label ('&' before the mnemonic, "&&" for an "&").
// The builder turns a table into Qt menus whose items are the commands' shared actions
// (CommandActions.h), so an item is enabled, checked and labelled by its command's update, and
// each pop-up is updated as it opens.
//
//   platform::MenuTable::Main().BuildMenuBar(*window.menuBar(), actions);
//   QMenu* popup = platform::MenuTable(kListColumnMenu).BuildMenu(actions, window);
//
// Menus are found by their resource id (Find): the main menu and every menu a window registers
// (a list's header and row menus), so that a window names its menus by id as data and opens them
// with ShowPopupMenu (PopupMenu.h). The main window's accelerators are data here as well.
//
// Every command of the main menu is there from the start, also those whose code comes later:
// nothing carries those yet, so they show disabled (CommandRouter.h) until it does.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

namespace platform {

class CommandActions;

enum class MenuEntryKind : uint8_t {
    kPopup,      // opens a pop-up whose entries follow up to its kEnd
    kItem,       // a command
    kSeparator,
    kEnd,        // closes the innermost open pop-up
};

struct MenuEntry {
    MenuEntryKind kind;
    uint32_t id;       // items only
    const char* text;  // pop-ups and items; UTF-8
};

// The commands of the main menu (the frame's menu 132) that the program's own code names.
namespace menu_command {
constexpr uint32_t kFileNew = 57600;
constexpr uint32_t kFileOpen = 57601;
constexpr uint32_t kFileClose = 57602;
constexpr uint32_t kPrintSetup = 57606;
constexpr uint32_t kPrint = 57607;
constexpr uint32_t kFirstRecentFile = 57616;  // the recent files are 57616 to 57619
constexpr uint32_t kWindowCascade = 57650;
constexpr uint32_t kWindowTile = 57651;
constexpr uint32_t kAppAbout = 57664;
constexpr uint32_t kAppExit = 57665;
}  // namespace menu_command

// A key of the main window that runs a command wherever the focus is inside the window.
struct Accelerator {
    uint32_t id;
    const char* keys;  // as QKeySequence reads them ("Alt+E")
};

class MenuTable {
public:
    static constexpr uint32_t kMainMenuId = 132;

    // A table over entries, which must outlive it. Pop-ups nest to any depth; an unclosed
    // pop-up ends with the table, a stray kEnd is ignored.
    explicit MenuTable(std::span<const MenuEntry> entries) : entries_(entries) {}

    // The main window's menu.
    static MenuTable Main();
    // The main window's accelerators: Alt+Enter views the active list's item (32789), Alt+E
    // edits it (32790), Alt+Del deletes the selected items (32791), Ctrl+D duplicates them (32787)
    // and Ctrl+M merges or transfers them (32788).
    static std::span<const Accelerator> MainAccelerators();

    // The menu of resource id: the main menu (132) or one registered; nothing for another id.
    static std::optional<MenuTable> Find(uint32_t id);
    // Makes entries the menu of resource id for Find; entries must outlive the program's use of
    // it (a constant table). A later registration of an id replaces it; the main menu's id is
    // refused.
    static void Register(uint32_t id, std::span<const MenuEntry> entries);

    std::span<const MenuEntry> Entries() const { return entries_; }
    // The command ids of every item, in table order (an id listed twice comes twice).
    std::vector<uint32_t> CommandIds() const;
    // The first item of command id, or null.
    const MenuEntry* FindItem(uint32_t id) const;
    // The labels of the pop-ups that lead to the first item of id, outermost first; empty when
    // the table has no such item or it stands at the top level.
    std::vector<const char*> PathTo(uint32_t id) const;

    // Fills bar with one menu per top-level pop-up (top-level items become items of the bar).
    // Item labels go to the actions through CommandActions::SetLabel.
    void BuildMenuBar(QMenuBar& bar, CommandActions& actions) const;
    // One pop-up menu holding the whole table, owned by parent.
    QMenu* BuildMenu(CommandActions& actions, QWidget* parent) const;

private:
    std::span<const MenuEntry> entries_;
};

}  // namespace platform
