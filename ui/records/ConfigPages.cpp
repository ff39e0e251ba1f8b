/*
 * Moves a configuration between a CSystemRecord and the controls of two dialog pages, and can fill
 * some of those controls from the running machine. Two tables of member pointers tie control ids
 * to record accessors, and loading, storing, clearing, comparing and limiting all loop over them;
 * the multiple-monitors box and the other-hardware text are handled separately. Controls are
 * looked up by id on each use, so the pages must outlive this object. Capturing changes the
 * controls only; the record changes when StoreConfigFields is called.
 */
#include "ui/records/ConfigPages.h"

#include <string>
#include <string_view>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/MachineInfo.h"
#include "platform/Utf8.h"
#include "platform/qt/QtText.h"
#include "records/project/SystemRecord.h"
#include "ui/records/FormText.h"

namespace {

constexpr uint64_t kMegabyte = 1048576;

// The plain text fields, with their record accessors and limits.
struct TextField {
    int id;
    void (CSystemRecord::*get)(std::string&) const;
    void (CSystemRecord::*set)(std::string_view);
    // Used only to limit typing in SetInputLimits; storing hands the full text to the setter.
    size_t limit;
};
// One row is enough to include a plain text field in loading, storing, clearing, comparing and
// input limits. Capturing is separate and names its fields itself.
constexpr TextField kTextFields[] = {
    {CConfigPages::kIdModel, &CSystemRecord::GetModel, &CSystemRecord::SetModel,
     CSystemRecord::kLongTextLimit},
    {CConfigPages::kIdBrand, &CSystemRecord::GetBrand, &CSystemRecord::SetBrand,
     CSystemRecord::kLongTextLimit},
    {CConfigPages::kIdOperatingSystem, &CSystemRecord::GetOperatingSystem,
     &CSystemRecord::SetOperatingSystem, CSystemRecord::kMediumTextLimit},
    {CConfigPages::kIdOsVersion, &CSystemRecord::GetOsVersion, &CSystemRecord::SetOsVersion,
     CSystemRecord::kShortTextLimit},
    {CConfigPages::kIdCpuType, &CSystemRecord::GetCpuType, &CSystemRecord::SetCpuType,
     CSystemRecord::kShortTextLimit},
    {CConfigPages::kIdCpuSpeed, &CSystemRecord::GetCpuSpeed, &CSystemRecord::SetCpuSpeed,
     CSystemRecord::kShortTextLimit},
    {CConfigPages::kIdRam, &CSystemRecord::GetRam, &CSystemRecord::SetRam,
     CSystemRecord::kShortTextLimit},
    {CConfigPages::kIdRom, &CSystemRecord::GetRom, &CSystemRecord::SetRom,
     CSystemRecord::kShortTextLimit},
    {CConfigPages::kIdVideo, &CSystemRecord::GetVideoController,
     &CSystemRecord::SetVideoController, CSystemRecord::kMediumTextLimit},
    {CConfigPages::kIdHardDiskType, &CSystemRecord::GetHardDiskType,
     &CSystemRecord::SetHardDiskType, CSystemRecord::kLongTextLimit},
    {CConfigPages::kIdHardDiskSize, &CSystemRecord::GetHardDiskSize,
     &CSystemRecord::SetHardDiskSize, CSystemRecord::kShortTextLimit},
};

// The four devices: their boxes, model edits and record accessors.
struct Device {
    int box;
    int model;
    void (CSystemRecord::*get)(bool&, std::string&) const;
    void (CSystemRecord::*set)(bool, std::string_view);
};
// There is no limit column because SetInputLimits gives all the model edits kMediumTextLimit.
constexpr Device kDevices[] = {
    {CConfigPages::kIdCdRom, CConfigPages::kIdCdRomModel, &CSystemRecord::GetCdRom,
     &CSystemRecord::SetCdRom},
    {CConfigPages::kIdModem, CConfigPages::kIdModemModel, &CSystemRecord::GetModem,
     &CSystemRecord::SetModem},
    {CConfigPages::kIdPrinter, CConfigPages::kIdPrinterModel, &CSystemRecord::GetPrinter,
     &CSystemRecord::SetPrinter},
    {CConfigPages::kIdScanner, CConfigPages::kIdScannerModel, &CSystemRecord::GetScanner,
     &CSystemRecord::SetScanner},
};

// A missing edit reads as empty text. Storing relies on that, while DiffersFrom has to test for
// the edit first.
std::string TextOf(const QLineEdit* edit) {
    return edit != nullptr ? platform::FromQString(edit->text()) : std::string();
}

// Cuts the text before showing it, at a character boundary so that no multi-byte character is
// split. The user thus sees the shortened value before it is stored.
void Show(QLineEdit* edit, std::string_view text, size_t limit) {
    if (edit != nullptr)
        edit->setText(platform::ToQString(std::string(platform::CutAtCharBoundary(text, limit))));
}

}  // namespace

CConfigPages::CConfigPages(QWidget* cpuPage, QWidget* peripheralsPage)
    : cpu_(cpuPage), peripherals_(peripheralsPage) {}

// A control's object name is its id in decimal, so id 1308 would be sought as "1308". The CPU page
// is searched first and wins if both pages have the name; a null page is skipped.
QWidget* CConfigPages::Item(int id) const {
    const QString name = QString::number(id);
    for (QWidget* page : {cpu_, peripherals_}) {
        if (page == nullptr) continue;
        if (auto* found = page->findChild<QWidget*>(name)) return found;
    }
    return nullptr;
}
// qobject_cast gives null both for a missing control and for one of another class, so callers need
// a single null test for either case.
QLineEdit* CConfigPages::Edit(int id) const { return qobject_cast<QLineEdit*>(Item(id)); }
QCheckBox* CConfigPages::Box(int id) const { return qobject_cast<QCheckBox*>(Item(id)); }
QPlainTextEdit* CConfigPages::OtherHardware() const {
    return qobject_cast<QPlainTextEdit*>(Item(kIdOtherHardware));
}
QAbstractButton* CConfigPages::CaptureButton() const {
    return qobject_cast<QAbstractButton*>(Item(kIdCapture));
}

void CConfigPages::SetOnCapture(std::function<void()> onCapture) {
    QAbstractButton* button = CaptureButton();
    if (button == nullptr) return;
    // Drops every connection of the clicked signal, also those made elsewhere, so a new handler
    // replaces the old one instead of running beside it. An empty onCapture therefore just leaves
    // the button without a handler.
    QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
    // With the button as context object, the connection ends when the button is destroyed. The
    // callable may still refer to other objects, which must live as long as the connection does.
    if (onCapture) QObject::connect(button, &QAbstractButton::clicked, button, std::move(onCapture));
}

// Shows the record's values in whichever controls exist. One string serves all the getters in
// turn, so each value must reach its control before the next getter runs.
void CConfigPages::LoadConfigFields(const CSystemRecord& configuration) {
    std::string text;
    for (const TextField& field : kTextFields) {
        (configuration.*field.get)(text);
        if (QLineEdit* edit = Edit(field.id)) edit->setText(platform::ToQString(text));
    }
    if (QCheckBox* box = Box(kIdMultipleMonitors)) box->setChecked(configuration.HasMultipleMonitors());
    for (const Device& device : kDevices) {
        bool present = false;
        (configuration.*device.get)(present, text);
        if (QCheckBox* box = Box(device.box)) box->setChecked(present);
        if (QLineEdit* edit = Edit(device.model)) edit->setText(platform::ToQString(text));
    }
    configuration.GetOtherHardware(text);
    // ShowRecordText is the counterpart of StoredText, which storing and comparing use to read
    // this control back.
    if (QPlainTextEdit* other = OtherHardware()) ShowRecordText(other, text.c_str());
}

// Missing controls are not treated alike: a text field without its edit is stored as empty and a
// device without its box as absent, while multiple monitors and other hardware keep the record's
// value.
void CConfigPages::StoreConfigFields(CSystemRecord& configuration) const {
    // The setters cut each text to its field.
    for (const TextField& field : kTextFields) (configuration.*field.set)(TextOf(Edit(field.id)));
    if (QCheckBox* box = Box(kIdMultipleMonitors)) configuration.SetMultipleMonitors(box->isChecked());
    for (const Device& device : kDevices) {
        // Box and model go to the record in one call, so model text is passed on even when the box
        // is not ticked.
        const QCheckBox* box = Box(device.box);
        (configuration.*device.set)(box != nullptr && box->isChecked(), TextOf(Edit(device.model)));
    }
    if (QPlainTextEdit* other = OtherHardware()) configuration.SetOtherHardware(StoredText(other));
}

void CConfigPages::ClearConfigFields() {
    for (const TextField& field : kTextFields) {
        if (QLineEdit* edit = Edit(field.id)) edit->clear();
    }
    if (QCheckBox* box = Box(kIdMultipleMonitors)) box->setChecked(false);
    for (const Device& device : kDevices) {
        if (QCheckBox* box = Box(device.box)) box->setChecked(false);
        if (QLineEdit* edit = Edit(device.model)) edit->clear();
    }
    if (QPlainTextEdit* other = OtherHardware()) other->clear();
}

// Only direct children are switched, since Qt disables nested widgets along with their parent. The
// pages themselves stay enabled. Enabling turns on each direct child, including one that was
// disabled for another reason.
void CConfigPages::DisableConfigFields(bool disabled) {
    for (QWidget* page : {cpu_, peripherals_}) {
        if (page == nullptr) continue;
        for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            control->setEnabled(!disabled);
    }
}

// Compares control by control and stops at the first difference. A control that does not exist
// counts as unchanged.
bool CConfigPages::DiffersFrom(const CSystemRecord& configuration) const {
    std::string text;
    for (const TextField& field : kTextFields) {
        (configuration.*field.get)(text);
        // Without the null test a missing edit would read as "" and differ from any record that
        // has text in this field.
        if (Edit(field.id) != nullptr && TextOf(Edit(field.id)) != text) return true;
    }
    if (const QCheckBox* box = Box(kIdMultipleMonitors);
        box != nullptr && box->isChecked() != configuration.HasMultipleMonitors()) {
        return true;
    }
    for (const Device& device : kDevices) {
        bool present = false;
        (configuration.*device.get)(present, text);
        if (const QCheckBox* box = Box(device.box); box != nullptr && box->isChecked() != present)
            return true;
        if (Edit(device.model) != nullptr && TextOf(Edit(device.model)) != text) return true;
    }
    configuration.GetOtherHardware(text);
    // Compares the text in the form StoreConfigFields would write, so both sides have had the same
    // conversion.
    if (const QPlainTextEdit* other = OtherHardware(); other != nullptr && StoredText(other) != text)
        return true;
    return false;
}

void CConfigPages::SetInputLimits() {
    for (const TextField& field : kTextFields) {
        // QLineEdit applies the limit to typed and pasted text, and cuts text already in the edit
        // if it is longer.
        if (QLineEdit* edit = Edit(field.id)) edit->setMaxLength(static_cast<int>(field.limit));
    }
    for (const Device& device : kDevices) {
        if (QLineEdit* edit = Edit(device.model))
            edit->setMaxLength(static_cast<int>(CSystemRecord::kMediumTextLimit));
    }
}

// Overwrites only operating system, version, CPU type, memory and printer; the other controls keep
// what they show.
void CConfigPages::CaptureMachineInfo(RamRounding rounding) {
    const platform::IMachineInfo& machine = platform::CurrentMachineInfo();
    Show(Edit(kIdOperatingSystem), machine.OperatingSystem(), CSystemRecord::kMediumTextLimit);
    Show(Edit(kIdOsVersion), machine.OsVersion(), CSystemRecord::kShortTextLimit);
    Show(Edit(kIdCpuType), machine.CpuType(), CSystemRecord::kShortTextLimit);
    const uint64_t bytes = machine.TotalMemoryBytes();
    // Whole megabytes: 1073217536 bytes are 1023.5 MB, which gives 1024 when rounding up and 1023
    // otherwise. Adding kMegabyte - 1 before dividing leaves exact multiples unchanged.
    const uint64_t megabytes =
        rounding == RamRounding::kRoundUp ? (bytes + kMegabyte - 1) / kMegabyte : bytes / kMegabyte;
    Show(Edit(kIdRam), std::to_string(megabytes), CSystemRecord::kShortTextLimit);
    std::string printer = machine.DefaultPrinter();
    // Only the part before the first comma is kept, so "Front Desk,driver,port" becomes "Front
    // Desk"; a name without a comma stays whole.
    if (const size_t comma = printer.find(','); comma != std::string::npos) printer.resize(comma);
    // An empty name means no default printer: the box is unticked and the model edit is emptied
    // below, replacing what was there before.
    if (QCheckBox* box = Box(kIdPrinter)) box->setChecked(!printer.empty());
    Show(Edit(kIdPrinterModel), printer, CSystemRecord::kMediumTextLimit);
}
