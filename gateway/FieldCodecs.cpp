/*
 * Moves single wire fields between a socket and the gateway's variables. Every read ends in
 * ReceiveExactly, which gathers a fixed number of bytes; integers are then decoded through
 * wire::ByteSource, and texts are a length followed by that many bytes. Fields carry no tags, so
 * callers must read them in the order they were sent, and after a failed read the rest of that
 * reply can't be interpreted. Page texts are encoded as the last step, after any cutting or
 * decoding.
 */
#include "gateway/FieldCodecs.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

#include "core/containers/LineEnds.h"
#include "gateway/PageTemplate.h"
#include "platform/Utf8.h"
#include "wire/ByteStream.h"

namespace {

// Receives count bytes of text, appending them as they arrive, so that a length that was sent and
// whose bytes never come costs no memory. text is empty on false.
bool ReceiveText(CTcpSocket& socket, size_t count, std::string& text) {
    // A count of 0 receives nothing and succeeds with an empty text. A count of 40000 takes three
    // rounds: 16384, 16384 and 7232 bytes.
    text.clear();
    char chunk[16384];
    while (text.size() < count) {
        const int want = static_cast<int>(std::min(sizeof chunk, count - text.size()));
        if (ReceiveExactly(socket, chunk, want) != want) {
            text.clear();
            return false;
        }
        text.append(chunk, static_cast<size_t>(want));
    }
    return true;
}

// Read names the ByteSource member that matches Value, so the bytes received and the bytes decoded
// have the same width. value keeps its old content when the bytes do not come.
template <typename Value, bool (wire::ByteSource::*Read)(Value&)>
bool ReceiveInteger(CTcpSocket& socket, Value& value) {
    uint8_t bytes[sizeof(Value)];
    if (ReceiveExactly(socket, bytes, sizeof bytes) != static_cast<int>(sizeof bytes)) return false;
    wire::ByteSource source(bytes, sizeof bytes);
    return (source.*Read)(value);
}

// One option element: the entry's text decoded, then encoded, so that a text the server escaped
// and one it did not come out escaped once.
void AppendOption(std::string& html, uint32_t id, bool selected, std::string& text) {
    // Works on the caller's string in place: afterwards text holds the encoded form, which
    // ReceiveOptionList hands on as the selected text.
    DecodeEntities(text);
    EncodeEntities(text);
    char head[48];
    // The id prints as a signed number, so 0xFFFFFFFF becomes -1. The longest head, a negative
    // ten-digit id with " selected>", is 35 characters and fits the buffer.
    std::snprintf(head, sizeof head, "<option value=%d%s", static_cast<int32_t>(id),
                  selected ? " selected>" : ">");
    html += head;
    html += text;
    html += "</option>\r";
}

}  // namespace

wire::WireStatus ConnectToServer(CTcpSocket& socket, const std::string& host, uint16_t port) {
    socket.Create(0, SOCK_STREAM, "");
    return socket.Connect(host, port) ? wire::WireStatus::NoError : wire::WireStatus::ServerUnreachable;
}

wire::WireStatus ReceiveStatus(CTcpSocket& socket) {
    uint8_t status = 0;
    if (ReceiveExactly(socket, &status, 1) != 1) return wire::WireStatus::NetworkError;
    return static_cast<wire::WireStatus>(status);
}

int ReceiveExactly(CTcpSocket& socket, void* buffer, int n) {
    if (n < 0) return -1;
    char* next = static_cast<char*>(buffer);
    int got = 0;
    // One Receive may bring only part of the field: for n = 4 it can give 1 byte and then 3. On
    // failure the bytes already received stay in buffer, so its content counts only when n is
    // returned.
    while (got < n) {
        const int received = socket.Receive(next + got, n - got);
        if (received <= 0) return -1;
        got += received;
    }
    return n;
}

bool ReceiveU8(CTcpSocket& socket, uint8_t& value) {
    return ReceiveInteger<uint8_t, &wire::ByteSource::ReadU8>(socket, value);
}

bool ReceiveU16(CTcpSocket& socket, uint16_t& value) {
    return ReceiveInteger<uint16_t, &wire::ByteSource::ReadU16>(socket, value);
}

bool ReceiveU32(CTcpSocket& socket, uint32_t& value) {
    return ReceiveInteger<uint32_t, &wire::ByteSource::ReadU32>(socket, value);
}

bool ReceiveString16(CTcpSocket& socket, std::string& text, size_t size) {
    text.clear();
    uint16_t length = 0;
    if (!ReceiveU16(socket, length) || !ReceiveText(socket, length, text)) return false;
    // Cut before encoding, so an entity is never split. With size 128 at most 127 raw bytes stay,
    // but the encoded text may be longer than that.
    text.resize(platform::CutAtCharBoundary(text, size > 0 ? size - 1 : 0).size());
    EncodeEntities(text);
    return true;
}

bool ReceiveString16Alloc(CTcpSocket& socket, std::string& text) {
    text.clear();
    uint16_t length = 0;
    if (!ReceiveU16(socket, length) || !ReceiveText(socket, length, text)) return false;
    EncodeEntities(text);
    return true;
}

bool ReceiveString32(CTcpSocket& socket, std::string& text) {
    text.clear();
    uint32_t length = 0;
    // A refused text stays unread on the socket, so nothing after it can be read in step.
    if (!ReceiveU32(socket, length) || length > kString32Limit) return false;
    return ReceiveText(socket, length, text);
}

bool SendString16(CTcpSocket& socket, std::string_view text) {
    std::string stored(text);
    // Converted before writing, so the length and the limit count the stored form: "a", CR LF, "b"
    // goes as 3 bytes, not 4.
    ConvertLineEndsToCR(stored);
    wire::ByteSink sink;
    sink.WriteString16(stored, kSentString16Limit);
    const std::vector<uint8_t>& bytes = sink.Bytes();
    const int size = static_cast<int>(bytes.size());
    return socket.Send(bytes.data(), size) == size;
}

bool ReceiveOptionList(CTcpSocket& socket, std::string& html, std::string* selectedText) {
    html.clear();
    if (selectedText != nullptr) selectedText->clear();
    uint32_t count = 0;
    uint32_t selectedId = 0;
    if (!ReceiveU32(socket, count) || !ReceiveU32(socket, selectedId)) return false;
    std::string text;
    for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
        uint32_t id = 0;
        uint8_t length = 0;
        // The tests run left to right and stop at the first failure, which keeps the reads in wire
        // order: id, length, text.
        if (!ReceiveU32(socket, id) || !ReceiveU8(socket, length) || !ReceiveText(socket, length, text)) {
            html.clear();
            if (selectedText != nullptr) selectedText->clear();
            return false;
        }
        const bool selected = id == selectedId;
        AppendOption(html, id, selected, text);
        // Must follow AppendOption, which has just encoded text. If several entries share the
        // selected id, each is marked and the last one's text remains.
        if (selected && selectedText != nullptr) *selectedText = text;
    }
    return true;
}

bool ReceiveFlaggedOptionList(CTcpSocket& socket, std::string& html) {
    html.clear();
    uint32_t count = 0;
    if (!ReceiveU32(socket, count)) return false;
    std::string text;
    for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
        uint32_t id = 0;
        uint16_t flag = 0;
        uint8_t length = 0;
        // The flag travels between the id and the length. It replaces the list-wide selected id,
        // so several entries, or none, may be marked.
        if (!ReceiveU32(socket, id) || !ReceiveU16(socket, flag) || !ReceiveU8(socket, length) ||
            !ReceiveText(socket, length, text)) {
            // Elements already built are dropped, so a list that broke off can't pass for a
            // shorter one.
            html.clear();
            return false;
        }
        AppendOption(html, id, flag != 0, text);
    }
    return true;
}
