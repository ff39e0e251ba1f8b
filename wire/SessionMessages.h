// The requests and replies of the commands that open, use and close a web session without editing
// a record: Login, DefectStatus, UseFilter, Logout, DefectIDToRecordID, LoadEditPrefs,
// SaveEditPrefs and GetListPermissions.
//
// Each request is its fields after the command byte; Encode writes them and Decode reads them back,
// failing as its source does when a field is missing or refused (ByteStream.h). WriteRequest puts
// the command byte in front. Each reply is its fields after the status byte 0; GetListPermissions
// sends its reply with no status byte at all.
//
// A request whose session is checked part way through its fields splits Decode into DecodeHead
// (the fields before the check) and DecodeTail (the rest), so that the server answers a cookie that
// names no session whatever follows it.
#pragma once

#include "wire/ByteStream.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

#include <cstdint>
#include <string>

namespace wire {

// The command byte, then the request's fields.
template <typename Request>
void WriteRequest(ByteSink& sink, const Request& request) {
    sink.WriteU8(static_cast<uint8_t>(Request::kCode));
    request.Encode(sink);
}

// Limits of the texts a session command takes (a String16 must be shorter than its limit). A name
// or password of 32 bytes, as long as the user record holds, gets through.
inline constexpr size_t kProjectNameLimit = 128;
inline constexpr size_t kLoginNameLimit = 33;
inline constexpr size_t kLoginPasswordLimit = 33;
inline constexpr size_t kPrefsPasswordLimit = 64;

// The records-per-page value that leaves the user's setting as it is.
inline constexpr uint16_t kKeepRowsPerPage = 0xFFFF;

struct LoginRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::Login;

    std::string project;  // not compared: the server has one open project
    std::string userName;
    std::string password;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LoginRequest&, const LoginRequest&) = default;
};

struct LoginReply {
    uint32_t cookie = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LoginReply&, const LoginReply&) = default;
};

// Needs no session: names the project by its file path and the user by name and password.
struct DefectStatusRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::DefectStatus;

    std::string projectPath;
    std::string userName;
    std::string password;
    uint32_t defectNumber = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const DefectStatusRequest&, const DefectStatusRequest&) = default;
};

struct DefectStatusReply {
    std::string status;
    std::string workaround;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const DefectStatusReply&, const DefectStatusReply&) = default;
};

// No reply fields.
struct UseFilterRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::UseFilter;

    uint32_t cookie = 0;
    uint32_t filterId = 0;  // 0: no filter

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const UseFilterRequest&, const UseFilterRequest&) = default;
};

// No reply fields.
struct LogoutRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::Logout;

    uint32_t cookie = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LogoutRequest&, const LogoutRequest&) = default;
};

struct DefectIDToRecordIDRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::DefectIDToRecordID;

    uint32_t cookie = 0;
    uint32_t defectNumber = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const DefectIDToRecordIDRequest&, const DefectIDToRecordIDRequest&) = default;
};

struct RecordIdReply {
    uint32_t recordId = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const RecordIdReply&, const RecordIdReply&) = default;
};

struct LoadEditPrefsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::LoadEditPrefs;

    uint32_t cookie = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LoadEditPrefsRequest&, const LoadEditPrefsRequest&) = default;
};

struct LoadEditPrefsReply {
    uint16_t listPermissions = 0;
    std::string password;
    uint16_t rowsPerPage = 0;
    uint32_t notifyFlags = 0;
    OptionList filters;  // the user's default filter selected

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LoadEditPrefsReply&, const LoadEditPrefsReply&) = default;
};

// The session is checked after the cookie; the preferences follow. No reply fields.
struct SaveEditPrefsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::SaveEditPrefs;

    uint32_t cookie = 0;
    std::string password;  // empty: keep the stored one
    uint16_t rowsPerPage = 0;  // kKeepRowsPerPage: keep the stored value
    uint32_t notifyFlags = 0;
    uint32_t defaultFilterId = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const SaveEditPrefsRequest&, const SaveEditPrefsRequest&) = default;
};

// The reply is ListPermissionsReply, with no status byte in front.
struct GetListPermissionsRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::GetListPermissions;

    uint32_t cookie = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const GetListPermissionsRequest&, const GetListPermissionsRequest&) = default;
};

struct ListPermissionsReply {
    uint16_t listPermissions = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const ListPermissionsReply&, const ListPermissionsReply&) = default;
};

}  // namespace wire
