/*
 * Shows a message with a chosen set of buttons and records which one ended the dialog. The flags
 * given at construction decide both which buttons are visible and which commands OnCommand
 * accepts.
 */
#include "app/shell/MailErrorDialog.h"

#include <QWidget>

#include "exchange/mail/MailUi.h"
#include "platform/Utf8.h"

// The answer starts as stop sending, so any ending that does not pass through a branch of
// OnCommand reads as that.
CMailErrorDialog::CMailErrorDialog(std::string_view text, bool showDelete, bool showStop,
                                   bool showTryAgain, QWidget* parent)
    : CDialog(kTemplateId, parent),
      text_(platform::CutAtCharBoundary(text, kMessageLimit)),
      showDelete_(showDelete),
      showStop_(showStop),
      showTryAgain_(showTryAgain),
      answer_(kMailStopSending) {}

bool CMailErrorDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(kMessageText, text_);
    const std::pair<int, bool> buttons[] = {
        {kDeleteButton, showDelete_}, {kStopButton, showStop_}, {kTryAgainButton, showTryAgain_}};
    for (auto [id, shown] : buttons) {
        if (QWidget* button = GetDlgItem(id)) button->setVisible(shown);
    }
    if (showTryAgain_) GotoDlgCtrl(kTryAgainButton);
    // False only when the focus was just moved to the Try Again button.
    return !showTryAgain_;
}

void CMailErrorDialog::OnOK() {
    // Enter presses the default button, "Try Again", when it is there.
    if (showTryAgain_) OnCommand(kTryAgainButton);
}

void CMailErrorDialog::OnCommand(int id) {
    // The flag is tested along with the id, so a command for a hidden button neither changes the
    // answer nor closes the dialog.
    if (id == kTryAgainButton && showTryAgain_) {
        answer_ = kMailTryAgain;
        EndDialog(platform::kIdOk);
    } else if (id == kDeleteButton && showDelete_) {
        answer_ = kMailDeleteMessage;
        EndDialog(kDeleteButton);
    }
}
