#include "platform/qt/DialogPane.h"

#include <cstdlib>

namespace platform {

namespace {

const DialogTemplate& TemplateOf(int id) {
    const DialogTemplate* found = FindDialogTemplate(id);
    if (found == nullptr) std::abort();  // a pane without its template is a fault of the program
    return *found;
}

}  // namespace

CDialogPane::CDialogPane(int templateId, QWidget* parent)
    : QWidget(parent), template_(TemplateOf(templateId)), builder_(template_) {}

CDialogPane::~CDialogPane() = default;

void CDialogPane::Create(CAppChildFrame* owner) {
    if (created_) return;
    created_ = true;
    owner_ = owner;
    controls_ = builder_.Build(*this);
    paneSize_ = size();
    OnInitialUpdate();
}

void CDialogPane::OnInitialUpdate() {}

bool CDialogPane::OnCmdMsg(uint32_t, CCmdUI*) { return false; }

}  // namespace platform
