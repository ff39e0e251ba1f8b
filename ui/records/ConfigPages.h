// The two configuration pages, "CPU" (template 203) and "Peripherals" (template 204), that the
// test configuration window, the user window and the customer window show, and what all three
// do with them: load, store, clear, disable, compare and fill from the running machine. Written
// once here; each form keeps a CConfigPages over its own page widgets.
//
//   CConfigPages config(AddTabPage(203, "CPU"), AddTabPage(204, "Peripherals"));
//   config.SetOnCapture([this] { OnFormEvent(CConfigPages::kEventCapture, 0); });
//   config.LoadConfigFields(person->GetConfiguration());
//   ...
//   config.CaptureMachineInfo(CConfigPages::RamRounding::kTruncate);   // the person's windows
//
// Texts. Every field holds at most its record field's limit (a name, CPU, RAM, ROM, OS version
// or disk size 32 bytes; operating system, video and device models 63; the rest 255). The user
// window sets these as input limits (SetInputLimits); the other windows leave the edits free and
// the record's setters cut what is stored, at a character boundary. The other hardware text
// shows CR LF and is stored with CR.
//
// Capture fills only operating system, version, CPU type, RAM and the printer, from
// platform::CurrentMachineInfo(): the printer entry is cut at its first ',' (the rest names the
// driver and port), an entry ticks "Printer" and none clears both. Nothing is stored until the
// window's OK.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

class CSystemRecord;
class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

class CConfigPages {
public:
    static constexpr int kCpuTemplate = 203;
    static constexpr int kPeripheralsTemplate = 204;
    // The form event the "Capture Config" button raises.
    static constexpr int kEventCapture = 1;
    // CPU page.
    static constexpr int kIdModel = 1154;
    static constexpr int kIdBrand = 1155;
    static constexpr int kIdOperatingSystem = 1156;
    static constexpr int kIdOsVersion = 1157;
    static constexpr int kIdCpuType = 1146;
    static constexpr int kIdCpuSpeed = 1147;
    static constexpr int kIdRam = 1148;
    static constexpr int kIdRom = 1149;
    static constexpr int kIdVideo = 1150;
    static constexpr int kIdHardDiskType = 1151;
    static constexpr int kIdHardDiskSize = 1152;
    static constexpr int kIdMultipleMonitors = 1158;
    static constexpr int kIdCapture = 1153;
    // Peripherals page.
    static constexpr int kIdCdRom = 1144;
    static constexpr int kIdCdRomModel = 1137;
    static constexpr int kIdModem = 1145;
    static constexpr int kIdModemModel = 1138;
    static constexpr int kIdPrinter = 1139;
    static constexpr int kIdPrinterModel = 1141;
    static constexpr int kIdScanner = 1140;
    static constexpr int kIdScannerModel = 1142;
    static constexpr int kIdOtherHardware = 1143;

    // How the captured memory becomes megabytes: the test configuration window rounds up, the
    // user and customer windows cut.
    enum class RamRounding { kRoundUp, kTruncate };

    // Over the two pages a form made (either may be null: then nothing is done with it).
    CConfigPages(QWidget* cpuPage, QWidget* peripheralsPage);

    // What "Capture Config" runs (the form's OnFormEvent with kEventCapture).
    void SetOnCapture(std::function<void()> onCapture);

    void LoadConfigFields(const CSystemRecord& configuration);
    void StoreConfigFields(CSystemRecord& configuration) const;
    // Every text empty, every box cleared.
    void ClearConfigFields();
    // Every control of both pages, "Capture Config" included; false enables them again.
    void DisableConfigFields(bool disabled = true);
    // Whether any field differs from the configuration (texts exactly, boxes against the flags,
    // the other hardware after CR LF to CR).
    bool DiffersFrom(const CSystemRecord& configuration) const;
    // The record fields' limits as input limits of the edits.
    void SetInputLimits();
    void CaptureMachineInfo(RamRounding rounding);

    QWidget* CpuPage() const { return cpu_; }
    QWidget* PeripheralsPage() const { return peripherals_; }
    QLineEdit* Edit(int id) const;
    QCheckBox* Box(int id) const;
    QPlainTextEdit* OtherHardware() const;
    QAbstractButton* CaptureButton() const;

private:
    QWidget* Item(int id) const;

    QWidget* cpu_;
    QWidget* peripherals_;
};
