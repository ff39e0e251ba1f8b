// korrin_station: another station of a project, in a process of its own, for the tests of what
// stations do to each other. It opens the project with a document of its own, logs in as a user
// and then runs one command per line of its standard input, answering one line each:
//
//   korrin_station PROJECT LOGIN
//     (start)                      "ready", or "error <what> <status>" and exit 1
//     increment CODE ID N          N times IncrementCounter: the values, or "E<status>" for a
//                                  failed one, separated by spaces
//     write CODE ID VALUE          WriteCounter: its status
//     rewrite CODE ID N            N times ReadCounter, then WriteCounter of the value read: the
//                                  first failing status of each pair (0 when none)
//     read CODE ID                 ReadCounter: "<status> <value>"
//     pauses                       how often the document paused for a locked counter so far
//     go                           "go": a start barrier; the answer leaves once the line is read
//     quit                         ends the program (so does the end of the input)
// A line it cannot parse answers "?".
//
// The answers are flushed line by line. The document runs on the system clock, through a clock
// that counts the counter's pauses: sleeps of 6 ticks (100 ms), a length the record store's own
// waits never sleep (their steps are 1 ms doubled up to 500 ms).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "app/document/DBDoc.h"
#include "records/project/AccessControl.h"
#include "records/project/UserTable.h"

namespace {

class PauseCountingClock : public platform::Clock {
public:
    int64_t UnixNow() const override { return system_.UnixNow(); }
    uint64_t Ticks() const override { return system_.Ticks(); }
    void SleepMilliseconds(uint32_t milliseconds) override {
        if (milliseconds == TicksToMilliseconds(6)) ++pauses;
        system_.SleepMilliseconds(milliseconds);
    }

    uint64_t pauses = 0;

private:
    platform::Clock& system_ = platform::SystemClock();
};

bool ParseCode(const std::string& text, uint32_t& code) {
    if (text.size() != 4) return false;
    code = 0;
    for (char c : text) code = (code << 8) | uint8_t(c);
    return true;
}

bool ParseNumber(const std::string& text, uint32_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if (*end != '\0' || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

void Answer(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// One command line; false for "quit".
bool RunCommand(CDBDoc& document, const PauseCountingClock& clock, const std::string& line) {
    std::istringstream words(line);
    std::string verb, codeText, idText, third, extra;
    words >> verb >> codeText >> idText >> third;
    if (verb == "quit") return false;
    if (verb == "go" || verb == "pauses") {
        Answer(verb == "go" ? "go" : std::to_string(clock.pauses));
        return true;
    }
    uint32_t code = 0, id = 0, number = 0;
    const bool target = ParseCode(codeText, code) && ParseNumber(idText, id);
    const bool counted = target && ParseNumber(third, number);
    if (words >> extra) {
        Answer("?");
        return true;
    }
    std::string out;
    if (verb == "increment" && counted) {
        for (uint32_t n = 0; n < number; ++n) {
            uint32_t value = 0;
            const DBStatus status = document.IncrementCounter(code, id, value);
            if (!out.empty()) out += ' ';
            out += status == dbNoError ? std::to_string(value) : "E" + std::to_string(status);
        }
    } else if (verb == "write" && counted) {
        out = std::to_string(document.WriteCounter(code, id, number));
    } else if (verb == "rewrite" && counted) {
        for (uint32_t n = 0; n < number; ++n) {
            uint32_t value = 0;
            DBStatus status = document.ReadCounter(code, id, value);
            if (status == dbNoError) status = document.WriteCounter(code, id, value);
            if (!out.empty()) out += ' ';
            out += std::to_string(status);
        }
    } else if (verb == "read" && target && third.empty()) {
        uint32_t value = 0;
        const DBStatus status = document.ReadCounter(code, id, value);
        out = std::to_string(status) + " " + std::to_string(value);
    } else {
        out = "?";
    }
    Answer(out);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: korrin_station PROJECT LOGIN\n", stderr);
        return 2;
    }
    PauseCountingClock clock;
    CDBDoc document(clock);
    const DBStatus attached = document.AttachFile(argv[1]);
    if (attached != dbNoError) {
        Answer("error attach " + std::to_string(attached));
        return 1;
    }
    CUserRecord* user = document.Users().FindByLoginName(argv[2]);
    if (user == nullptr) {
        Answer("error login 0");
        return 1;
    }
    const DBStatus registered = document.GetAccessControl()->RegisterCurrentUser(user);
    if (registered != dbNoError) {
        Answer("error register " + std::to_string(registered));
        return 1;
    }
    Answer("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!RunCommand(document, clock, line)) break;
    }
    return 0;
}
