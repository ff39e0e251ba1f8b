#include "wire/WireProtocol.h"

#include <gtest/gtest.h>

namespace {

TEST(WireCookieTest, PacksToKnownValues) {
    EXPECT_EQ(wire::PackLoginCookie(1, 1, 99), 0x0030ED76u);
}

}  // namespace
