// Qt's fonts and painting need a QGuiApplication. The tests of this program share one, made
// before the first test and destroyed after the last, on Qt's offscreen platform so that no
// display is needed.
#include <cstdlib>
#include <memory>

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

class QtApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

private:
    // QGuiApplication keeps references to both for its whole life.
    char name_[17] = "test_platform_qt";
    char* argv_[2] = {name_, nullptr};
    int argc_ = 1;
    std::unique_ptr<QGuiApplication> application_;
};

testing::Environment* const kQtApplication =
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
