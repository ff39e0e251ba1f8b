// A user stored without a password has no door on the web: the log-in and the defect status
// answer what an unknown name gets, whatever was typed, and open nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "document/DBDoc.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/ServerTestSupport.h"
#include "server/WebLogin.h"
#include "support/WebTestProject.h"
#include "wire/SessionMessages.h"

namespace {

using servertest::Bytes;
using servertest::Send;
using servertest::WebProjectTest;

class WebLoginNoPasswordTest : public WebProjectTest {
protected:
    void SetUp() override {
        WebProjectTest::SetUp();
        auto person = std::make_unique<CUserRecord>(&Document());
        person->SetFirstName("Nell");
        ASSERT_TRUE(person->SetLoginName("nell"));
        ASSERT_EQ(Document().Users().AddRecord(person.get()), dbNoError);
        CUserRecord* added = person.release();
        Document().NotifyUserAdded(added);
        std::string stored = "?";
        added->GetPassword(stored);
        ASSERT_EQ(stored, "") << "the user must have no password for the test to mean anything";
    }
};

TEST_F(WebLoginNoPasswordTest, AUserWithoutAPasswordIsRefusedAsUnknownWhateverIsTyped) {
    struct Case {
        const char* user;
        const char* password;
        uint8_t login;         // Login's status
        uint8_t defectStatus;  // DefectStatus' status for defect 3
    };
    const Case cases[] = {
        {"nell", "", 3, 3},
        {"NELL", "", 3, 3},
        {"nell", "x", 3, 3},
        {"nell", " ", 3, 3},
        {"alice", "alicepw", 0, 0},
        {"alice", "", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        const Bytes login = Send(wire::LoginRequest{"Web.knr", c.user, c.password});
        ASSERT_FALSE(login.empty());
        EXPECT_EQ(login[0], c.login);
        EXPECT_EQ(login.size(), c.login == 0 ? 5u : 1u) << "a refusal is its status byte alone";

        const Bytes status = Send(wire::DefectStatusRequest{Path(), c.user, c.password, 3});
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status[0], c.defectStatus);
        if (c.defectStatus != 0) {
            EXPECT_EQ(status.size(), 1u) << "no status text";
        }
    }
    // Only alice's log-in opened a session; nell is not registered with the file.
    ASSERT_EQ(Document().WebSessions().size(), 1u);
    uint32_t cookie = 0;
    EXPECT_EQ(FindWebLogin(Document(), "nell", "", 0x80, cookie), WebLoginResult::UnknownUser);
    EXPECT_EQ(cookie, 0u);
}

// A password of blanks is a password.
TEST_F(WebLoginNoPasswordTest, APasswordOfBlanksIsAKey) {
    CUserRecord* nell = Document().Users().FindByLoginName("nell");
    ASSERT_NE(nell, nullptr);
    ASSERT_TRUE(nell->SetPassword("  "));
    EXPECT_EQ(Send(wire::LoginRequest{"Web.knr", "nell", ""}), Bytes{4});
    const Bytes login = Send(wire::LoginRequest{"Web.knr", "nell", "  "});
    ASSERT_FALSE(login.empty());
    EXPECT_EQ(login[0], 0);
}

}  // namespace
