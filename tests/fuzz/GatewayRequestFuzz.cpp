// The gateway under the fuzzer: each input is one CGI request served in-process by
// CGatewayApp::Run, on a site with the installed page templates, against a request server on
// loopback that answers each connection with a reply the input chose.
//
// The input (FuzzInput.h): a byte of the request's method (GET, POST or another), a byte of its
// length (the body's true length, none, a length that lies by the next byte's count either way,
// or no number), a byte whose bit 0 names Internet Explorer as the browser, then texts: the query
// string, the cookie, the content type, the body, and the replies of the connections in order
// (a connection past the last reply is closed at once).
//
// What fails the run, beside what AddressSanitizer and UndefinedBehaviorSanitizer catch:
//  - the output does not start with the gateway's header: the content type, the expiry date as
//    HTTP writes dates (none for Internet Explorer), and the empty line;
//  - a marker of markup that the input holds ("<script", ...; ASCII case ignored) stands in the
//    page more often than any one template of the site holds it: a text of the input reached the
//    page unescaped;
//  - a request the gateway sent does not decode whole, and nothing beyond it, with the decoder
//    the request server reads that command with, or names a command the server does not serve.
// A broken promise prints what broke and stops the run at once (__builtin_trap).
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gateway/GatewayApp.h"
#include "platform/Tcp.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/gateway/MemoryCgiContext.h"
#include "tests/gateway/ScriptedSite.h"
#include "wire/BulkMessages.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/DefectToolMessages.h"
#include "wire/FilterMessages.h"
#include "wire/GroupMessages.h"
#include "wire/ListMessages.h"
#include "wire/RecordEditMessages.h"
#include "wire/ReportBugMessages.h"
#include "wire/ReportMessages.h"
#include "wire/SessionMessages.h"
#include "wire/ToDoMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireCommandCode;

constexpr size_t kMaxReplies = 16;
// The longest the server waits for the rest of a request the gateway is sending; a request still
// short of its decoder after that is a fault, never a normal end.
constexpr std::chrono::milliseconds kRequestWait{2000};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_gateway: %s\n", what.c_str());
    __builtin_trap();
}

// ---------------------------------------------------------------------------------------------
// The request server's decoders, by command byte: the fields of each command as the server reads
// them.

using Decoder = bool (*)(wire::ByteSource&);

template <typename Request>
bool DecodeAs(wire::ByteSource& source) {
    Request request;
    return request.Decode(source);
}

const std::map<uint8_t, Decoder>& Decoders() {
    static const std::map<uint8_t, Decoder> decoders = [] {
        std::map<uint8_t, Decoder> table;
        const auto add = [&](std::initializer_list<WireCommandCode> codes, Decoder decoder) {
            for (const WireCommandCode code : codes) table[static_cast<uint8_t>(code)] = decoder;
        };
        using C = WireCommandCode;
        add({C::Login}, DecodeAs<wire::LoginRequest>);
        add({C::DefectStatus}, DecodeAs<wire::DefectStatusRequest>);
        add({C::UseFilter}, DecodeAs<wire::UseFilterRequest>);
        add({C::Logout}, DecodeAs<wire::LogoutRequest>);
        add({C::DefectIDToRecordID}, DecodeAs<wire::DefectIDToRecordIDRequest>);
        add({C::LoadEditPrefs}, DecodeAs<wire::LoadEditPrefsRequest>);
        add({C::SaveEditPrefs}, DecodeAs<wire::SaveEditPrefsRequest>);
        add({C::GetListPermissions}, DecodeAs<wire::GetListPermissionsRequest>);
        add({C::Defects}, DecodeAs<wire::DefectsRequest>);
        add({C::RecordList}, DecodeAs<wire::RecordListRequest>);
        add({C::LoadEditColHead}, DecodeAs<wire::LoadEditColHeadRequest>);
        add({C::SaveColumnHeadings}, DecodeAs<wire::SaveColumnHeadingsRequest>);
        add({C::SortOnColumn}, DecodeAs<wire::SortOnColumnRequest>);
        add({C::LoadAddDefect, C::LoadEditDefect}, DecodeAs<wire::LoadEditDefectRequest>);
        add({C::AddDefect}, DecodeAs<wire::AddDefectRequest>);
        add({C::SaveEditDefect}, DecodeAs<wire::SaveEditDefectRequest>);
        add({C::CancelEditDefect}, DecodeAs<wire::CancelEditDefectRequest>);
        add({C::UpdateDefect}, DecodeAs<wire::UpdateDefectRequest>);
        add({C::AddReportedBy}, DecodeAs<wire::AddReportedByRequest>);
        add({C::RemoveReportedBy}, DecodeAs<wire::RemoveReportedByRequest>);
        add({C::EditDefectAction}, DecodeAs<wire::EditDefectActionRequest>);
        add({C::DeleteDefectAction}, DecodeAs<wire::DeleteDefectActionRequest>);
        add({C::SaveDefectAction}, DecodeAs<wire::SaveDefectActionRequest>);
        add({C::AddDefectAction}, DecodeAs<wire::AddDefectActionRequest>);
        add({C::AddNotifyUsers}, DecodeAs<wire::AddNotifyUsersRequest>);
        add({C::RemoveNotifyUsers}, DecodeAs<wire::RemoveNotifyUsersRequest>);
        add({C::ReportBug}, DecodeAs<wire::ReportBugRequest>);
        add({C::DeleteRecords}, DecodeAs<wire::DeleteRecordsRequest>);
        add({C::DuplicateRecords}, DecodeAs<wire::DuplicateRecordsRequest>);
        add({C::MakeCustomersFromUsers, C::MakeUsersFromCustomers},
            DecodeAs<wire::ChangeCustomerMarkRequest>);
        add({C::LoadRenumberDefects}, DecodeAs<wire::LoadRenumberDefectsRequest>);
        add({C::NumberDefects}, DecodeAs<wire::NumberDefectsRequest>);
        add({C::RenumberDefects}, DecodeAs<wire::RenumberDefectsRequest>);
        add({C::FindDefects}, DecodeAs<wire::FindDefectsRequest>);
        add({C::MergeDefects}, DecodeAs<wire::MergeDefectsRequest>);
        add({C::LoadAddFilter, C::LoadEditFilter}, DecodeAs<wire::LoadFilterRequest>);
        add({C::SaveEditFilter, C::CancelEditFilter}, DecodeAs<wire::RecordEditRequest>);
        add({C::UpdateFilter}, DecodeAs<wire::UpdateFilterRequest>);
        add({C::AddFilter}, DecodeAs<wire::AddFilterRequest>);
        add({C::LoadAddUser, C::LoadEditUser, C::LoadAddCust, C::LoadEditCust, C::LoadAddConfig,
             C::LoadEditConfig, C::LoadAddGroup, C::LoadEditGroup, C::SaveEditUser,
             C::CancelEditUser, C::SaveEditCust, C::CancelEditCust, C::SaveEditConfig,
             C::CancelEditConfig, C::SaveEditGroup, C::CancelEditGroup, C::LoadAddToDo,
             C::LoadEditToDo, C::SaveEditToDo, C::CancelEditToDo},
            DecodeAs<wire::RecordEditRequest>);
        add({C::UpdateRecord}, DecodeAs<wire::UpdateRecordRequest>);
        add({C::AddUser, C::AddCust, C::AddConfig, C::AddGroup, C::AddToDo},
            DecodeAs<wire::AddRecordRequest>);
        add({C::AddGroupMembers}, DecodeAs<wire::AddGroupMembersRequest>);
        add({C::RemoveGroupMembers}, DecodeAs<wire::RemoveGroupMembersRequest>);
        add({C::LoadAddReport, C::LoadEditReport}, DecodeAs<wire::LoadReportRequest>);
        add({C::SaveEditReport, C::CancelEditReport}, DecodeAs<wire::RecordEditRequest>);
        add({C::UpdateReport}, DecodeAs<wire::UpdateReportRequest>);
        add({C::AddReport}, DecodeAs<wire::AddRecordRequest>);
        add({C::RunReport}, DecodeAs<wire::RunReportRequest>);
        add({C::ClearReportSelection}, DecodeAs<wire::ClearReportSelectionRequest>);
        add({C::AddReportItem, C::RemoveReportItem}, DecodeAs<wire::ReportItemRequest>);
        return table;
    }();
    return decoders;
}

// ---------------------------------------------------------------------------------------------
// The request server: one thread taking the gateway's connections in order, reading each request
// whole with its decoder, then sending the input's next reply and closing.

class ReplyingServer {
public:
    ReplyingServer() {
        if (listener_.Create(0) != 0 || listener_.Listen(16) != 0) Fail("no loopback listener");
        int pipeFds[2];
        if (pipe(pipeFds) != 0) Fail("no pipe");
        wakeRead_ = pipeFds[0];
        wakeWrite_ = pipeFds[1];
        thread_ = std::thread([this] { Serve(); });
    }

    uint16_t Port() const { return listener_.Port(); }

    // The replies of the next request's connections.
    void Start(std::vector<std::string> replies) {
        const std::lock_guard<std::mutex> lock(mutex_);
        replies_ = std::move(replies);
        served_ = 0;
        fault_.clear();
        ranReport_ = false;
    }

    // Whether one of the request's connections asked the server to run reports.
    bool RanReport() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return ranReport_;
    }

    // Waits until count connections have been served; what went wrong with their requests, or
    // an empty text.
    std::string Finish(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!done_.wait_for(lock, kRequestWait * 2, [&] { return served_ >= count; })) {
            return "the server did not see " + std::to_string(count) + " connections, only " +
                   std::to_string(served_);
        }
        return fault_;
    }

private:
    void Serve() {
        for (;;) {
            pollfd fds[2] = {{listener_.Fd(), POLLIN, 0}, {wakeRead_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            if ((fds[1].revents & POLLIN) != 0) return;
            platform::TcpConnection connection = listener_.Accept();
            if (!connection.IsOpen()) continue;
            std::string reply;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (served_ < replies_.size()) reply = replies_[served_];
            }
            uint8_t code = 0;
            const std::string fault = ReadRequest(connection, code);
            if (fault.empty() && !reply.empty()) connection.Send(reply);
            connection.Close();
            const std::lock_guard<std::mutex> lock(mutex_);
            if (fault_.empty() && !fault.empty()) fault_ = fault;
            if (code == uint8_t(wire::WireCommandCode::RunReport)) ranReport_ = true;
            ++served_;
            done_.notify_all();
        }
    }

    // Reads one request as the server does; what is wrong with it, or an empty text.
    static std::string ReadRequest(platform::TcpConnection& connection, uint8_t& code) {
        connection.SetWaitTimeout(kRequestWait);
        if (!connection.Receive(&code, 1)) return "a connection without a command byte";
        const auto found = Decoders().find(code);
        if (found == Decoders().end()) {
            return "command " + std::to_string(code) + " is one the server does not serve";
        }
        std::vector<uint8_t> fields;
        for (;;) {
            wire::ByteSource source(fields.data(), fields.size());
            if (found->second(source)) {
                if (source.Consumed() != fields.size()) {
                    return "command " + std::to_string(code) + " sent " +
                           std::to_string(fields.size() - source.Consumed()) +
                           " bytes beyond its fields";
                }
                // Nothing may follow the fields, once the gateway waits for its reply.
                connection.SetWaitTimeout(std::chrono::milliseconds(0));
                uint8_t extra = 0;
                if (connection.ReceiveSome(&extra, 1) > 0) {
                    return "command " + std::to_string(code) + " sent bytes beyond its fields";
                }
                return {};
            }
            if (source.Refused()) {
                return "command " + std::to_string(code) + "'s fields are refused by its decoder (" +
                       std::to_string(fields.size()) + " bytes: " + HexBytes(fields) + ")";
            }
            uint8_t buffer[4096];
            const std::ptrdiff_t n = connection.ReceiveSome(buffer, sizeof buffer);
            if (n <= 0) {
                return "command " + std::to_string(code) + " ends after " +
                       std::to_string(fields.size()) + " bytes, short of its fields";
            }
            fields.insert(fields.end(), buffer, buffer + n);
        }
    }

    static std::string HexBytes(const std::vector<uint8_t>& bytes) {
        std::string text;
        char pair[4];
        for (size_t i = 0; i < bytes.size() && i < 96; ++i) {
            std::snprintf(pair, sizeof pair, "%02x ", bytes[i]);
            text += pair;
        }
        return text;
    }

    platform::TcpListener listener_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::string> replies_;
    size_t served_ = 0;
    std::string fault_;
    bool ranReport_ = false;
};

// ---------------------------------------------------------------------------------------------
// The page's checks.

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

size_t CountOf(std::string_view text, std::string_view marker) {
    size_t count = 0;
    for (size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) ++count;
    return count;
}

// Markup a page must never take from a request or a reply, and how often the site's own
// templates put each in one page: the most any one template file holds. The gateway's own
// fragments hold none of them (they do hold "<img src" and "javascript:", so those tell nothing).
struct Marker {
    const char* text;  // lower case
    size_t allowed = 0;
};

std::vector<Marker> SiteMarkers(const std::string& forms) {
    std::vector<Marker> markers = {{"<script"}, {"<iframe"}, {"<svg"}, {"<object"}, {"<embed"}};
    for (const auto& entry : std::filesystem::directory_iterator(forms)) {
        const std::string text = Lower(ReadWholeFile(entry.path().string()));
        for (Marker& marker : markers) marker.allowed = std::max(marker.allowed, CountOf(text, marker.text));
    }
    return markers;
}

// A query string or body as the gateway decodes it: "+" a blank, "%XX" its byte.
std::string FormDecoded(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An HTTP date: "Thu, 01 Jan 1970 00:05:00 GMT".
bool IsHttpDate(std::string_view text) {
    static constexpr std::string_view kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 29) return false;
    const auto oneOf = [](std::string_view word, const auto& words) {
        return std::find(std::begin(words), std::end(words), word) != std::end(words);
    };
    return oneOf(text.substr(0, 3), kDays) && text.substr(3, 2) == ", " && IsDigits(text.substr(5, 2)) &&
           text[7] == ' ' && oneOf(text.substr(8, 3), kMonths) && text[11] == ' ' &&
           IsDigits(text.substr(12, 4)) && text[16] == ' ' && IsDigits(text.substr(17, 2)) &&
           text[19] == ':' && IsDigits(text.substr(20, 2)) && text[22] == ':' &&
           IsDigits(text.substr(23, 2)) && text.substr(25) == " GMT";
}

void CheckHeader(const std::string& output, bool explorer) {
    constexpr std::string_view kType = "Content-Type: text/html\r\n";
    constexpr std::string_view kExpires = "Expires: ";
    std::string_view rest(output);
    bool good = rest.starts_with(kType);
    if (good) {
        rest.remove_prefix(kType.size());
        if (!explorer) {
            good = rest.starts_with(kExpires) && rest.size() >= kExpires.size() + 31 &&
                   IsHttpDate(rest.substr(kExpires.size(), 29)) &&
                   rest.substr(kExpires.size() + 29, 2) == "\r\n";
            if (good) rest.remove_prefix(kExpires.size() + 31);
        }
        good = good && rest.starts_with("\r\n");
    }
    if (!good) Fail("the output does not start with a well-formed header: " + output.substr(0, 120));
}

// ---------------------------------------------------------------------------------------------

struct Gateway {
    Gateway() : site(kUrl), markers((site.InstallForms(), SiteMarkers(site.Forms()))) {}

    ScriptedSite site;
    std::vector<Marker> markers;
    ReplyingServer server;
};

void Run(const uint8_t* data, size_t size) {
    static Gateway* gateway = new Gateway;

    InputReader in(data, size);
    const uint8_t method = in.Byte();
    const uint8_t lengthKind = in.Byte();
    const uint8_t lie = in.Byte();
    const bool explorer = (in.Byte() & 1) != 0;
    const std::string query = in.Text();
    const std::string cookie = in.Text();
    const std::string contentType = in.Text();
    const std::string body = in.Text();
    std::vector<std::string> replies;
    while (!in.AtEnd() && replies.size() < kMaxReplies) replies.push_back(in.Text());

    MemoryCgiContext context = gateway->site.Get(query);
    static constexpr const char* kMethods[] = {"GET", "POST", "post", "HEAD"};
    context.environment["REQUEST_METHOD"] = kMethods[method % std::size(kMethods)];
    context.environment["HTTP_COOKIE"] = cookie;
    context.environment["CONTENT_TYPE"] = contentType;
    if (explorer) context.environment["HTTP_USER_AGENT"] = "Mozilla/4.0 (compatible; MSIE 6.0)";
    switch (lengthKind % 5) {
    case 0: context.environment["CONTENT_LENGTH"] = std::to_string(body.size()); break;
    case 1: break;  // none
    case 2: context.environment["CONTENT_LENGTH"] = std::to_string(body.size() + lie); break;
    case 3: context.environment["CONTENT_LENGTH"] = std::to_string(body.size() - std::min<size_t>(lie, body.size())); break;
    case 4: context.environment["CONTENT_LENGTH"] = std::string(1, char(lie)) + "1"; break;
    }
    context.input = body;
    context.route = ConnectTarget{"127.0.0.1", gateway->server.Port()};

    gateway->server.Start(replies);
    context.Run();
    const std::string fault = gateway->server.Finish(context.connections.size());
    if (!fault.empty()) Fail(fault);

    CheckHeader(context.output, explorer);
    const std::string input = Lower(std::string(reinterpret_cast<const char*>(data), size) +
                                    "\n" + FormDecoded(query) + "\n" + FormDecoded(body));
    // A report run's page holds the reports as the server wrote them, its own HTML pasted whole:
    // the server escapes the project's texts in it, and what a reply makes up stands as sent.
    if (gateway->server.RanReport()) return;
    const std::string page = Lower(context.Page());
    for (const Marker& marker : gateway->markers) {
        if (input.find(marker.text) == std::string::npos) continue;
        if (CountOf(page, marker.text) > marker.allowed) {
            Fail(std::string("\"") + marker.text + "\" of the input stands unescaped in the page:\n" +
                 context.Page());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run(data, size);
    return 0;
}
