/*
 * Holds the main menu as a flat list in which a pop-up's content runs from its kPopup to the
 * matching kEnd, and turns such lists into Qt menus. BuildMenuBar and BuildMenu walk a table with
 * one index and leave the content of pop-ups to FillMenu, which calls itself for nested ones and
 * returns where its caller carries on. Items are not created here: each takes its command's action
 * from CommandActions, looked up by id. Other menus sit in one map that Register fills and Find
 * reads, so a menu must be registered before it is looked up.
 */
#include "platform/qt/MenuTable.h"

#include <map>

#include <QMenu>
#include <QMenuBar>

#include "platform/qt/CommandActions.h"
#include "platform/qt/QtText.h"

namespace platform {

namespace {

using K = MenuEntryKind;

// Commands whose code belongs to the project document, the list windows and the record windows
// stand beside the application's own, so the menu keeps one shape from the first start on.
constexpr MenuEntry kMainMenu[] = {
    {K::kPopup, 0, "&File"},
    {K::kItem, 57600, "&New Project..."},
    {K::kItem, 57601, "&Open Project..."},
    {K::kItem, 57602, "&Close Project"},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32956, "&Recover Project..."},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 57607, "&Print..."},
    {K::kItem, 57606, "Print Set&up..."},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 57616, "Recent File"},
    {K::kItem, 57617, "Recent File"},
    {K::kItem, 57618, "Recent File"},
    {K::kItem, 57619, "Recent File"},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 57665, "E&xit"},
    {K::kEnd, 0, nullptr},

    {K::kPopup, 0, "&Edit"},
    {K::kItem, 57643, "&Undo"},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 57635, "Cu&t"},
    {K::kItem, 57634, "&Copy"},
    {K::kItem, 57637, "&Paste"},
    {K::kItem, 32785, "&Delete"},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32786, "Select &All"},
    {K::kSeparator, 0, nullptr},
    // The active list names these after its records ("Delete Test Config").
    {K::kItem, 32789, "&View Item"},
    {K::kItem, 32790, "&Edit Item..."},
    {K::kItem, 32787, "D&uplicate"},
    {K::kItem, 32791, "De&lete Item"},
    {K::kItem, 32788, "&Merge"},
    {K::kEnd, 0, nullptr},

    {K::kPopup, 0, "&View"},
    {K::kItem, 32820, "&Defect List"},
    {K::kItem, 32951, "Cus&tomers"},
    {K::kItem, 32821, "&Users"},
    {K::kItem, 32822, "User &Groups"},
    {K::kItem, 32823, "Test &Configurations"},
    {K::kItem, 32824, "&Filters"},
    {K::kItem, 32825, "&Reports"},
    {K::kItem, 32819, "&Workbook"},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32793, "&Go To Defect..."},
    {K::kItem, 32792, "F&ind Defects..."},
    {K::kEnd, 0, nullptr},

    {K::kPopup, 0, "&New"},
    {K::kItem, 32796, "&Defect..."},
    {K::kItem, 32952, "&Customer..."},
    {K::kItem, 32797, "&User..."},
    {K::kItem, 32798, "User &Group..."},
    {K::kItem, 32799, "&Test Configuration..."},
    {K::kItem, 32800, "&Filter..."},
    {K::kItem, 32795, "To Do Tas&k..."},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32801, "D&etail Report..."},
    {K::kItem, 32802, "Di&stribution Report..."},
    {K::kItem, 32803, "T&rend Report..."},
    {K::kItem, 32804, "&List Report..."},
    {K::kEnd, 0, nullptr},

    {K::kPopup, 0, "&Defect Actions"},
    {K::kItem, 32789, "&View Item\tAlt+Enter"},
    {K::kItem, 32790, "&Edit Item...\tAlt+E"},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32946, "&Reply to Submitter..."},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32805, "&Assign..."},
    {K::kItem, 32806, "&Estimate..."},
    {K::kItem, 32807, "&Fix..."},
    {K::kItem, 32808, "&Verify..."},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32809, "&Close..."},
    {K::kItem, 32810, "Re-&Open..."},
    {K::kItem, 32811, "&Release Notes..."},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32812, "Co&mment..."},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32813, "&New Reported By"},
    {K::kItem, 32814, "&Delete Reported By"},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32957, "Assign Defec&t Numbers"},
    {K::kItem, 32958, "Ren&umber Defects..."},
    {K::kEnd, 0, nullptr},

    {K::kPopup, 0, "&Project"},
    {K::kItem, 32777, "Project &Information..."},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32780, "&Log In..."},
    {K::kItem, 32781, "Set &Password..."},
    {K::kItem, 32815, "Active &Users..."},
    {K::kItem, 32816, "&Check for Updates"},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32779, "&Backup Project..."},
    {K::kItem, 32778, "Co&mpact Project"},
    {K::kItem, 32941, "Save Project &Template..."},
    {K::kItem, 32942, "Mer&ge Records..."},
    {K::kItem, 32955, "&Make Multi-User"},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32954, "&Attachment Settings..."},
    {K::kItem, 32961, "Defect &Numbering..."},
    {K::kPopup, 0, "&Field Names"},
    {K::kItem, 32827, "&Types..."},
    {K::kItem, 32828, "&Resolutions..."},
    {K::kItem, 32829, "&Priorities..."},
    {K::kItem, 32830, "&Severities..."},
    {K::kItem, 32831, "Pro&ducts..."},
    {K::kItem, 32832, "&Components..."},
    {K::kItem, 32833, "Re&producible Levels..."},
    {K::kItem, 32963, "D&ispositions..."},
    {K::kEnd, 0, nullptr},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32818, "Create &Release Notes..."},
    {K::kEnd, 0, nullptr},

    {K::kPopup, 0, "E&xchange"},
    {K::kItem, 32782, "&Import..."},
    {K::kItem, 32784, "&Export..."},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32783, "&Load Fennick Files..."},
    {K::kItem, 32935, "Look for &New Fennick Files"},
    {K::kItem, 32936, "C&ustomize Fennick..."},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32950, "Import &Mail Now"},
    {K::kItem, 32945, "&Send Mail..."},
    {K::kItem, 32946, "&Reply to Submitters..."},
    {K::kItem, 32962, "E-mail &Templates..."},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32947, "Pause MA&PI Mail"},
    {K::kItem, 32948, "Pause SM&TP Mail"},
    {K::kItem, 32949, "&Background Mail"},
    {K::kEnd, 0, nullptr},

    {K::kPopup, 0, "&Tools"},
    {K::kItem, 32794, "&Options..."},
    {K::kEnd, 0, nullptr},

    {K::kPopup, 0, "&Window"},
    {K::kItem, 57650, "&Cascade"},
    {K::kItem, 57651, "&Tile"},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 32776, "C&lose Window"},
    {K::kEnd, 0, nullptr},

    {K::kPopup, 0, "&Help"},
    {K::kItem, 57666, "&Contents"},
    {K::kItem, 32938, "&Getting Started"},
    {K::kItem, 32939, "&Search Help..."},
    {K::kItem, 57668, "&Using Help"},
    {K::kSeparator, 0, nullptr},
    {K::kItem, 57664, "&About Korrin Web..."},
    {K::kEnd, 0, nullptr},
};

// Adds entries[at..] to menu up to the kEnd that closes it (or the table's end); answers the
// index after what it took.
size_t FillMenu(std::span<const MenuEntry> entries, size_t at, QMenu& menu,
                CommandActions& actions) {
    while (at < entries.size()) {
        // Stepping past the entry before looking at it lets kEnd return the index after itself and
        // kPopup recurse from its first child, so no entry is handled twice.
        const MenuEntry& entry = entries[at++];
        switch (entry.kind) {
            case K::kEnd:
                return at;
            case K::kSeparator:
                menu.addSeparator();
                break;
            case K::kItem:
                // The label goes to the command, not to this menu: 32789 passes here as "&View
                // Item" under Edit and again as "&View Item\tAlt+Enter" under Defect Actions.
                actions.SetLabel(entry.id, entry.text != nullptr ? entry.text : "");
                menu.addAction(actions.Action(entry.id));
                break;
            case K::kPopup: {
                QMenu* popup = menu.addMenu(ToQString(entry.text != nullptr ? entry.text : ""));
                // The caller has watched only the menu it passed in, so each nested pop-up is
                // registered here to have its items updated as it opens.
                actions.WatchMenu(popup);
                // Resuming at the returned index keeps the nesting right: after "&Field Names" it
                // is the separator behind that pop-up's kEnd, so "Create &Release Notes..." lands
                // in "&Project" again.
                at = FillMenu(entries, at, *popup, actions);
                break;
            }
        }
    }
    // Reached when the entries run out before a kEnd: at is then the table's size, so the callers'
    // loops stop too and the open pop-ups keep what they got.
    return at;
}

// Return and Enter are two keys to Qt, the main one and the keypad's, so 32789 has a row for each;
// code that reads this table must not take an id as unique.
constexpr Accelerator kMainAccelerators[] = {
    {32789, "Alt+Return"}, {32789, "Alt+Enter"}, {32790, "Alt+E"},
    {32791, "Alt+Del"},    {32787, "Ctrl+D"},    {32788, "Ctrl+M"},
};

// The local static is built on the first call, so Register works even from another file's static
// initialiser. The map holds spans, not copies of the entries.
std::map<uint32_t, std::span<const MenuEntry>>& RegisteredMenus() {
    static std::map<uint32_t, std::span<const MenuEntry>> menus;
    return menus;
}

}  // namespace

MenuTable MenuTable::Main() { return MenuTable(kMainMenu); }

std::span<const Accelerator> MenuTable::MainAccelerators() { return kMainAccelerators; }

std::optional<MenuTable> MenuTable::Find(uint32_t id) {
    if (id == kMainMenuId) return Main();
    const auto& menus = RegisteredMenus();
    const auto found = menus.find(id);
    if (found == menus.end()) return std::nullopt;
    return MenuTable(found->second);
}

void MenuTable::Register(uint32_t id, std::span<const MenuEntry> entries) {
    // Find answers this id before it looks into the map, so an entry stored under it could never
    // be found; the call is dropped without telling the caller.
    if (id == kMainMenuId) return;
    RegisteredMenus()[id] = entries;
}

std::vector<uint32_t> MenuTable::CommandIds() const {
    std::vector<uint32_t> ids;
    for (const MenuEntry& entry : entries_) {
        if (entry.kind == K::kItem) ids.push_back(entry.id);
    }
    return ids;
}

// Only items are compared, so id 0 does not match the main menu's pop-ups and separators, which
// carry it. The result points into the entry array, not into this object, and stays valid after
// the MenuTable is gone.
const MenuEntry* MenuTable::FindItem(uint32_t id) const {
    for (const MenuEntry& entry : entries_) {
        if (entry.kind == K::kItem && entry.id == id) return &entry;
    }
    return nullptr;
}

// Keeps a stack of the pop-ups open at the current entry. For 32827 in the main menu it holds
// "&Project" and "&Field Names" when the item is met, the earlier pop-ups having been popped at
// their kEnd. The pointers are the table's own strings, null where a pop-up has no text.
std::vector<const char*> MenuTable::PathTo(uint32_t id) const {
    std::vector<const char*> open;
    for (const MenuEntry& entry : entries_) {
        switch (entry.kind) {
            case K::kPopup:
                open.push_back(entry.text);
                break;
            case K::kEnd:
                // A stray kEnd meets an empty stack, and pop_back on an empty vector is undefined.
                if (!open.empty()) open.pop_back();
                break;
            case K::kItem:
                if (entry.id == id) return open;
                break;
            case K::kSeparator:
                break;
        }
    }
    return {};
}

// Handles the top level only: FillMenu consumes a pop-up's entries together with its kEnd, so a
// kEnd seen by this loop is a stray one and is passed over. Entries are added behind whatever bar
// already holds.
void MenuTable::BuildMenuBar(QMenuBar& bar, CommandActions& actions) const {
    size_t at = 0;
    while (at < entries_.size()) {
        const MenuEntry& entry = entries_[at++];
        switch (entry.kind) {
            case K::kPopup: {
                QMenu* menu = bar.addMenu(ToQString(entry.text != nullptr ? entry.text : ""));
                actions.WatchMenu(menu);
                at = FillMenu(entries_, at, *menu, actions);
                break;
            }
            case K::kItem:
                actions.SetLabel(entry.id, entry.text != nullptr ? entry.text : "");
                bar.addAction(actions.Action(entry.id));
                break;
            case K::kSeparator:
                bar.addSeparator();
                break;
            case K::kEnd:
                break;
        }
    }
}

QMenu* MenuTable::BuildMenu(CommandActions& actions, QWidget* parent) const {
    auto* menu = new QMenu(parent);
    // FillMenu watches nested pop-ups only, so the outermost menu is watched here.
    actions.WatchMenu(menu);
    size_t at = 0;
    // A stray kEnd at the top level closes nothing; carry on after it.
    while (at < entries_.size()) at = FillMenu(entries_, at, *menu, actions);
    return menu;
}

}  // namespace platform
