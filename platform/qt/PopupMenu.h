// Pop-up menus (a list's column menu, a window's right-click menu) built from a menu table. The
// items are the same command actions as the main menu's, so they route, update and refuse
// disabled commands in the same way; the menu is updated before it shows.
//
//   QMenu* menu = platform::ShowPopupMenu(platform::MenuTable(kColumnMenu), actions, list,
//                                         QCursor::pos());
//
// The menu deletes itself once it closes. GUI thread only.
#pragma once

class QMenu;
class QPoint;
class QWidget;

namespace platform {

class CommandActions;
class MenuTable;

// Builds menu as one pop-up owned by owner and opens it at globalPos without waiting; answers
// the menu, which lives until it closes.
QMenu* ShowPopupMenu(const MenuTable& menu, CommandActions& actions, QWidget* owner,
                     const QPoint& globalPos);

}  // namespace platform
