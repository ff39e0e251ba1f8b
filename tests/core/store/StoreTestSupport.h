// Helpers shared by the record store's tests: byte access to files, literal big-endian pokes,
// a fixture with a scratch folder, a manual clock and a prompt service that lets every box pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/store/RecordStore.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"

namespace storetest {

using Bytes = std::vector<uint8_t>;

// Literal pokes, written here rather than through the engine's codecs.
inline void Put16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2, 0);
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, 0);
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}
inline void PutCode(Bytes& b, size_t at, const char* code) {
    if (b.size() < at + 4) b.resize(at + 4, 0);
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(code[i]);
}
inline uint32_t Get32(const Bytes& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
inline uint16_t Get16(const Bytes& b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }

// Changes bytes of a file in place.
inline void Poke32(const std::string& path, size_t at, uint32_t v) {
    Bytes b = ReadFileBytes(path);
    Put32(b, at, v);
    WriteFileBytes(path, b);
}
inline void Poke16(const std::string& path, size_t at, uint16_t v) {
    Bytes b = ReadFileBytes(path);
    Put16(b, at, v);
    WriteFileBytes(path, b);
}

// The offset of the first byte where a and b differ (or the shorter length), -1 when equal.
inline long FirstDifference(const Bytes& a, const Bytes& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return long(i);
    }
    return a.size() == b.size() ? -1 : long(n);
}

inline Bytes Body(const std::string& text) { return Bytes(text.begin(), text.end()); }

constexpr uint32_t kDefects = FourCharCode("dfct");

// Whether another open of path holds any lock on lock byte index (asked from a fresh open).
inline bool ByteLockedElsewhere(const std::string& path, uint16_t index) {
    platform::File probe = platform::File::Open(path, platform::OpenMode::ReadOnly);
    return probe.IsLockedByOther(LockByteOffset(index), 1, platform::LockKind::Exclusive);
}

// Removes the write hook when it goes out of scope.
struct HookGuard {
    explicit HookGuard(platform::WriteHook hook) { platform::SetWriteHook(std::move(hook)); }
    ~HookGuard() { platform::SetWriteHook(nullptr); }
};

class StoreFixture : public testing::Test {
protected:
    StoreFixture() : installed_(prompts_) { prompts_.AllowUnscripted(); }

    std::string PathOf(const std::string& name) const { return dir_.File(name); }

    // A new multi-user file with a 'dfct' table holding bodies, ids 1..n.
    std::string MakeFile(const std::string& name, const std::vector<Bytes>& bodies = {},
                         uint16_t multiUser = 1) {
        const std::string path = PathOf(name);
        CRecordStore store(clock_);
        EXPECT_EQ(store.Create(path, multiUser), dbNoError);
        EXPECT_EQ(store.CreateTable(kDefects, "Defects"), dbNoError);
        for (const Bytes& body : bodies) {
            uint32_t id = 0;
            EXPECT_EQ(store.AddRecord(kDefects, body.data(), uint32_t(body.size()), &id), dbNoError);
        }
        return path;
    }

    TempDir dir_;
    platform::ManualClock clock_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
};

}  // namespace storetest
