// What the desktop tells of the machine it runs on, for the "Capture Config" button of the
// configuration pages: the operating system, its version, the processor, the memory and the
// default printer.
//
//   const platform::IMachineInfo& machine = platform::CurrentMachineInfo();
//   page.os = machine.OperatingSystem();          // "Debian GNU/Linux 12 (bookworm)"
//   page.ram = machine.TotalMemoryBytes() / 1048576;
//
// The process has one current machine info: the Linux one below until another is set. Its
// default printer comes from a function the window layer installs (the printer system is Qt's);
// without one there is no default printer. A test sets fakes::FakeMachineInfo.
//
// Qt-free. The readers run on the calling thread; the current info is set on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class IMachineInfo {
public:
    virtual ~IMachineInfo() = default;

    // The system's own name for itself; never empty.
    virtual std::string OperatingSystem() const = 0;
    // The system's version as "major.minor".
    virtual std::string OsVersion() const = 0;
    // The processor's model name; never empty.
    virtual std::string CpuType() const = 0;
    // The machine's physical memory in bytes.
    virtual uint64_t TotalMemoryBytes() const = 0;
    // The default printer's entry as the printer system gives it (a name, possibly followed by a
    // ',' and more); empty when there is none.
    virtual std::string DefaultPrinter() const = 0;
};

// Linux: /etc/os-release's PRETTY_NAME ("Linux" without one), the kernel's "major.minor" from
// uname, /proc/cpuinfo's first "model name" (uname's machine without one), sysinfo's total RAM.
class CLinuxMachineInfo : public IMachineInfo {
public:
    std::string OperatingSystem() const override;
    std::string OsVersion() const override;
    std::string CpuType() const override;
    uint64_t TotalMemoryBytes() const override;
    std::string DefaultPrinter() const override;
};

// The process's current machine info; the Linux one while none is set. Null restores it. The
// caller keeps ownership and keeps the object alive while it is current.
const IMachineInfo& CurrentMachineInfo();
void SetMachineInfo(const IMachineInfo* info);

// Where the Linux info finds the default printer; an empty function means there is none.
void SetDefaultPrinterSource(std::function<std::string()> source);

// ---- The readers' parsing, for their tests ------------------------------------------------------

// PRETTY_NAME's value from the text of an os-release file, unquoted; empty without one.
std::string PrettyNameFromOsRelease(std::string_view text);
// "major.minor" of a kernel release such as "6.1.0-18-amd64"; empty when it starts with no digit.
std::string MajorMinorOfRelease(std::string_view release);
// The first "model name" value of a /proc/cpuinfo text, blanks trimmed; empty without one.
std::string ModelNameFromCpuInfo(std::string_view text);

}  // namespace platform
