// A small record kind and its table for the tests of the record and table bases, with helpers
// that build a project file of such records and damage it byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "support/TempDir.h"
#include "core/containers/CountedString.h"
#include "core/containers/ValueStream.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

namespace recordtest {

// Shown to the user as "Component".
inline constexpr uint32_t kTestTable = FourCharCode("comp");
inline constexpr uint16_t kStreamVersion = 256;
inline constexpr uint16_t kFieldName = 1;
inline constexpr uint16_t kFieldValue = 2;

// Stream: version 256, deleted flag (byte), name (short string), value (long).
class TestRecord : public CRecord {
public:
    explicit TestRecord(std::string name = {}, int32_t value = 0)
        : CRecord(nullptr), name(std::move(name)), value(value) {
        ++liveCount;
    }
    ~TestRecord() override { --liveCount; }

    void Write(CFileStream& file) override {
        WriteShort(file, kStreamVersion, false);
        WriteByte(file, IsDeleted() ? 1 : 0, false);
        WritePString(file, name.c_str(), false);
        WriteLong(file, static_cast<uint32_t>(value), false);
    }
    void Read(CFileStream& file) override {
        uint16_t version = 0;
        ReadShort(file, &version, true);
        if (version != kStreamVersion) return;
        uint8_t deleted = 0;
        if (ReadByte(file, &deleted, true)) SetDeleted(deleted != 0);
        char buffer[256];
        if (ReadPString(file, buffer, 255, true)) name = buffer;
        int32_t stored = 0;
        if (ReadLong(file, &stored, true)) value = stored;
    }
    bool SerializeToMemory(std::vector<uint8_t>& stream) override {
        if (noStream) return CRecord::SerializeToMemory(stream);
        if (failSerialize) throw std::bad_alloc();
        return SerializeWithWrite(stream);
    }
    bool GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText) override {
        if (fieldId == kFieldName) text = name;
        else if (fieldId == kFieldValue) text = std::to_string(value);
        else return false;
        return true;
    }
    void NotifyChanged() override { ++changedNotices; }
    void NotifyDeleted() override { ++deletedNotices; }

    std::string name;
    int32_t value;
    bool noStream = false;       // behaves like a kind without a stream
    bool failSerialize = false;  // serialising runs out of memory
    int changedNotices = 0;
    int deletedNotices = 0;
    RecordLoadContext builtIn;   // the load context while the table built it

    // TestRecord objects alive now.
    static inline int liveCount = 0;
};

// Orders by name unless told otherwise.
class TestTable : public CRecordTable {
public:
    TestTable() : CRecordTable(kTestTable, nullptr) { SetPrimarySortField(kFieldName); }

    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override {
        auto* record = new TestRecord;
        record->builtIn = LoadContext();
        CMemoryFile file(body, length);
        record->ReadStream(file);
        return record;
    }
    CRecord* CreateRecord() override { return new TestRecord; }

    uint16_t GetFieldCount() const override { return 2; }
    bool GetFieldName(uint16_t fieldId, std::string& text) const override {
        if (fieldId == kFieldName) text = "Name";
        else if (fieldId == kFieldValue) text = "Value";
        else return CRecordTable::GetFieldName(fieldId, text);
        return true;
    }
    int CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const override {
        auto* x = static_cast<TestRecord*>(a);
        auto* y = static_cast<TestRecord*>(b);
        if (fieldId == kFieldName) return x->name.compare(y->name);
        if (fieldId == kFieldValue) return (x->value > y->value) - (x->value < y->value);
        return 0;
    }

    TestRecord* At(uint32_t index) const { return static_cast<TestRecord*>(RecordAt(index)); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (uint32_t i = 1; i <= Count(); ++i) names.push_back(At(i)->name);
        return names;
    }
    std::vector<uint32_t> Ids() const {
        std::vector<uint32_t> ids;
        for (uint32_t i = 1; i <= Count(); ++i) ids.push_back(At(i)->Id());
        return ids;
    }
};

// ---- Files ------------------------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

inline Bytes BigEndian(std::initializer_list<uint32_t> words) {
    Bytes bytes;
    for (uint32_t w : words) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(w >> shift));
    }
    return bytes;
}

// Offset of the only occurrence of pattern in bytes; fails the test when there is not exactly
// one.
inline size_t FindOnce(const Bytes& bytes, const Bytes& pattern) {
    auto first = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE(first, bytes.end()) << "pattern not in the file";
    if (first == bytes.end()) return 0;
    EXPECT_EQ(std::search(first + 1, bytes.end(), pattern.begin(), pattern.end()), bytes.end())
        << "pattern twice in the file";
    return static_cast<size_t>(first - bytes.begin());
}

// How a stored record is damaged.
enum class Damage {
    kBodyByte,       // a flipped body byte: the checksum fails (1036)
    kHeaderId,       // the record header names another id (1037)
    kIndexOutside,   // the index entry points past the end of the file (1011)
};

// Damages the stored record of the test table with that id and name (the store must be
// closed). The name must be unique in the file.
inline void DamageRecord(const std::string& path, uint32_t id, const std::string& name,
                         Damage damage) {
    Bytes bytes = ReadFileBytes(path);
    const size_t header = FindOnce(bytes, BigEndian({kRecordMagic, kTestTable, id}));
    const uint32_t bodyLength = uint32_t(bytes[header + 12]) << 24 |
                                uint32_t(bytes[header + 13]) << 16 |
                                uint32_t(bytes[header + 14]) << 8 | bytes[header + 15];
    switch (damage) {
        case Damage::kBodyByte:
            bytes[FindOnce(bytes, Bytes(name.begin(), name.end()))] ^= 0x20;
            break;
        case Damage::kHeaderId:
            bytes[header + 11] ^= 0x40;
            break;
        case Damage::kIndexOutside: {
            const size_t entry = FindOnce(
                bytes, BigEndian({id, uint32_t(header), bodyLength + uint32_t(RecordHeader::kSize)}));
            const Bytes outside = BigEndian({0x7FFFFF00});
            std::copy(outside.begin(), outside.end(), bytes.begin() + entry + 4);
            break;
        }
    }
    WriteFileBytes(path, bytes);
}

// Sets the record count of the test table's directory entry (holding count and nextId) to
// raised (the store must be closed), as a station stopped between its index and directory
// writes by an older engine might leave it.
inline void RaiseDirectoryCount(const std::string& path, uint32_t count, uint32_t nextId,
                                uint32_t raised) {
    Bytes bytes = ReadFileBytes(path);
    const size_t entry = FindOnce(bytes, BigEndian({kTestTable, count, nextId}));
    const Bytes value = BigEndian({raised});
    std::copy(value.begin(), value.end(), bytes.begin() + entry + 4);
    WriteFileBytes(path, bytes);
}

// ---- Fixture ----------------------------------------------------------------------------------

// A new multi-user project file with the test table, open in store, on a manual clock with a
// wait limit of one second.
class StoreFixture : public testing::Test {
protected:
    static constexpr uint64_t kWaitTicks = 60;

    StoreFixture() : store(clock, kWaitTicks) {}

    void SetUp() override {
        path = dir.File("Test.knr");
        ASSERT_EQ(store.Create(path, 1), dbNoError);
        ASSERT_EQ(store.CreateTable(kTestTable, "Component"), dbNoError);
        table.SetStore(&store);
    }

    // Stores records named name1, name2 ... with values 1, 2 ... straight through the store;
    // their ids are 1..n.
    void StoreRecords(int n, const std::string& prefix = "name") {
        for (int i = 1; i <= n; ++i) {
            TestRecord record(prefix + std::to_string(i), i);
            std::vector<uint8_t> stream;
            ASSERT_TRUE(record.SerializeToMemory(stream));
            uint32_t id = 0;
            ASSERT_EQ(store.AddRecord(kTestTable, stream.data(), uint32_t(stream.size()), &id),
                      dbNoError);
            ASSERT_EQ(id, uint32_t(i));
        }
    }

    uint32_t StoredCount() {
        uint32_t count = 0;
        EXPECT_EQ(store.GetRecordCount(kTestTable, count), dbNoError);
        return count;
    }

    struct Stored {
        bool found = false;
        std::string name;
        int32_t value = 0;
        bool deleted = false;
    };
    // The stored record with that id, read back through a fresh record.
    Stored StoredRecord(uint32_t id) {
        std::vector<uint8_t> body;
        if (store.ReadRecord(kTestTable, id, body) != dbNoError) return {};
        TestRecord record;
        CMemoryFile file(body.data(), body.size());
        record.Read(file);
        return {true, record.name, record.value, record.IsDeleted()};
    }

    TempDir dir;
    std::string path;
    platform::ManualClock clock;
    CRecordStore store;
    TestTable table;
};

}  // namespace recordtest
