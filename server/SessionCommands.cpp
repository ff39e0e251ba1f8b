/*
 * Answers the gateway's requests for logging in and out, finding a defect by its number, choosing
 * a filter and editing preferences. A typical command receives its fields, finds the open project,
 * turns the cookie into a session, checks rights, and only then changes something or writes its
 * reply. Failures travel as thrown status values, so the success status is written after the
 * command's own checks. The commands that change the user record do so in memory first and share
 * one store step, which takes a callback that undoes the change; they must therefore note the old
 * values before the first change.
 */
#include "server/SessionCommands.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/LineEnds.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/services/Shell.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/CommandRights.h"
#include "server/GatewayConnection.h"
#include "server/GatewaySocket.h"
#include "server/ListEncoders.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;

// The notification flags a user sets on the preferences page; the others are the desktop's.
constexpr uint32_t kPreferenceMailFlags =
    CUserRecord::kMailWhenAssigned | CUserRecord::kMailWhenChanged | CUserRecord::kMailWhenAdded |
    CUserRecord::kNoMailAboutOwn;

// The default filter id the gateway sends for a form that has no filter choice.
constexpr uint32_t kNoFilterChoice = 0xFFFFFFFF;

// Receives the fields decode reads; a field that cannot be received answers status instead of
// ending the request without a reply.
template <typename Decode>
void ReceiveOrAnswer(CGatewaySocket& socket, WireStatus status, Decode&& decode) {
    try {
        socket.Receive(decode);
    } catch (WireStatus) {
        throw status;
    }
}

// The same for the preference commands, whose answer to a field that cannot be received is
// NetworkError, which the request frame never sends for a thrown status: it is written here.
// False when it was.
template <typename Decode>
bool ReceivePreferenceFields(CGatewaySocket& socket, Decode&& decode) {
    try {
        socket.Receive(decode);
        return true;
    } catch (WireStatus) {
        // The answer is now written, so the caller has to return at once; a status thrown or sent
        // after it would follow one already in the reply.
        socket.SendStatus(WireStatus::NetworkError);
        return false;
    }
}

// The first defect in table order that has number and carries no deleted mark; null for the
// number 0, which names no numbered defect.
CDefectRecord* FindLiveDefect(CDBDoc& document, uint32_t number) {
    if (number == 0) return nullptr;
    CDefectTable& defects = document.Defects();
    for (uint32_t i = 1; i <= defects.Count(); ++i) {
        auto* defect = dynamic_cast<CDefectRecord*>(defects.RecordAt(i));
        // Deleted rows are passed over instead of ending the search: if row 3 is a deleted defect
        // with number 12 and row 7 a live one with number 12, row 7 is returned.
        if (defect != nullptr && !defect->IsDeleted() &&
            static_cast<uint32_t>(defect->GetNumber()) == number) {
            return defect;
        }
    }
    return nullptr;
}

// The session's user record; UnknownUserName when it is gone.
CUserRecord& RequireSessionUser(const CWebSession& session) {
    CUserRecord* user = session.GetUser();
    if (user == nullptr) throw WireStatus::UnknownUserName;
    return *user;
}

// Stores the user record changed in memory; on failure restore() puts the old values back and
// the command answers DatabaseError. A stored change is told to the other stations once.
template <typename Restore>
void StoreUserRecord(CDBDoc& document, CUserRecord& user, Restore&& restore) {
    // The record already holds the new values here, so a failed write has to be undone in memory
    // before the throw, or later readers would see values that were never stored. The message to
    // other stations waits for a successful write.
    if (document.Users().UpdateRecord(&user) != dbNoError) {
        restore();
        throw WireStatus::DatabaseError;
    }
    document.PostRecordChange(kRecordChangedMessage, wire::kUserTableCode, user.Id());
}

}  // namespace

void LoginCommand(CGatewaySocket& socket) {
    wire::LoginRequest request;
    socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    // The name is tested before the project is looked for, so an empty name answers
    // UnknownUserName even with no project open.
    if (request.userName.empty()) throw WireStatus::UnknownUserName;
    CDBDoc& document = RequireOpenProject();

    uint32_t cookie = 0;
    WebLoginResult result =
        WebLogin(document, request.userName, request.password, GatewayPort(), cookie);
    if (result == WebLoginResult::AlreadyLoggedIn) {
        // The same user from another browser shares the live session; a user logged in at a
        // desktop has none to share.
        result = FindWebLogin(document, request.userName, request.password, GatewayPort(), cookie);
        // Every failure of this second lookup becomes AlreadyLoggedIn, so the switch below sees a
        // result from it only when it is LoggedIn and cookie has been filled in.
        if (result != WebLoginResult::LoggedIn) throw WireStatus::AlreadyLoggedIn;
    }
    switch (result) {
        case WebLoginResult::LoggedIn:
            break;
        case WebLoginResult::UnknownUser:
            throw WireStatus::UnknownUserName;
        case WebLoginResult::WrongPassword:
            throw WireStatus::WrongPassword;
        default:
            throw WireStatus::OtherError;
    }
    socket.SendStatus(WireStatus::NoError);
    wire::LoginReply{cookie}.Encode(socket.Reply());
}

void DefectStatusCommand(CGatewaySocket& socket) {
    wire::DefectStatusRequest request;
    ReceiveOrAnswer(socket, WireStatus::MissingParameters,
                    [&](wire::ByteSource& in) { return request.Decode(in); });
    IShell* shell = Services().shell;
    // Without a shell the document stays null, which gives the same answer as a path that names no
    // open project.
    CDBDoc* document = shell != nullptr ? shell->FindOpenProject(request.projectPath) : nullptr;
    if (document == nullptr) throw WireStatus::DatabaseNotOpen;
    if (request.userName.empty()) throw WireStatus::UnknownUserName;

    uint32_t userId = 0;
    // Checks the name and password without opening a session; userId is what carries the user on
    // to the lookup below. Results other than success and a wrong password are all answered as an
    // unknown name.
    switch (CheckWebCredentials(*document, request.userName, request.password, userId)) {
        case WebLoginResult::LoggedIn:
            break;
        case WebLoginResult::WrongPassword:
            throw WireStatus::WrongPassword;
        default:
            throw WireStatus::UnknownUserName;
    }
    auto* user = dynamic_cast<CUserRecord*>(document->Users().FindById(userId));
    if (user == nullptr) throw WireStatus::UnknownUserName;
    // Tested before the search, so a user without the right gets SecurityError whether or not the
    // number exists.
    if (!UserHasRight(*user, kRightViewDefects)) throw WireStatus::SecurityError;

    CDefectRecord* defect = FindLiveDefect(*document, request.defectNumber);
    // A hidden defect and a missing one share one answer, so the reply does not reveal that a
    // hidden number is in use.
    if (defect == nullptr || !DefectVisibleToUser(*user, *defect, document->Clock())) {
        throw WireStatus::RecordNotFound;
    }
    wire::DefectStatusReply reply;
    defect->GetStatusText(reply.status);
    reply.workaround = defect->GetWorkaround().View();
    socket.SendStatus(WireStatus::NoError);
    reply.Encode(socket.Reply());
}

void UseFilterCommand(CGatewaySocket& socket) {
    wire::UseFilterRequest request;
    socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    // Comes before the filter is checked, so a request refused for its filter still counts as
    // activity.
    session.Touch();

    RequireFilterChoice(document, session, request.filterId);
    // The id is looked up again after the permission check because that check also lets through
    // ids with no live filter; those become 0, and the old id is read before SetFilter replaces
    // it.
    const uint32_t filterId = FindLiveFilter(document, request.filterId) != nullptr ? request.filterId : 0;
    const uint32_t oldFilterId = session.GetFilterId();
    session.SetFilter(filterId, true);
    // With no user record left, the filter still changes for the session, nothing is stored and
    // the answer is NoError.
    if (CUserRecord* user = session.GetUser()) {
        StoreUserRecord(document, *user, [&] { session.SetFilter(oldFilterId, true); });
    }
    socket.SendStatus(WireStatus::NoError);
}

void LogoutCommand(CGatewaySocket& socket) {
    wire::LogoutRequest request;
    socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    CDBDoc& document = RequireOpenProject();
    // Called only for its throw: a cookie with no live session answers NotLoggedIn here and never
    // reaches the logout below.
    RequireWebSession(document, request.cookie);
    LogOutWebSession(document, request.cookie);
    socket.SendStatus(WireStatus::NoError);
}

void DefectIDToRecordIDCommand(CGatewaySocket& socket) {
    wire::DefectIDToRecordIDRequest request;
    socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    // The right is checked before the number is searched for, so a refusal says nothing about
    // whether the defect exists.
    RequireSessionRight(wire::WireCommandCode::DefectIDToRecordID, session);

    CDefectRecord* defect = FindLiveDefect(document, request.defectNumber);
    if (defect == nullptr || !session.VisibleToUser(*defect)) throw WireStatus::RecordNotFound;
    socket.SendStatus(WireStatus::NoError);
    wire::RecordIdReply{defect->Id()}.Encode(socket.Reply());
}

void LoadEditPrefsCommand(CGatewaySocket& socket) {
    wire::LoadEditPrefsRequest request;
    if (!ReceivePreferenceFields(socket, [&](wire::ByteSource& in) { return request.Decode(in); })) {
        return;
    }
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    CUserRecord& user = RequireSessionUser(session);

    wire::ByteSink& out = socket.Reply();
    socket.SendStatus(WireStatus::NoError);
    SendListPermissionMask(out, session);
    out.WriteString16("");
    out.WriteU16(static_cast<uint16_t>(user.GetRowsPerPage()));
    out.WriteU32(user.GetNotificationBits());
    SendFilterOptions(document, out, &user, user.GetMailFilterId(), session);
}

void SaveEditPrefsCommand(CGatewaySocket& socket) {
    wire::SaveEditPrefsRequest request;
    // The head brings the cookie. Session and user are checked before the tail is received, so a
    // dead cookie is answered without waiting for the remaining fields.
    if (!ReceivePreferenceFields(socket, [&](wire::ByteSource& in) { return request.DecodeHead(in); })) {
        return;
    }
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, request.cookie);
    CUserRecord& user = RequireSessionUser(session);
    if (!ReceivePreferenceFields(socket, [&](wire::ByteSource& in) { return request.DecodeTail(in); })) {
        return;
    }

    std::string oldPassword;
    user.GetPassword(oldPassword);
    const int16_t oldRows = user.GetRowsPerPage();
    const uint32_t oldFlags = user.GetNotificationBits();
    const uint32_t oldFilterId = user.GetMailFilterId();
    bool passwordSet = false;
    // Captures by reference, so it sees passwordSet as it stands when called and rewrites the
    // password only if this request replaced it. The old values above must be read before the
    // first setter runs.
    auto restore = [&] {
        if (passwordSet) user.SetPassword(oldPassword);
        user.SetRowsPerPage(oldRows);
        user.SetNotificationBits(oldFlags);
        user.SetMailFilterId(oldFilterId);
    };

    // The browser never gets the password back, so an empty one means "unchanged".
    if (!request.password.empty()) {
        // Works on a copy because the conversion edits in place. The limit applies after it: 31
        // letters and a CR LF pair arrive as 33 bytes, become 32 and pass the length test.
        std::string password = request.password;
        ConvertLineEndsToCR(password);
        if (password.size() > CUserRecord::kNameLimit || !user.SetPassword(password)) {
            throw WireStatus::InvalidParameters;
        }
        passwordSet = true;
    }
    uint32_t filterId = request.defaultFilterId;
    if (filterId != kNoFilterChoice) {
        // The password may already be changed in memory by now, so a refused filter has to undo it
        // before the status goes on; the bare throw keeps the original status.
        try {
            RequireFilterChoice(document, session, filterId);
        } catch (WireStatus) {
            restore();
            throw;
        }
        if (FindLiveFilter(document, filterId) == nullptr) filterId = 0;
    }

    if (request.rowsPerPage != wire::kKeepRowsPerPage) {
        user.SetRowsPerPage(static_cast<int16_t>(request.rowsPerPage));
    }
    // Starts from the old flags so that bits outside the mask survive, and masks the posted ones
    // so that they cannot set others: stored 0x35 with posted 0x4A gives 0x30 | 0x0A = 0x3A, and
    // the posted 0x40 is dropped.
    user.SetNotificationBits((oldFlags & ~kPreferenceMailFlags) |
                             (request.notifyFlags & kPreferenceMailFlags));
    user.SetMailFilterId(filterId);
    // On failure this calls restore and throws, so the NoError below is sent only for values that
    // were stored.
    StoreUserRecord(document, user, restore);
    socket.SendStatus(WireStatus::NoError);
}

void GetListPermissionsCommand(CGatewaySocket& socket) {
    wire::GetListPermissionsRequest request;
    socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    CDBDoc& document = RequireOpenProject();
    const CWebSession& session = RequireWebSession(document, request.cookie);
    // No SendStatus comes first, unlike in the other commands: a status byte here would shift the
    // mask the gateway reads.
    wire::ListPermissionsReply{ListPermissionMask(session)}.Encode(socket.Reply());
}
