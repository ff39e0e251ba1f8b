// CAppChildFrame: the base of every child frame of the main window: the list windows, the record
// windows and the report windows. It is a window in the main frame's client area
// (CMdiFrame::AddChildFrame) and one step of the command chain while it is the active child.
//
//   class CDefectFrame : public platform::CAppChildFrame {
//       void OnBroadcast(int32_t code, void* data) override { ... }
//       void OnClose() override { if (AskToSave()) CloseFrame(); }
//   };
//   auto* frame = new CDefectFrame;
//   mainFrame.AddChildFrame(frame);
//   frame->ShowFrame();
//
// The frame knows nothing of records or of the application's registries: a window that hears
// of changed records is a CRecordWindowFrame (ui/framework/RecordWindowFrame.h), which registers
// itself and passes the notices on to OnBroadcast, the one entry through which the project
// document, the frame's panes and other windows send their integer codes.
//
// Panes. The frame's dialog-template panes (CDialogPane) are attached to it once made
// (AttachPane), found again by their control id (FindPane) and offered every command before the
// frame; the frame does not own them. Panes made by CreateById or CreateByName live in the
// frame's client area (ClientArea) and follow its size by their anchors: horizontally 0 stretches
// with the right edge, 2 moves with it, anything else stays; vertically 0 stretches with the
// bottom edge, 4 moves with it, anything else stays. The first size only records where the panes
// stand, and coming back from minimised moves nothing.
//
// Closing. The close button and the Close Window command (32776) reach OnClose, which a frame
// overrides to ask or save first; the base closes at once. CloseFrame writes 0 through the open
// flag, forgets the flag and lets go of the panes, and deletes the frame once control returns to
// the event loop. RunModal runs a frame until it is closed.
//
// Help. A frame keeps its help topic (SetHelpContext); no help file is shipped, so the context
// help command (57670) is disabled while a frame is active.
//
// Kind: the list windows' code (ListWindowKind, 141 to 147 and 261) by which the project document
// recognises its list windows; 0 for any other frame.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QMdiSubWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "platform/qt/CommandTarget.h"

class QEventLoop;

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

class CAppChildFrame : public QMdiSubWindow, public ICommandTarget {
public:
    explicit CAppChildFrame(uint32_t kind = 0, QWidget* parent = nullptr);
    ~CAppChildFrame() override;

    uint32_t Kind() const { return kind_; }

    // Shows the frame and its panes and makes it the active child; writes 1 through the open
    // flag. At the first show of a frame asked to cascade, it moves first: see CascadePosition.
    virtual void ShowFrame();

    // ---- Open flag and closing ---------------------------------------------------------------

    // The flag of whoever made the frame: ShowFrame writes 1 through it, CloseFrame 0. Null for
    // none; the caller keeps it alive while the frame holds it.
    void SetOpenFlagPtr(int32_t* flag) { openFlag_ = flag; }
    int32_t* GetOpenFlagPtr() const { return openFlag_; }
    // Set while the frame runs under RunModal.
    void SetModal(int32_t modal) { modal_ = modal; }
    int32_t GetModal() const { return modal_; }
    // The user's close (the close button or 32776). The base closes the frame; a frame that
    // must ask or save first overrides it and calls CloseFrame when it may go.
    virtual void OnClose();
    // Writes 0 through the open flag and forgets it, lets go of the panes, ends a RunModal and
    // deletes the frame once control is back in the event loop. A second call does nothing.
    void CloseFrame();
    bool IsClosed() const { return closed_; }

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

    // ---- Broadcasts ----------------------------------------------------------------------------

    // The one entry of integer-coded notices from the document, the frame's panes and other
    // windows; data is the code's own. The base ignores them.
    virtual void OnBroadcast(int32_t code, void* data);

    // The frame's state as stored between runs, and applying one.
    ChildFramePlacement Placement() const;
    void SetPlacement(const ChildFramePlacement& placement);

    // ---- Size and stored placement ----------------------------------------------------------

    // Resizes the frame to width x height within its size limits (a maximum wins over a minimum
    // that crosses it), without moving it.
    void SetFrameSize(int width, int height);
    // The smallest and largest sizes SetFrameSize and the user's dragging allow; -1 for a side
    // without a limit. Where the two cross the maximum wins.
    void SetSizeLimits(QSize minimum, QSize maximum);
    QSize MinimumLimit() const { return minimum_; }
    QSize MaximumLimit() const { return maximum_; }
    // Stores the placement as 22 little-endian bytes under valueName of the program's key:
    // visible (32 bits), state (16 bits: 1 maximised, -1 minimised, 0 normal), then the normal
    // rectangle's left, top (0 when negative), right and bottom (32 bits each). Nothing is stored,
    // and nothing said, when the store cannot be written.
    void SaveWindowPlacement(const std::string& valueName) const;
    // Takes the stored placement of valueName: size (within the limits as they stand) and
    // position; shown when it was visible unless startHidden, else hidden. Answers the stored
    // visibility. A frame put back where it stood does not cascade at its first show: it comes
    // back where it was closed. The limits are set first either way. Without a usable value
    // (none, shorter than 22 bytes, unreadable, or a rectangle whose right or bottom edge is not
    // past its left or top): sizes the frame between the main client's size and defaultSize,
    // puts it at (0, 0), leaves its visibility and answers true.
    bool RestoreWindowPlacement(const std::string& valueName, bool startHidden, QSize defaultSize,
                                QSize minimum, QSize maximum);

    // ---- Panes and help ----------------------------------------------------------------------

    // Appends pane to the frame's panes and makes the frame its owner; null and a pane attached
    // already are ignored.
    void AttachPane(CDialogPane* pane);
    const std::vector<CDialogPane*>& Panes() const { return panes_; }
    // The widget the frame's anchored panes live in; made, and set as the frame's widget, at the
    // first call when the frame has no widget yet.
    QWidget* ClientArea();
    // The size handling of the client area: type 0 restored, 1 minimised, 2 maximised. Minimised,
    // or restored from minimised, only records the type; otherwise every pane moves by the
    // change since the last size by its anchors, once a last size is known, and the size is
    // recorded. Called as the client area changes size and state.
    void OnSize(int type, QSize client);
    // Whether the frame is the active child (as its last activation said).
    bool IsActive() const { return active_; }
    // The first attached pane whose control id is id; null for 0 or when no pane has it.
    CDialogPane* FindPane(int id) const;
    // The help topic of the frame; 0 (none) until set. No help file is shipped, so it only
    // records which topic the frame stands for.
    void SetHelpContext(int id) { helpContext_ = id; }
    int GetHelpContext() const { return helpContext_; }

    // Repaints the frame with everything inside it before returning.
    virtual void Repaint();
    // Deletes the frame now. Not for the frame's own event handlers, which close it instead.
    virtual void Destroy();

    // Routes a command to the attached panes in the order they were attached, the first that
    // carries it ending the route, then to the frame's own OnFrameCommand; then Close Window
    // (32776, OnClose) and the context help (57670, always disabled).
    bool OnCmdMsg(uint32_t id, CCmdUI* update) override;

protected:
    // The frame's own commands, after its panes; the base carries none.
    virtual bool OnFrameCommand(uint32_t id, CCmdUI* update);

    // Told to every pane as the frame becomes active or inactive.
    virtual void OnFrameActivate(bool active);

    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend int RunModal(CAppChildFrame& frame);
    friend void CloseModalFrames();
    void RememberNormal();
    int SizeType() const;

    uint32_t kind_;
    QRect normal_;
    QSize minimum_{-1, -1};
    QSize maximum_{-1, -1};
    std::vector<CDialogPane*> panes_;
    int helpContext_ = 0;
    int32_t* openFlag_ = nullptr;
    int32_t modal_ = 0;
    QEventLoop* modalLoop_ = nullptr;
    bool closed_ = false;
    QPointer<QWidget> clientArea_;
    QSize lastClient_{0, 0};
    int lastSizeType_ = 0;
    bool active_ = false;
    bool cascadeOnShow_ = false;
    bool cascaded_ = false;
    // GUI thread only, like every frame.
    static int64_t cascadeCount_;
};

// Runs frame until it is closed: shows it, marks it modal and turns a nested event loop until
// its open flag clears; other windows go on working meanwhile. A quit of the application or the
// orderly shutdown (CloseModalFrames) closes the frame through OnClose, its prompts answered
// safely, and the quit goes on. Where nobody can answer (no interactive prompt service) the frame
// is closed at once. The frame is gone (deleted later) when this returns; answers 0.
int RunModal(CAppChildFrame& frame);
// Closes every frame RunModal runs, through OnClose with prompts answered safely, so that the
// nested loops end; for the program's orderly shutdown.
void CloseModalFrames();

}  // namespace platform
