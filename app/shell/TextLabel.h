// CTextLabel: a one-line text label that draws only its text, in its parent's font, on whatever
// lies behind it (the about box lays one over its picture). The text sits on the label's top
// line, right-aligned when the label is, otherwise centred: a left-aligned label is centred too.
//
//   auto* version = new CTextLabel(dialog);
//   version->setAlignment(Qt::AlignRight);
//   version->setText("1.6");
//
// It is a QLabel, so the window layer reads and sets its text as any label's.
#pragma once

#include <QLabel>

class CTextLabel : public QLabel {
public:
    explicit CTextLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
