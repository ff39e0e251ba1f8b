/*
 * Runs the processes a web test needs and talks HTTP to them over loopback. RunProgram spawns
 * short-lived commands and collects their output; MakeWebSite uses it to run mksite, and
 * LighttpdServer uses both before it spawns the long-lived lighttpd, whose pid it keeps until Stop
 * reaps it. HttpGet and HttpPost share one exchange routine that reads an answer until the peer
 * closes. WebRoad stacks the pieces in dependency order (project, korrinweb, site with lighttpd)
 * and takes the two servers down in reverse. Failures travel as text in a failure string, not as
 * exceptions.
 */
#include "support/WebRoad.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Tcp.h"
#include "support/KorrinwebProcess.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "tools/demo/DemoProject.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as "wait for ever"; a deadline already
// passed must mean "look once and return".
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The pointers borrow from words, so words must outlive the result and stay unchanged until the
// spawn is done. The closing null is what ends an argument vector for exec.
std::vector<char*> Argv(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Waits up to timeoutMs for the child to end; its waitpid status, or nothing while it runs.
bool WaitForChild(pid_t pid, int timeoutMs, int* status) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // WNOHANG makes waitpid answer 0 while the child still runs. The deadline is tested only
        // after this look, so a time-out of 0 still reaps a child that has already ended.
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return true;  // not ours any more: nothing to wait for
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The second wait is there to reap the killed child, which would otherwise stay behind as a
// zombie. In the worst case the call takes about 10 seconds.
void EndChild(pid_t pid) {
    int status = 0;
    kill(pid, SIGTERM);
    if (WaitForChild(pid, 5000, &status)) return;
    kill(pid, SIGKILL);
    WaitForChild(pid, 5000, &status);
}

const char* const kSanitizerVariables[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

}  // namespace

// Output is drained to its end before the exit status is collected: a child that fills the pipe
// blocks until somebody reads, so waiting for it first could hang both sides.
int RunProgram(const std::vector<std::string>& arguments, std::string* output, int timeoutMs) {
    int pipeFds[2];
    // Close-on-exec keeps the raw pipe ends out of the child; the copies that dup2 makes as
    // descriptors 1 and 2 do not carry the flag and stay open there.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> argv = Argv(arguments);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the writing end has to go, or read would never report the end of the
    // output and each run would last until its time-out.
    close(pipeFds[1]);
    // posix_spawnp returns the error number itself, so strerror is given that value and not errno.
    if (spawned != 0) {
        close(pipeFds[0]);
        if (output != nullptr) *output = arguments[0] + ": " + std::strerror(spawned);
        return -1;
    }
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        pollfd p = {pipeFds[0], POLLIN, 0};
        // The time left is worked out anew each round, so timeoutMs bounds the whole run and not
        // the gap between two pieces of output.
        const int ready = poll(&p, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    close(pipeFds[0]);
    if (output != nullptr) *output = text;
    int status = 0;
    // The end of output can arrive shortly before the child can be reaped, hence the extra 100 ms:
    // with 0 ms left on the deadline, a child that has just closed its output still gets that long
    // to finish.
    if (timedOut || !WaitForChild(pid, MillisecondsLeft(deadline) + 100, &status)) {
        kill(pid, SIGKILL);
        WaitForChild(pid, 5000, &status);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MakeWebSite(const std::string& folder, int webPort, const WebSiteOptions& options,
                 std::string* output) {
    // Each word reaches mksite as its own argument with no shell between, so spaces or quotes in a
    // folder or option need no escaping.
    std::vector<std::string> words = {std::string(KORRIN_SOURCE_DIR) + "/web/mksite",
                                      folder,
                                      "--port",
                                      std::to_string(webPort),
                                      "--server-address",
                                      options.serverAddress,
                                      "--server-port",
                                      std::to_string(options.serverPort),
                                      "--cgi-url",
                                      options.cgiUrl,
                                      "--kncgi",
                                      options.kncgi,
                                      "--kntool",
                                      options.kntool};
    for (const char* name : kSanitizerVariables) {
        if (const char* value = std::getenv(name)) {
            words.push_back("--env");
            words.push_back(std::string(name) + "=" + value);
        }
    }
    for (const std::string& e : options.environment) {
        words.push_back("--env");
        words.push_back(e);
    }
    return RunProgram(words, output) == 0;
}

bool LighttpdServer::Start(const std::string& folder, const WebSiteOptions& options) {
    // An earlier server is ended first, since StartOnPort overwrites pid_ and the old child could
    // then no longer be signalled or reaped.
    Stop();
    folder_ = folder;
    failure_.clear();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = webclient::FreePort();
        if (port == 0) {
            failure_ = "no free port";
            return false;
        }
        if (StartOnPort(port, options)) return true;
        // Only a port taken by someone else is worth another attempt; a bad configuration or a
        // missing program would fail the same way on any port. The test relies on the wording
        // StartOnPort puts in failure_, so keep the two in step.
        if (failure_.find("in use") == std::string::npos) return false;
    }
    return false;
}

bool LighttpdServer::StartOnPort(int port, const WebSiteOptions& options) {
    std::string output;
    // The site is made again for each attempt because the port is one of mksite's arguments.
    if (!MakeWebSite(folder_, port, options, &output)) {
        failure_ = "mksite failed: " + output;
        return false;
    }
    const std::string config = folder_ + "/lighttpd.conf";
    if (!options.extraConfig.empty()) {
        FILE* file = std::fopen(config.c_str(), "a");
        const bool written =
            file != nullptr &&
            std::fwrite(options.extraConfig.data(), 1, options.extraConfig.size(), file) ==
                options.extraConfig.size();
        // fclose is part of the check because buffered data may fail to reach the disk only when
        // it is flushed there. It also runs after a short write, so the file is closed on that
        // path too.
        if (file == nullptr || std::fclose(file) != 0 || !written) {
            failure_ = "cannot add to " + config;
            return false;
        }
    }
    if (RunProgram({"lighttpd", "-tt", "-f", config}, &output) != 0) {
        failure_ = "lighttpd -tt refused the configuration: " + output;
        return false;
    }

    const std::string outPath = folder_ + "/log/lighttpd.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Truncating drops what a previous attempt printed, so a failure message quotes only this
    // attempt's output.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptor 2 is a duplicate of 1 and not a second open, so both streams share one file
    // offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> words = {"lighttpd", "-D", "-f", config};
    std::vector<char*> argv = Argv(words);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        failure_ = std::string("lighttpd did not start: ") + std::strerror(spawned);
        return false;
    }
    // Stored before the wait for readiness, so that Stop can end the child if it never accepts a
    // connection.
    pid_ = pid;
    port_ = port;

    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        int status = 0;
        // The child is checked before the port is tried: once it has ended, whatever answers there
        // is not this server.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has reaped the child, so its number may be given to another process;
            // forgetting it keeps Stop from signalling a stranger.
            pid_ = -1;
            const std::string said = ReadWholeFile(outPath) + ErrorLog();
            failure_ = "lighttpd ended at once: " + said;
            if (said.find("Address already in use") != std::string::npos) failure_ += " (in use)";
            return false;
        }
        platform::TcpClient client;
        client.SetConnectTimeout(std::chrono::milliseconds(200));
        if (client.Connect("127.0.0.1", uint16_t(port_)).IsOpen()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    failure_ = "lighttpd did not accept connections within 10 s: " + ReadWholeFile(outPath);
    Stop();
    return false;
}

// Resetting pid_ makes a second call do nothing. folder_ and port_ are kept, so the logs can still
// be read after the server has ended.
void LighttpdServer::Stop() {
    if (pid_ > 0) EndChild(pid_);
    pid_ = -1;
}

std::string LighttpdServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LighttpdServer::BreakageLog() const {
    return ReadWholeFile(folder_ + "/log/breakage.log");
}

std::string LighttpdServer::ErrorLog() const { return ReadWholeFile(folder_ + "/log/error.log"); }

namespace {

// One deadline, taken before connecting, covers sending and receiving as well. The answer ends
// where the peer closes the connection, which is why both callers ask for "Connection: close";
// Content-Length is not looked at. A failure on the way leaves status at 0 and drops what had
// arrived.
HttpResponse Exchange(int port, const std::string& request, int timeoutMs) {
    HttpResponse response;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    platform::TcpClient client;
    client.SetConnectTimeout(std::chrono::milliseconds(timeoutMs));
    platform::TcpConnection connection = client.Connect("127.0.0.1", uint16_t(port));
    if (!connection.IsOpen()) {
        response.failure = "connect: " + std::to_string(client.LastError());
        return response;
    }
    connection.SetDeadline(deadline);
    if (!connection.Send(request)) {
        response.failure = "send: " + std::to_string(connection.LastError());
        return response;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const std::ptrdiff_t n = connection.ReceiveSome(buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            response.failure = "receive: " + std::to_string(connection.LastError());
            return response;
        }
        text.append(buffer, size_t(n));
    }
    const size_t end = text.find("\r\n\r\n");
    if (text.compare(0, 9, "HTTP/1.0 ") != 0 && text.compare(0, 9, "HTTP/1.1 ") != 0) {
        response.failure = "not an HTTP answer: " + text.substr(0, 200);
        return response;
    }
    // The prefix checked above is 9 characters long, so the number starts at offset 9: "HTTP/1.1
    // 200 OK" gives 200.
    response.status = std::atoi(text.c_str() + 9);
    // Without a blank line end is npos, so the whole text becomes the headers and the body stays
    // empty. Otherwise end + 4 steps over the two line ends.
    response.headers = text.substr(0, end);
    if (end != std::string::npos) response.body = text.substr(end + 4);
    return response;
}

}  // namespace

HttpResponse HttpGet(int port, const std::string& path, int timeoutMs) {
    return Exchange(port,
                    "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n\r\n",
                    timeoutMs);
}

// The length sent is the body's size in bytes, and path and body go out exactly as given.
HttpResponse HttpPost(int port, const std::string& path, const std::string& body, int timeoutMs) {
    return Exchange(port,
                    "POST " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                    timeoutMs);
}

// ---- The whole road -----------------------------------------------------------------------------

bool MakeDemoWebProject(const std::string& path, std::string* error) {
    return MakeDemoProject(path, error);
}

WebRoad::WebRoad(const WebProjectMaker& maker, const std::function<void(CPreferences&)>& preferences) {
    ready_ = Start(maker, preferences);
    // A step that failed may leave korrinweb running. Stop does not touch failure_, so the reason
    // survives the clean-up.
    if (!ready_) Stop();
}

WebRoad::~WebRoad() { Stop(); }

bool WebRoad::Start(const WebProjectMaker& maker, const std::function<void(CPreferences&)>& preferences) {
    folder_ = std::make_unique<TempDir>();
    project_ = folder_->File("Road.knr");
    std::string error;
    if (!maker(project_, &error)) {
        failure_ = "the project was not made: " + error;
        return false;
    }
    serverPort_ = webclient::FreePort();
    if (serverPort_ == 0) {
        failure_ = "no free port for korrinweb";
        return false;
    }
    server_ = StartKorrinweb(project_, "demo", "demo", serverPort_, preferences);
    if (!server_->IsReady()) {
        failure_ = "korrinweb: " + server_->Failure();
        return false;
    }
    if (!webclient::WaitUntilServing(serverPort_, KorrinwebProcess::kReadyTimeoutMs)) {
        failure_ = "korrinweb did not answer on port " + std::to_string(serverPort_) +
                   " within " + std::to_string(KorrinwebProcess::kReadyTimeoutMs / 1000) +
                   " s; standard error: " + server_->StandardError();
        return false;
    }
    // Both values must be set before web_.Start, which hands them to mksite; the port is the one
    // korrinweb has just answered on.
    options_.kncgi = KORRIN_KNCGI;
    options_.serverPort = serverPort_;
    if (!web_.Start(folder_->File("site"), options_)) {
        failure_ = "lighttpd: " + web_.Failure();
        return false;
    }
    return true;
}

void WebRoad::Stop() {
    web_.Stop();
    if (server_ != nullptr) {
        if (server_->Pid() > 0) {
            server_->Signal(SIGTERM);
            if (!server_->WaitForExit(10000)) server_->Kill();
        }
        // Read after the process has ended, so the text is complete, and before reset destroys its
        // owner. A second Stop finds server_ null and leaves the saved text alone.
        serverErrors_ = server_->StandardError();
        server_.reset();
    }
    ready_ = false;
}
