/*
 * Routes open requests through one plain, unowned pointer that is read afresh on every call, with
 * a function-local static standing in while it is null.
 */
#include "platform/ShellOpen.h"

#include <cstdio>

namespace platform {

namespace {

ShellOpen* gShellOpen = nullptr;

}  // namespace

bool HeadlessShellOpen::Open(const std::string& path) {
    std::fprintf(stderr, "open: %s\n", path.c_str());
    return true;
}

ShellOpen& CurrentShellOpen() {
    static HeadlessShellOpen headless;
    return gShellOpen != nullptr ? *gShellOpen : headless;
}

void SetShellOpen(ShellOpen* shellOpen) { gShellOpen = shellOpen; }

bool OpenWithShell(const std::string& path) { return CurrentShellOpen().Open(path); }

}  // namespace platform
