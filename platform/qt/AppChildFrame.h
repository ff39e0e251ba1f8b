// CAppChildFrame: the base of every child frame of the main window: the list windows, the record
// windows and the report windows. It is a window in the main frame's client area
// (CMdiFrame::AddChildFrame) and one step of the command chain while it is the active child.
//
// It is also what the application's registries hold: a record window registers as an
// IRecordWindow (it hears of changes to people, groups and test configurations, is repainted
// when the name order changes and destroyed when the project closes); a window that wants the
// one-second tick registers as an ITickWindow. Registering is the subclass's business: it does
// so when it is built and unregisters in its destructor, so that Destroy, which deletes the frame
// at once, takes it out of the registry inside the call.
//
//   class CDefectFrame : public platform::CAppChildFrame {
//       void OnBroadcast(BroadcastCode code, CRecord* record) override { ... }
//   };
//   auto* frame = new CDefectFrame;
//   mainFrame.AddChildFrame(frame);
//   frame->ShowFrame();
//
// Panes. The frame's dialog-template panes (CDialogPane) are attached to it once made
// (AttachPane) and found again by their template's id (FindPane); the frame does not own them.
//
// The base carries no command, ignores broadcasts and ticks. Kind: the list windows' code
// (ListWindowKind, 141 to 147 and 261) by which the project document recognises its list
// windows; 0 for any other frame.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QMdiSubWindow>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "core/services/RecordWindows.h"
#include "platform/qt/CommandTarget.h"

namespace platform {

class CDialogPane;

// Where a child frame stands and how it shows: the normal rectangle inside the client area (the
// one it returns to from maximised or minimised), and its state.
struct ChildFramePlacement {
    QRect normal;
    bool visible = true;
    bool maximized = false;
    bool minimized = false;
};

class CAppChildFrame : public QMdiSubWindow,
                       public ICommandTarget,
                       public IRecordWindow,
                       public ITickWindow {
public:
    explicit CAppChildFrame(uint32_t kind = 0, QWidget* parent = nullptr);
    ~CAppChildFrame() override;

    uint32_t Kind() const { return kind_; }

    // Shows the frame and makes it the active child. At the first show of a frame asked to
    // cascade, it moves first: see CascadePosition.
    virtual void ShowFrame();

    // Asks the frame to cascade at its first show; creators set it before ShowFrame.
    void SetCascadeOnShow(bool cascade) { cascadeOnShow_ = cascade; }
    // Where a cascading frame at topLeft in a client area of the given size goes when count
    // cascading frames were shown before it: 24 x count pixels right and down, wrapping by the
    // client's size (a remainder with the sign of the position). A client without width or height
    // (the main window minimised) moves the frame without wrapping on that side. Computed in 64
    // bits so that no count of frames overflows it.
    static QPoint CascadePosition(QPoint topLeft, QSize client, int64_t count);
    // How many cascading frames this process has shown; it never falls.
    static int64_t CascadeCount() { return cascadeCount_; }

    // The frame's state as stored between runs, and applying one.
    ChildFramePlacement Placement() const;
    void SetPlacement(const ChildFramePlacement& placement);

    // ---- Size and stored placement ----------------------------------------------------------

    // Resizes the frame to width x height within its size limits (a maximum wins over a minimum
    // that crosses it), without moving it.
    void SetFrameSize(int width, int height);
    // The smallest and largest sizes SetFrameSize allows; -1 for a side without a limit.
    void SetSizeLimits(QSize minimum, QSize maximum);
    // Stores the placement as 22 little-endian bytes under valueName of the program's key:
    // visible (32 bits), state (16 bits: 1 maximised, -1 minimised, 0 normal), then the normal
    // rectangle's left, top (0 when negative), right and bottom (32 bits each). Nothing is stored,
    // and nothing said, when the store cannot be written.
    void SaveWindowPlacement(const std::string& valueName) const;
    // Takes the stored placement of valueName: size (within the limits as they stand) and
    // position; shown when it was visible unless startHidden, else hidden. Answers the stored
    // visibility. The limits are set first either way. Without a usable value (none, shorter
    // than 22 bytes, unreadable, or a rectangle whose right or bottom edge is not past its left
    // or top): sizes the frame between the main client's size and defaultSize, puts it at
    // (0, 0), leaves its visibility and answers true.
    bool RestoreWindowPlacement(const std::string& valueName, bool startHidden, QSize defaultSize,
                                QSize minimum, QSize maximum);

    // ---- Panes and help ----------------------------------------------------------------------

    // Appends pane to the frame's panes and makes the frame its owner; null is ignored.
    void AttachPane(CDialogPane* pane);
    // The first attached pane whose control id is id; null for 0 or when no pane has it.
    CDialogPane* FindPane(int id) const;
    // The help topic of the frame; 0 (none) until set. No help file is shipped, so it only
    // records which topic the frame stands for.
    void SetHelpContext(int id) { helpContext_ = id; }
    int GetHelpContext() const { return helpContext_; }

    // IRecordWindow: the base ignores broadcasts.
    void OnBroadcast(BroadcastCode code, CRecord* record) override;
    // Whether the frame shows record; the base shows none. Record frames answer for their own.
    bool ShowsRecord(const CRecord* record) const override;
    // Repaints the frame with everything inside it before returning.
    void Repaint() override;
    // Deletes the frame now; its destructor unregisters it. Not for the frame's own event
    // handlers, which must use deleteLater instead.
    void Destroy() override;

    // ITickWindow: the base does nothing.
    void OnTimerTick() override;

    // Routes a command to the attached panes in the order they were attached, the first that
    // carries it ending the route, then to the frame's own OnFrameCommand.
    bool OnCmdMsg(uint32_t id, CCmdUI* update) override;

protected:
    // The frame's own commands, after its panes; the base carries none.
    virtual bool OnFrameCommand(uint32_t id, CCmdUI* update);

    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RememberNormal();

    uint32_t kind_;
    QRect normal_;
    QSize minimum_{-1, -1};
    QSize maximum_{-1, -1};
    std::vector<CDialogPane*> panes_;
    int helpContext_ = 0;
    bool cascadeOnShow_ = false;
    bool cascaded_ = false;
    // GUI thread only, like every frame.
    static int64_t cascadeCount_;
};

}  // namespace platform
