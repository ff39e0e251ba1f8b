/*
 * Checks how a child frame saves its position and size under a named value and restores them. Most
 * tests write hand-built bytes to the key store and then call Restore, so that damaged, tiny and
 * hidden placements can be tried. The last one saves from a live frame and reads that back. The
 * value outlives a single test, so each test writes its own before restoring.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <QPoint>
#include <QSize>

#include <gtest/gtest.h>

#include "platform/KeyStore.h"
#include "platform/qt/AppChildFrame.h"
#include "platform/qt/MdiFrame.h"

namespace {

using platform::CAppChildFrame;
using platform::CMdiFrame;

const char* const kValue = "ConfigListPos";

// Low byte first: 0x0102 in 2 bytes becomes 02 01.
void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A stored placement: visible, state, then left, top, right, bottom.
std::vector<uint8_t> Placement(uint32_t visible, int left, int top, int right, int bottom) {
    // 4 + 2 + 4 * 4 = 22 bytes. A negative coordinate is stored as its 32-bit two's complement
    // pattern.
    std::vector<uint8_t> bytes;
    PutLittle(bytes, visible, 4);
    PutLittle(bytes, 0, 2);
    for (int v : {left, top, right, bottom}) PutLittle(bytes, static_cast<uint32_t>(v), 4);
    return bytes;
}

void Store(const std::vector<uint8_t>& bytes) {
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    ASSERT_EQ(store.OpenKey("Software\\Velmora Software\\Korrin Web", true, key), 0);
    ASSERT_EQ(store.SetValue(key, kValue, platform::ValueType::Binary, bytes.data(),
                             static_cast<uint32_t>(bytes.size())),
              0);
}

class WindowPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        main.resize(900, 700);
        main.show();
        frame = new CAppChildFrame;
        main.AddChildFrame(frame);
        frame->setGeometry(30, 40, 250, 150);
        frame->show();
    }
    void TearDown() override { frame->Destroy(); }

    bool Restore(bool startHidden = false) {
        // The sizes are the default, then the lower limit; the checks for 400 by 200 below rest on
        // the second.
        return frame->RestoreWindowPlacement(kValue, startHidden, QSize(500, 300),
                                             QSize(400, 200), QSize(-1, -1));
    }

    CMdiFrame main;
    CAppChildFrame* frame = nullptr;
};

TEST_F(WindowPlacementTest, UnusableValuesTakeTheFallbackAtTheOrigin) {
    std::vector<uint8_t> cut = Placement(1, 50, 60, 650, 460);
    cut.pop_back();  // 21 bytes
    // One byte short of 22, then a width of 0 (50 to 50), a height of 0 (60 to 60) and a width of
    // -10 (50 to 40).
    const std::vector<std::vector<uint8_t>> unusable = {
        cut, Placement(1, 50, 60, 50, 460), Placement(1, 50, 60, 650, 60),
        Placement(1, 50, 60, 40, 460)};
    for (const auto& bytes : unusable) {
        frame->setGeometry(30, 40, 250, 150);
        Store(bytes);
        EXPECT_TRUE(Restore());
        EXPECT_EQ(frame->pos(), QPoint(0, 0)) << bytes.size();
        // Between the current size and the client's and default's, within the limits.
        EXPECT_GE(frame->width(), 400);
        EXPECT_GE(frame->height(), 200);
    }
}

TEST_F(WindowPlacementTest, AStoredSizeBelowTheLimitsComesBackAtTheLimits) {
    Store(Placement(1, 20, 30, 120, 80));  // 100 x 50
    EXPECT_TRUE(Restore());
    EXPECT_EQ(frame->size(), QSize(400, 200));
    EXPECT_EQ(frame->pos(), QPoint(20, 30));
}

TEST_F(WindowPlacementTest, StartHiddenHidesAVisibleFrameYetAnswersItWasVisible) {
    Store(Placement(1, 20, 30, 620, 330));
    // The answer reports the stored visible flag, not what the frame does now. The size is 620 -
    // 20 by 330 - 30.
    EXPECT_TRUE(Restore(true));
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->size(), QSize(600, 300));

    Store(Placement(0, 20, 30, 620, 330));
    // Shown again first, so that the hiding below comes from the stored flag of 0.
    frame->show();
    EXPECT_FALSE(Restore());
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(WindowPlacementTest, ASavedPlacementRestoresWhereTheFrameStood) {
    frame->SetSizeLimits(QSize(400, 200), QSize(-1, -1));
    frame->setGeometry(70, 80, 450, 260);
    frame->SaveWindowPlacement(kValue);
    // Moved away from the saved place, so the check cannot pass without a real restore.
    frame->setGeometry(0, 0, 500, 500);
    EXPECT_TRUE(Restore());
    EXPECT_EQ(frame->geometry(), QRect(70, 80, 450, 260));
}

}  // namespace
