// CAboutDialog: the about box. The program's picture (bitmap 247) fills it, with the version laid
// over the picture's lower right corner and OK beneath it:
//
//   +--------------------------------------+
//   |                                      |
//   |            picture 247               |
//   |                               1.6    |   version label, ending 10 px from the right
//   +--------------------------------------+
//   |                             [  OK  ] |   12 px from the right, 12 px more in height
//   +--------------------------------------+
//
//   CAboutDialog about(parent);
//   about.SetVersionText(ProgramVersionText());
//   about.DoModal();
//
// It opens sized to the picture, centred over the main window, on white, without a caption.
#pragma once

#include <string>
#include <string_view>

#include <QPixmap>

#include "platform/qt/Dialog.h"

class CAboutDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 100;
    static constexpr int kVersionLabel = 1314;
    // Pixels between the picture's right edge and the OK button's, and of height added below the
    // picture besides the button's own.
    static constexpr int kButtonMargin = 12;
    // Pixels between the picture's right edge and the end of the version label.
    static constexpr int kLabelMargin = 10;

    // An empty version text; the picture is loaded when the dialog opens.
    explicit CAboutDialog(QWidget* parent = nullptr);

    void SetVersionText(std::string_view text) { versionText_.assign(text); }
    const std::string& GetVersionText() const { return versionText_; }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap bitmap_;
    std::string versionText_;
};

// The program's version as the about box shows it: the version the program was built as, or
// "1.6" when the build names none.
std::string ProgramVersionText();
