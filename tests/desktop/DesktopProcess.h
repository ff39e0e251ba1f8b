// DesktopProcessTest: the fixture of the desktop process tests. The test program has one X server
// (XDisplay.h), started before its first test; each test makes the demo project in a folder of
// its own, starts korrinweb on that server, works its main window from the keyboard and reads
// what the program stored at its end.
//
//   TEST_F(DesktopProcessTest, Something) {
//       ASSERT_NO_FATAL_FAILURE(Start());                  // korrinweb with the demo project
//       ASSERT_NO_FATAL_FAILURE(Press({"alt+v", "c"}, "View > Test Configurations"));
//       ASSERT_NO_FATAL_FAILURE(Stop());                   // SIGTERM; it must end with 0
//       EXPECT_EQ(StoredListWindows(), (std::vector<uint32_t>{141, 144}));
//       ASSERT_NO_FATAL_FAILURE(Start());                  // again, with the same key store
//   }
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KorrinwebProcess.h"
#include "support/StoredValue.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "support/XDisplay.h"

class DesktopProcessTest : public testing::Test {
protected:
    static constexpr int kWaitMs = 20000;

    // The program's X server.
    static XvfbDisplay& Display();

    void SetUp() override;

    // Starts korrinweb on the display and waits for its main window: the first run with the demo
    // project, logged in as demo on a free port; every later run with the first run's key store,
    // so that it opens the project again as the last open file.
    void Start();
    // Types keys into the main window and waits until the screen shows a change; what names the
    // keys in the failure.
    void Press(const std::vector<std::string>& keys, const std::string& what);
    // Clicks the screen at x, y and waits until the screen shows a change; what names the click
    // in the failure. The windows inside the main one are no windows of the X server, so a place
    // on the screen is how a test reaches a control that takes no keys.
    void Click(int x, int y, const std::string& what);
    // The same with a double click.
    void DoubleClick(int x, int y, const std::string& what);
    // Types keys that close window, a dialog the program opened beside its main window, and waits
    // until it has left the screen; what names the keys in the failure.
    void PressToClose(const std::string& window, const std::vector<std::string>& keys,
                      const std::string& what);
    // Presses Return in window, a dialog with a file name typed into its focused field, and waits
    // until closing (window itself, or the dialog that opened it and ends with it) has left the
    // screen; what names the Return in the failure. The field's list of completions shows once
    // the folder is read, late on a busy machine, and takes a Return that comes while it shows:
    // while window stays, Return is pressed there again every two seconds.
    void ReturnToClose(const std::string& window, const std::string& closing,
                       const std::string& what);
    // The X window of the program's dialog whose title matches pattern, once it is painted (its
    // window is mapped before korrinweb draws into it); none when it did not open or stayed black.
    std::optional<std::string> OpenedDialog(const std::string& pattern);
    // Ends the running korrinweb with SIGTERM; it must end with status 0.
    void Stop();
    // Saves the screen as name in the screenshots folder, for a person to see.
    void Screenshot(const std::string& name) const;

    // What "kntool records list" prints of the project file as it stands: after Stop, the defects
    // the program stored.
    RunResult ListedRecords() const;
    // The key store's value of the program's key, as the last run left it.
    StoredValue Stored(const std::string& name) const;
    // The list window kinds the key store names as open at the last close ("WindowPos": a 16-bit
    // count, then 32-bit kinds, little-endian), in ascending order.
    std::vector<uint32_t> StoredListWindows() const;

    KorrinwebProcess& Server() { return *runs_.back(); }
    // The loopback port the first run was given; later runs open the project with the same key
    // store, so they serve on it too.
    uint16_t Port() const { return port_; }
    // The X window of the running korrinweb's main window.
    const std::string& MainWindow() const { return main_; }

    TempDir dir_;
    const std::string project_ = dir_.File("Demo.knr");

private:
    // The screen as it stands before a step: the one the last step left, read again after a
    // start or a dialog, which no screen change waits for.
    void ReadScreen();
    // Waits until the screen differs from the one before the step and keeps it for the next.
    void WaitForChange(const std::string& what);

    // Every run of the test; the first keeps the key store.
    std::vector<std::unique_ptr<KorrinwebProcess>> runs_;
    uint16_t port_ = 0;
    std::string main_;
    std::string screen_;
};
