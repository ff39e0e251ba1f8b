/*
 * Drives korrinweb through its windows on the X server: a step sends keys or a click, then waits
 * until its effect can be seen. Steps on the main window share screen_, the last picture taken:
 * ReadScreen fills it when empty, the input goes out, and WaitForChange compares against it and
 * keeps the new picture. Starts and dialog steps empty it, since the picture is stale by then.
 * Start has to come before the steps, Stop and Stored, which all reach into runs_.
 */
#include "desktop/DesktopProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

#include "document/prefs/Preferences.h"
#include "support/WebClient.h"
#include "tools/demo/DemoProject.h"

namespace {

// One X server for every test of the program, however many files hold them.
XvfbDisplay* const gDisplay = XvfbDisplay::Install();

}  // namespace

XvfbDisplay& DesktopProcessTest::Display() { return *gDisplay; }

// The project file exists from here on, so a test may call ListedRecords before its first Start.
void DesktopProcessTest::SetUp() {
    ASSERT_TRUE(Display().IsRunning()) << Display().Failure();
    ASSERT_TRUE(MakeDemoProject(project_)) << project_;
}

void DesktopProcessTest::Start() {
    if (runs_.empty()) {
        port_ = webclient::FreePort();
        ASSERT_NE(port_, 0);
        runs_.push_back(StartKorrinweb(project_, "demo", "demo", port_, {}, Display().Name()));
    } else {
        runs_.push_back(RestartKorrinweb(runs_.front()->RegistryPath(), project_,
                                         Display().Name(), kWaitMs));
    }
    // Server() is the last entry of runs_, so the new run is added before it is asked for
    // anything.
    ASSERT_TRUE(Server().IsReady()) << Server().Failure();
    const std::optional<std::string> main = Display().WaitForWindow("^Korrin Web - Demo", kWaitMs);
    ASSERT_TRUE(main.has_value()) << Server().StandardError();
    main_ = *main;
    screen_.clear();
}

void DesktopProcessTest::Press(const std::vector<std::string>& keys, const std::string& what) {
    // The picture is taken before the keys go out: taken after, it could already show their
    // effect, and the wait would see no change.
    ASSERT_NO_FATAL_FAILURE(ReadScreen());
    ASSERT_TRUE(Display().SendKeys(main_, keys)) << what;
    ASSERT_NO_FATAL_FAILURE(WaitForChange(what));
}

void DesktopProcessTest::Click(int x, int y, const std::string& what) {
    ASSERT_NO_FATAL_FAILURE(ReadScreen());
    ASSERT_TRUE(Display().Click(x, y, 1, kWaitMs)) << what;
    ASSERT_NO_FATAL_FAILURE(WaitForChange(what));
}

void DesktopProcessTest::DoubleClick(int x, int y, const std::string& what) {
    ASSERT_NO_FATAL_FAILURE(ReadScreen());
    // Both presses at once: xdotool's own pause between them (100 ms) is a sleep that a busy
    // machine may stretch past the double-click time, and the window would see two single clicks
    // on a row already selected, which change nothing.
    ASSERT_TRUE(Display().Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y),
                                   "click", "--repeat", "2", "--delay", "0", "1"},
                                  kWaitMs)
                    .status == 0)
        << what;
    ASSERT_NO_FATAL_FAILURE(WaitForChange(what));
}

void DesktopProcessTest::PressToClose(const std::string& window,
                                      const std::vector<std::string>& keys,
                                      const std::string& what) {
    screen_.clear();
    ASSERT_TRUE(Display().SendKeys(window, keys)) << what;
    // Waits for the window itself, as a mere redraw inside the dialog would also change the
    // screen.
    ASSERT_TRUE(Display().WaitForWindowGone(window, kWaitMs))
        << what << " left the dialog open\n" << Server().StandardError();
}

void DesktopProcessTest::ReturnToClose(const std::string& window, const std::string& closing,
                                       const std::string& what) {
    using Clock = std::chrono::steady_clock;
    screen_.clear();
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    ASSERT_TRUE(Display().SendKeys(window, {"Return"}, kWaitMs)) << what;
    auto pressed = Clock::now();
    bool gone = false;
    while (!gone && Clock::now() < deadline) {
        gone = Display().IsShown(closing, kWaitMs) == false;
        // With a Return at 0 s, a look at 1.5 s only looks again; the first look past 2 s presses
        // once more, provided window is still shown. When window has gone and closing has not, the
        // loop just waits.
        if (!gone && Clock::now() - pressed > std::chrono::seconds(2) &&
            Display().IsShown(window, kWaitMs) == true) {
            // One command: its focus fails, and no Return goes elsewhere, when window has just
            // closed.
            Display().Xdotool({"windowfocus", "--sync", window, "key", "Return"}, kWaitMs);
            pressed = Clock::now();
        }
    }
    ASSERT_TRUE(gone) << what << " left the dialog open\n" << Server().StandardError();
}

std::optional<std::string> DesktopProcessTest::OpenedDialog(const std::string& pattern) {
    screen_.clear();
    std::optional<std::string> dialog = Display().WaitForWindow(pattern, kWaitMs);
    if (dialog && !Display().WaitForPainted(*dialog, kWaitMs)) return std::nullopt;
    return dialog;
}

void DesktopProcessTest::ReadScreen() {
    if (!screen_.empty()) return;
    screen_ = Display().Capture(kWaitMs);
    ASSERT_FALSE(screen_.empty()) << "the screen could not be read";
}

void DesktopProcessTest::WaitForChange(const std::string& what) {
    std::string changed = Display().WaitForScreenChange(screen_, kWaitMs);
    ASSERT_FALSE(changed.empty()) << what << " changed nothing\n" << Server().StandardError();
    // Reached only after a change, so a failed wait leaves the earlier picture in place.
    screen_ = std::move(changed);
}

void DesktopProcessTest::Stop() {
    ASSERT_TRUE(Server().Signal(SIGTERM));
    const std::optional<int> status = Server().WaitForExit(kWaitMs);
    ASSERT_TRUE(status.has_value()) << "still running\n" << Server().StandardError();
    // The exit code means something only after a normal exit, so death by a signal fails here too.
    // The ended run stays in runs_, which keeps its error output and key store path within reach.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Server().StandardError();
}

void DesktopProcessTest::Screenshot(const std::string& name) const {
    const std::filesystem::path screenshots = KORRIN_SCREENSHOTS;
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(Display().Screenshot((screenshots / name).string())) << name;
}

RunResult DesktopProcessTest::ListedRecords() const {
    return Shell(Quote(KORRIN_KNTOOL) + " records list " + Quote(project_), dir_.File("stderr"));
}

StoredValue DesktopProcessTest::Stored(const std::string& name) const {
    return ReadStoredValue(runs_.front()->RegistryPath(), kPreferencesKey, name);
}

std::vector<uint32_t> DesktopProcessTest::StoredListWindows() const {
    const StoredValue stored = Stored("WindowPos");
    std::vector<uint32_t> kinds;
    const std::string& b = stored.bytes;
    // A failed read or a value too short for its count gives an empty list.
    if (stored.result != 0 || b.size() < 2) return kinds;
    // The casts keep bytes from 0x80 up from turning negative where char is signed. Bytes 02 00 8D
    // 00 00 00 92 00 00 00 give count 2, then 141 and 146.
    const uint32_t count = uint8_t(b[0]) | uint32_t(uint8_t(b[1])) << 8;
    // A count larger than the bytes can hold yields just the whole kinds: with count 3 in those
    // ten bytes, the third would need fourteen, and the loop ends.
    for (uint32_t i = 0; i < count && 2 + 4 * i + 4 <= b.size(); ++i) {
        uint32_t kind = 0;
        for (int k = 3; k >= 0; --k) kind = kind << 8 | uint8_t(b[2 + 4 * i + k]);
        kinds.push_back(kind);
    }
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}
