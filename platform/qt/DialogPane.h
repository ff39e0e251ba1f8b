// CDialogPane: a panel of a child frame made from a dialog template, as the window's one pane or
// one of several. The controls are built into the pane, found by the system's ids, and told
// once, when the frame is ready, through OnInitialUpdate.
//
//   class CButtonPane : public platform::CDialogPane {
//   protected:
//       void DoDataExchange(platform::DataExchange& dx) override { dx.Text(1001, name_, 63); }
//   };
//   CButtonPane pane;                                  // a member of its frame
//   pane.CreateById(144, frame, 2, 0);                 // moves with the right edge, full height
//   frame->AttachPane(&pane);                          // frame->FindPane(144) finds it
//   frame->ShowFrame();                                // OnInitialUpdate, then shown
//
// A pane made by id carries that id as its control id; one made by name carries 0, so its
// frame's FindPane never finds it. Made with its owner frame, the pane lives in the frame's
// client area and follows the frame's size by its anchors (CAppChildFrame.h). The older form,
// a pane constructed with its template id and built by Create, is the frame's one widget.
//
// The pane's size is the template's, in pixels of the template's font, until the frame resizes
// it; a deriving pane lays its controls out again in resizeEvent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <QRect>
#include <QSize>
#include <QWidget>

#include "platform/qt/CommandTarget.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/TemplateBuilder.h"

class QPainter;

namespace platform {

class CAppChildFrame;

class CDialogPane : public QWidget, public ICommandTarget {
public:
    // A pane made later by CreateById or CreateByName.
    explicit CDialogPane(QWidget* parent = nullptr);
    // The pane of template templateId, which must exist; built by Create.
    explicit CDialogPane(int templateId, QWidget* parent = nullptr);
    ~CDialogPane() override;

    // The template the pane is built from; 0 before it has one.
    int TemplateId() const { return template_ != nullptr ? template_->id : 0; }
    // The name the pane was made by (CreateByName); empty otherwise.
    const std::string& TemplateName() const { return templateName_; }
    // The id by which the owner frame finds the pane (CAppChildFrame::FindPane): the template's
    // id when made by id, 0 when made by name.
    int ControlId() const { return controlId_; }
    int HorizontalAnchor() const { return horizontalAnchor_; }
    int VerticalAnchor() const { return verticalAnchor_; }

    // The builder of a pane constructed with its template id. Set factories here before Create.
    TemplateBuilder& Builder() { return *builder_; }
    // Makes the control of id with factory, whichever way the pane is made later.
    void SetFactory(int id, TemplateBuilder::Factory factory);

    // Builds the controls, learns its owner frame and calls OnInitialUpdate. Once.
    void Create(CAppChildFrame* owner);
    // The pane of the template named name (its "name" line), its control id 0; false, and no
    // controls, when there is no such template.
    bool CreateByName(std::string_view name, CAppChildFrame* owner, int horizontalAnchor = 0,
                      int verticalAnchor = 0);
    // The pane of template id, its control id id; false, and no controls, when there is none.
    bool CreateById(int id, CAppChildFrame* owner, int horizontalAnchor = 0,
                    int verticalAnchor = 0);
    // Builds the controls of dialog inside owner's client area (without an owner, on its own)
    // and keeps the anchors. False for a null template: the name and control id are cleared.
    // Once; a second call answers false.
    virtual bool CreateFromTemplate(const DialogTemplate* dialog, CAppChildFrame* owner,
                                    int horizontalAnchor, int verticalAnchor);
    bool IsCreated() const { return created_; }

    // Runs OnInitialUpdate once; the frame calls it for each of its panes before it first shows.
    void InitialUpdate();

    CAppChildFrame* OwnerFrame() const { return owner_; }
    CAppChildFrame* GetOwnerFrame() const { return owner_; }
    void SetOwnerFrame(CAppChildFrame* owner) { owner_ = owner; }
    // The template's size in pixels, as it was built.
    QSize PaneSize() const { return paneSize_; }
    QSize GetPaneClientSize() const { return contentsRect().size(); }
    QRect GetPaneClientRect() const { return QRect(QPoint(0, 0), GetPaneClientSize()); }
    // Paints the whole pane before returning.
    void Repaint() { repaint(); }

    const ControlMap& Controls() const { return controls_; }
    QWidget* GetDlgItem(int id) const { return controls_.Find(id); }
    template <class Widget>
    Widget* GetDlgItem(int id) const {
        return qobject_cast<Widget*>(GetDlgItem(id));
    }

    // Loads the controls from the members (save false) or saves them into the members (save
    // true), as a dialog does; false when a field refused its entry.
    bool UpdateData(bool save = true);

    // Commands the pane carries, asked by its owner frame before the frame's own; the base
    // carries none.
    bool OnCmdMsg(uint32_t id, CCmdUI* update) override;

    // A key a child control offers the pane before handling it; true when the pane took it. The
    // base takes none.
    virtual bool OnKeyDown(int key, int repeatCount, int flags, QWidget* control);
    // The owner frame became active (true) or inactive; the base does nothing.
    virtual void OnFrameActivate(bool active);

protected:
    // After the controls are built, before the pane first shows; the base loads the fields
    // (UpdateData(false)).
    virtual void OnInitialUpdate();
    // The fields of the pane; the base has none.
    virtual void DoDataExchange(DataExchange& dx);
    // Paints the pane under its controls; the base paints nothing.
    virtual void OnDraw(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    // Enter that no control took presses the pane's default button, as in a dialog box.
    void keyPressEvent(QKeyEvent* event) override;

private:
    const DialogTemplate* template_ = nullptr;
    std::optional<TemplateBuilder> builder_;
    std::map<int, TemplateBuilder::Factory> factories_;
    ControlMap controls_;
    CAppChildFrame* owner_ = nullptr;
    std::string templateName_;
    int controlId_ = 0;
    int horizontalAnchor_ = 0;
    int verticalAnchor_ = 0;
    QSize paneSize_;
    bool created_ = false;
    bool updated_ = false;
};

}  // namespace platform
