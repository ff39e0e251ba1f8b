// The server program as a process: its arguments and exit codes, one instance per user, the
// orderly end on a signal, and a demo project served with an automatic log-in.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "platform/File.h"
#include "platform/HostName.h"
#include "platform/KeyStore.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "tools/demo/DemoProject.h"

namespace {

// Limit in milliseconds for a server to show its caption or to end; a server still running after
// it yields an empty status.
constexpr int kExitWaitMs = 10000;

// The status is the raw wait status, not the exit code: on Linux an exit with 2 arrives as 512.
// WEXITSTATUS has a meaning only after WIFEXITED holds, hence the order of the tests; a process
// ended by a signal matches no code.
bool ExitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// Text for failure messages. It tells a timeout, an exit and a death by signal apart, which
// ExitedWith folds into a plain false.
std::string Describe(const std::optional<int>& status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

// A text value of the preferences' key in the key store at path.
std::optional<std::string> StoredText(const std::string& registry, const std::string& name) {
    platform::KeyStore store(registry);
    platform::KeyStore::Key key;
    if (store.OpenKey(kPreferencesKey, false, key) != 0) return std::nullopt;
    char text[1024] = {};
    // Goes in as the buffer's capacity and comes back as the stored length, terminating zero
    // included: "abc" counts 4 and yields 3 characters. A length of 0 is turned away below, since
    // size - 1 would wrap around.
    uint32_t size = sizeof text;
    if (store.QueryValue(key, name, nullptr, text, &size) != 0 || size == 0) return std::nullopt;
    return std::string(text, size - 1);
}

// The user ids of the project file's user block, read as stored: no stale entry is purged.
std::vector<uint32_t> StoredUserBlock(const std::string& project) {
    CRecordStore store(platform::SystemClock());
    std::vector<uint32_t> ids;
    // The two failure values differ from each other, from an empty list and from a list with a
    // real user's id, so an unreadable file cannot pass for one without users.
    if (store.Open(project) != dbNoError) return {0xFFFFFFFF};
    if (store.ReadUserBlock() != dbNoError) return {0xFFFFFFFE};
    const UserBlock& block = store.Users();
    // The count comes from the file, so the capacity bounds the loop too and keeps it within the
    // entries array.
    for (uint32_t i = 0; i < block.count && i < UserBlock::kCapacity; ++i) {
        // An entry with id 0 holds no user and is left out, so an empty result means that nobody
        // is registered.
        if (block.entries[i].userId != 0) ids.push_back(block.entries[i].userId);
    }
    store.Close();
    return ids;
}

// The record id of the user who logs in as login.
uint32_t UserIdOf(const std::string& project, const std::string& login) {
    CDBDoc document;
    // 0 stands for a file that does not open as well as for a login that is not found; the caller
    // has to check for it before using the id.
    if (document.AttachFile(project) != dbNoError) return 0;
    CUserTable& users = document.Users();
    // Record numbers start at 1 and include Count().
    for (uint32_t i = 1; i <= users.Count(); ++i) {
        auto* user = static_cast<CUserRecord*>(users.RecordAt(i));
        std::string name;
        // A null record leaves name empty, which cannot equal a non-empty login, so the return
        // below does not reach a null user. Callers must therefore pass a non-empty login.
        if (user != nullptr) user->GetLoginName(name);
        if (name == login) return user->Id();
    }
    return 0;
}

class KorrinwebProcessTest : public testing::Test {
protected:
    // A server with its own key store, started with arguments; ready once it said a caption.
    std::unique_ptr<KorrinwebProcess> Run(const std::vector<std::string>& arguments,
                                          const std::string& registry = std::string()) {
        auto server = std::make_unique<KorrinwebProcess>();
        if (registry.empty()) server->MakeRegistry();
        else server->UseRegistry(registry);
        // A function with a return value cannot use ASSERT_TRUE. A failed start is recorded here
        // and the server is still returned, so the test's own waits fail next.
        EXPECT_TRUE(server->Spawn(arguments)) << server->Failure();
        return server;
    }

    TempDir dir_;
};

TEST_F(KorrinwebProcessTest, ABadArgumentEndsWithTwoAndTheUsage) {
    // The first case is an unknown option, the second one project too many; both must give the
    // same code and the same complete usage text.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--bogus"}, std::vector<std::string>{"a.knr", "b.knr"}}) {
        std::unique_ptr<KorrinwebProcess> server = Run(arguments);
        const std::optional<int> status = server->WaitForExit(kExitWaitMs);
        EXPECT_TRUE(ExitedWith(status, 2)) << Describe(status);
        EXPECT_EQ(server->StandardError(), "usage: korrinweb [--headless] [project.knr]\n");
    }
}

TEST_F(KorrinwebProcessTest, AFileThatDoesNotOpenEndsWithOne) {
    // The name lies in a fresh temporary folder and nothing creates it, so the open must fail.
    std::unique_ptr<KorrinwebProcess> server = Run({"--headless", dir_.File("Missing.knr")});
    const std::optional<int> status = server->WaitForExit(kExitWaitMs);
    EXPECT_TRUE(ExitedWith(status, 1)) << Describe(status) << "\n" << server->StandardError();
}

TEST_F(KorrinwebProcessTest, ASecondStartHandsOverAndAfterAKillANewStartRuns) {
    std::unique_ptr<KorrinwebProcess> first = Run({"--headless"});
    // The first server has to be up before the second starts; otherwise the second might become
    // the running instance and the first the one that hands over.
    ASSERT_TRUE(first->WaitForCaption("Korrin Web", kExitWaitMs)) << first->StandardError();

    const auto started = std::chrono::steady_clock::now();
    // Run gives this server a key store of its own, so the hand-over must work without the two
    // sharing one.
    std::unique_ptr<KorrinwebProcess> second = Run({"--headless"});
    const std::optional<int> status = second->WaitForExit(5000);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(second->StandardError(), "");
    EXPECT_FALSE(second->ReadLine(0).has_value());  // it showed nothing: no caption

    // A holder killed outright leaves no lock behind.
    first->Kill();
    std::unique_ptr<KorrinwebProcess> third = Run({"--headless"});
    ASSERT_TRUE(third->WaitForCaption("Korrin Web", kExitWaitMs)) << third->StandardError();
    // A wait of 0 only looks: an empty status means the third server is still running and did not
    // hand over to a leftover of the first.
    EXPECT_FALSE(third->WaitForExit(0).has_value());
    ASSERT_TRUE(third->Signal(SIGTERM));
    EXPECT_TRUE(ExitedWith(third->WaitForExit(kExitWaitMs), 0));
}

TEST_F(KorrinwebProcessTest, SigtermEndsInOrderAndStoresThePlacement) {
    std::unique_ptr<KorrinwebProcess> server = Run({"--headless"});
    ASSERT_TRUE(server->WaitForCaption("Korrin Web", kExitWaitMs)) << server->StandardError();
    // SIGTERM without a handler would end the process as signalled, which ExitedWith rejects. Exit
    // code 0 therefore shows that the server took the signal and left by its own path.
    ASSERT_TRUE(server->Signal(SIGTERM));
    const std::optional<int> status = server->WaitForExit(kExitWaitMs);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << server->StandardError();
    // Looked up only after the exit, since the placement is to be stored by the time the server
    // has ended.
    EXPECT_TRUE(StoredText(server->RegistryPath(), "MainWindowPos").has_value());
}

TEST_F(KorrinwebProcessTest, TheDemoIsServedAsDemoUntilSigterm) {
    const std::string project = dir_.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));
    // The document used for the lookup is gone when UserIdOf returns, so the server started below
    // is the only one that has the file open.
    const uint32_t demo = UserIdOf(project, "demo");
    ASSERT_NE(demo, 0u);

    std::unique_ptr<KorrinwebProcess> server = StartKorrinweb(project, "demo", "demo", 40123);
    ASSERT_TRUE(server->IsReady()) << server->Failure();
    // The caption carries the file's name without its folder, then the host and the port that was
    // passed in.
    EXPECT_EQ(server->Caption(), "Korrin Web - Demo.knr at " + platform::HostName() + ":40123");
    // Read while the server runs: exactly one entry, that of the user from the automatic log-in.
    // An additional user would fail the comparison too.
    EXPECT_EQ(StoredUserBlock(project), std::vector<uint32_t>{demo});

    ASSERT_TRUE(server->Signal(SIGTERM));
    const std::optional<int> status = server->WaitForExit(kExitWaitMs);
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << server->StandardError();
    // The same block after the exit: the server must have taken its user out again. A failed read
    // would return a marker value and not be empty.
    EXPECT_TRUE(StoredUserBlock(project).empty());
    EXPECT_TRUE(StoredText(server->RegistryPath(), "MainWindowPos").has_value());
}

TEST_F(KorrinwebProcessTest, TheDemoWithoutAutomaticLogInEndsWithOne) {
    const std::string project = dir_.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));
    auto server = std::make_unique<KorrinwebProcess>();
    // The preferences must be in the key store before the process starts. Run would spawn at once,
    // so this test builds its server by hand. Name and password are filled in as in the test
    // above; only the automatic log-in is off.
    ASSERT_TRUE(WriteKorrinwebPreferences(server->MakeRegistry(), project, "demo", "demo", 40124,
                                          /*autoLogin=*/false));
    ASSERT_TRUE(server->Spawn({"--headless", project}));
    const std::optional<int> status = server->WaitForExit(kExitWaitMs);
    EXPECT_TRUE(ExitedWith(status, 1)) << Describe(status) << "\n" << server->StandardError();
    // A start that ends without a log-in must not leave an entry behind in the file.
    EXPECT_TRUE(StoredUserBlock(project).empty());
}

}  // namespace
