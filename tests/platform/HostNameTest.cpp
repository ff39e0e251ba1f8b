// The host name the caption shows is the one the kernel gives the machine.
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include "platform/HostName.h"

namespace {

TEST(HostNameTest, IsTheMachinesNodeName) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(platform::HostName(), names.nodename);
    EXPECT_FALSE(platform::HostName().empty());
}

}  // namespace
