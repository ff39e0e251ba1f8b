#include <gtest/gtest.h>

#include <string>

#include "app/shell/ShellTexts.h"

TEST(ServerAppTest, TheProgramIsCalledKorrinWeb) { EXPECT_EQ(std::string(kProgramTitle), "Korrin Web"); }
