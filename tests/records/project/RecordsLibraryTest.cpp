// The record kinds are shared by the server and by Qt-free tools: their library must load no Qt.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "records/project/PasswordScrambler.h"

namespace {

TEST(RecordsLibraryTest, LinksNoQt) {
    ASSERT_FALSE(ScrambledFormHasNul("linked"));  // keeps the library in the executable
    std::ifstream maps("/proc/self/maps");
    ASSERT_TRUE(maps.is_open());
    std::string line;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libQt"), std::string::npos) << line;
    }
}

}  // namespace
