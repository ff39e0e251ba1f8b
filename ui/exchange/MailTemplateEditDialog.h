// CMailTemplateEditDialog (dialog 270): one e-mail template's subject and body. The caller sets
// the caption and the two texts (with CR LF line ends, as edits show them) and reads them back
// after OK. Help context 279 (no help file).
#pragma once

#include <string>

#include "platform/qt/Dialog.h"

class CMailTemplateEditDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 270;
    static constexpr int kSubject = 1383;
    static constexpr int kBody = 1382;

    explicit CMailTemplateEditDialog(QWidget* parent = nullptr);

    std::string caption;
    std::string subject;
    std::string body;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};
