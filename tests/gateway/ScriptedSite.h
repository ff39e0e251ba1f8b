// A gateway site whose pages are made against a scripted server (FakeKorrinServer): the gateway's
// URL, the templates a test writes, a GET request's page, and the error page the site shows for a
// code; a table of requests with the exchanges each must make and the page it shows. Also the
// pieces of the record pages' exchanges that their tests build alike: their Load, Save and Cancel
// requests, UpdateRecord, a Load reply with its record page header, the list a page goes back to,
// an add command's overlong value, and the page's buttons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gateway/GatewayApp.h"
#include "support/FakeKorrinServer.h"
#include "tests/gateway/GatewayTestSite.h"
#include "wire/ByteStream.h"
#include "wire/ListMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

// The session cookie the scripted exchanges carry, the row a list request asks for to show the
// one the server remembers, and the gateway's URL.
inline constexpr uint32_t kCookie = 0x0030ED76;
inline constexpr uint32_t kRemembered = 0xFFFFFFFF;
inline constexpr const char* kUrl = "/cgi-bin/kncgi";

// The buttons a record page shows: Cancel and Save on an add or edit page, Close alone on a view.
inline constexpr const char* kCancelButton = "<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Cancel>";
inline constexpr const char* kCloseButton = "<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Close>";
inline constexpr const char* kSaveButton = "<INPUT TYPE=SUBMIT NAME=OKBtn VALUE=Save>";

class ScriptedSite : public GatewayTestSite {
public:
    // With portKey, the whole key of port 99 too (forms, defect words and HTML folder), so that
    // no read error is left in the message of a page.
    explicit ScriptedSite(const std::string& url, bool portKey = true) {
        SetText(kGatewayKeyName, "cgi-bin", url);
        if (!portKey) return;
        SetText(PortKey(99), "FormsPath", Forms());
        SetText(PortKey(99), "Defect", "DEFECT,DEFECTS");
        SetText(PortKey(99), "HTMLPath", "knweb");
    }

    void Template(const std::string& name, const std::string& text) const {
        WriteFile(Forms() + name, text);
    }

    // The page of a GET request routed to server (none: to no server), and how many connections
    // it made.
    std::string Run(const std::string& query, FakeKorrinServer* server,
                    size_t* connections = nullptr) const {
        MemoryCgiContext context = Get(query);
        if (server != nullptr) context.route = ConnectTarget{"127.0.0.1", server->Port()};
        context.Run();
        if (connections != nullptr) *connections = context.connections.size();
        return context.Page();
    }
    std::string Run(const std::string& query, FakeKorrinServer& server,
                    size_t* connections = nullptr) const {
        return Run(query, &server, connections);
    }

    // The error page the site shows for code and message.
    std::string ErrorPage(int code, const std::string& message = {}) const {
        MemoryCgiContext context = Get("");
        GatewayRequest request(context);
        request.formsDirectory = Forms();
        CGatewayApp app;
        app.BuildErrorPage(request, code, message);
        return request.page.value_or("");
    }
};

// A GET request against a scripted server: the exchanges it must make and the page it shows.
struct ScriptedCase {
    using Script = std::function<void(FakeKorrinServer&)>;

    std::string name;
    std::string query;
    Script script;  // null: no connection at all
    std::string page;
};

// Runs each case against a server of its own: the scripted exchanges all come and no other, and
// the page is the case's.
inline void RunScriptedCases(const ScriptedSite& site, const std::vector<ScriptedCase>& cases) {
    for (const ScriptedCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKorrinServer server;
        if (c.script) c.script(server);
        size_t connections = 0;
        const std::string page = site.Run(c.query, server, &connections);
        EXPECT_EQ(server.Finish(), "");
        if (!c.script) {
            EXPECT_EQ(connections, 0u);
        }
        EXPECT_EQ(page, c.page);
    }
}

// The list a record page goes back to: the table's list at the row the server remembers, empty.
inline void ExpectList(FakeKorrinServer& server, uint32_t table) {
    server.Expect(wire::RecordListRequest{table, kCookie, kRemembered}).Reply(wire::ListReply{});
}

// Expects an add command (its URL name and its code) to send a form whose one field holds 40000
// bytes with that field cut to the longest String16, 32767 bytes: the code, the cookie, then the
// tagged field.
inline void ExpectLongValueCut(const ScriptedSite& site, const std::string& command,
                               wire::WireCommandCode code, const char* tag, char fill) {
    wire::ByteSink sink;
    sink.WriteU8(static_cast<uint8_t>(code));
    sink.WriteU32(kCookie);
    wire::TaggedRecord record;
    record.fields.push_back({wire::WireFourCharCode(tag), std::string(0x7FFF, fill)});
    record.Encode(sink);
    FakeKorrinServer server;
    server.ExpectBytes(sink.Take()).ReplyBytes({0});
    site.Run("command=" + command + "&cookie=0030ed76&" + tag + "=" + std::string(40000, fill), server);
    EXPECT_EQ(server.Finish(), "");
}

// A request of a code with the cookie, a record id and the mode: Load, Save and Cancel of a
// record page.
inline FakeKorrinServer::Bytes RecordRequest(uint8_t code, uint32_t record, uint8_t mode) {
    wire::ByteSink sink;
    sink.WriteU8(code);
    sink.WriteU32(kCookie);
    sink.WriteU32(record);
    sink.WriteU8(mode);
    return sink.Take();
}

// UpdateRecord (38) of a record page: the cookie, the record, the mode, the table, the form's
// page and the fields as tagged in the order given.
inline FakeKorrinServer::Bytes UpdateRecordBytes(
    uint32_t table, uint32_t record, uint8_t mode, uint16_t page,
    const std::vector<std::pair<const char*, std::string>>& fields) {
    wire::ByteSink sink;
    sink.WriteU8(38);
    sink.WriteU32(kCookie);
    sink.WriteU32(record);
    sink.WriteU8(mode);
    sink.WriteU32(table);
    sink.WriteU16(page);
    wire::TaggedRecord tagged;
    for (const auto& [tag, value] : fields) tagged.fields.push_back({wire::WireFourCharCode(tag), value});
    tagged.Encode(sink);
    return sink.Take();
}

// The reply of a Load: the status 0, the record page header, then the fields as the test adds
// them. Self is the test's own reply, which adds the fields of its kind.
template <typename Self>
class LoadReplyOf {
public:
    explicit LoadReplyOf(uint8_t inUse = 0, const std::string& holder = "") {
        sink_.WriteU8(0);
        sink_.WriteU16(0);  // list permissions
        sink_.WriteU8(inUse);
        sink_.WriteString16(holder);
    }
    Self& Text(const std::string& text) {
        sink_.WriteString16(text);
        return self();
    }
    Self& U16(uint16_t value) {
        sink_.WriteU16(value);
        return self();
    }
    Self& U32(uint32_t value) {
        sink_.WriteU32(value);
        return self();
    }
    Self& Options(uint32_t selected, std::vector<wire::OptionList::Entry> entries = {}) {
        wire::OptionList list;
        list.selectedId = selected;
        list.entries = std::move(entries);
        list.Encode(sink_);
        return self();
    }
    Self& Flagged(std::vector<wire::FlaggedOptionList::Entry> entries = {}) {
        wire::FlaggedOptionList list;
        list.entries = std::move(entries);
        list.Encode(sink_);
        return self();
    }
    FakeKorrinServer::Bytes Take() { return sink_.Take(); }

protected:
    Self& self() { return static_cast<Self&>(*this); }

    wire::ByteSink sink_;
};
