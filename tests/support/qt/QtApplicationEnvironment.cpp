// Qt's fonts, painting and widgets need a QApplication. The tests of this program share one, made
// before the first test and destroyed after the last, on Qt's offscreen platform so that no
// display is needed, and with the style the program installs at its start.
#include <cstdlib>
#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

#include "platform/qt/ApplicationStyle.h"

namespace {

class QtApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application_ = std::make_unique<QApplication>(argc_, argv_);
        platform::InstallApplicationStyle();
    }
    void TearDown() override { application_.reset(); }

private:
    // QApplication keeps references to both for its whole life.
    char name_[16] = "korrin_qt_tests";
    char* argv_[2] = {name_, nullptr};
    int argc_ = 1;
    std::unique_ptr<QApplication> application_;
};

testing::Environment* const kQtApplication =
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
