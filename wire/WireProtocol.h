// What every exchange between the gateway and the request server shares: the command codes, the
// reply status byte, the table codes that travel, and the log-in cookie that names a web session.
//
// One TCP connection carries one exchange: the gateway sends a command byte and the command's
// fields, the server answers with a status byte and, when it is 0, the reply's fields. Two
// departures: GetListPermissions answers with its 16-bit mask alone, and a code the server does not
// serve gets no reply at all. Every integer travels little-endian (ByteStream.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace wire {

// The command byte. Codes 1 to 116 are the positions of the gateway's command names; codes from 200
// up are exchanges the gateway makes on its own. Codes that never travel (URL commands and list
// actions of the gateway) are named too, so both programs speak of a command by one name.
enum class WireCommandCode : uint8_t {
    Login = 1,
    LoadAddDefect = 2,
    Defects = 3,
    LoadEditDefect = 4,
    GotoDefect = 5,
    DefectStatus = 6,
    UseFilter = 7,
    AddDefect = 8,
    Logout = 9,
    DefectIDToRecordID = 10,
    ContEditDefect = 11,
    SaveEditDefect = 12,
    CancelEditDefect = 13,
    UpdateDefect = 14,
    AddReportedBy = 15,
    RemoveReportedBy = 16,
    EditDefectAction = 17,
    DeleteDefectAction = 18,
    SaveDefectAction = 19,
    AddDefectAction = 20,
    LoadEditColHead = 21,
    SaveColumnHeadings = 22,
    DefectListAction = 23,
    LoadViewDefect = 24,
    ConfirmDeleteDefect = 25,
    SortOnColumn = 26,
    Customers = 27,
    Users = 28,
    RecordList = 29,
    UserListAction = 30,
    LoadAddUser = 31,
    LoadEditUser = 32,
    ContEditUser = 33,
    SaveEditUser = 34,
    CancelEditUser = 35,
    ConfirmDeleteUser = 36,
    LoadViewUser = 37,
    UpdateRecord = 38,
    AddUser = 39,
    CustomerListAction = 40,
    LoadAddCust = 41,
    LoadEditCust = 42,
    ContEditCust = 43,
    SaveEditCust = 44,
    CancelEditCust = 45,
    ConfirmDeleteCust = 46,
    LoadViewCust = 47,
    UpdateCust = 48,
    AddCust = 49,
    ConfigListAction = 50,
    LoadAddConfig = 51,
    LoadEditConfig = 52,
    ContEditConfig = 53,
    SaveEditConfig = 54,
    CancelEditConfig = 55,
    ConfirmDeleteConfig = 56,
    LoadViewConfig = 57,
    UpdateConfig = 58,
    AddConfig = 59,
    ToDoListAction = 60,
    LoadAddToDo = 61,
    LoadEditToDo = 62,
    ContEditToDo = 63,
    SaveEditToDo = 64,
    CancelEditToDo = 65,
    ConfirmDeleteToDo = 66,
    LoadViewToDo = 67,
    UpdateToDo = 68,
    AddToDo = 69,
    GroupListAction = 70,
    LoadAddGroup = 71,
    LoadEditGroup = 72,
    ContEditGroup = 73,
    SaveEditGroup = 74,
    CancelEditGroup = 75,
    ConfirmDeleteGroup = 76,
    LoadViewGroup = 77,
    UpdateGroup = 78,
    AddGroup = 79,
    FilterListAction = 80,
    LoadAddFilter = 81,
    LoadEditFilter = 82,
    ContEditFilter = 83,
    SaveEditFilter = 84,
    CancelEditFilter = 85,
    ConfirmDeleteFilter = 86,
    LoadViewFilter = 87,
    UpdateFilter = 88,
    AddFilter = 89,
    ReportListAction = 90,
    LoadAddReport = 91,
    LoadEditReport = 92,
    ContEditReport = 93,
    SaveEditReport = 94,
    CancelEditReport = 95,
    ConfirmDeleteReport = 96,
    LoadViewReport = 97,
    UpdateReport = 98,
    AddReport = 99,
    NewReportType = 100,
    Workbook = 101,
    LoginUser = 102,
    ConfirmDelete = 103,
    ConfirmMerge = 104,
    LoadRenumberDefects = 105,
    LoadFind = 106,
    NumberDefects = 107,
    RenumberDefects = 108,
    FindDefects = 109,
    MergeDefects = 110,
    RunReport = 111,
    ReportBug = 112,
    LoadEditPrefs = 113,
    SaveEditPrefs = 114,
    CancelEditPrefs = 115,
    RunReport2 = 116,
    ClearReportSelection = 200,
    AddReportItem = 201,
    RemoveReportItem = 202,
    AddGroupMembers = 203,
    RemoveGroupMembers = 204,
    GetListPermissions = 206,
    DeleteRecords = 207,
    DuplicateRecords = 208,
    MakeCustomersFromUsers = 209,
    MakeUsersFromCustomers = 210,
    AddNotifyUsers = 211,
    RemoveNotifyUsers = 212,
};

// Whether the server has a case for the command byte. Any other byte, the unnamed ones included,
// is answered by closing the connection without a byte.
bool IsServedCode(uint8_t code);

// The reply's first byte. A non-zero status is the whole reply.
enum class WireStatus : uint8_t {
    NoError = 0,
    DatabaseNotOpen = 1,
    MissingParameters = 2,
    UnknownUserName = 3,
    WrongPassword = 4,
    SecurityError = 5,
    RecordNotFound = 6,
    AlreadyLoggedIn = 7,
    ServerUnreachable = 8,
    NetworkError = 9,
    InvalidParameters = 10,
    DatabaseError = 11,
    MissingWebPage = 13,
    UnsupportedCommand = 14,
    GatewayError = 15,
    NotLoggedIn = 16,
    OtherError = 255,
};

// A four-character code as a 32-bit value, its first character in the most significant byte
// ('dfct' is 0x64666374). A table code travels as such a value, so its bytes read "tcfd" on the wire.
constexpr uint32_t WireFourCharCode(std::string_view code) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<uint8_t>(i < code.size() ? code[i] : ' ');
    }
    return value;
}

inline constexpr uint32_t kDefectTableCode = WireFourCharCode("dfct");
inline constexpr uint32_t kCustomerTableCode = WireFourCharCode("cust");
inline constexpr uint32_t kUserTableCode = WireFourCharCode("user");
inline constexpr uint32_t kGroupTableCode = WireFourCharCode("ugrp");
inline constexpr uint32_t kTestConfigTableCode = WireFourCharCode("scfg");
inline constexpr uint32_t kFilterTableCode = WireFourCharCode("dflt");
inline constexpr uint32_t kReportTableCode = WireFourCharCode("rprt");
inline constexpr uint32_t kTaskTableCode = WireFourCharCode("task");

// Whether code is one of the eight tables whose lists travel.
bool IsWireTableCode(uint32_t code);

// ListPermissionMask bits: the record lists a session may open.
inline constexpr uint16_t kListDefects = 0x01;
inline constexpr uint16_t kListCustomers = 0x02;
inline constexpr uint16_t kListUsers = 0x04;
inline constexpr uint16_t kListGroups = 0x08;
inline constexpr uint16_t kListTestConfigs = 0x10;
inline constexpr uint16_t kListFilters = 0x20;
inline constexpr uint16_t kListReports = 0x40;
inline constexpr uint16_t kListTasks = 0x80;

// The log-in cookie: a web session's counter (16 bits) and number (8 bits), and the low byte of the
// server's port, packed with an offset into one 32-bit value (wrapping). The server names a session
// by counter and number; the port byte lets the gateway reach a server on a port it was not
// configured with.
struct LoginCookieParts {
    uint16_t counter = 0;
    uint8_t number = 0;
    uint8_t portByte = 0;

    friend bool operator==(const LoginCookieParts&, const LoginCookieParts&) = default;
};

inline constexpr uint32_t kLoginCookieOffset = 3140627;

constexpr uint32_t PackLoginCookie(uint16_t counter, uint8_t number, uint8_t portByte) {
    return ((uint32_t{counter} << 16) | (uint32_t{number} << 8) | portByte) + kLoginCookieOffset;
}

constexpr LoginCookieParts UnpackLoginCookie(uint32_t cookie) {
    const uint32_t value = cookie - kLoginCookieOffset;
    return {static_cast<uint16_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

// The gateway's name for the same unpacking.
constexpr LoginCookieParts SplitLoginCookie(uint32_t cookie) { return UnpackLoginCookie(cookie); }

// The port byte a cookie carries for a server listening on port: the port itself when it fits the
// byte, else 0. The low byte of a larger port would send the gateway to some other port (8080 would
// read as 144); 0 makes it use the port it was configured with.
constexpr uint8_t CookiePortByte(uint16_t port) { return port <= 255 ? static_cast<uint8_t>(port) : 0; }

}  // namespace wire
