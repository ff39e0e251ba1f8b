// Round trips of wire messages: each case is a message as it travels and a check that a source
// over those bytes decodes the same message back. ExpectRoundTripAndCleanCuts also cuts every
// message at every length: a cut message is missing a field, never refused, never read past.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"

namespace wiretest {

struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::function<bool(wire::ByteSource&)> decodesBack;
};

// The bytes a message travels as.
template <typename Message>
std::vector<uint8_t> Bytes(const Message& message) {
    wire::ByteSink sink;
    message.Encode(sink);
    return sink.Take();
}

// The bytes a request travels as: its command byte, then its fields.
template <typename Request>
std::vector<uint8_t> RequestBytes(const Request& request) {
    wire::ByteSink sink;
    wire::WriteRequest(sink, request);
    return sink.Take();
}

// prepare sets what the reader must know before it reads (which layout a reply has).
template <typename Message>
Case MessageCase(std::string name, const Message& message,
                 std::function<void(Message&)> prepare = {}) {
    return {std::move(name), Bytes(message), [message, prepare](wire::ByteSource& source) {
                Message back;
                if (prepare) prepare(back);
                return back.Decode(source) && back == message;
            }};
}

inline void ExpectRoundTripAndCleanCuts(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        wire::ByteSource whole(c.bytes);
        EXPECT_TRUE(c.decodesBack(whole)) << c.name;
        EXPECT_EQ(whole.Remaining(), 0u) << c.name;
        for (size_t size = 0; size < c.bytes.size(); ++size) {
            const std::vector<uint8_t> cut(c.bytes.begin(),
                                           c.bytes.begin() + static_cast<ptrdiff_t>(size));
            wire::ByteSource source(cut);
            EXPECT_FALSE(c.decodesBack(source)) << c.name << " cut to " << size;
            EXPECT_TRUE(source.Missing()) << c.name << " cut to " << size;
            EXPECT_FALSE(source.Refused()) << c.name << " cut to " << size;
        }
    }
}

}  // namespace wiretest
