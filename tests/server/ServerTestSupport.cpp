/*
 * Gives the server tests a private project to work on and lets them compare what a command left in
 * memory with what it left in the file. A maker builds its project once; SetUp copies that master,
 * opens the copy as demo and hands it to the fake shell, where the server looks for it. Login then
 * goes through the served command and yields the cookie that SessionOf resolves. User, Defect and
 * Group return records in memory, while StoredUser, StoredCount and MessagesSince read the record
 * store.
 */
#include "server/ServerTestSupport.h"

#include <sys/socket.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "core/store/Stations.h"
#include "platform/Tcp.h"
#include "records/defects/DefectTable.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserTable.h"
#include "server/WebLogin.h"
#include "server/GatewayConnection.h"
#include "support/GatewayExchange.h"
#include "support/ToDoFilterProject.h"
#include "support/WebTestProject.h"
#include "wire/WireProtocol.h"

namespace servertest {

Bytes Exchange(const Bytes& request) { return ExchangeWithServer(request); }

namespace {

// Each project is made once per test program and copied for each test.
const std::string& MasterProject(ProjectMaker maker) {
    static std::mutex guard;
    static std::map<ProjectMaker, std::string> paths;
    static TempDir master;
    const std::lock_guard<std::mutex> lock(guard);
    auto found = paths.find(maker);
    if (found != paths.end()) return found->second;
    // The map's size numbers the file: the first maker gets Master0.knr, the next Master1.knr.
    // Nothing is ever erased, so no name comes up twice.
    const std::string path = master.File("Master" + std::to_string(paths.size()) + ".knr");
    platform::ManualClock clock{2'000'000'000};
    std::string error;
    if (!maker(path, &error, clock)) ADD_FAILURE() << error;
    return paths.emplace(maker, path).first->second;
}

}  // namespace

WebProjectTest::WebProjectTest() : WebProjectTest(&MakeWebTestProject) {}

WebProjectTest::WebProjectTest(ProjectMaker maker) : maker_(maker) {}

ToDoFilterProjectTest::ToDoFilterProjectTest() : WebProjectTest(&MakeToDoFilterProject) {}

void WebProjectTest::SetUp() {
    path_ = dir.File("Web.knr");
    std::filesystem::copy_file(MasterProject(maker_), path_);
    document_ = std::make_unique<CDBDoc>(clock);
    ASSERT_TRUE(document_->OpenProject(path_, "demo", "demo"));
    services.shell.openProject = document_.get();
    services.shell.openProjectPaths.push_back(path_);
}

// The document is null when SetUp threw before making it, for example while copying. The shell's
// pointer is cleared before the document is destroyed, so it never points at a dead one.
void WebProjectTest::TearDown() {
    if (document_ != nullptr) document_->Close();
    services.shell.openProject = nullptr;
    document_.reset();
}

uint32_t WebProjectTest::Login(const std::string& user, const std::string& password) {
    const Bytes reply = Send(wire::LoginRequest{"Web.knr", user, password});
    wire::ByteSource source(reply);
    // A value no served status uses in these tests, so an empty reply does not look like success
    // and shows as 238 in the failure text.
    uint8_t status = 0xEE;
    wire::LoginReply login;
    EXPECT_TRUE(source.ReadU8(status) && status == 0 && login.Decode(source))
        << user << " could not log in: status " << int(status);
    return login.cookie;
}

CWebSession& WebProjectTest::SessionOf(uint32_t cookie) {
    CWebSession* session = FindWebSession(Document(), cookie);
    EXPECT_NE(session, nullptr);
    return *session;
}

CUserRecord& WebProjectTest::User(uint32_t id) {
    auto* user = dynamic_cast<CUserRecord*>(Document().Users().FindById(id));
    EXPECT_NE(user, nullptr);
    return *user;
}

CDefectRecord& WebProjectTest::Defect(uint32_t id) {
    auto* defect = dynamic_cast<CDefectRecord*>(Document().Defects().FindById(id));
    EXPECT_NE(defect, nullptr);
    return *defect;
}

CUserGroupRecord& WebProjectTest::Group(uint32_t id) {
    auto* group = dynamic_cast<CUserGroupRecord*>(Document().UserGroups().FindById(id));
    EXPECT_NE(group, nullptr) << id;
    return *group;
}

std::unique_ptr<CUserRecord> WebProjectTest::StoredUser(uint32_t id) {
    std::vector<uint8_t> body;
    EXPECT_EQ(Document().GetRecordStore()->ReadRecord(FourCharCode("user"), id, body), dbNoError);
    return std::make_unique<CUserRecord>(&Document(), body.data(), body.size());
}

std::ostream& operator<<(std::ostream& out, const PostedMessage& message) {
    // The code's letters come out high byte first: 0x75736572 prints as "user".
    const uint32_t table = message.table;
    return out << message.kind << " "
               << std::string{char(table >> 24), char(table >> 16), char(table >> 8), char(table)} << " "
               << message.id;
}

uint32_t WebProjectTest::StoredCount(uint32_t table) {
    uint32_t count = 0;
    EXPECT_EQ(Document().GetRecordStore()->GetRecordCount(table, count), dbNoError);
    return count;
}

uint32_t WebProjectTest::MessageCount() { return StoredCount(FourCharCode("msgs")); }

std::vector<PostedMessage> WebProjectTest::MessagesSince(uint32_t since) {
    std::vector<PostedMessage> messages;
    // Positions count from 1, so with since 3 and five messages stored, positions 4 and 5 are
    // read.
    for (uint32_t position = since + 1; position <= MessageCount(); ++position) {
        std::vector<uint8_t> body;
        EXPECT_EQ(Document().GetRecordStore()->ReadRecordAt(FourCharCode("msgs"), position, body, nullptr),
                  dbNoError);
        if (body.size() != MessageRecord::kSize) continue;
        const MessageRecord message = MessageRecord::Decode(body.data());
        // Joins four data bytes, the high one first: 0, 0, 0, 7 gives 7.
        const auto word = [&](size_t at) {
            return (uint32_t(message.data[at]) << 24) | (uint32_t(message.data[at + 1]) << 16) |
                   (uint32_t(message.data[at + 2]) << 8) | uint32_t(message.data[at + 3]);
        };
        messages.push_back({message.kind, word(0), word(4)});
    }
    return messages;
}

}  // namespace servertest
