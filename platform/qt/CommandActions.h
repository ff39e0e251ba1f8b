// CommandActions: one QAction per command id, shared by the menus, the tool bar and the
// pop-up menus that show the command, and kept in step with the command's update.
//
//   platform::CommandActions actions(router, &mainWindow);
//   QAction* open = actions.Action(57601);     // made on first use
//   menu->addAction(open);
//   actions.WatchMenu(menu);                   // updated each time the menu opens
//   ...
//   actions.UpdateAll();                       // after each timer tick
//
// An action is made with the command's status text as its status tip and its tool tip (the
// status text when the prompt has no tool tip); its label is the caller's (SetLabel or the menu
// table). Triggering it runs the command through the router, which refuses a command that is
// disabled by now, then updates every action, because a command changes what others may do
// (closing a project disables every project command). The update pass also runs when a watched
// menu is about to open, and whenever the owner calls Update or UpdateAll (the main window does
// after each tick).
//
// An update puts on the action: enabled or not, the check mark (the action becomes checkable
// the first time an update sets one), the text when the update sets one, and visibility.
//
// The actions belong to the parent given at construction; the router must outlive this object.
// GUI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QObject;

namespace platform {

class CommandRouter;

class CommandActions {
public:
    CommandActions(CommandRouter& router, QObject* parent);
    ~CommandActions();
    CommandActions(const CommandActions&) = delete;
    CommandActions& operator=(const CommandActions&) = delete;

    CommandRouter& Router() const { return router_; }

    // The action of id, made on first use (with the command's current state).
    QAction* Action(uint32_t id);
    // The action of id, or null when none was made.
    QAction* Find(uint32_t id) const;
    // Sets the label of id's action (making it); a text the command's update sets replaces it.
    void SetLabel(uint32_t id, std::string_view label);
    // Every id that has an action, in increasing order.
    std::vector<uint32_t> Ids() const;

    // Runs the update pass of id onto its action (nothing when it has none).
    void Update(uint32_t id);
    // Runs the update pass of every action.
    void UpdateAll();
    // Runs the update pass of the command actions among menu's own items (a submenu is
    // updated when it opens).
    void UpdateMenu(const QMenu& menu);
    // Updates menu's items each time it is about to open.
    void WatchMenu(QMenu* menu);

    // What triggering id's action does: runs it through the router, then updates every action.
    // True when the command ran.
    bool Run(uint32_t id);

private:
    void Apply(uint32_t id, QAction& action);

    CommandRouter& router_;
    QObject* parent_;
    std::map<uint32_t, QAction*> actions_;
};

}  // namespace platform
