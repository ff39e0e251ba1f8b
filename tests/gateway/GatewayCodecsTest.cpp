// The gateway's wire codecs against a scripted server on loopback: what SendString16 puts on the
// wire, how texts and option lists come out ready for a page, how long texts are cut without
// losing step with the fields that follow, and which status an exchange ends with when the server
// cannot be reached, says nothing, or stops part way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/FieldCodecs.h"
#include "gateway/PageSupport.h"
#include "gateway/TcpSocket.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "wire/ByteStream.h"
#include "wire/WireFields.h"

namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;
using std::chrono::seconds;

Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Bytes String16Bytes(const std::string& text) {
    wire::ByteSink sink;
    sink.WriteU16(static_cast<uint16_t>(text.size()));
    sink.WriteBytes(text);
    return sink.Take();
}

// A server whose next connection sends reply at once, whatever the gateway sends.
void ScriptReply(FakeKorrinServer& server, Bytes reply) { server.Capture(0).ReplyBytes(std::move(reply)); }

// The gateway's socket, connected to server.
void ConnectTo(CTcpSocket& socket, FakeKorrinServer& server) {
    ASSERT_EQ(ConnectToServer(socket, "127.0.0.1", server.Port()), wire::WireStatus::NoError);
}

// ---- SendString16

TEST(GatewayCodecsTest, SendString16StoresLineEndsAsCRAndSendsEntitiesAsTyped) {
    const std::string forty(40000, 'a');
    // A cut that would split the two bytes of "é" keeps the character out instead.
    const std::string split = std::string(32766, 'b') + "\xC3\xA9";
    const struct {
        std::string text;
        Bytes wire;
    } cases[] = {
        {"x\r\ny", ParseHexText("03 00 78 0D 79")},
        {"x\ny", ParseHexText("03 00 78 0D 79")},
        {"x\ry", ParseHexText("03 00 78 0D 79")},
        {"a&lt;b", ParseHexText("06 00 61 26 6C 74 3B 62")},
        {"&quot;&#10;", String16Bytes("&quot;&#10;")},
        {"", ParseHexText("00 00")},
        {forty, Concat(ParseHexText("FF 7F"), Bytes(32767, 'a'))},
        {split, Concat(ParseHexText("FE 7F"), Bytes(32766, 'b'))},
    };
    FakeKorrinServer server;
    for (const auto& c : cases) server.ExpectBytes(c.wire);
    for (const auto& c : cases) {
        CTcpSocket socket;
        ConnectTo(socket, server);
        EXPECT_TRUE(SendString16(socket, c.text)) << c.text.substr(0, 20);
    }
    EXPECT_EQ(server.Finish(), "");
}

// ---- Texts

// A text longer than its field is read whole and cut, so the field after it is read in step;
// what is kept is escaped for the page, and a cut never splits a character.
TEST(GatewayCodecsTest, ReceiveString16CutsToItsFieldAndKeepsTheNextFieldInStep) {
    const std::string long3000 = std::string(2999, 'x') + "<";
    const std::string accentAtCut = std::string(2046, 'y') + "\xC3\xA9" + "z";
    const struct {
        std::string sent;
        size_t size;
        std::string kept;
    } cases[] = {
        {long3000, 2048, std::string(2047, 'x')},
        {std::string(2047, 'q'), 2048, std::string(2047, 'q')},
        {std::string(2048, 'q'), 2048, std::string(2047, 'q')},
        {accentAtCut, 2048, std::string(2046, 'y')},
        {"a<b \"c\" d>\r", 128, "a&lt;b &quot;c&quot; d&gt;&#10;"},
        // Cut first, then escaped: the escaped text may outgrow the field, the raw one may not.
        {std::string(2046, 'x') + "<", 2048, std::string(2046, 'x') + "&lt;"},
        {"caf\xE9", 128, "caf&#233;"},
        {"", 128, ""},
    };
    FakeKorrinServer server;
    for (const auto& c : cases) {
        ScriptReply(server, Concat(String16Bytes(c.sent), ParseHexText("78 56 34 12")));
    }
    for (const auto& c : cases) {
        CTcpSocket socket;
        ConnectTo(socket, server);
        std::string text = "old";
        uint32_t next = 0;
        EXPECT_TRUE(ReceiveString16(socket, text, c.size));
        EXPECT_EQ(text, c.kept) << c.sent.size();
        EXPECT_TRUE(ReceiveU32(socket, next));
        EXPECT_EQ(next, 0x12345678u) << c.sent.size();
    }
    EXPECT_EQ(server.Finish(), "");
}

// A String32 is the server's HTML and comes as it is; one longer than the gateway takes is
// refused before its text is read, and one whose bytes stop coming gives nothing.
TEST(GatewayCodecsTest, ReceiveString32KeepsHtmlAndRefusesWhatItCannotHave) {
    FakeKorrinServer server;
    wire::ByteSink html;
    html.WriteU32(13);
    html.WriteBytes("<b>a&lt;</b>\r");
    ScriptReply(server, html.Take());
    wire::ByteSink huge;
    huge.WriteU32(static_cast<uint32_t>(kString32Limit) + 1);
    huge.WriteBytes("abc");
    ScriptReply(server, huge.Take());
    wire::ByteSink cut;
    cut.WriteU32(1000000);
    cut.WriteBytes("only these");
    server.Capture(0).ReplyBytes(cut.Take()).Close();

    std::string text;
    {
        CTcpSocket socket;
        ConnectTo(socket, server);
        EXPECT_TRUE(ReceiveString32(socket, text));
        EXPECT_EQ(text, "<b>a&lt;</b>\r");
    }
    {
        CTcpSocket socket;
        ConnectTo(socket, server);
        EXPECT_FALSE(ReceiveString32(socket, text));
        EXPECT_EQ(text, "");
        char rest[3];
        EXPECT_EQ(ReceiveExactly(socket, rest, 3), 3);  // nothing of it was read
        EXPECT_EQ(std::string(rest, 3), "abc");
    }
    {
        CTcpSocket socket;
        ConnectTo(socket, server);
        EXPECT_FALSE(ReceiveString32(socket, text));
        EXPECT_EQ(text, "");
    }
    EXPECT_EQ(server.Finish(), "");
}

// ---- Option lists

wire::OptionList Options(uint32_t selectedId, std::vector<wire::OptionList::Entry> entries) {
    wire::OptionList list;
    list.selectedId = selectedId;
    list.entries = std::move(entries);
    return list;
}

Bytes Encoded(const wire::OptionList& list) {
    wire::ByteSink sink;
    list.Encode(sink);
    return sink.Take();
}

TEST(GatewayCodecsTest, ReceiveOptionListWritesEachTextEscapedOnce) {
    const struct {
        wire::OptionList list;
        std::string html;
        std::string selected;
    } cases[] = {
        {Options(0, {}), "", ""},
        {Options(5, {{7, "Other"}, {5, "Name"}}),
         "<option value=7>Other</option>\r<option value=5 selected>Name</option>\r", "Name"},
        {Options(9, {{1, "<img src=x onerror=alert(1)>"}}),
         "<option value=1>&lt;img src=x onerror=alert(1)&gt;</option>\r", ""},
        {Options(2, {{2, "\"'&%"}}), "<option value=2 selected>&quot;&#39;&amp;&#37;</option>\r",
         "&quot;&#39;&amp;&#37;"},
        {Options(0, {{0, "&lt;not set&gt;"}, {3, "a &amp; b"}}),
         "<option value=0 selected>&lt;not set&gt;</option>\r<option value=3>a &amp; b</option>\r",
         "&lt;not set&gt;"},
        {Options(0xFFFFFFFF, {{0xFFFFFFFF, "all"}}), "<option value=-1 selected>all</option>\r", "all"},
    };
    FakeKorrinServer server;
    for (const auto& c : cases) ScriptReply(server, Concat(Encoded(c.list), ParseHexText("AB")));
    for (const auto& c : cases) {
        CTcpSocket socket;
        ConnectTo(socket, server);
        std::string html = "old";
        std::string selected = "old";
        EXPECT_TRUE(ReceiveOptionList(socket, html, &selected));
        EXPECT_EQ(html, c.html);
        EXPECT_EQ(selected, c.selected);
        uint8_t next = 0;
        EXPECT_TRUE(ReceiveU8(socket, next));
        EXPECT_EQ(next, 0xAB);
    }
    EXPECT_EQ(server.Finish(), "");
}

TEST(GatewayCodecsTest, ReceiveFlaggedOptionListSelectsEveryFlaggedEntry) {
    wire::ByteSink sink;
    sink.WriteU32(3);
    const struct {
        uint32_t id;
        uint16_t flag;
        std::string text;
    } entries[] = {{4, 0, "plain"}, {5, 1, "a<b"}, {6, 0x8000, "&lt;x&gt;"}};
    for (const auto& e : entries) {
        sink.WriteU32(e.id);
        sink.WriteU16(e.flag);
        sink.WriteU8(static_cast<uint8_t>(e.text.size()));
        sink.WriteBytes(e.text);
    }
    FakeKorrinServer server;
    ScriptReply(server, sink.Take());
    ScriptReply(server, ParseHexText("00 00 00 00"));

    CTcpSocket socket;
    ConnectTo(socket, server);
    std::string html;
    EXPECT_TRUE(ReceiveFlaggedOptionList(socket, html));
    EXPECT_EQ(html,
              "<option value=4>plain</option>\r"
              "<option value=5 selected>a&lt;b</option>\r"
              "<option value=6 selected>&lt;x&gt;</option>\r");
    CTcpSocket empty;
    ConnectTo(empty, server);
    EXPECT_TRUE(ReceiveFlaggedOptionList(empty, html));
    EXPECT_EQ(html, "");
    EXPECT_EQ(server.Finish(), "");
}

// A list whose entries stop coming gives false and nothing of what came: no half list reaches a
// page. Fields arriving a byte at a time are put together.
TEST(GatewayCodecsTest, OptionListsComeWholeOrNotAtAll) {
    const Bytes whole = Encoded(Options(1, {{1, "one"}, {2, "two"}}));
    FakeKorrinServer server;
    server.Capture(0).Script().SendInPieces(whole, 1);
    server.Capture(0).ReplyBytes(Bytes(whole.begin(), whole.end() - 2)).Close();
    server.Capture(0).ReplyBytes(ParseHexText("01 00 00 00 00 00")).Close();

    std::string html;
    std::string selected;
    {
        CTcpSocket socket;
        ConnectTo(socket, server);
        EXPECT_TRUE(ReceiveOptionList(socket, html, &selected));
        EXPECT_EQ(html, "<option value=1 selected>one</option>\r<option value=2>two</option>\r");
    }
    for (int i = 0; i < 2; ++i) {
        CTcpSocket socket;
        ConnectTo(socket, server);
        EXPECT_FALSE(ReceiveOptionList(socket, html, &selected)) << i;
        EXPECT_EQ(html, "") << i;
        EXPECT_EQ(selected, "") << i;
    }
    EXPECT_EQ(server.Finish(), "");
}

// ---- The exchange

// A port bound on loopback that nobody listens on: connects to it are refused.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~RefusingPort() {
        if (fd_ >= 0) close(fd_);
    }
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

TEST(GatewayCodecsTest, AServerThatCannotBeReachedGivesStatus8) {
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    CTcpSocket socket;
    EXPECT_EQ(ConnectToServer(socket, "127.0.0.1", refusing.Port()), wire::WireStatus::ServerUnreachable);
    EXPECT_FALSE(socket.IsOpen());
    CTcpSocket unnamed;
    EXPECT_EQ(ConnectToServer(unnamed, "no-such-host.invalid", 99), wire::WireStatus::ServerUnreachable);
}

// A server that answers nothing, closes without a byte, or closes after the status 0 before the
// reply's fields: the status byte or the field does not come, which the exchange answers with 9.
TEST(GatewayCodecsTest, AReplyThatDoesNotComeGivesStatus9) {
    FakeKorrinServer server;
    const Bytes request = FakeKorrinServer::EncodeRequest(wire::LogoutRequest{0x0030ED76});
    server.ExpectBytes(request).Silent();
    server.ExpectBytes(request).Close();
    server.ExpectBytes(request).ReplyBytes(ParseHexText("00")).Close();
    server.ExpectBytes(request).ReplyStatus(wire::WireStatus::NotLoggedIn);

    const auto exchange = [&](CTcpSocket& socket) {
        socket.SetWaitLimits(milliseconds(50), seconds(5));  // the silent server is given up on soon
        if (ConnectToServer(socket, "127.0.0.1", server.Port()) != wire::WireStatus::NoError) {
            return wire::WireStatus::ServerUnreachable;
        }
        socket.Send(request.data(), static_cast<int>(request.size()));
        return ReceiveStatus(socket);
    };
    {
        CTcpSocket socket;
        EXPECT_EQ(exchange(socket), wire::WireStatus::NetworkError);
        EXPECT_EQ(socket.LastError(), ETIMEDOUT);
    }
    {
        CTcpSocket socket;
        EXPECT_EQ(exchange(socket), wire::WireStatus::NetworkError);
    }
    {
        CTcpSocket socket;
        EXPECT_EQ(exchange(socket), wire::WireStatus::NoError);
        uint32_t recordId = 0;
        std::string text = "old";
        EXPECT_FALSE(ReceiveU32(socket, recordId));
        EXPECT_FALSE(ReceiveString16(socket, text, 2048));
        EXPECT_EQ(text, "");
    }
    {
        CTcpSocket socket;
        EXPECT_EQ(exchange(socket), wire::WireStatus::NotLoggedIn);
    }
    EXPECT_EQ(server.Finish(), "");
}

// The whole exchange has a deadline of its own, which ends a wait before the wait limit would: a
// server that sends a little now and then cannot hold the gateway past it.
TEST(GatewayCodecsTest, TheExchangeDeadlineEndsAReplyThatNeverEnds) {
    FakeKorrinServer server;
    server.Capture(0).ReplyBytes(ParseHexText("00 FF FF 00 00")).Silent();
    CTcpSocket socket;
    socket.SetWaitLimits(seconds(5), milliseconds(100));
    ConnectTo(socket, server);
    EXPECT_EQ(ReceiveStatus(socket), wire::WireStatus::NoError);
    std::string text;
    EXPECT_FALSE(ReceiveString32(socket, text));
    EXPECT_EQ(socket.LastError(), ETIMEDOUT);
    socket.Close();
    EXPECT_EQ(server.Finish(), "");
}

// ---- The socket

TEST(GatewayCodecsTest, CreateBindsToADottedLocalAddressOnly) {
    CTcpSocket socket;
    EXPECT_FALSE(socket.Create(0, SOCK_STREAM, "localhost"));
    EXPECT_EQ(socket.LastError(), EINVAL);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.Send("x", 1), 0);
    char byte;
    EXPECT_EQ(socket.Receive(&byte, 1), 0);

    FakeKorrinServer server;
    server.ExpectBytes(ParseHexText("2A"));
    EXPECT_TRUE(socket.Create(0, SOCK_STREAM, "127.0.0.1"));
    EXPECT_TRUE(socket.IsOpen());
    ASSERT_TRUE(socket.Connect("localhost", server.Port()));
    EXPECT_EQ(socket.Send("*", 1), 1);
    EXPECT_EQ(socket.Receive(&byte, 1), 0);  // the server closed after the request
    socket.Close();
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(server.Finish(), "");
}

}  // namespace

// The list pages write ids as signed numbers, so a workbook's mirror items (ids above 2^31) come
// back negative from a checked row.
TEST(GatewayRecordIdTest, ReadsIdsAsTheListPagesWriteThem) {
    struct Case {
        const char* text;
        bool read;
        uint32_t id;
    };
    for (const Case& c : {Case{"7", true, 7}, Case{"007", true, 7}, Case{"4294967295", true, 0xFFFFFFFFu},
                          Case{"-13", true, 0xFFFFFFF3u}, Case{"-1", true, 0xFFFFFFFFu},
                          Case{"-2147483648", true, 0x80000000u}, Case{"-2147483649", false, 0},
                          Case{"0", false, 0}, Case{"-0", false, 0}, Case{"-", false, 0},
                          Case{"--5", false, 0}, Case{"+5", false, 0}, Case{"", false, 0},
                          Case{"4294967296", false, 0}, Case{"5x", false, 0}}) {
        uint32_t id = 99;
        EXPECT_EQ(ParseRecordId(c.text, id), c.read) << c.text;
        EXPECT_EQ(id, c.read ? c.id : 99u) << c.text;
    }
}
