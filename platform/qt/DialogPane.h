// CDialogPane: a panel of a child frame made from a dialog template, as the window's one pane or
// one of several. The controls are built into the pane, found by the system's ids, and told
// once, when the frame is ready, through OnInitialUpdate.
//
//   class CTextPane : public platform::CDialogPane {
//   public:
//       CTextPane() : CDialogPane(195) {}
//       void OnInitialUpdate() override { ... bind controls ... }
//   };
//   auto* pane = new CTextPane;
//   pane->Create(frame);                 // built, sized to its template
//   frame->setWidget(pane);
//   frame->AttachPane(pane);             // frame->FindPane(195) finds it
//
// The pane's size is the template's, in pixels of the template's font, until the frame resizes
// it; a deriving pane lays its controls out again in resizeEvent.
#pragma once

#include <QSize>
#include <QWidget>

#include "platform/qt/CommandTarget.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/TemplateBuilder.h"

namespace platform {

class CAppChildFrame;

class CDialogPane : public QWidget, public ICommandTarget {
public:
    // The pane of template templateId, which must exist.
    explicit CDialogPane(int templateId, QWidget* parent = nullptr);
    ~CDialogPane() override;

    int TemplateId() const { return template_.id; }
    // The id by which the owner frame finds the pane (CAppChildFrame::FindPane): its template's.
    int ControlId() const { return template_.id; }
    // Set factories here before Create.
    TemplateBuilder& Builder() { return builder_; }

    // Builds the controls, learns its owner frame and calls OnInitialUpdate. Once.
    void Create(CAppChildFrame* owner);
    CAppChildFrame* OwnerFrame() const { return owner_; }
    void SetOwnerFrame(CAppChildFrame* owner) { owner_ = owner; }
    // The template's size in pixels.
    QSize PaneSize() const { return paneSize_; }

    const ControlMap& Controls() const { return controls_; }
    QWidget* GetDlgItem(int id) const { return controls_.Find(id); }
    template <class Widget>
    Widget* GetDlgItem(int id) const {
        return qobject_cast<Widget*>(GetDlgItem(id));
    }

    // Commands the pane carries, asked by its owner frame before the frame's own; the base
    // carries none.
    bool OnCmdMsg(uint32_t id, CCmdUI* update) override;

protected:
    // After the controls are built; the base does nothing.
    virtual void OnInitialUpdate();

private:
    const DialogTemplate& template_;
    TemplateBuilder builder_;
    ControlMap controls_;
    CAppChildFrame* owner_ = nullptr;
    QSize paneSize_;
    bool created_ = false;
};

}  // namespace platform
