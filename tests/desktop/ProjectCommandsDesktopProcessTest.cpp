// Project commands of korrinweb on a real X server: with alice logged in on the web, Project >
// Active Users lists her as a web user, and "Logout Web User" ends her session, so her next
// request is answered as one without a session; Tools > Options opens and is cancelled; the
// server then ends cleanly.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/DesktopProcess.h"
#include "support/WebClient.h"

namespace {

class ProjectCommandsDesktopProcessTest : public DesktopProcessTest {};

TEST_F(ProjectCommandsDesktopProcessTest, ActiveUsersEndsAWebSessionAndOptionsOpensAndCancels) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const uint16_t port = Port();
    // The caption names where the server listens: "... at <host>:<port>".
    const std::string& caption = Server().Caption();
    ASSERT_EQ(caption.substr(caption.rfind(':') + 1), std::to_string(port)) << caption;
    const std::optional<uint32_t> cookie = webclient::Login(port, "alice", "alice");
    ASSERT_TRUE(cookie.has_value()) << Server().StandardError();
    ASSERT_NE(webclient::Send(port, wire::GetListPermissionsRequest{*cookie}).bytes, webclient::kNoSessionReply);

    ASSERT_TRUE(Display().SendKeys(MainWindow(), {"alt+p", "u"})) << "Project > Active Users";
    const std::optional<std::string> users = OpenedDialog("^Active Users$");
    ASSERT_TRUE(users.has_value()) << "no Active Users dialog\n" << Server().StandardError();
    const std::string opened = Display().WaitForWindowChange(*users, "", kWaitMs);
    ASSERT_FALSE(opened.empty()) << Server().StandardError();
    // The list has the focus: "a" picks "alice (web)", which offers the button.
    ASSERT_TRUE(Display().SendKeys(*users, {"a"}));
    const std::string chosen = Display().WaitForWindowChange(*users, opened, kWaitMs);
    ASSERT_FALSE(chosen.empty()) << "choosing alice drew nothing\n" << Server().StandardError();
    Screenshot("desktop-active-users.png");

    // The button follows the list: Tab, then the space bar presses it. The Tab alone redraws the
    // dialog, so the logout is told by what it does: alice's next request is answered as one
    // without a session. Each look is one request; the wait ends at the deadline.
    ASSERT_TRUE(Display().SendKeys(*users, {"Tab", "space"}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    webclient::Bytes answer;
    do {
        answer = webclient::Send(port, wire::GetListPermissionsRequest{*cookie}).bytes;
    } while (answer != webclient::kNoSessionReply && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(answer, webclient::kNoSessionReply) << Server().StandardError();
    ASSERT_FALSE(Display().WaitForWindowChange(*users, chosen, kWaitMs).empty())
        << "the logout changed nothing\n" << Server().StandardError();
    ASSERT_NO_FATAL_FAILURE(PressToClose(*users, {"Escape"}, "Escape in Active Users"));

    ASSERT_TRUE(Display().SendKeys(MainWindow(), {"alt+t", "o"})) << "Tools > Options";
    const std::optional<std::string> options = OpenedDialog("^Options$");
    ASSERT_TRUE(options.has_value()) << "no Options sheet\n" << Server().StandardError();
    ASSERT_NO_FATAL_FAILURE(PressToClose(*options, {"Escape"}, "Escape in the Options sheet"));

    ASSERT_NO_FATAL_FAILURE(Stop());
    EXPECT_EQ(Server().StandardError().find("Sanitizer"), std::string::npos) << Server().StandardError();
}

}  // namespace
