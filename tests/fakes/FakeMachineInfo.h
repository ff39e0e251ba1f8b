// A machine a test describes by setting its fields. It is the process's current machine info for
// its lifetime and restores the one before when it goes.
//
//   fakes::FakeMachineInfo machine;
//   machine.printer = "Laser 5,winspool,LPT1:";
#pragma once

#include <cstdint>
#include <string>

#include "platform/MachineInfo.h"

namespace fakes {

class FakeMachineInfo : public platform::IMachineInfo {
public:
    FakeMachineInfo() : previous_(&platform::CurrentMachineInfo()) {
        platform::SetMachineInfo(this);
    }
    ~FakeMachineInfo() override { platform::SetMachineInfo(previous_); }

    FakeMachineInfo(const FakeMachineInfo&) = delete;
    FakeMachineInfo& operator=(const FakeMachineInfo&) = delete;

    std::string OperatingSystem() const override { return os; }
    std::string OsVersion() const override { return version; }
    std::string CpuType() const override { return cpu; }
    uint64_t TotalMemoryBytes() const override { return ramBytes; }
    std::string DefaultPrinter() const override { return printer; }

    std::string os = "Debian GNU/Linux 12 (bookworm)";
    std::string version = "6.1";
    std::string cpu = "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz";
    uint64_t ramBytes = 64ull * 1048576;
    std::string printer;

private:
    const platform::IMachineInfo* previous_;
};

}  // namespace fakes
