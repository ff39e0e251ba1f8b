// CMailErrorDialog: "Mail Error", what failed while sending mail, with the buttons its caller
// asks for: "Delete Message", "Stop Sending" and "Try Again" (the default). Escape and the close
// button count as "Stop Sending".
//
//   CMailErrorDialog dialog("SMTP send mail failed. Delete message?", true, true, true);
//   dialog.DoModal();
//   switch (dialog.Answer()) { case kMailTryAgain: ...; case kMailDeleteMessage: ...; ... }
#pragma once

#include <string>
#include <string_view>

#include "platform/qt/Dialog.h"

class CMailErrorDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 255;
    static constexpr int kMessageText = 1338;
    static constexpr int kDeleteButton = 3;
    static constexpr int kStopButton = 2;
    static constexpr int kTryAgainButton = 1339;
    // The longest message shown.
    static constexpr size_t kMessageLimit = 255;

    CMailErrorDialog(std::string_view text, bool showDelete, bool showStop, bool showTryAgain,
                     QWidget* parent = nullptr);

    // kMailTryAgain, kMailDeleteMessage or kMailStopSending (also before the dialog ends).
    int Answer() const { return answer_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    std::string text_;
    bool showDelete_;
    bool showStop_;
    bool showTryAgain_;
    int answer_;
};
