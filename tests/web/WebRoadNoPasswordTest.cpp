// The whole road (lighttpd, kncgi, korrinweb) on a project whose administrator was left without a
// password when the project was made: the web has no door for him until a password is set at a
// desktop station.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DBDoc.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/TempDir.h"
#include "support/WebForm.h"
#include "support/WebRoad.h"
#include "tools/demo/ProjectMaker.h"

namespace {

constexpr const char* kUnknownUserOrPassword = "Unknown User Name or Password";

// The creation's administrator ("admin", no password) as File New leaves him when nobody sets
// one, and the station user demo / "demo" (no group: every right) that korrinweb logs in as.
class StationUserFiller : public CProjectFiller {
public:
    StationUserFiller(CDBDoc& document, uint32_t now) : CProjectFiller(document, now) {}
    void Build() {
        auto demo = std::make_unique<CUserRecord>(&document_);
        Name(*demo, "demo", "demo");
        Check(document_.Users().AddRecord(demo.get()), "user demo");
        document_.NotifyUserAdded(demo.release());
    }
};

bool MakeAdminWithoutPasswordProject(const std::string& path, std::string* error) {
    return MakeFilledProject(
        path, "the project without an administrator's password", 30, platform::SystemClock(),
        [](CDBDoc& document, uint32_t now) { StationUserFiller(document, now).Build(); }, error);
}

HttpResponse LogIn(const WebRoad& road, const std::string& user, const std::string& password) {
    return HttpPost(road.WebPort(), road.CgiUrl(),
                    "command=Login&database=&uname=" + user + "&pword=" + password +
                        "&startat=Defects");
}

void ExpectCleanStop(WebRoad& road) {
    road.Stop();
    EXPECT_EQ(road.BreakageLog(), "");
    EXPECT_EQ(road.ServerStandardError().find("Sanitizer"), std::string::npos)
        << road.ServerStandardError();
}

TEST(WebRoadNoPassword, TheAdministratorLogsInOnTheWebOnlyOnceHeHasAPassword) {
    TempDir dir;
    const std::string kept = dir.File("Kept.knr");
    {
        WebRoad road(MakeAdminWithoutPasswordProject);
        ASSERT_TRUE(road.IsReady()) << road.Failure();
        for (const char* typed : {"", "x"}) {
            const HttpResponse page = LogIn(road, "admin", typed);
            EXPECT_EQ(page.status, 200) << page.failure;
            EXPECT_NE(page.body.find(kUnknownUserOrPassword), std::string::npos) << page.body;
            EXPECT_EQ(webroad::CookieOf(page.body), "") << "no session: " << page.body;
        }
        ExpectCleanStop(road);
        const std::string bytes = ReadWholeFile(road.ProjectPath());
        ASSERT_FALSE(bytes.empty());
        WriteFileBytes(kept, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }

    // The administrator sets his password at a desktop station of his own, as the Set Password
    // command does it.
    {
        fakes::FakeServices services;
        services.loginDialogs.newPasswordAnswers.Push("AdminPw");
        CDBDoc station;
        ASSERT_TRUE(station.OpenProject(kept, "admin", ""));
        ASSERT_EQ(station.GetAccessControl()->ChangePassword(), dbNoError);
        station.Close();
    }

    WebRoad road([&](const std::string& path, std::string* error) {
        const std::string bytes = ReadWholeFile(kept);
        WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        if (bytes.empty() && error != nullptr) *error = "the kept project is empty";
        return !bytes.empty();
    });
    ASSERT_TRUE(road.IsReady()) << road.Failure();
    EXPECT_NE(LogIn(road, "admin", "").body.find(kUnknownUserOrPassword), std::string::npos);
    // A password longer than a user record holds can match nobody: the gateway says so itself,
    // where the server would have dropped the connection ("Network Error").
    const HttpResponse tooLong = LogIn(road, "admin", "adminpw" + std::string(33, 'x'));
    EXPECT_NE(tooLong.body.find(kUnknownUserOrPassword), std::string::npos) << tooLong.body;
    const HttpResponse page = LogIn(road, "admin", "adminpw");
    EXPECT_EQ(page.status, 200) << page.failure;
    EXPECT_EQ(page.body.find(kUnknownUserOrPassword), std::string::npos) << page.body;
    EXPECT_EQ(webroad::CookieOf(page.body).size(), 8u) << "the defect list: " << page.body;
    ExpectCleanStop(road);
}

}  // namespace
