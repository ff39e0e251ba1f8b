/*
 * Shows a fixed picture with a version label and a button arranged around it. The constructor
 * registers how the label is made and prepares a white background; OnInitDialog loads the picture,
 * fits the dialog to it and moves the controls; paintEvent draws that same picture. The version
 * text must be set before DoModal, because it reaches the label only in OnInitDialog.
 */
#include "app/shell/AboutDialog.h"

#include <QPainter>

#include "app/shell/TextLabel.h"
#include "platform/qt/Resources.h"

#ifndef KORRIN_VERSION
#define KORRIN_VERSION ""
#endif

namespace {

constexpr char kDefaultVersion[] = "1.6";

}  // namespace

std::string ProgramVersionText() {
    const std::string version = KORRIN_VERSION;
    return version.empty() ? std::string(kDefaultVersion) : version;
}

CAboutDialog::CAboutDialog(QWidget* parent) : CDialog(kTemplateId, parent) {
    Builder().SetFactory(kVersionLabel, [](const platform::DialogControl& control, QWidget* host) {
        auto* label = new CTextLabel(host);
        label->setAlignment((control.style & platform::kStyleRight ? Qt::AlignRight
                                                                   : Qt::AlignHCenter) |
                            Qt::AlignTop);
        return label;
    });
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

bool CAboutDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    bitmap_ = platform::Resources::Bitmap(platform::Resources::kAboutBitmap);
    // Without a picture the dialog keeps its existing size and control positions, and paintEvent
    // leaves plain white.
    if (!bitmap_.isNull()) {
        const int width = bitmap_.width();
        const int height = bitmap_.height();
        QWidget* ok = GetDlgItem(platform::kIdOk);
        const int buttonHeight = ok != nullptr ? ok->height() : 0;
        setFixedSize(width, height + buttonHeight + kButtonMargin);
        // For a 400 by 300 picture and a 75 by 23 button, the dialog becomes 400 by 335 and the
        // button goes to (313, 306), with 6 pixels left above and below it.
        if (ok != nullptr) ok->move(width - kButtonMargin - ok->width(), height + kButtonMargin / 2);
        if (QWidget* label = GetDlgItem(kVersionLabel)) {
            // Only the horizontal position changes. It follows from the width of the control, not
            // of the text, so the text can be set afterwards.
            label->move(width - kLabelMargin - label->width(), label->y());
        }
    }
    CenterInMainClient();
    SetDlgItemText(kVersionLabel, versionText_);
    return true;
}

void CAboutDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!bitmap_.isNull()) painter.drawPixmap(0, 0, bitmap_);
}
