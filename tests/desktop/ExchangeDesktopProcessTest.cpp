// The Export dialog of korrinweb on a real X server, driven by the keyboard: Exchange > Export
// opens it over the defect table, Export asks for the file, a typed path gets the defects.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "desktop/DesktopProcess.h"

namespace {

class ExchangeDesktopProcessTest : public DesktopProcessTest {};

TEST_F(ExchangeDesktopProcessTest, ExportFromTheMenuWritesTheDefectsToTheTypedFile) {
    const std::string exported = dir_.File("defects.txt");
    ASSERT_NO_FATAL_FAILURE(Start());

    // The keys can arrive while the project still loads its lists and be lost: the menu is asked
    // again, at most four times, each time the dialog did not come.
    std::optional<std::string> dialog;
    for (int attempt = 0; attempt < 4 && !dialog; ++attempt) {
        if (attempt > 0) Display().SendKeys(MainWindow(), {"Escape"});
        ASSERT_TRUE(Display().SendKeys(MainWindow(), {"alt+x", "e"}));
        dialog = Display().WaitForWindow("^Export$", kWaitMs / 4);
    }
    ASSERT_TRUE(dialog.has_value()) << Server().StandardError();
    ASSERT_FALSE(Display().Capture(kWaitMs).empty());
    Screenshot("desktop-export-dialog.png");

    ASSERT_TRUE(Display().SendKeys(*dialog, {"Return"}));
    const std::optional<std::string> file = Display().WaitForWindow("^Export File$", kWaitMs);
    ASSERT_TRUE(file.has_value()) << Server().StandardError();
    // Typed as keys to the focused file name field: events sent to a window Qt may drop.
    ASSERT_TRUE(Display().Focus(*file, kWaitMs));
    ASSERT_EQ(Display().Xdotool({"type", "--delay", "5", exported}, kWaitMs).status, 0);
    // The export runs before the Export dialog closes: once it is gone the file is written.
    ASSERT_NO_FATAL_FAILURE(ReturnToClose(*file, *dialog, "Return in Export File"));

    ASSERT_NO_FATAL_FAILURE(Stop());

    std::ifstream in(exported, std::ios::binary);
    ASSERT_TRUE(in.good()) << "nothing exported\n" << Server().StandardError();
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    size_t lines = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
    // The headings and the six defects.
    EXPECT_EQ(lines, 7u) << bytes;
}

}  // namespace
