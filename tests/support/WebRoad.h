// The web road of the tests: a site made by web/mksite, served by a real lighttpd on a free
// loopback port, running the gateway kncgi as its CGI program.
//
//   TempDir folder;
//   WebSiteOptions options;
//   options.kncgi = KORRIN_KNCGI;
//   options.serverPort = korrinwebPort;              // where kncgi is to find the server
//   LighttpdServer web;
//   ASSERT_TRUE(web.Start(folder.Path(), options)) << web.Failure();
//   HttpResponse page = HttpGet(web.Port(), "/knweb/login.htm");
//   EXPECT_EQ(page.status, 200);
//   ...
//   EXPECT_EQ(web.BreakageLog(), "");                 // nothing on kncgi's standard error
//
// Start reserves a port (webclient::FreePort, so no other test's server can be the one that
// answers on it), writes the site with mksite, checks the configuration with `lighttpd -tt -f` and
// runs `lighttpd -D -f` in the foreground as a child of the test, ready once the port accepts a
// connection. When a process outside the tests takes the port between the pick and the bind,
// Start tries again with another (three times in all). Every wait is bounded; Stop (and the
// destructor, so also a test that fails half-way) ends the server with SIGTERM, then SIGKILL if it
// has not gone within 5 seconds, and reaps it by its pid.
//
// lighttpd gives a CGI program only the CGI variables and the ones mksite names
// (setenv.set-environment); the sanitizers' options of this process are handed on that way, so a
// sanitizer report of kncgi lands in the breakage log.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct WebSiteOptions {
    std::string kncgi;                       // the gateway program lighttpd runs
    std::string kntool = KORRIN_KNTOOL;      // writes the gateway's key store
    std::string serverAddress = "127.0.0.1";
    int serverPort = 8099;                   // korrinweb's port, for the key store
    std::string cgiUrl = "/cgi-bin/kncgi";
    std::vector<std::string> environment;    // NAME=VALUE for kncgi, besides the sanitizers'
    std::string extraConfig;                 // lines added to the end of the written lighttpd.conf
};

// Runs web/mksite into folder for the web port; true when it ended with 0. output (may be null)
// receives what it wrote.
bool MakeWebSite(const std::string& folder, int webPort, const WebSiteOptions& options,
                 std::string* output);

// Runs a program with arguments (no shell), standard input from /dev/null, standard output and
// error into output (may be null). Its exit status, or -1 when it could not start, was ended by a
// signal or ran past timeoutMs (it is killed then).
int RunProgram(const std::vector<std::string>& arguments, std::string* output,
               int timeoutMs = 60000);

class LighttpdServer {
public:
    LighttpdServer() = default;
    ~LighttpdServer() { Stop(); }
    LighttpdServer(const LighttpdServer&) = delete;
    LighttpdServer& operator=(const LighttpdServer&) = delete;

    // Makes the site in folder and serves it; false with Failure() saying why.
    bool Start(const std::string& folder, const WebSiteOptions& options);
    // Ends the server (nothing when it does not run). Safe to call twice.
    void Stop();

    bool IsRunning() const { return pid_ > 0; }
    int Port() const { return port_; }
    const std::string& Folder() const { return folder_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    const std::string& Failure() const { return failure_; }

    // What kncgi wrote to its standard error, and lighttpd's own error log; empty when none.
    std::string BreakageLog() const;
    std::string ErrorLog() const;

private:
    bool StartOnPort(int port, const WebSiteOptions& options);

    std::string folder_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string failure_;
};

// One HTTP/1.0 GET to 127.0.0.1:port, read to the end within timeoutMs. status 0 when no answer
// came (failure says why); headers without the blank line; body as received.
struct HttpResponse {
    int status = 0;
    std::string headers;
    std::string body;
    std::string failure;
};
HttpResponse HttpGet(int port, const std::string& path, int timeoutMs = 10000);
// One HTTP/1.0 POST of an application/x-www-form-urlencoded body (as given: the caller encodes
// it), answered as HttpGet answers.
HttpResponse HttpPost(int port, const std::string& path, const std::string& body,
                      int timeoutMs = 10000);

// ---- The whole road -----------------------------------------------------------------------------
//
// korrinweb on a project of its own and lighttpd running kncgi in front of it, both on free
// loopback ports, for tests that go through every piece a browser's request passes:
//
//   WebRoad road;                                    // the demo project (kntool demo's)
//   ASSERT_TRUE(road.IsReady()) << road.Failure();
//   HttpResponse page =
//       HttpPost(road.WebPort(), road.CgiUrl(),
//                "command=Login&database=&uname=alice&pword=alice&startat=Defects");
//   ...
//   EXPECT_EQ(road.BreakageLog(), "");
//
// The constructor makes the project with maker in a temporary folder, starts korrinweb on it by
// StartKorrinweb as the station user "demo" (password "demo"; every maker here has that user) on
// a free port, waits until the server answers GetListPermissions with cookie 0 by 16 (it listens
// with the project open), then makes a mksite site in the same folder pointing kncgi at that port
// and starts lighttpd on it. Any step that fails leaves IsReady() false with Failure() saying
// which; what was started by then is stopped again. Stop (and the destructor) ends lighttpd, then
// korrinweb (SIGTERM, then SIGKILL when it lingers); the folder, with the logs, goes with the
// object.
//
// Needs the library korrin_webroad (links the project document, the preferences and the built
// korrinweb, kncgi and kntool).

class CPreferences;
class KorrinwebProcess;
class TempDir;

// Makes a new project file at path; false with error set when it could not.
using WebProjectMaker = std::function<bool(const std::string& path, std::string* error)>;

// The demo project kntool demo makes: users demo, alice and bob with their names as passwords
// (alice holds every right; demo is the station user, which the web refuses), six defects.
bool MakeDemoWebProject(const std::string& path, std::string* error);

// The demo project and, through the project document, texts that are markup or placeholders
// themselves: a public filter named kHostileFilterName, a user kHostileUserName (password
// "hostile", every right) and defect 7 summarised kHostileSummary.
bool MakeHostileWebProject(const std::string& path, std::string* error);
inline constexpr const char* kHostileFilterName = "<img src=x onerror=alert(1)>";
inline constexpr const char* kHostileUserName = "\"><b>x";
inline constexpr const char* kHostileSummary = "%COOK%<script>";

class WebRoad {
public:
    // preferences, when given, edits korrinweb's preferences before it starts.
    explicit WebRoad(const WebProjectMaker& maker = MakeDemoWebProject,
                     const std::function<void(CPreferences&)>& preferences = {});
    ~WebRoad();
    WebRoad(const WebRoad&) = delete;
    WebRoad& operator=(const WebRoad&) = delete;

    bool IsReady() const { return ready_; }
    const std::string& Failure() const { return failure_; }

    // lighttpd's port and "http://127.0.0.1:<port>" + path.
    int WebPort() const { return web_.Port(); }
    std::string Url(const std::string& path) const { return web_.Url(path); }
    // The gateway's URL on the site ("/cgi-bin/kncgi").
    const std::string& CgiUrl() const { return options_.cgiUrl; }
    // korrinweb's port.
    uint16_t ServerPort() const { return serverPort_; }
    // The project file korrinweb has open.
    const std::string& ProjectPath() const { return project_; }
    // The folder lighttpd serves from (mksite's DIR): registry, forms/, htdocs/, log/.
    const std::string& SiteFolder() const { return web_.Folder(); }
    // The options the site was made with (kncgi, its environment, the server's port).
    const WebSiteOptions& SiteOptions() const { return options_; }

    LighttpdServer& Web() { return web_; }
    // korrinweb (null before it was started or after Stop).
    KorrinwebProcess* Server() { return server_.get(); }

    // What kncgi wrote to its standard error (a sanitizer's report lands here), and lighttpd's
    // error log.
    std::string BreakageLog() const { return web_.BreakageLog(); }
    std::string ErrorLog() const { return web_.ErrorLog(); }
    // What korrinweb wrote to its standard error, complete once Stop has ended it.
    const std::string& ServerStandardError() const { return serverErrors_; }

    // Ends lighttpd, then korrinweb. Safe to call twice.
    void Stop();

private:
    bool Start(const WebProjectMaker& maker, const std::function<void(CPreferences&)>& preferences);

    std::unique_ptr<TempDir> folder_;
    std::unique_ptr<KorrinwebProcess> server_;
    LighttpdServer web_;
    WebSiteOptions options_;
    std::string project_;
    uint16_t serverPort_ = 0;
    bool ready_ = false;
    std::string failure_;
    std::string serverErrors_;
};
