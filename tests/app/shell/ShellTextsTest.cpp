/*
 * Pins the program title's exact text, compared as a std::string.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/shell/ShellTexts.h"

TEST(ShellTextsTest, TheProgramIsCalledKorrinWeb) { EXPECT_EQ(std::string(kProgramTitle), "Korrin Web"); }
