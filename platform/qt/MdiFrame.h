// CMdiFrame: the main window's frame: a QMainWindow whose centre is a QMdiArea holding the child
// frames (CAppChildFrame.h), with the menu, the tool bar and a status bar whose first pane shows
// the message text. It owns the command chain of its menus and buttons:
//
//   platform::CMdiFrame frame;
//   frame.SetApplicationTarget(&application);       // the chain: active child, frame, application
//   frame.LoadMenu(platform::MenuTable::Main());
//   frame.LoadToolBar(platform::Resources::kMainToolBar);
//   frame.SetPlacement({false, QRect(10, 20, 600, 400)});   // shows the frame
//   frame.SetStatusText("Loading Project...");       // on the screen before this returns
//   ...
//   frame.UpdateCommands();                          // after each timer tick
//
// Status text. Long operations run on the GUI thread, so no paint event is handled until they
// end: SetStatusText repaints the message pane inside the call. A status tip shown while a menu
// item is highlighted covers the pane for that time; setting a text takes the tip away.
//
// Commands. Every menu item and tool-bar button is its command's action (CommandActions.h): a
// menu updates its items as it opens, every action is updated after each command, and the owner
// calls UpdateCommands after each tick. The frame itself carries Exit (close the frame),
// Cascade and Tile (of the child frames, enabled while there is one). A subclass that carries
// more overrides OnCmdMsg and calls this one for what it does not carry.
//
// Placement. Placement answers the normal rectangle (the one the frame returns to from
// maximised) and whether it is maximised now, which is what is stored between runs; a stored
// rectangle that lies on no screen is moved onto the primary screen when it is applied.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <QKeyCombination>
#include <QMainWindow>
#include <QRect>

#include "platform/qt/CommandActions.h"
#include "platform/qt/CommandRouter.h"
#include "platform/qt/CommandTarget.h"
#include "platform/qt/MenuTable.h"

class QLabel;
class QMdiArea;
class QStatusBar;
class QToolBar;

namespace platform {

class CAppChildFrame;

// Where a frame stands when it is not maximised, and whether it is maximised.
struct FramePlacement {
    bool maximized = false;
    QRect normal;
};

class CMdiFrame : public QMainWindow, public ICommandTarget {
public:
    explicit CMdiFrame(QWidget* parent = nullptr);
    ~CMdiFrame() override;

    QMdiArea& MdiArea() const { return *mdiArea_; }

    // ---- Commands --------------------------------------------------------------------------

    CommandRouter& Router() { return router_; }
    CommandActions& Actions() { return *actions_; }
    // The last step of the chain, after the frame; null takes it out. It must outlive the frame
    // or be taken out first.
    void SetApplicationTarget(ICommandTarget* application);
    // Builds the menu bar from menu (replacing any built before).
    void LoadMenu(const MenuTable& menu);
    // Makes the keys run their commands wherever the focus is in the frame, before any menu
    // mnemonic or control sees them (Alt+E edits the active list's item rather than opening the
    // Edit menu), and shows them beside the commands' menu items. Replaces any loaded before.
    void LoadAccelerators(std::span<const Accelerator> accelerators);
    // Builds the tool bar from the tool-bar resource id; false for an id that is no tool bar.
    bool LoadToolBar(int id);
    // The tool bar LoadToolBar built, or null.
    QToolBar* ToolBar() const { return toolBar_; }
    // Runs the update of every command's action.
    void UpdateCommands();

    // Exit, Cascade and Tile.
    bool OnCmdMsg(uint32_t id, CCmdUI* update) override;

    // ---- Status bar ------------------------------------------------------------------------

    // Replaces the message pane's text and paints it before returning; an empty text clears it.
    void SetStatusText(std::string_view text);
    std::string StatusText() const;
    QLabel& MessagePane() const { return *messagePane_; }
    // Makes bar the frame's status bar (the frame owns it), with the message pane as its first,
    // stretching pane; the bar's own panes go after it.
    void InstallStatusBar(QStatusBar* bar);

    // ---- Child frames ----------------------------------------------------------------------

    // Puts child into the client area (the area owns it from now on); it shows when its
    // ShowFrame is called.
    void AddChildFrame(CAppChildFrame* child);
    // The child frame that is active, or was last while another window is active; null when
    // there is none.
    CAppChildFrame* ActiveChildFrame() const;
    // Every child frame, the topmost first.
    std::vector<CAppChildFrame*> ChildFrames() const;

    // ---- Placement -------------------------------------------------------------------------

    FramePlacement Placement() const;
    // Moves and sizes the frame to placement.normal (moved onto the primary screen when it lies
    // on none), then shows it maximised or not. An empty rectangle keeps the frame's geometry.
    void SetPlacement(const FramePlacement& placement);
    // rect unchanged when it shares a point with a screen's available area; else moved to the
    // primary screen's top left corner, cut to that screen's size.
    static QRect OntoScreen(const QRect& rect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMdiArea* mdiArea_;
    std::vector<std::pair<QKeyCombination, uint32_t>> accelerators_;
    QLabel* messagePane_;
    QToolBar* toolBar_ = nullptr;
    CommandRouter router_;
    std::unique_ptr<CommandActions> actions_;
    ICommandTarget* application_ = nullptr;
};

}  // namespace platform
