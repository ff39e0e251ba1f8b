// CEditMailTemplatesDialog (dialog 269, "Edit E-Mail Templates"): the six notification templates
// in kind order, each with its description, and Edit, which opens the template editor on the
// selected one and stores it on OK (SaveMailTemplate). Cancel in the editor stores nothing, so a
// project that never confirmed an edit keeps no 'etmp' record. Help context 279 (no help file).
//
//   CEditMailTemplatesDialog dialog;
//   dialog.document = &document;
//   dialog.DoModal();
#pragma once

#include "platform/qt/Dialog.h"

class CDBDoc;

class CEditMailTemplatesDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 269;
    static constexpr int kTemplates = 1379;
    static constexpr int kEdit = 1380;
    static constexpr int kDescription = 1381;

    explicit CEditMailTemplatesDialog(QWidget* parent = nullptr);

    CDBDoc* document = nullptr;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void EditSelected();
};
