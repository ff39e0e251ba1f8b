// Logging in and out of the open project through the web, and finding a request's session.
//
//   uint32_t cookie = 0;
//   switch (WebLogin(document, "ann", "secret", port, cookie)) { case 0: ... reply the cookie }
//   CWebSession* session = FindWebSession(document, cookie);   // null: status 16
//
// A session is named on the wire by its cookie: a 16-bit counter and an 8-bit number (1 to 255,
// unique among the live sessions), both drawn from the system's secure random source, and the
// listening port's byte. Only those 24 bits tell a session; so that nobody can try them all,
// once 100 requests in a minute have been answered "no session", RequireWebSession answers a
// cookie that names no session with nothing at all, for a minute (the document clock's ticks).
#pragma once

#include <cstdint>
#include <string_view>

class CDBDoc;
class CWebSession;

// The answers of WebLogin and CheckWebCredentials.
enum class WebLoginResult : int {
    NoUserTable = -1,
    LoggedIn = 0,
    UnknownUser = 1,
    WrongPassword = 2,
    AlreadyLoggedIn = 4,   // a web session of the user exists, or the file has the user registered
    NoSessionLeft = 5,     // 255 sessions live (no number is free), or no secure random number
};

// Checks the credentials (the password without regard to letter case); userId gets the user's id.
// A user whose stored password is empty is UnknownUser whatever was typed: no web door without a key.
WebLoginResult CheckWebCredentials(CDBDoc& document, std::string_view userName,
                                   std::string_view password, uint32_t& userId);

// A new session of the user, appended to the document's sessions; cookie gets its cookie with
// the port's byte (wire::CookiePortByte).
WebLoginResult WebLogin(CDBDoc& document, std::string_view userName, std::string_view password,
                        uint16_t port, uint32_t& cookie);

// The user's live web session when the credentials are right: LoggedIn with its cookie;
// otherwise CheckWebCredentials' answer, or AlreadyLoggedIn when the user has no web session.
WebLoginResult FindWebLogin(CDBDoc& document, std::string_view userName,
                            std::string_view password, uint16_t port, uint32_t& cookie);

// The live session the cookie names (counter and number both), or null.
CWebSession* FindWebSession(CDBDoc& document, uint32_t cookie);

// The session check of a command: the session the cookie names; else throws
// wire::WireStatus::NotLoggedIn, or wire::WireStatus::NetworkError (no reply) while cookies are
// being guessed (see above).
CWebSession& RequireWebSession(CDBDoc& document, uint32_t cookie);

// Ends the session the cookie names as the idle check does (the document's EndWebSession):
// true when there was one.
bool LogOutWebSession(CDBDoc& document, uint32_t cookie);

// The web session at index (from 0) of the document's sessions, as the request server's
// session; null past the end.
CWebSession* WebSessionAt(CDBDoc& document, size_t index);
