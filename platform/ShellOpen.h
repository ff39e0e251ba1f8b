// Handing a file to the desktop: "open it with whatever program the user's desktop opens such
// files with", as an extracted attachment is opened. The file is named to the desktop, never put
// on a command line, so nothing in its name can run anything.
//
//   platform::OpenWithShell("/home/ann/crash.log");   // the desktop's viewer shows it
//
// The process's current ShellOpen decides how: the window layer installs one that asks the
// desktop (QtShellOpen); until then, and wherever nobody sits at a desktop, a line on standard
// error says what would have been opened. Tests install a double that records the paths.
#pragma once

#include <string>

namespace platform {

class ShellOpen {
public:
    virtual ~ShellOpen() = default;
    // Asks for path to be opened; false when it could not be handed over.
    virtual bool Open(const std::string& path) = 0;
};

// Writes "open: <path>" to standard error and answers true.
class HeadlessShellOpen : public ShellOpen {
public:
    bool Open(const std::string& path) override;
};

// The current one (a HeadlessShellOpen until one is set); setting null restores it. The caller
// keeps the object alive while it is current. GUI thread only.
ShellOpen& CurrentShellOpen();
void SetShellOpen(ShellOpen* shellOpen);

// CurrentShellOpen().Open(path).
bool OpenWithShell(const std::string& path);

}  // namespace platform
