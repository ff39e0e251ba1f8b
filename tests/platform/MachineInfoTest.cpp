// The machine info: the parsing of os-release, kernel releases and cpuinfo, and one real reading
// of this machine.
#include <string>

#include <gtest/gtest.h>

#include "platform/MachineInfo.h"

namespace {

// Each case is a whole os-release text. The first puts NAME before PRETTY_NAME, so a search for
// "NAME=" alone would give "Debian GNU/Linux". Double, single and no quotes are all accepted, and
// the backslashes in the fourth text are dropped from the name. A text without the key, or an
// empty one, gives an empty name.
TEST(MachineInfoTest, PrettyNameIsUnquotedAndFoundAmongTheOtherLines) {
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
        {"ID=alpine\nPRETTY_NAME=Alpine\n", "Alpine"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"NAME=Nothing\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::PrettyNameFromOsRelease(c.text), c.name) << c.text;
}

// Whatever follows the second number is cut off. A minor that is absent ("4") or not a number
// ("6.x") counts as 0, while a release with no leading number gives an empty string.
TEST(MachineInfoTest, KernelReleaseGivesMajorDotMinor) {
    struct Case {
        const char* release;
        const char* version;
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", "6.1"}, {"5.15.153.1-microsoft-standard-WSL2", "5.15"},
        {"4", "4.0"},              {"6.x", "6.0"},
        {"rc1", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::MajorMinorOfRelease(c.release), c.version) << c.release;
}

// The "model" line with 79 comes first, so the key has to match in full.
TEST(MachineInfoTest, CpuModelIsTheFirstModelName) {
    const std::string text =
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 79\n"
        "model name\t: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz\nprocessor\t: 1\n"
        "model name\t: Other\n";
    EXPECT_EQ(platform::ModelNameFromCpuInfo(text), "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz");
    EXPECT_EQ(platform::ModelNameFromCpuInfo("processor\t: 0\nCPU part\t: 0xd08\n"), "");
}

TEST(MachineInfoTest, ThisMachineHasANameAVersionAProcessorAndMemory) {
    const platform::IMachineInfo& machine = platform::CurrentMachineInfo();
    EXPECT_FALSE(machine.OperatingSystem().empty());
    const std::string version = machine.OsVersion();
    const size_t dot = version.find('.');
    // An ASSERT, since the next check is meaningless without a dot.
    ASSERT_NE(dot, std::string::npos) << version;
    EXPECT_GT(dot, 0u);
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
    EXPECT_FALSE(machine.CpuType().empty());
    EXPECT_GT(machine.TotalMemoryBytes(), 0u);
}

TEST(MachineInfoTest, TheDefaultPrinterComesFromTheInstalledSource) {
    const platform::IMachineInfo& machine = platform::CurrentMachineInfo();
    // Holds only while no source is installed, which is why the test ends by installing an empty
    // one.
    EXPECT_EQ(machine.DefaultPrinter(), "");
    platform::SetDefaultPrinterSource([] { return std::string("Laser 5,winspool,LPT1:"); });
    EXPECT_EQ(machine.DefaultPrinter(), "Laser 5,winspool,LPT1:");
    platform::SetDefaultPrinterSource({});
    EXPECT_EQ(machine.DefaultPrinter(), "");
}

}  // namespace
