// The gateway's readers and writers of the wire fields, straight on the exchange's socket, and the
// steps every exchange with the request server shares:
//
//   CTcpSocket socket;
//   if (wire::WireStatus failed = ConnectToServer(socket, address, port); failed != wire::WireStatus::NoError)
//       return failed;                                   // 8: the server cannot be reached
//   socket.Send(request.data(), request.size());         // the sends are not looked at
//   wire::WireStatus status = ReceiveStatus(socket);     // 9 when the reply does not come
//   if (status != wire::WireStatus::NoError) return status;
//   std::string name;
//   uint32_t id = 0;
//   if (!ReceiveString16(socket, name, 128) || !ReceiveU32(socket, id))
//       return wire::WireStatus::NetworkError;           // a field that does not come: 9 too
//
// A reader gives false when its field does not arrive in whole (the peer closed, or a wait limit of
// the socket passed); its text output is then empty, so no part of a broken reply reaches a page.
// No length or count that arrives reserves memory: texts grow as their bytes come.
//
// Texts that go into a page come out of the readers ready for HTML: ReceiveString16 and the option
// lists turn the characters that HTML gives a meaning into entities (EncodeEntities,
// gateway/PageTemplate.h). ReceiveString32 carries HTML the server wrote, a report's body, and
// gives it as it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/WireProtocol.h"

// The longest text a String16 that the gateway sends carries: the server reads the length as a
// signed 16-bit number. Longer texts are cut at a character boundary.
inline constexpr size_t kSentString16Limit = 0x7FFF;

// The room a reply's heading, cell or other text has in a page, its terminator counted: the
// server never sends more than wire::kReplyTextLimit bytes of one.
inline constexpr size_t kReplyTextSize = wire::kReplyTextLimit + 1;

// The longest String32 taken; a longer one is refused without reading it.
inline constexpr size_t kString32Limit = 64u * 1024 * 1024;

// Opens the socket and connects it to the server: NoError, or ServerUnreachable when the connect
// fails.
wire::WireStatus ConnectToServer(CTcpSocket& socket, const std::string& host, uint16_t port);

// The reply's status byte, or NetworkError when it does not come.
wire::WireStatus ReceiveStatus(CTcpSocket& socket);

// Receives exactly n bytes into buffer: n when all came, -1 when the peer closed first or a receive
// failed; 0 at once for n = 0.
int ReceiveExactly(CTcpSocket& socket, void* buffer, int n);

// Little-endian integers.
bool ReceiveU8(CTcpSocket& socket, uint8_t& value);
bool ReceiveU16(CTcpSocket& socket, uint16_t& value);
bool ReceiveU32(CTcpSocket& socket, uint32_t& value);

// A String16 for a field of size bytes (a terminator's byte included, as the page builders count
// them: 128 for names, 2048 for texts). The text is read whole, so that the next field is read in
// step however long it is; at most size - 1 of its bytes are kept, cut at a character boundary,
// and then encoded for HTML.
bool ReceiveString16(CTcpSocket& socket, std::string& text, size_t size);

// A String16 of any length, encoded for HTML.
bool ReceiveString16Alloc(CTcpSocket& socket, std::string& text);

// A String32, as it came. A length above kString32Limit gives false without a byte of the text
// being read.
bool ReceiveString32(CTcpSocket& socket, std::string& text);

// Sends text as a String16. Line ends go as the project stores them: CR LF and lone LF become CR.
// Entities are sent as typed ("&lt;" is four characters). A text above kSentString16Limit bytes
// is cut there, at a character boundary. True when all of it went.
bool SendString16(CTcpSocket& socket, std::string_view text);

// An OptionList as HTML option elements, one per entry in the order received:
//   <option value=5 selected>Name</option>   and a carriage return
// " selected" marks the entry whose id is the list's selected id; that entry's text also goes to
// selectedText when one is given. Entry texts are taken as HTML the server may have escaped
// ("&lt;not set&gt;"): their entities are decoded, then the text is encoded again, so each
// character is escaped exactly once. A count of 0 gives true and no elements (a count with its
// top bit set counts as below 1 too). On false, html and selectedText are empty.
bool ReceiveOptionList(CTcpSocket& socket, std::string& html, std::string* selectedText = nullptr);

// A FlaggedOptionList the same way: " selected" marks every entry whose flag is not 0.
bool ReceiveFlaggedOptionList(CTcpSocket& socket, std::string& html);
