/*
 * Reads machine facts from small system files, uname and sysinfo, anew on each call. The text
 * facts take two steps: a method fetches the text, and a free function that depends only on its
 * argument picks the value out. An unreadable file becomes an empty text and so an empty value,
 * which sends the method on to its next source or a fixed fallback. The current info is shared
 * through an atomic pointer, the printer source under a mutex.
 */
#include "platform/MachineInfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

std::string ReadWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    // Reads to the end instead of asking for a size, since files under /proc report a size of 0.
    text << in.rdbuf();
    return text.str();
}

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // A blank text must stop here: substr throws when it starts at npos.
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Calls each line of text with the line, without its end.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        if (!visit(text.substr(at, end - at))) return;
        // After a last line without a newline this is size + 1, which also ends the loop.
        at = end + 1;
    }
}

CLinuxMachineInfo gLinux;
std::atomic<const IMachineInfo*> gCurrent{nullptr};
std::mutex gPrinterMutex;
std::function<std::string()> gPrinterSource;

}  // namespace

std::string PrettyNameFromOsRelease(std::string_view text) {
    std::string found;
    ForEachLine(text, [&found](std::string_view line) {
        line = Trim(line);
        constexpr std::string_view kKey = "PRETTY_NAME=";
        if (line.substr(0, kKey.size()) != kKey) return true;
        std::string_view value = Trim(line.substr(kKey.size()));
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // Shell quoting may escape a quote, a backslash or a dollar inside the value.
        for (size_t i = 0; i < value.size(); ++i) {
            // Drops the backslash and keeps what follows, so A \"B\" gives A "B"; a backslash at
            // the very end stays.
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            found += value[i];
        }
        return false;
    });
    return found;
}

std::string MajorMinorOfRelease(std::string_view release) {
    size_t at = 0;
    // Shares at with the code below, so the second call goes on where the first stopped:
    // "6.1.0-18-amd64" gives 6, then 1, and "6-rc1" gives "6.0".
    auto number = [&]() {
        std::string digits;
        while (at < release.size() && release[at] >= '0' && release[at] <= '9') digits += release[at++];
        return digits;
    };
    const std::string major = number();
    if (major.empty()) return {};
    std::string minor = "0";
    if (at < release.size() && release[at] == '.') {
        ++at;
        const std::string digits = number();
        if (!digits.empty()) minor = digits;
    }
    return major + "." + minor;
}

std::string ModelNameFromCpuInfo(std::string_view text) {
    std::string found;
    ForEachLine(text, [&found](std::string_view line) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != "model name")
            return true;
        found = std::string(Trim(line.substr(colon + 1)));
        // An empty value keeps the search going to the next processor's entry.
        return found.empty();
    });
    return found;
}

std::string CLinuxMachineInfo::OperatingSystem() const {
    std::string name = PrettyNameFromOsRelease(ReadWholeFile("/etc/os-release"));
    if (name.empty()) name = PrettyNameFromOsRelease(ReadWholeFile("/usr/lib/os-release"));
    return name.empty() ? std::string("Linux") : name;
}

std::string CLinuxMachineInfo::OsVersion() const {
    utsname names{};
    if (uname(&names) != 0) return "0.0";
    const std::string version = MajorMinorOfRelease(names.release);
    return version.empty() ? std::string("0.0") : version;
}

std::string CLinuxMachineInfo::CpuType() const {
    std::string model = ModelNameFromCpuInfo(ReadWholeFile("/proc/cpuinfo"));
    if (!model.empty()) return model;
    utsname names{};
    if (uname(&names) == 0 && names.machine[0] != '\0') return names.machine;
    return "Unknown";
}

uint64_t CLinuxMachineInfo::TotalMemoryBytes() const {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    // totalram counts units of mem_unit bytes: 2097152 units of 4096 are 8 GiB. Widening before
    // the multiplication keeps the product from wrapping where unsigned long has 32 bits.
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

std::string CLinuxMachineInfo::DefaultPrinter() const {
    std::function<std::string()> source;
    {
        std::lock_guard<std::mutex> lock(gPrinterMutex);
        // Copied under the lock but called after it is released, so a slow source blocks no setter
        // and one that installs another source does not deadlock.
        source = gPrinterSource;
    }
    return source ? source() : std::string();
}

const IMachineInfo& CurrentMachineInfo() {
    // Pairs with the release store in SetMachineInfo, so a reader on another thread sees the
    // object fully built.
    const IMachineInfo* current = gCurrent.load(std::memory_order_acquire);
    return current != nullptr ? *current : gLinux;
}

void SetMachineInfo(const IMachineInfo* info) { gCurrent.store(info, std::memory_order_release); }

void SetDefaultPrinterSource(std::function<std::string()> source) {
    std::lock_guard<std::mutex> lock(gPrinterMutex);
    gPrinterSource = std::move(source);
}

}  // namespace platform
