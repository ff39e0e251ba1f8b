/*
 * Builds a pop-up from a menu table, updates its items before it shows, and opens it without
 * blocking, so the caller holds the menu while it is still up.
 */
#include "platform/qt/PopupMenu.h"

#include <QMenu>
#include <QPoint>

#include "platform/qt/CommandActions.h"
#include "platform/qt/MenuTable.h"

namespace platform {

QMenu* ShowPopupMenu(const MenuTable& menu, CommandActions& actions, QWidget* owner,
                     const QPoint& globalPos) {
    QMenu* popup = menu.BuildMenu(actions, owner);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    actions.UpdateMenu(*popup);
    popup->popup(globalPos);
    return popup;
}

}  // namespace platform
