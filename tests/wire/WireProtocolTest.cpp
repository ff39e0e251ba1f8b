/*
 * Checks rules that the wire messages rest on: how a login cookie packs its three parts and gives
 * them back, which command codes are served, and how four-character table codes are stored and
 * sent. The tests run over tables of known values, and the command codes are tried in full from 0
 * to 255.
 */
#include "wire/ByteStream.h"
#include "wire/WireProtocol.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// The parts are added to a fixed offset, the counter in the upper 16 bits, then the number, then
// the port byte. From the first row to the third they grow by 1, 2 and 40, which is 0x10000 +
// 0x200 + 0x28 = 0x10228, and 0x0030ED76 + 0x10228 = 0x0031EF9E. Unpacking has to subtract modulo
// 2^32, or the row that wraps would not come back.
TEST(WireCookieTest, PacksToKnownValuesAndBack) {
    struct Case {
        uint16_t counter;
        uint8_t number;
        uint8_t portByte;
        uint32_t cookie;
    } cases[] = {
        {1, 1, 99, 0x0030ED76},
        {65535, 255, 99, 0x002FEB76},  // wraps past 32 bits
        {2, 3, 139, 0x0031EF9E},
        {0, 0, 0, wire::kLoginCookieOffset},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wire::PackLoginCookie(c.counter, c.number, c.portByte), c.cookie) << c.counter;
        const wire::LoginCookieParts parts = wire::UnpackLoginCookie(c.cookie);
        EXPECT_EQ(parts, (wire::LoginCookieParts{c.counter, c.number, c.portByte})) << c.counter;
        EXPECT_EQ(wire::SplitLoginCookie(c.cookie), parts);
    }
}

TEST(WireCookieTest, CounterAfter65535IsZero) {
    // The sum is computed as int and gives 65536; the cast brings it back to 0.
    const uint16_t next = static_cast<uint16_t>(uint16_t{65535} + 1);
    EXPECT_EQ(wire::UnpackLoginCookie(wire::PackLoginCookie(next, 7, 99)).counter, 0);
}

TEST(WireCookieTest, PortByteIsThePortOnlyWhenItFits) {
    struct Case {
        uint16_t port;
        // A port above 255 gives 0, not its low byte. Only 8080 tells the two apart, since its low
        // byte is 144, while 256 and 1024 have a low byte of 0 anyway.
        uint8_t portByte;
    } cases[] = {{99, 99}, {255, 255}, {256, 0}, {8080, 0}, {80, 80}, {1024, 0}};
    for (const Case& c : cases) EXPECT_EQ(wire::CookiePortByte(c.port), c.portByte) << c.port;
}

TEST(WireCommandCodeTest, ServedCodesAreExactlyTheServersCases) {
    // The codes that get no reply, as the protocol lists them.
    std::set<int> unserved = {0, 5, 11, 23, 24, 25, 27, 28, 30, 33, 36, 37, 40, 43, 46, 47, 48, 50, 53, 56,
                              57, 58, 60, 63, 66, 67, 68, 70, 73, 76, 77, 78, 80, 83, 86, 87, 90, 93, 96, 97,
                              100, 101, 102, 103, 104, 106, 205};
    for (int code = 115; code <= 199; ++code) unserved.insert(code);
    for (int code = 213; code <= 255; ++code) unserved.insert(code);
    int served = 0;
    // The loop variable is an int because a uint8_t would wrap after 255 and the loop would not
    // end.
    for (int code = 0; code <= 255; ++code) {
        EXPECT_EQ(wire::IsServedCode(static_cast<uint8_t>(code)), unserved.count(code) == 0) << code;
        served += wire::IsServedCode(static_cast<uint8_t>(code)) ? 1 : 0;
    }
    // 47 single codes and the ranges of 85 and 43 are unserved, 175 in all, which leaves 81 of
    // 256. Serving a new code means changing both the set and this number.
    EXPECT_EQ(served, 81);
}

TEST(WireCommandCodeTest, TableCodesTravelLittleEndian) {
    EXPECT_EQ(wire::kDefectTableCode, 0x64666374u);
    wire::ByteSink sink;
    sink.WriteU32(wire::kDefectTableCode);
    EXPECT_EQ(sink.Bytes(), (std::vector<uint8_t>{0x74, 0x63, 0x66, 0x64}));  // "tcfd"

    for (const char* code : {"dfct", "cust", "user", "ugrp", "scfg", "dflt", "rprt", "task"}) {
        EXPECT_TRUE(wire::IsWireTableCode(wire::WireFourCharCode(code))) << code;
    }
    EXPECT_FALSE(wire::IsWireTableCode(wire::WireFourCharCode("msgs")));
    EXPECT_FALSE(wire::IsWireTableCode(0x74636664));  // 'dfct' with its bytes the wrong way round
}

}  // namespace
