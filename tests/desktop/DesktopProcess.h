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
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KorrinwebProcess.h"
#include "support/StoredValue.h"
#include "support/TempDir.h"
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
    // Ends the running korrinweb with SIGTERM; it must end with status 0.
    void Stop();
    // Saves the screen as name in the screenshots folder, for a person to see.
    void Screenshot(const std::string& name) const;

    // The key store's value of the program's key, as the last run left it.
    StoredValue Stored(const std::string& name) const;
    // The list window kinds the key store names as open at the last close ("WindowPos": a 16-bit
    // count, then 32-bit kinds, little-endian), in ascending order.
    std::vector<uint32_t> StoredListWindows() const;

    KorrinwebProcess& Server() { return *runs_.back(); }

    TempDir dir_;
    const std::string project_ = dir_.File("Demo.knr");

private:
    // Every run of the test; the first keeps the key store.
    std::vector<std::unique_ptr<KorrinwebProcess>> runs_;
    std::string main_;
    std::string screen_;
};
