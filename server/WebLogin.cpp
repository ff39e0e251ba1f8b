#include "server/WebLogin.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/SecureRandom.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/RequestServerState.h"
#include "server/WebSession.h"
#include "wire/WireProtocol.h"

namespace {

constexpr uint32_t kUserCode = FourCharCode("user");

// The most sessions at once: every cookie number 1 to 255 taken.
constexpr size_t kMostSessions = 255;

// Cookie guessing: this many "no session" answers within the window close the door for one
// window's length to cookies that name no session (document clock ticks, 60 a second).
constexpr size_t kGuessLimit = 100;
constexpr uint64_t kGuessWindowTicks = 60 * 60;

// The times of the last kGuessLimit "no session" answers of one document, oldest first in a
// ring, and the end of a closed door.
struct GuessWatch {
    std::array<uint64_t, kGuessLimit> times{};
    size_t next = 0;
    size_t count = 0;
    uint64_t closedUntil = 0;
    bool closed = false;
};

// The watch of the open project, kept by its document: a project opened again starts afresh.
GuessWatch& WatchOf(CDBDoc& document) {
    std::shared_ptr<void>& state = RequestServerStateOf(document).loginGuesses;
    if (state == nullptr) state = std::make_shared<GuessWatch>();
    return *static_cast<GuessWatch*>(state.get());
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

CWebSession* SessionOf(const std::unique_ptr<IWebSession>& entry) {
    return dynamic_cast<CWebSession*>(entry.get());
}

// The user's live session, the last one in the array when several have the user.
CWebSession* FindUserSession(CDBDoc& document, uint32_t userId) {
    const auto& sessions = document.WebSessions();
    for (size_t i = sessions.size(); i > 0; --i) {
        CWebSession* session = SessionOf(sessions[i - 1]);
        if (session != nullptr && session->GetUserId() == userId) return session;
    }
    return nullptr;
}

uint32_t CookieOf(const CWebSession& session, uint16_t port) {
    return wire::PackLoginCookie(session.Counter(), session.Number(), wire::CookiePortByte(port));
}

}  // namespace

WebLoginResult CheckWebCredentials(CDBDoc& document, std::string_view userName,
                                   std::string_view password, uint32_t& userId) {
    userId = 0;
    auto* users = dynamic_cast<CUserTable*>(document.GetTable(kUserCode));
    if (users == nullptr) return WebLoginResult::NoUserTable;
    CUserRecord* user = users->FindByLoginName(userName);
    if (user == nullptr) return WebLoginResult::UnknownUser;
    std::string stored;
    user->GetPassword(stored);
    // A user without a password may log in at a station's own screen, never from the web: an
    // empty pair would open the project to anyone who reaches the page. The answer is the one
    // an unknown name gets, so a stranger learns nothing about who lacks a password.
    const bool matches = EqualIgnoringCase(stored, password);
    if (stored.empty()) return WebLoginResult::UnknownUser;
    if (!matches) return WebLoginResult::WrongPassword;
    userId = user->Id();
    return WebLoginResult::LoggedIn;
}

WebLoginResult WebLogin(CDBDoc& document, std::string_view userName, std::string_view password,
                        uint16_t port, uint32_t& cookie) {
    cookie = 0;
    uint32_t userId = 0;
    const WebLoginResult checked = CheckWebCredentials(document, userName, password, userId);
    if (checked != WebLoginResult::LoggedIn) return checked;

    if (FindUserSession(document, userId) != nullptr) return WebLoginResult::AlreadyLoggedIn;
    if (CRecordStore* store = document.GetRecordStore()) {
        bool registered = false;
        if (store->IsUserRegistered(userId, registered) == dbNoError && registered) {
            return WebLoginResult::AlreadyLoggedIn;
        }
    }

    std::array<bool, kMostSessions + 1> taken{};
    for (const auto& entry : document.WebSessions()) {
        if (const CWebSession* session = SessionOf(entry)) taken[session->Number()] = true;
    }
    std::vector<uint8_t> free;
    for (size_t number = 1; number <= kMostSessions; ++number) {
        if (!taken[number]) free.push_back(static_cast<uint8_t>(number));
    }
    if (free.empty()) return WebLoginResult::NoSessionLeft;

    // Without the secure source no cookie is handed out at all: a guessable one would let
    // anybody in.
    uint32_t random = 0;
    if (!platform::SecureRandomUint32(&random)) return WebLoginResult::NoSessionLeft;
    const uint16_t counter = static_cast<uint16_t>(random >> 16);
    const uint8_t number = free[(random & 0xFFFF) % free.size()];

    auto session = std::make_unique<CWebSession>(document, userId, counter, number);
    cookie = CookieOf(*session, port);
    document.AddWebSession(std::move(session));
    return WebLoginResult::LoggedIn;
}

WebLoginResult FindWebLogin(CDBDoc& document, std::string_view userName,
                            std::string_view password, uint16_t port, uint32_t& cookie) {
    cookie = 0;
    uint32_t userId = 0;
    const WebLoginResult checked = CheckWebCredentials(document, userName, password, userId);
    if (checked != WebLoginResult::LoggedIn) return checked;
    const CWebSession* session = FindUserSession(document, userId);
    if (session == nullptr) return WebLoginResult::AlreadyLoggedIn;
    cookie = CookieOf(*session, port);
    return WebLoginResult::LoggedIn;
}

CWebSession* FindWebSession(CDBDoc& document, uint32_t cookie) {
    const wire::LoginCookieParts parts = wire::UnpackLoginCookie(cookie);
    if (parts.number == 0) return nullptr;
    const auto& sessions = document.WebSessions();
    for (size_t i = sessions.size(); i > 0; --i) {
        CWebSession* session = SessionOf(sessions[i - 1]);
        if (session != nullptr && session->Number() == parts.number &&
            session->Counter() == parts.counter) {
            return session;
        }
    }
    return nullptr;
}

CWebSession& RequireWebSession(CDBDoc& document, uint32_t cookie) {
    if (CWebSession* session = FindWebSession(document, cookie)) return *session;

    GuessWatch& watch = WatchOf(document);
    const uint64_t now = document.Clock().Ticks();
    if (watch.closed) {
        if (now < watch.closedUntil) throw wire::WireStatus::NetworkError;
        watch = GuessWatch{};
    }
    // Once the ring is full, the slot the next answer takes holds the oldest of the last
    // kGuessLimit answers: when even that one lies within the window, the door closes.
    watch.times[watch.next] = now;
    watch.next = (watch.next + 1) % kGuessLimit;
    if (watch.count < kGuessLimit) ++watch.count;
    if (watch.count == kGuessLimit && now - watch.times[watch.next] < kGuessWindowTicks) {
        watch.closed = true;
        watch.closedUntil = now + kGuessWindowTicks;
    }
    throw wire::WireStatus::NotLoggedIn;
}

bool LogOutWebSession(CDBDoc& document, uint32_t cookie) {
    CWebSession* session = FindWebSession(document, cookie);
    if (session == nullptr) return false;
    document.EndWebSession(session);
    return true;
}

CWebSession* WebSessionAt(CDBDoc& document, size_t index) {
    const auto& sessions = document.WebSessions();
    return index < sessions.size() ? SessionOf(sessions[index]) : nullptr;
}
