// A desktop opener that records the paths it is asked to open and opens nothing; installed for
// its lifetime.
#pragma once

#include <string>
#include <vector>

#include "platform/ShellOpen.h"

namespace fakes {

class FakeShellOpen : public platform::ShellOpen {
public:
    FakeShellOpen() { platform::SetShellOpen(this); }
    ~FakeShellOpen() override { platform::SetShellOpen(nullptr); }
    FakeShellOpen(const FakeShellOpen&) = delete;
    FakeShellOpen& operator=(const FakeShellOpen&) = delete;

    bool Open(const std::string& path) override {
        opened.push_back(path);
        return true;
    }

    std::vector<std::string> opened;
};

}  // namespace fakes
