/*
 * Keeps the log-in state of a project: its mode, the file password, the current user and that
 * user's rights. Read and Write carry the mode and the file password. LogIn asks for the file
 * password in single-user mode; in multi-user mode it finds a user through CheckLogin or the
 * dialog, signs the previous one off, registers the new one with the store and loads the rights
 * that IsAllowed consults. ChangePassword restores the old password when saving fails. LogOut
 * blocks Write, and a Read that gets through to its end opens it again.
 */
#include "records/project/AccessControl.h"

#include <new>

#include "core/RecordTable.h"
#include "core/containers/Messages.h"
#include "core/containers/TextFunctions.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "platform/Utf8.h"
#include "records/project/PasswordScrambler.h"
#include "records/project/UserGroupRecord.h"

namespace {

constexpr uint32_t kUserTable = FourCharCode("user");

// The stream version from which the file password is stored scrambled.
constexpr uint16_t kScrambledVersion = 257;

// The mode texts are list 21000 at mode + 2; its first texts are the log-in messages.
constexpr int kLoginTextList = 21000;
constexpr int kModeTextOffset = 2;
constexpr int kPasswordRefusedIndex = 5;
constexpr int kRightNameList = 24900;
// "The user name or password you last used for this project file is not valid."
constexpr int kMessageList = 22900;
constexpr int kRememberedLoginIndex = 27;
// In kLoginTextList: 21003 "That user is already logged in somewhere, please login under a
// different user name."
constexpr int kElsewhereIndex = 4;

// Work buffers of the scrambled file password: what is written (a 32-byte password scrambles to
// 43 bytes), and what any stored short string unscrambles to.
constexpr size_t kScrambleBuffer = 100;
constexpr size_t kUnscrambleBuffer = 256;

// A view need not end in a NUL, so both are copied into strings before their C texts are compared.
bool SameNoCase(std::string_view a, std::string_view b) {
    return StringsEqual(std::string(a).c_str(), std::string(b).c_str(), false);
}

// The password dialog's step prompts.
constexpr int kPasswordPromptList = 20100;
constexpr int kOldPasswordPrompt = 1;
constexpr int kNewPasswordPrompt = 2;

// The project file's title as the dialogs name it; empty without a file.
std::string ProjectFileTitle(IDBDoc* document) {
    CRecordStore* store = document != nullptr ? document->GetRecordStore() : nullptr;
    return store != nullptr ? store->GetFileTitle() : std::string();
}

// Without the dialogs (no window layer), what a dialog would have asked is still told, through
// the prompt service, and the answer is Cancel.
bool AskFilePassword(IDBDoc* document, std::string_view expected) {
    ILoginDialogs* dialogs = Services().loginDialogs;
    if (dialogs != nullptr && document != nullptr) {
        return dialogs->AskFilePassword(*document, expected);
    }
    AlertBox("The file " + ProjectFileTitle(document) +
             " is password protected. Please enter the password below.");
    return false;
}

CUserRecord* AskLogon(IDBDoc* document) {
    ILoginDialogs* dialogs = Services().loginDialogs;
    if (dialogs != nullptr && document != nullptr) return dialogs->AskLogon(*document);
    // Null counts as Cancel, and LogIn answers kLogInRefused for it.
    AlertBox("Please enter your user name and password for the file: " +
             ProjectFileTitle(document));
    return nullptr;
}

// No value means that the user cancelled. An empty string is an answer, namely an empty new
// password, so callers must test the optional and not the text.
std::optional<std::string> AskNewPassword(std::string_view oldPassword) {
    if (ILoginDialogs* dialogs = Services().loginDialogs) {
        return dialogs->AskNewPassword(oldPassword);
    }
    std::string prompt;
    // Without an old password there is nothing to confirm, so the prompt is the one for the new
    // password.
    LoadIndexedString(prompt, kPasswordPromptList,
                      oldPassword.empty() ? kNewPasswordPrompt : kOldPasswordPrompt);
    AlertBox(prompt);
    return std::nullopt;
}

}  // namespace

CAccessControl::CAccessControl(IDBDoc* document, platform::Clock& clock)
    : document_(document), clock_(clock) {
    // Everything starts as granted, and a group only takes rights away. Until there is a current
    // user, IsAllowed goes by the mode and does not look here.
    rights_.fill(1);
}

CAccessControl::~CAccessControl() = default;

// ---- Stored form --------------------------------------------------------------------------------

void CAccessControl::Read(CFileStream& file) {
    // The exceptions caught below end the reading quietly. There is no result to tell a caller,
    // who finds the members as far as they were set.
    try {
        const uint64_t end = file.GetLength();
        // Asked before each value, because the value functions would fill in zeros for missing
        // bytes.
        const auto left = [&] {
            const uint64_t at = file.GetPosition();
            return at < end ? end - at : 0;
        };
        uint16_t version = 0;
        if (left() < 2 || !ReadShort(file, &version, false)) return;
        // An unknown version is left alone, and the members keep what they held.
        if (version < kOldestStreamVersion || version > kStreamVersion) return;
        uint16_t mode = 0;
        if (left() < 2 || !ReadShort(file, &mode, false)) return;
        // The mode counts from here on, even if the password after it cannot be read;
        // filePassword_ and loggedOut_ then stay as they were.
        mode_ = static_cast<int16_t>(mode);

        uint8_t length = 0;
        if (left() < 1 || !ReadByte(file, &length, false) || left() < length) return;
        // A length byte is at most 255, so at least one of these 256 zeros remains behind the
        // characters and ends the string.
        char stored[kUnscrambleBuffer] = {};
        if (length != 0 && file.ReadUpTo(stored, length) != length) return;
        std::string text;
        if (version >= kScrambledVersion) {
            char plain[kUnscrambleBuffer];
            UnscramblePassword(stored, plain, sizeof plain);
            text = plain;
        } else {
            text = stored;
        }
        filePassword_.assign(platform::CutAtCharBoundary(text, kPasswordLimit));
        // Reached only when version, mode and password were all read, so a stream that breaks off
        // does not open Write again.
        loggedOut_ = false;
    } catch (long) {
    } catch (int) {
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
}

bool CAccessControl::Write(CFileStream& file) {
    // LogOut has reset the mode and emptied the password. Writing them now would replace the
    // project's settings with those of an open single-user file.
    if (loggedOut_) return false;
    // The order is the one Read expects: version, mode, password. Whatever version was read, the
    // current one is written, with the password scrambled.
    WriteShort(file, kStreamVersion, false);
    WriteShort(file, static_cast<uint16_t>(mode_), false);
    char scrambled[kScrambleBuffer];
    ScramblePassword(filePassword_.c_str(), scrambled, sizeof scrambled);
    WritePString(file, scrambled, false);
    return true;
}

// ---- Rights -------------------------------------------------------------------------------------

bool CAccessControl::IsAllowed(int16_t right) const {
    // Comes before the range test, so something that needs no right is allowed even when nobody is
    // logged in.
    if (right == kRightNone) return true;
    if (right < 1 || right > kRightCount) return false;
    // Without a user, a single-user project allows every valid right and a multi-user project
    // none.
    if (currentUser_ == nullptr) return mode_ == kSingleUser;
    // Rights count from 1 and the array from 0, so right 1 is rights_[0].
    return rights_[right - 1] != 0;
}

void CAccessControl::GetRightName(int16_t right, std::string& text) {
    text.clear();
    if (right >= 1 && right <= kRightCount) LoadIndexedString(text, kRightNameList, right);
}

// rights_ is a copy, so a later change to the user's group takes effect only when this runs again.
void CAccessControl::LoadRights(CUserRecord& user) { rights_ = RightsOfPerson(user); }

// Begins with every right granted and strikes out those on the group's list. A person without a
// group keeps them all. A damaged group gives none, since a list that cannot be relied on might
// lack denials.
RightFlags RightsOfPerson(CUserRecord& person) {
    RightFlags rights;
    rights.fill(1);
    const CUserGroupRecord* group = person.GetGroupRecord();
    if (group == nullptr) return rights;
    if (group->IsDamaged()) {
        rights.fill(0);
        return rights;
    }
    const CSerializableArray& denied = group->GetDisabledRights();
    for (uint32_t i = 1; i <= denied.Count(); ++i) {
        int32_t right = 0;
        // The variable has to match the width of the elements, so a list of two-byte numbers goes
        // through an int16_t and is widened afterwards.
        if (denied.ElementSize() == 2) {
            int16_t shortRight = 0;
            denied.GetAt(i, &shortRight);
            right = shortRight;
        } else {
            denied.GetAt(i, &right);
        }
        // The test also guards the array index: a number outside 1 to kRightCount denies nothing.
        if (right >= 1 && right <= CAccessControl::kRightCount) rights[size_t(right - 1)] = 0;
    }
    return rights;
}

// ---- Log-in -------------------------------------------------------------------------------------

CRecordStore* CAccessControl::Store() const {
    // The store is reached through the user table, so it is null without a document or without
    // that table, and callers must test for it.
    CRecordTable* users = document_ != nullptr ? document_->GetTable(kUserTable) : nullptr;
    return users != nullptr ? users->Store() : nullptr;
}

// Tests the name, then the password, then whether the user is logged in elsewhere, so that last
// answer goes only to someone who gave the right password. Apart from kLoginNoPlaceForUser, every
// answer but kLoginAccepted leaves *user null.
int16_t CAccessControl::CheckLogin(std::string_view name, std::string_view password,
                                   CUserRecord** user) {
    if (user == nullptr) return kLoginNoPlaceForUser;
    *user = nullptr;
    if (name.empty()) return kLoginUnknownName;
    CRecordTable* users = document_ != nullptr ? document_->GetTable(kUserTable) : nullptr;
    if (users == nullptr) return kLoginUnknownName;

    CUserRecord* found = nullptr;
    for (uint32_t i = 1; i <= users->Count() && found == nullptr; ++i) {
        auto* person = dynamic_cast<CUserRecord*>(users->RecordAt(i));
        // A deleted person is passed over and cannot hide a later one with the same name.
        if (person == nullptr || person->IsDeleted()) continue;
        std::string login;
        person->GetLoginName(login);
        if (SameNoCase(login, name)) found = person;
    }
    if (found == nullptr) return kLoginUnknownName;
    std::string stored;
    found->GetPassword(stored);
    if (!SameNoCase(stored, password)) return kLoginWrongPassword;

    // This station registered its own logged-in user; only another station's counts.
    if (found != currentUser_) {
        if (CRecordStore* store = Store()) {
            bool registered = false;
            // If the store cannot answer, the user counts as not registered and the log-in goes
            // ahead.
            if (store->IsUserRegistered(found->Id(), registered) == dbNoError && registered) {
                return kLoginElsewhere;
            }
        }
    }
    *user = found;
    return kLoginAccepted;
}

int16_t CAccessControl::LogIn(std::optional<std::string_view> name,
                              std::optional<std::string_view> password) {
    if (mode_ == kSingleUser) {
        // An empty file password means that there is nothing to ask.
        if (filePassword_.empty()) return kLoggedIn;
        return AskFilePassword(document_, filePassword_) ? kLoggedIn : kLogInRefused;
    }
    // Read takes over any number as the mode, so one that is neither of the two known modes ends
    // here.
    if (mode_ != kMultiUser) return kLogInRefused;

    CUserRecord* chosen = nullptr;
    // A name without a password, or the reverse, counts as nothing remembered and leads straight
    // to the dialog.
    const bool remembered = name.has_value() && password.has_value();
    int16_t check = kLoginUnknownName;
    if (remembered) {
        check = CheckLogin(*name, *password, &chosen);
        if (check == kLoginElsewhere) {
            // The name and password are right: saying they are not would send the user after
            // a password that works.
            AlertIndexed(kLoginTextList, kElsewhereIndex);
        } else if (check != kLoginAccepted) {
            AlertIndexed(kMessageList, kRememberedLoginIndex);
        }
    }
    // An unknown name gets another chance in the dialog, while a wrong password or a log-in
    // elsewhere ends the attempt. The user whom the dialog returns is taken as accepted.
    if (!remembered || check == kLoginUnknownName) {
        chosen = AskLogon(document_);
        if (chosen == nullptr) return kLogInRefused;
    } else if (check != kLoginAccepted) {
        return kLogInRefused;
    }
    if (chosen == nullptr) return kLogInRefused;
    // Nothing is stamped, registered or loaded again for the user who is already logged in.
    if (chosen == currentUser_) return kAlreadyCurrent;

    CRecordStore* store = Store();
    // The previous user is signed off only now that a new one is certain; a refusal above leaves
    // the old log-in in force.
    if (currentUser_ != nullptr) {
        // The change is announced only if the stamp succeeded, but a failed stamp does not hold up
        // the switch.
        if (currentUser_->StampLastLogout(clock_) == dbNoError) PostUserChanged(*currentUser_);
        if (store != nullptr) store->UnregisterUser(currentUser_->Id());
    }
    currentUser_ = chosen;
    // A failed registration does not stop the log-in.
    if (store != nullptr) store->RegisterUser(chosen->Id());
    LoadRights(*chosen);
    return kLoggedIn;
}

DBStatus CAccessControl::RegisterCurrentUser(CUserRecord* user) {
    if (user == nullptr) return dbBadArgument;
    CRecordStore* store = Store();
    if (store == nullptr) return dbNotOpen;
    // Set before registering, so the user stays current even when the store answers with an error.
    // Rights are not loaded here, nor is a previous user unregistered, as LogIn does.
    currentUser_ = user;
    return store->RegisterUser(user->Id());
}

void CAccessControl::LogOut() {
    if (mode_ == kMultiUser && currentUser_ != nullptr) {
        // Must come before the mode and the user are reset below, since both are needed to know
        // whom to unregister.
        if (CRecordStore* store = Store()) store->UnregisterUser(currentUser_->Id());
    }
    // In this mode and without a user, IsAllowed no longer looks at rights_, so the old flags may
    // stay.
    mode_ = kSingleUser;
    currentUser_ = nullptr;
    filePassword_.clear();
    loggedOut_ = true;
}

void CAccessControl::PostUserChanged(CUserRecord& user) {
    if (document_ == nullptr) return;
    // The message holds the table code in the first four bytes and the user's id in the last four,
    // highest byte first: id 300 is 00 00 01 2C.
    uint8_t data[8];
    PutBigEndian32(data, kUserTable);
    PutBigEndian32(data + 4, user.Id());
    document_->PostChangeMessage(kRecordChangedMessage, data, sizeof data);
}

// ---- Passwords ----------------------------------------------------------------------------------

DBStatus CAccessControl::ChangePassword() {
    if (document_ == nullptr) return dbNoError;  // no project: no password to change
    const auto refused = [] {
        AlertIndexed(kLoginTextList, kPasswordRefusedIndex);
        // The user has just been told, so the caller gets no error to report a second time.
        return dbNoError;
    };

    if (mode_ == kSingleUser) {
        const std::optional<std::string> typed = AskNewPassword(filePassword_);
        if (!typed) return dbNoError;
        // Copied before SetFilePassword replaces it, so that a failed save can put it back and
        // memory agrees with what is stored.
        const std::string old = filePassword_;
        if (!SetFilePassword(*typed)) return refused();
        const DBStatus status = document_->SaveSecuritySettings();
        if (status != dbNoError) filePassword_ = old;
        return status;
    }
    if (mode_ != kMultiUser || currentUser_ == nullptr) return dbNoError;

    CUserRecord& user = *currentUser_;
    std::string old;
    user.GetPassword(old);
    const std::optional<std::string> typed = AskNewPassword(old);
    if (!typed) return dbNoError;
    if (!user.SetPassword(*typed)) return refused();
    CRecordTable* users = document_->GetTable(kUserTable);
    // A missing user table counts as a failed save and takes the same way back to the old
    // password.
    const DBStatus status = users != nullptr ? users->UpdateRecord(&user) : dbNotOpen;
    if (status != dbNoError) {
        user.SetPassword(old);
        return status;
    }
    // Sent only once the record is stored, so that nobody is told of a change that was then
    // undone.
    PostUserChanged(user);
    return dbNoError;
}

// ---- State --------------------------------------------------------------------------------------

void CAccessControl::GetModeText(std::string& text) const {
    text.clear();
    // The mode may be any number from a stream; for an unknown one the text stays empty.
    if (mode_ == kSingleUser || mode_ == kMultiUser) {
        LoadIndexedString(text, kLoginTextList, mode_ + kModeTextOffset);
    }
}

bool CAccessControl::SetFilePassword(std::string_view text) {
    // False means that the text was refused, which ChangePassword turns into its alert.
    return MakeStoredPassword(text, filePassword_);
}
