// The gateway program as the web server runs it: a small program of its own, without the desktop
// toolkit, which a web server's CGI user can run on a machine with no display libraries.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string CommandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
    return output;
}

TEST(KncgiProgramTest, LinksNoQt) {
    const std::string libraries = CommandOutput(std::string("ldd ") + KORRIN_KNCGI);
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("Qt"), std::string::npos) << libraries;
}

}  // namespace
