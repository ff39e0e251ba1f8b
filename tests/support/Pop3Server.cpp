/*
 * Runs a POP3 server script as a child process and gives tests its mailboxes. The constructor
 * passes the users on the command line, waits for a ready line and takes the port from it; a
 * failure leaves the port at 0 and a reason in why_. Deliver and MessageCount never speak POP3:
 * they work on the Maildir folders under the path the script wrote to home-path. One lazily built
 * instance is shared by the process through a GoogleTest environment.
 */
#include "support/Pop3Server.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <grp.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "platform/File.h"

Pop3Server::Pop3Server(std::vector<std::string> users) : users_(std::move(users)) {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(KORRIN_SOURCE_DIR) + "/scripts/pop3-server",
                                     folder_.Path()};
    for (const std::string& user : users_) {
        argv.push_back("--user");
        argv.push_back(user + ":" + user);
    }
    platform::SubprocessOptions options;
    options.pipeOutput = true;
    if (int error = process_.Start(argv, options)) {
        why_ = "scripts/pop3-server did not start: error " + std::to_string(error);
        return;
    }
    // The deadline is absolute, ten seconds from now. Without a line, the message below quotes an
    // empty string.
    const std::optional<std::string> line =
        process_.ReadLine(platform::Subprocess::Clock::now() + std::chrono::seconds(10));
    if (!line || line->rfind("ready ", 0) != 0) {
        why_ = "scripts/pop3-server said \"" + line.value_or("") + "\" instead of \"ready <port>\"";
        process_.Terminate(std::chrono::seconds(2));
        return;
    }
    std::ifstream in(folder_.File("home-path"));
    std::getline(in, homes_);
    // "ready 40110" yields 40110, as the prefix is six characters long. The port is set last, so
    // IsRunning stays false on every early return above.
    port_ = static_cast<uint16_t>(std::stoi(line->substr(6)));
}

Pop3Server::~Pop3Server() {
    if (process_.IsStarted()) process_.Terminate(std::chrono::seconds(10));
}

// Names go out in constructor order. The index stops at the end, so further calls keep returning
// an empty string.
std::string Pop3Server::TakeMailbox() { return taken_ < users_.size() ? users_[taken_++] : std::string(); }

std::string Pop3Server::Maildir(const std::string& user) const { return homes_ + "/home/" + user + "/Maildir"; }

// The counter keeps names apart when several messages are delivered within the same second.
bool Pop3Server::Deliver(const std::string& user, const std::string& text) {
    // Written under tmp and moved into new, so dovecot never sees half a message.
    const std::string name = std::to_string(::time(nullptr)) + ".korrin" + std::to_string(++delivered_);
    const std::string temporary = Maildir(user) + "/tmp/" + name;
    try {
        platform::File file = platform::File::Open(temporary, platform::OpenMode::CreateNew);
        file.WriteAt(0, text.data(), text.size());
        file.Close();
    } catch (const platform::FileException&) {
        return false;
    }
    // A file created by root would belong to root, so it is handed to nobody:nogroup before the
    // rename makes it visible in new.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        const group* nogroup = ::getgrnam("nogroup");
        if (nobody == nullptr || nogroup == nullptr || ::chown(temporary.c_str(), nobody->pw_uid, nogroup->gr_gid) != 0) {
            return false;
        }
    }
    try {
        platform::RenameFile(temporary, Maildir(user) + "/new/" + name);
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

// Maildir keeps unseen messages in new and moves them to cur once a client has seen them, so both
// are counted.
size_t Pop3Server::MessageCount(const std::string& user) const {
    return platform::ListRegularFiles(Maildir(user) + "/new").size() + platform::ListRegularFiles(Maildir(user) + "/cur").size();
}

namespace {

// Owns the process's server; GoogleTest deletes it after the last test.
class Pop3ServerEnvironment : public testing::Environment {
public:
    Pop3Server& Server() {
        if (!server_) server_ = std::make_unique<Pop3Server>(std::vector<std::string>{"box1", "box2", "box3", "box4", "box5", "box6", "box7", "box8"});
        return *server_;
    }
    // Stops the server while GoogleTest is still shutting down; a later Server() call would start
    // a new one.
    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<Pop3Server> server_;
};

}  // namespace

Pop3Server& SharedPop3Server() {
    // The static initializer registers the environment once. GoogleTest owns it, so the pointer
    // must not be deleted here.
    static Pop3ServerEnvironment* environment = static_cast<Pop3ServerEnvironment*>(
        testing::AddGlobalTestEnvironment(new Pop3ServerEnvironment));
    return environment->Server();
}
