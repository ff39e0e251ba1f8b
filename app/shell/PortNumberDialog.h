// CPortNumberDialog: "TCI/IP Port Number", the port on which a further instance of the program
// listens for the gateway's requests. Start-up runs it with the remembered port; OK takes a
// number from 80 to 2048 and nothing else, answering any other entry with the window layer's
// message ("Please enter a positive integer.", "Please enter an integer between 80 and 2048.")
// and keeping the dialog open on the field.
//
//   CPortNumberDialog dialog(parent);
//   dialog.SetPort(preferences.port);           // 99 shows as 99, even outside the range
//   if (dialog.DoModal() == platform::kIdOk) preferences.port = dialog.GetPort();
#pragma once

#include <cstdint>

#include "platform/qt/Dialog.h"

class CPortNumberDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 281;
    static constexpr int kPortEdit = 1405;
    static constexpr uint32_t kLowestPort = 80;
    static constexpr uint32_t kHighestPort = 2048;

    // Port 0.
    explicit CPortNumberDialog(QWidget* parent = nullptr);

    uint32_t GetPort() const { return port_; }
    void SetPort(uint32_t port) { port_ = port; }

protected:
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    uint32_t port_ = 0;
};
