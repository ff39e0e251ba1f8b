// The main of every test executable. ctest runs each test suite (or, for some programs, each test)
// in a process of its own; giving that process a fresh registry file, configuration folder and
// temporary folder keeps other processes' tests and the developer's own settings out of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);

    std::string scratchTemplate = (std::filesystem::temp_directory_path() / "korrin-test-XXXXXX").string();
    char* scratch = mkdtemp(scratchTemplate.data());
    if (scratch == nullptr) return 2;
    const std::filesystem::path dir(scratch);
    setenv("KORRIN_REGISTRY", (dir / "registry").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    // Files the program keeps in the temporary folder (the mail queues) stay the test's own.
    const std::filesystem::path temporary = dir / "tmp";
    std::filesystem::create_directory(temporary);
    setenv("TMPDIR", temporary.c_str(), 1);

    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}
