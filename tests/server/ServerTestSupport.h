// In-process exchanges with the request server, and the open web test project they run against.
//
//   class MyTest : public servertest::WebProjectTest {};
//   TEST_F(MyTest, ...) {
//       const uint32_t cookie = Login("alice", "alicepw");
//       wire::ByteSource reply = ...;
//       servertest::Bytes bytes = Send(wire::GetListPermissionsRequest{cookie});
//   }
//
// Exchange serves one request on the test's own thread: the request goes into one end of a
// connected socket pair whose writing side is then shut, ServeGatewayConnection serves the other
// end as it serves an accepted connection, and every byte it sent before closing is the reply.
// Replies must fit the pair's buffer (some hundred kilobytes), which every test reply does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "server/WebSession.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "support/ByteBuilder.h"
#include "support/TempDir.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace servertest {

using Bytes = std::vector<uint8_t>;

// A change message of the project file: its kind, then the two words it carries (a table's code
// and a record id for most kinds). Printed with the table's code as its four letters.
struct PostedMessage {
    uint32_t kind = 0;
    uint32_t table = 0;
    uint32_t id = 0;
    friend bool operator==(const PostedMessage&, const PostedMessage&) = default;
};
std::ostream& operator<<(std::ostream& out, const PostedMessage& message);

// Reply bytes spelled out by hand, as the golden tests write them (least significant byte first):
//   Hex("00 01") + U16(mask) + Text("By type") + Options({"Open", "Fixed"}, 1)
inline Bytes Hex(std::string_view text) { return ParseHexText(text); }
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes U16(uint16_t value) { return {uint8_t(value), uint8_t(value >> 8)}; }
inline Bytes U32(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}
// A String16: its length, then the text.
inline Bytes Text(std::string_view text) {
    Bytes bytes = U16(uint16_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}
// An OptionList of texts numbered from 1.
inline Bytes Options(std::initializer_list<std::string_view> texts, uint32_t selected) {
    Bytes bytes = U32(uint32_t(texts.size())) + U32(selected);
    uint32_t id = 0;
    for (std::string_view text : texts) {
        bytes = bytes + U32(++id);
        bytes.push_back(uint8_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

// Serves request (the command byte first) and gives the whole reply.
Bytes Exchange(const Bytes& request);

template <typename Request>
Bytes Send(const Request& request) {
    wire::ByteSink sink;
    wire::WriteRequest(sink, request);
    return Exchange(sink.Bytes());
}

// The request's reply, sent with code as its command byte (a code that shares its fields with
// others), and the status byte of that reply: kNoReply when nothing came.
inline constexpr uint8_t kNoReply = 0xEE;
template <typename Request>
Bytes SendCoded(wire::WireCommandCode code, const Request& request) {
    wire::ByteSink sink;
    sink.WriteU8(uint8_t(code));
    request.Encode(sink);
    return Exchange(sink.Bytes());
}
template <typename Request>
uint8_t StatusOf(wire::WireCommandCode code, const Request& request) {
    const Bytes reply = SendCoded(code, request);
    return reply.empty() ? kNoReply : reply[0];
}

// A page's posted fields, tag and value in the order posted, and the tagged record they travel as.
using PostedFields = std::vector<std::pair<std::string, std::string>>;
inline wire::TaggedRecord Tagged(const PostedFields& fields) {
    wire::TaggedRecord record;
    for (const auto& [tag, value] : fields) record.fields.push_back({wire::WireFourCharCode(tag), value});
    return record;
}

// The status of a record page's steps: a Load, Save or Cancel (code), an UpdateRecord of the
// table's page, and an add.
inline uint8_t EditStatus(wire::WireCommandCode code, uint32_t cookie, uint32_t id, uint8_t mode) {
    return StatusOf(code, wire::RecordEditRequest{cookie, id, mode});
}
inline uint8_t UpdateStatus(uint32_t cookie, uint32_t id, uint32_t table, const PostedFields& fields,
                            uint16_t page, uint8_t mode) {
    wire::UpdateRecordRequest request;
    request.cookie = cookie;
    request.recordId = id;
    request.mode = mode;
    request.table = table;
    request.formPage = page;
    request.record = Tagged(fields);
    return StatusOf(wire::WireCommandCode::UpdateRecord, request);
}
inline uint8_t AddStatus(wire::WireCommandCode code, uint32_t cookie, const PostedFields& fields) {
    return StatusOf(code, wire::AddRecordRequest{cookie, Tagged(fields)});
}

// A group's member ids, in its order.
inline std::vector<uint32_t> Members(const CUserGroupRecord& group) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= group.GetMembers().Count(); ++i) {
        uint32_t id = 0;
        group.GetMembers().GetAt(i, &id);
        ids.push_back(id);
    }
    return ids;
}

// Fails every write of the project file while it lives.
class FailingWrites {
public:
    FailingWrites() {
        platform::SetWriteHook([](const platform::WriteHookCall&) {
            return platform::WriteHookDecision{platform::WriteHookDecision::Fail};
        });
    }
    ~FailingWrites() { platform::SetWriteHook(nullptr); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
};

// What makes a test project at a path with a clock's dates (MakeWebTestProject's form).
using ProjectMaker = bool (*)(const std::string& path, std::string* error, platform::Clock& clock);

// A fresh copy of the web test project (support/WebTestProject.h), opened by the station user
// demo as the server program opens it, and the shell's open project. The clock is a manual one
// that starts well after the project's dates; the project is made once per test program.
class WebProjectTest : public ::testing::Test {
protected:
    WebProjectTest();
    // A fixture on another project than the web test project, made once per maker.
    explicit WebProjectTest(ProjectMaker maker);

    void SetUp() override;
    void TearDown() override;

    // Logs in through the Login command and gives the cookie; a failed log-in fails the test.
    uint32_t Login(const std::string& user, const std::string& password);

    CDBDoc& Document() { return *document_; }

    // The live session a cookie names; fails the test when there is none.
    CWebSession& SessionOf(uint32_t cookie);
    // The project's records by id; fail the test when there is none.
    CUserRecord& User(uint32_t id);
    CDefectRecord& Defect(uint32_t id);
    CUserGroupRecord& Group(uint32_t id);
    // The user record as the project file holds it, read apart from the one in memory.
    std::unique_ptr<CUserRecord> StoredUser(uint32_t id);
    const std::string& Path() const { return path_; }

    // How many records of a table the project file holds.
    uint32_t StoredCount(uint32_t table);
    // How many change messages the project file holds, and those posted after the first since.
    uint32_t MessageCount();
    std::vector<PostedMessage> MessagesSince(uint32_t since);

    fakes::FakeServices services;
    platform::ManualClock clock{2'000'000'000};
    TempDir dir;

private:
    ProjectMaker maker_;
    std::string path_;
    std::unique_ptr<CDBDoc> document_;
};

// The same on the to-do and filter pages' project (support/ToDoFilterProject.h).
class ToDoFilterProjectTest : public WebProjectTest {
protected:
    ToDoFilterProjectTest();
};

}  // namespace servertest
