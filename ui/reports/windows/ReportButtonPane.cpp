/*
 * Wires the two run buttons of the report list's pane and keeps them in place. The constructor
 * registers icon-button factories, OnInitialUpdate then dresses and connects the buttons, and a
 * click travels through the owner frame's OnBroadcast, so the pane itself does no printing.
 * lastSize_ links the initial size to later resize events.
 */
#include "ui/reports/windows/ReportButtonPane.h"

#include <QAbstractButton>
#include <QResizeEvent>

#include "platform/qt/IconButton.h"
#include "platform/qt/Resources.h"
#include "ui/reports/windows/ReportListView.h"

CReportButtonPane::CReportButtonPane(QWidget* parent)
    : CTableButtonPane(ReportListSpec(), parent) {
    for (int id : {kPrintButton, kPreviewButton}) {
        Builder().SetFactory(id, [](const platform::DialogControl&, QWidget* host) -> QWidget* {
            return new platform::CIconButton(host);
        });
    }
}

void CReportButtonPane::OnInitialUpdate() {
    CTableButtonPane::OnInitialUpdate();
    const struct {
        int id;
        int32_t code;
        const char* tip;
        int icon;
    } buttons[] = {
        {kPrintButton, kPrintBroadcast, "Print Report", platform::Resources::kPrintIcon},
        {kPreviewButton, kPreviewBroadcast, "Preview Report", platform::Resources::kPreviewIcon},
    };
    for (const auto& entry : buttons) {
        QAbstractButton* button = Button(entry.id);
        if (button == nullptr) continue;
        if (auto* iconButton = dynamic_cast<platform::CIconButton*>(button)) {
            iconButton->SetIcon(entry.icon);
        }
        button->setToolTip(QString::fromUtf8(entry.tip));
        button->setEnabled(false);
        // Copied by value because entry refers to the local array, which is gone by the time a
        // click arrives.
        const int32_t code = entry.code;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, code] {
            if (auto* frame = dynamic_cast<CRecordListFrame*>(OwnerFrame())) {
                frame->OnBroadcast(code, nullptr);
            }
        });
    }
    lastSize_ = size();
}

void CReportButtonPane::resizeEvent(QResizeEvent* event) {
    CTableButtonPane::resizeEvent(event);
    // Print and Preview keep their distance from the right edge.
    if (lastSize_.isValid()) {
        // Growing from 600 to 640 gives 40, so a button at x 500 moves to 540; shrinking gives a
        // negative change and moves it left.
        const int change = event->size().width() - lastSize_.width();
        for (int id : {kPrintButton, kPreviewButton}) {
            if (QAbstractButton* button = Button(id)) button->move(button->x() + change, button->y());
        }
    }
    lastSize_ = event->size();
}
