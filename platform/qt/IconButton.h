// CIconButton: a push button that shows an icon at its left and, where it fits, its caption
// beside it, in Qt's own button frame (raised, sunken while pushed) and Qt's disabled look. A
// caption too wide for the button beside the icon is left out of the face; the text stays the
// button's accessible name either way, and its tool tip until the button is given a tip of its
// own (setToolTip), so the control keeps the template's words.
//
//   auto* save = new platform::CIconButton(parent);      // a template's factory makes it
//   save->setText("Save As...");
//   save->SetIcon(platform::Resources::kSaveIcon);
#pragma once

#include <QIcon>
#include <QToolButton>

namespace platform {

class CIconButton : public QToolButton {
public:
    explicit CIconButton(QWidget* parent = nullptr);

    // The program's icon of that id (its low 16 bits); false, with no icon shown, for an id that
    // is no icon.
    bool SetIcon(int resourceId);
    void SetIcon(const QIcon& icon);

    // Whether the caption shows beside the icon at the button's present width.
    bool ShowsCaption() const { return toolButtonStyle() == Qt::ToolButtonTextBesideIcon; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ChooseFace();

    // The caption last made the tip; a tip other than it was given by the button's owner.
    QString captionTip_;
};

}  // namespace platform
