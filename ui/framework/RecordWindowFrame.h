// CRecordWindowFrame: a child frame that the application's registry of record windows holds, so
// that it hears of added, changed and deleted users, customers, groups and test configurations,
// is repainted when the name order changes and destroyed when the project closes. The record
// windows and the report preview are such frames.
//
//   class CUserFrame : public CRecordWindowFrame {
//   public:
//       CUserFrame() { ... make panes ...; Register(); }
//       void OnBroadcast(int32_t code, void* data) override { ... 4001 to 4009 ... }
//       bool ShowsRecord(const CRecord* record) const override { ... }
//   };
//
// Register, called once the subclass is built, puts the frame into the registry (the shell's
// AddRecordWindow); the destructor takes it out, so that Destroy, which deletes the frame at
// once, leaves the registry inside the call. A notice from the registry reaches the frame's one
// entry, OnBroadcast(int32_t code, void* data), with the record as data. Without a shell nothing
// is registered.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "core/services/IRecordWindows.h"
#include "platform/qt/AppChildFrame.h"

class CRecordWindowFrame : public platform::CAppChildFrame, public IRecordWindow {
public:
    explicit CRecordWindowFrame(uint32_t kind = 0, QWidget* parent = nullptr);
    ~CRecordWindowFrame() override;

    // Into the application's registry; a second call does nothing.
    void Register();
    bool IsRegistered() const { return registered_; }

    // IRecordWindow: the notice goes to the frame's entry below, the record as its data.
    void OnBroadcast(BroadcastCode code, CRecord* record) override;
    using platform::CAppChildFrame::OnBroadcast;
    // The base shows no record; record frames answer for their own.
    bool ShowsRecord(const CRecord* record) const override;
    void Repaint() override;
    void Destroy() override;

private:
    bool registered_ = false;
};
