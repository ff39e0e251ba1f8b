// CAccessControl says who works on the open project and what that person may do. A project is
// single-user (whoever opens the file may do everything; the file itself may carry a password)
// or multi-user (a user logs in with a login name and password, and the user's group takes
// rights away, UserGroupRecord.h). Every command asks IsAllowed with the right that guards it.
//
//   CAccessControl access(document);           // owned by the project document
//   access.Read(file);                         // 'misc' record 1
//   if (access.LogIn(name, password) < 0) ...  // remembered credentials, else the dialogs
//   if (access.IsAllowed(kRightDeleteDefects)) ...
//   access.LogOut();                           // when the project closes
//
// The project document owns one access control and reaches it for everybody else
// (IDBDoc::GetAccessControl); there is no process-wide one. The access control finds the users
// in the document's 'user' table and the project file as the store that table is attached to;
// without a store nothing is registered in the file's user block.
//
// Log-in. LogIn takes the login name and password remembered from the last session, when there
// are both; a name or password that is not accepted shows "The user name or password you last
// used for this project file is not valid.", and a user logged in at another station "That user
// is already logged in somewhere, please login under a different user name." Without remembered
// credentials, or for an unknown name, it runs the "Logon" dialog
// (core/services/ILoginDialogs.h). A wrong password, or a user logged in at another station, ends
// the log-in refused. A refused or cancelled log-in leaves the previous user, rights and
// registration as they were. Logging in as another user first
// stamps the previous user's last log-out (stored, and posted to the other stations) and
// unregisters it. A new user gets every right, less the rights its group disables (numbers
// outside 1..67 are passed over); a user without a group keeps every right, and a member of a
// group whose stored body could not be read whole (CUserGroupRecord::IsDamaged) gets none.
//
// Passwords. Login names and passwords compare without regard to case (A-Z as a-z); other
// stations of the same file rely on that. Every new password, the file's or a user's, is kept in
// lower case (MakeStoredPassword): one that is too long or cannot be scrambled is refused with a
// warning, never cut.
//
// Stored form (record 1 of 'misc'), version 257, big-endian:
//   u16 version | u16 mode | P file password, scrambled (PasswordScrambler.h; plain in 256)
// Read takes versions 256 and 257; another version, or a stream that ends early, stops it
// quietly (what was not read keeps its value). A stored password longer than 32 bytes is cut
// without splitting a UTF-8 character. Write lets a failure of the file pass on, so that a
// half-written access control is never stored. After LogOut, which leaves single-user mode
// without a password, Write refuses until Read runs again: a closing project must never store
// itself as an open single-user project.
//
// Only the GUI thread uses the access control; the dialogs are modal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/FileStream.h"
#include "core/store/DBStatus.h"
#include "platform/Clock.h"
#include "records/project/UserRecord.h"

class CRecordStore;
class IDBDoc;

// The rights a command may need, numbered as stored in the groups' disabled lists. Their names
// are the string list 24900 (GetRightName). 0 is allowed in every state.
enum AccessRight : int16_t {
    kRightNone = 0,
    kRightAddDefects = 1,
    kRightViewDefects = 2,
    kRightEditDefects = 3,
    kRightDeleteDefects = 4,
    kRightAddUsers = 5,
    kRightViewUsers = 6,
    kRightEditUsers = 7,
    kRightDeleteUsers = 8,
    kRightAddUserGroups = 9,
    kRightViewUserGroups = 10,
    kRightEditUserGroups = 11,
    kRightDeleteUserGroups = 12,
    kRightSeeSecurityTab = 13,
    kRightAddTestConfigs = 14,
    kRightViewTestConfigs = 15,
    kRightEditTestConfigs = 16,
    kRightDeleteTestConfigs = 17,
    kRightAddFilters = 18,
    kRightViewFilters = 19,
    kRightEditFilters = 20,
    kRightDeleteFilters = 21,
    kRightAddReports = 22,
    kRightViewReports = 23,
    kRightEditReports = 24,
    kRightDeleteReports = 25,
    kRightRunReports = 26,
    kRightChangeProjectInfo = 27,
    kRightChangeProjectPrefs = 28,
    kRightSetUpProjectFields = 29,
    kRightListActiveUsers = 30,
    kRightAssignDefect = 31,
    kRightFixDefects = 32,
    kRightVerifyDefects = 33,
    kRightCloseDefects = 34,
    kRightReopenDefects = 35,
    kRightCompactProject = 36,
    kRightSetOwnPassword = 37,
    kRightEditUserLogin = 38,
    kRightEditClosedDefects = 39,
    kRightEstimateResolution = 40,
    kRightAddComment = 41,
    kRightAddTasks = 42,
    kRightViewTasks = 43,
    kRightEditTasks = 44,
    kRightDeleteTasks = 45,
    kRightEditReleaseNotes = 46,
    kRightMergeDefects = 47,
    kRightBackupProject = 48,
    kRightDuplicateDefects = 49,
    kRightDuplicateUsers = 50,
    kRightDuplicateUserGroups = 51,
    kRightDuplicateTestConfigs = 52,
    kRightDuplicateFilters = 53,
    kRightDuplicateReports = 54,
    kRightDuplicateCustomers = 55,
    kRightAddCustomers = 56,
    kRightViewCustomers = 57,
    kRightEditCustomers = 58,
    kRightDeleteCustomers = 59,
    kRightAttachmentSettings = 60,
    kRightToggleMultiUser = 61,
    kRightAssignDefectNumbers = 62,
    kRightRenumberDefects = 63,
    kRightSetUpDefectNumbering = 64,
    kRightMakeUserACustomer = 65,
    kRightMakeCustomerAUser = 66,
    kRightSaveProjectTemplate = 67,
};

class CAccessControl final {
public:
    static constexpr uint16_t kStreamVersion = 257;
    static constexpr uint16_t kOldestStreamVersion = 256;

    static constexpr int16_t kSingleUser = 0;
    static constexpr int16_t kMultiUser = 1;
    static constexpr int16_t kRightCount = kRightSaveProjectTemplate;

    // CheckLogin's answers.
    static constexpr int16_t kLoginAccepted = 0;
    static constexpr int16_t kLoginNoPlaceForUser = 1;
    static constexpr int16_t kLoginUnknownName = 2;    // also an empty name
    static constexpr int16_t kLoginWrongPassword = 3;
    static constexpr int16_t kLoginElsewhere = 4;      // logged in at another station

    // LogIn's answers.
    static constexpr int16_t kLogInRefused = -1;       // also cancelled
    static constexpr int16_t kLoggedIn = 0;
    static constexpr int16_t kAlreadyCurrent = 1;

    // Single-user, no password, nobody logged in, every right. clock stamps log-outs.
    explicit CAccessControl(IDBDoc* document,
                            platform::Clock& clock = platform::SystemClock());
    ~CAccessControl();

    CAccessControl(const CAccessControl&) = delete;
    CAccessControl& operator=(const CAccessControl&) = delete;

    // ---- Stored form --------------------------------------------------------------------------

    void Read(CFileStream& file);
    // False, nothing written, after LogOut (until the next Read); true once written. Failures of
    // the file pass on.
    bool Write(CFileStream& file);

    // ---- Rights -------------------------------------------------------------------------------

    // True for right 0, false for a number that names no right (outside 0..67). Otherwise, with
    // a logged-in user, whether the user holds the right; without one, true exactly in
    // single-user mode.
    bool IsAllowed(int16_t right) const;
    // The name of a right (string 24900 + right - 1); empty outside 1..67.
    static void GetRightName(int16_t right, std::string& text);
    static int16_t GetRightCount() { return kRightCount; }

    // ---- Log-in -------------------------------------------------------------------------------

    // Looks for the user of a login name and password in the 'user' table, in table order,
    // passing over records that carry the deleted mark; the first record with the name (any
    // case) decides. Answers kLoginAccepted with *user that record when the password matches
    // (any case), kLoginWrongPassword when it does not, kLoginUnknownName for an empty or
    // unknown name, kLoginElsewhere when the file's user block holds the user for another
    // station (the user this access control has logged in is its own), and
    // kLoginNoPlaceForUser for a null user. *user is null unless accepted.
    int16_t CheckLogin(std::string_view name, std::string_view password, CUserRecord** user);
    // Logs in (see the top of this file). Single-user: kLoggedIn without a file password, else
    // the "Enter Password" dialog decides (OK kLoggedIn, Cancel kLogInRefused); nothing else
    // changes. Multi-user: kAlreadyCurrent when the user is the one logged in already (nothing
    // changes), kLoggedIn, or kLogInRefused. Any other mode: kLogInRefused.
    int16_t LogIn(std::optional<std::string_view> name, std::optional<std::string_view> password);
    // Makes user the logged-in user and registers it in the file's user block, answering the
    // store's status; the rights stay as they are. For the first user of a new secured project.
    // Nothing without a user (1022) or a store (1013).
    DBStatus RegisterCurrentUser(CUserRecord* user);
    // Unregisters the logged-in user of a multi-user project from the file's user block, then
    // single-user, nobody logged in, no file password; the rights stay as they are.
    void LogOut();

    // "Set Password": the "Set Password" dialog for the file password (single-user) or the
    // logged-in user's password (multi-user). On OK the new password is kept and stored: the
    // file's through IDBDoc::SaveSecuritySettings, the user's through the 'user' table's update,
    // then posted to the other stations. A password MakeStoredPassword refuses gets the warning
    // "This password cannot be stored. Please choose another one." and changes nothing. When the
    // store fails, the old password stays and the status is answered; otherwise 0 (also after
    // Cancel, without the dialog service, and in multi-user mode without a logged-in user).
    DBStatus ChangePassword();

    // ---- State --------------------------------------------------------------------------------

    int16_t GetMode() const { return mode_; }
    void SetMode(int16_t mode) { mode_ = mode; }
    // "Single-user" or "Multi-user"; empty for a stored mode that is neither.
    void GetModeText(std::string& text) const;

    void GetFilePassword(std::string& text) const { text = filePassword_; }
    // As a new password is set (MakeStoredPassword): false, nothing changed, when refused.
    bool SetFilePassword(std::string_view text);

    // The logged-in user; null in single-user mode and before the log-in.
    CUserRecord* GetCurrentUser() const { return currentUser_; }
    uint32_t GetCurrentUserId() const { return currentUser_ != nullptr ? currentUser_->Id() : 0; }

private:
    // The project file: the store of the document's 'user' table; null without one.
    CRecordStore* Store() const;
    // Posts that user was stored changed.
    void PostUserChanged(CUserRecord& user);
    // Every right, less those of the user's group.
    void LoadRights(CUserRecord& user);

    CUserRecord* currentUser_ = nullptr;
    IDBDoc* document_;
    platform::Clock& clock_;
    std::array<uint8_t, kRightCount> rights_;
    int16_t mode_ = kSingleUser;
    std::string filePassword_;
    // Set by LogOut, cleared by a Read: Write refuses meanwhile.
    bool loggedOut_ = false;
};

// The rights a person has: every right from 1 to CAccessControl::kRightCount (right n at index
// n - 1), less those the person's group denies; numbers outside that range in the group's list
// are ignored. A group whose stored body could not be read whole denies every right, since what
// it withholds is not known. The desktop's log-in and the web sessions both take rights from here.
using RightFlags = std::array<uint8_t, CAccessControl::kRightCount>;
RightFlags RightsOfPerson(CUserRecord& person);
