// kntool demo: a demo project to start the server program on.
//
//   kntool demo PATH   makes the demo project at PATH (tools/demo/DemoProject.h; never over an
//                      existing file), then sets the preferences so that the server program opens
//                      it at its next start and logs in as "demo" by itself: OpenLastFile 1,
//                      LastOpenFile the project's canonical full path, AutoLogin 1, and "demo"
//                      as the last user name and password
//   kntool demo --add-reports PATH
//                      gives a demo project made before the demo had report definitions its
//                      three (tools/demo/DemoReports.h); a project holding any definition is left
//                      as it is, byte for byte
//
// The preferences are changed only once the project is made; a refused or failed demo leaves
// them as they were.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "document/prefs/Preferences.h"
#include "platform/File.h"
#include "core/services/Services.h"
#include "platform/KeyStore.h"
#include "reports/model/ReportService.h"
#include "tools/demo/DemoProject.h"
#include "tools/demo/DemoReports.h"
#include "tools/kntool/Commands.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "kntool demo: %s\n", message.c_str());
    return 1;
}

// The canonical full path a file at path will have: its folder's, then its own name. Empty when
// the folder cannot be resolved.
std::string CanonicalPathToBe(const std::string& path) {
    try {
        const std::string folder = platform::RealPath(platform::DirectoryName(path));
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        return (folder == "/" ? folder : folder + "/") + name;
    } catch (const std::exception&) {
        return std::string();
    }
}

// A demo made before the demo had report definitions gets them; one holding any is left alone.
int AddReports(const std::string& path) {
    // Prompts stay the process's headless ones: nobody is there to answer.
    CReportService reports;
    Services().reports = &reports;
    bool added = false;
    std::string error;
    const bool done = AddDemoReportsToProject(path, added, &error);
    Services().reports = nullptr;
    if (!done) return Fail(error);
    std::printf(added ? "%s: the demo's three report definitions added\n"
                      : "%s: holds report definitions already; left as it is\n",
                path.c_str());
    return 0;
}

}  // namespace

int RunDemoCommand(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "--add-reports" && !args[1].empty()) {
        return AddReports(args[1]);
    }
    if (args.size() != 1 || args[0].empty()) {
        std::fputs("usage: kntool demo PATH\n       kntool demo --add-reports PATH\n", stderr);
        return 2;
    }
    const std::string& path = args[0];

    // A path the preferences cannot hold would leave a demo the program never opens: refused
    // before anything is made.
    const std::string toBe = CanonicalPathToBe(path);
    if (toBe.size() >= CPreferences::kPathBytes) {
        return Fail(toBe + ": the full path is too long for the preferences (at most " +
                    std::to_string(CPreferences::kPathBytes - 1) + " bytes)");
    }

    std::string error;
    if (!MakeDemoProject(path, &error)) return Fail(error);

    std::string canonical;
    try {
        canonical = platform::RealPath(path);
    } catch (const std::exception& exception) {
        return Fail(path + ": " + exception.what());
    }
    CPreferences preferences;
    preferences.LoadPreferences();
    preferences.OpenLastFile = 1;
    preferences.SetLastOpenFile(canonical.c_str());
    preferences.AutoLogin = 1;
    preferences.SetLastLogin("demo", "demo");
    if (preferences.LastOpenFile[0] == '\0' || preferences.SavePreferences() == 0) {
        return Fail("the demo project " + canonical +
                    " is made, but the preferences could not be saved to " +
                    platform::KeyStore::ForProcess().Path());
    }
    std::printf("%s: a demo project of 3 users and 6 defects; the server program opens it and "
                "logs in as demo (password demo)\n",
                canonical.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
