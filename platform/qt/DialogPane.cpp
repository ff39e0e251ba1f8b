#include "platform/qt/DialogPane.h"

#include <cstdlib>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>

#include "platform/qt/AppChildFrame.h"

namespace platform {

namespace {

const DialogTemplate& TemplateOf(int id) {
    const DialogTemplate* found = FindDialogTemplate(id);
    if (found == nullptr) std::abort();  // a pane without its template is a fault of the program
    return *found;
}

}  // namespace

CDialogPane::CDialogPane(QWidget* parent) : QWidget(parent) {}

CDialogPane::CDialogPane(int templateId, QWidget* parent)
    : QWidget(parent), template_(&TemplateOf(templateId)), controlId_(templateId) {
    builder_.emplace(*template_);
}

CDialogPane::~CDialogPane() = default;

void CDialogPane::SetFactory(int id, TemplateBuilder::Factory factory) {
    factories_[id] = factory;
    if (builder_) builder_->SetFactory(id, std::move(factory));
}

void CDialogPane::Create(CAppChildFrame* owner) {
    if (created_) return;
    created_ = true;
    owner_ = owner;
    controls_ = builder_->Build(*this);
    paneSize_ = size();
    InitialUpdate();
}

bool CDialogPane::CreateByName(std::string_view name, CAppChildFrame* owner,
                               int horizontalAnchor, int verticalAnchor) {
    templateName_ = std::string(name);
    controlId_ = 0;
    owner_ = owner;
    return CreateFromTemplate(FindDialogTemplate(name), owner, horizontalAnchor, verticalAnchor);
}

bool CDialogPane::CreateById(int id, CAppChildFrame* owner, int horizontalAnchor,
                             int verticalAnchor) {
    controlId_ = id;
    templateName_.clear();
    owner_ = owner;
    return CreateFromTemplate(FindDialogTemplate(id), owner, horizontalAnchor, verticalAnchor);
}

bool CDialogPane::CreateFromTemplate(const DialogTemplate* dialog, CAppChildFrame* owner,
                                     int horizontalAnchor, int verticalAnchor) {
    if (dialog == nullptr || created_) {
        if (dialog == nullptr) {
            templateName_.clear();
            controlId_ = 0;
        }
        return false;
    }
    created_ = true;
    template_ = dialog;
    if (!builder_ || &builder_->Template() != dialog) {
        builder_.emplace(*dialog);
        for (const auto& [id, factory] : factories_) builder_->SetFactory(id, factory);
    }
    if (owner != nullptr) setParent(owner->ClientArea());
    controls_ = builder_->Build(*this);
    paneSize_ = size();
    horizontalAnchor_ = horizontalAnchor;
    verticalAnchor_ = verticalAnchor;
    return true;
}

void CDialogPane::InitialUpdate() {
    if (updated_) return;
    updated_ = true;
    OnInitialUpdate();
}

bool CDialogPane::UpdateData(bool save) {
    DataExchange dx(controls_, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

void CDialogPane::OnInitialUpdate() { UpdateData(false); }

void CDialogPane::DoDataExchange(DataExchange&) {}

void CDialogPane::OnDraw(QPainter&) {}

void CDialogPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OnDraw(painter);
}

void CDialogPane::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && builder_) {
        // A pane is no dialog, so Qt presses no default button for it; the template's default
        // style still promises one. The template is asked, not the button: outside a dialog Qt
        // takes a button's default flag away for good once the button has had the focus and
        // lost it, as tabbing across the form does. A pane without one (a page) leaves Enter to
        // the pane it stands in.
        for (const DialogControl& control : builder_->Template().controls) {
            if ((control.style & kStyleDefault) == 0) continue;
            auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(control.id));
            if (button != nullptr && button->isVisibleTo(this) && button->isEnabled()) {
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

bool CDialogPane::OnCmdMsg(uint32_t, CCmdUI*) { return false; }

bool CDialogPane::OnKeyDown(int, int, int, QWidget*) { return false; }

void CDialogPane::OnFrameActivate(bool) {}

}  // namespace platform
