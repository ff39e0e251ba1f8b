// QtShellOpen: the desktop's way of opening a file (platform/ShellOpen.h), through
// QDesktopServices. Where nobody can be asked (a headless run, no display), it writes the line
// the headless one writes instead.
#pragma once

#include "platform/ShellOpen.h"

namespace platform {

class QtShellOpen : public ShellOpen {
public:
    bool Open(const std::string& path) override;
};

}  // namespace platform
