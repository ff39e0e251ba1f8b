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
// Start picks a free port above 32767, writes the site with mksite, checks the configuration with
// `lighttpd -tt -f` and runs `lighttpd -D -f` in the foreground as a child of the test, ready once
// the port accepts a connection. When another process takes the port between the pick and the
// bind, Start tries again with another (three times in all). Every wait is bounded; Stop (and the
// destructor, so also a test that fails half-way) ends the server with SIGTERM, then SIGKILL if it
// has not gone within 5 seconds, and reaps it by its pid.
//
// lighttpd gives a CGI program only the CGI variables and the ones mksite names
// (setenv.set-environment); the sanitizers' options of this process are handed on that way, so a
// sanitizer report of kncgi lands in the breakage log.
#pragma once

#include <sys/types.h>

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

// A free TCP port on 127.0.0.1 above 32767, or 0 when none was found. Free when asked; the caller
// binds it soon after.
int FreeHighPort();

// Runs a program with arguments (no shell), standard input from /dev/null, standard output and
// error into output (may be null). Its exit status, or -1 when it could not start, was ended by a
// signal or ran past timeoutMs (it is killed then).
int RunProgram(const std::vector<std::string>& arguments, std::string* output,
               int timeoutMs = 30000);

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
