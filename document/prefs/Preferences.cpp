/*
 * Keeps the program's settings in memory and moves them to and from the key store. StoredFields
 * describes the stored fields as a table of name, kind and address; LoadPreferences runs ReadField
 * over it and SavePreferences runs WriteField, so both directions share one list. The WindowPos
 * block has no fixed size and is handled beside the table. LoadPreferences turns to
 * SavePreferences when the key cannot be opened or has no first field. The setters change memory
 * only, so SavePreferences must follow for a change to last. mailMutex_ covers the mail fields,
 * which another thread copies through GetMailSettings.
 */
#include "document/prefs/Preferences.h"

#include <cstring>
#include <iterator>
#include <new>

#include "core/containers/FileStream.h"
#include "core/containers/Numbers.h"
#include "platform/File.h"
#include "platform/KeyStore.h"

const char kPreferencesKey[] = "Software\\Velmora Software\\Korrin Web";

CPreferences* gPreferences = nullptr;

// The choice is an index into the table: 2 gives 30 seconds, while -1 or 10 falls outside and
// gives -1, the same answer as choice 9.
int32_t CheckInterval(int choice) {
    // Choices are stored as positions in this table, so reordering it changes what saved values
    // mean. The bound follows the table's size, but the range 0 to 9 of the two check times in
    // StoredFields has to be changed with it.
    static constexpr int32_t kSeconds[] = {0, 10, 30, 60, 120, 300, 600, 1800, 3600, -1};
    if (choice < 0 || choice >= static_cast<int>(std::size(kSeconds))) return -1;
    return kSeconds[choice];
}

namespace {

using platform::KeyStore;
using platform::ValueType;
using StoredField = CPreferences::StoredField;

constexpr char kWindowPosName[] = "WindowPos";
// Must not exceed the buffer in ReadField, which is kPathBytes long.
constexpr size_t kDecimalTextBytes = 64;

// The field's value in the store's byte order (little-endian, whatever the machine's).
std::string EncodeInteger(uint32_t value, size_t width) {
    // The lowest byte goes first: 99 in two bytes becomes 0x63, 0x00.
    std::string bytes(width, '\0');
    for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Undoes EncodeInteger by starting at the last byte: 0x63, 0x00 gives 0 first, then 0 * 256 + 0x63
// = 99. The width must not exceed 4, or the high bytes are shifted out.
uint32_t DecodeInteger(const unsigned char* bytes, size_t width) {
    uint32_t value = 0;
    for (size_t i = width; i > 0; --i) value = (value << 8) | bytes[i - 1];
    return value;
}

// Copies text into a field of width bytes, or empties the field when it does not fit with its
// terminator.
void SetTextOrEmpty(char* field, size_t width, const char* text, size_t length) {
    // Clearing the whole field supplies the terminator and removes the rest of a longer old text.
    // It also means that text must not point into the field. With a width of 256, a length of 255
    // is copied and 256 leaves the field empty.
    std::memset(field, 0, width);
    if (length < width) std::memcpy(field, text, length);
}

// Copies at most width - 1 bytes of text into the field, terminated.
void SetTextCut(char* field, size_t width, const char* text) {
    // Looks at no more than width - 1 bytes, so a source without a terminator in that range is not
    // read further.
    const size_t length = strnlen(text, width - 1);
    std::memset(field, 0, width);
    std::memcpy(field, text, length);
}

// Reads one stored value into its field when its type, size and range fit.
void ReadField(const KeyStore& store, const KeyStore::Key& key, const CPreferences::StoredField& f) {
    // Large enough for the widest text field. Values land here first, so a value refused by the
    // checks below never touches the field.
    unsigned char buffer[CPreferences::kPathBytes];
    ValueType type;
    switch (f.kind) {
        case StoredField::kChoice:
        case StoredField::kNumber:
        case StoredField::kFlag: {
            const uint32_t width = f.kind == StoredField::kFlag ? 4 : 2;
            // Holds the room in the buffer before the query and the size of the stored value after
            // it, which is why it is compared with the width again.
            uint32_t size = width;
            if (store.QueryValue(key, f.name, &type, buffer, &size) != 0) return;
            if (type != ValueType::Binary || size != width) return;
            const uint32_t raw = DecodeInteger(buffer, width);
            if (width == 2) {
                // The sign matters for the range check: stored bytes 0xFF, 0xFF are 65535 as raw
                // but -1 as a choice, and so are refused.
                const int value = static_cast<int16_t>(raw);
                // Only choices are checked against low and high. A kNumber is taken whatever its
                // value, so its users must check the range, as GetMailSettings does for
                // MailTimeout.
                if (f.kind == StoredField::kChoice && (value < f.low || value > f.high)) return;
                *static_cast<uint16_t*>(f.field) = static_cast<uint16_t>(raw);
            } else {
                *static_cast<uint32_t*>(f.field) = raw;
            }
            return;
        }
        case StoredField::kText: {
            // Offers only the field's width, not the whole buffer, so the limit is that of the
            // field being read.
            uint32_t size = static_cast<uint32_t>(f.width);
            if (store.QueryValue(key, f.name, &type, buffer, &size) != 0) return;
            // An empty value has to be turned away here, because size - 1 would wrap around.
            // Otherwise the subtraction drops the terminator: "abc" is stored as 4 bytes and 3 are
            // copied.
            if (type != ValueType::Text || size == 0) return;
            SetTextOrEmpty(static_cast<char*>(f.field), f.width, reinterpret_cast<char*>(buffer),
                           size - 1);
            return;
        }
        case StoredField::kDecimal: {
            uint32_t size = kDecimalTextBytes;
            if (store.QueryValue(key, f.name, &type, buffer, &size) != 0) return;
            if (type != ValueType::Text || size == 0) return;
            ParseLong(reinterpret_cast<char*>(buffer), static_cast<int32_t*>(f.field));
            return;
        }
    }
}

// Adds one field's value to the batch.
void WriteField(KeyStore::Batch& batch, const KeyStore::Key& key,
                const CPreferences::StoredField& f) {
    std::string bytes;
    ValueType type = ValueType::Binary;
    switch (f.kind) {
        case StoredField::kChoice:
        case StoredField::kNumber:
            bytes = EncodeInteger(*static_cast<const uint16_t*>(f.field), 2);
            break;
        case StoredField::kFlag:
            bytes = EncodeInteger(*static_cast<const uint32_t*>(f.field), 4);
            break;
        case StoredField::kText: {
            const char* text = static_cast<const char*>(f.field);
            // At most width - 1 characters plus the terminator, so the value is never larger than
            // what ReadField offers room for when it is loaded.
            bytes.assign(text, strnlen(text, f.width - 1));
            bytes += '\0';
            type = ValueType::Text;
            break;
        }
        // Stored as text with its terminator: the value 1 becomes the character 1 and a NUL, 2
        // bytes.
        case StoredField::kDecimal:
            bytes = std::to_string(*static_cast<const int32_t*>(f.field));
            bytes += '\0';
            type = ValueType::Text;
            break;
    }
    batch.SetValue(key, f.name, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

// The entries point into this object, so the list must not be used after it is gone. A new setting
// needs an entry here to be both loaded and saved, with a kind that matches the field's C++ type,
// since ReadField and WriteField cast the address by kind alone. Width matters only for texts, low
// and high only for choices.
std::vector<CPreferences::StoredField> CPreferences::StoredFields() {
    using F = StoredField;
    // Fills low and high where no range is checked.
    constexpr int kAny = 0;
    return {
        {"OpenLastFile", F::kFlag, &OpenLastFile, 0, kAny, kAny},
        {"StrikeClosedDefects", F::kFlag, &StrikeClosedDefects, 0, kAny, kAny},
        {"DBCheckTime", F::kChoice, &DBCheckTime, 0, 0, 9},
        {"LastOpenFile", F::kText, LastOpenFile, sizeof LastOpenFile, kAny, kAny},
        {"AutoLogin", F::kFlag, &AutoLogin, 0, kAny, kAny},
        {"LastUserName", F::kText, LastUserName, sizeof LastUserName, kAny, kAny},
        {"LastPassword", F::kText, LastPassword, sizeof LastPassword, kAny, kAny},
        {"FullPathInTitleBar", F::kFlag, &FullPathInTitleBar, 0, kAny, kAny},
        {"FennickCheckTime", F::kChoice, &FennickCheckTime, 0, 0, 9},
        {"FennickAfterImport", F::kChoice, &FennickAfterImport, 0, 1, 3},
        {"FennickSrcPath", F::kText, FennickSrcPath, sizeof FennickSrcPath, kAny, kAny},
        {"FennickDstPath", F::kText, FennickDstPath, sizeof FennickDstPath, kAny, kAny},
        {"AckFennickSubmitter", F::kFlag, &AckFennickSubmitter, 0, kAny, kAny},
        {"AssignFennickImportSeqNum", F::kFlag, &AssignFennickImportSeqNum, 0, kAny, kAny},
        {"SMTPHost", F::kText, SMTPHost, sizeof SMTPHost, kAny, kAny},
        {"EMailReturnAddress", F::kText, EMailReturnAddress, sizeof EMailReturnAddress, kAny,
         kAny},
        {"MAPIPassword", F::kText, MAPIPassword, sizeof MAPIPassword, kAny, kAny},
        {"MAPIProfile", F::kText, MAPIProfile, sizeof MAPIProfile, kAny, kAny},
        {"EnableMAPI", F::kFlag, &EnableMAPI, 0, kAny, kAny},
        {"EnableSMTP", F::kFlag, &EnableSMTP, 0, kAny, kAny},
        {"BackgroundMail", F::kFlag, &BackgroundMail, 0, kAny, kAny},
        {"PromptToBackupQueues", F::kFlag, &PromptToBackupQueues, 0, kAny, kAny},
        {"Port", F::kNumber, &Port, 0, kAny, kAny},
        {"UserTimeout", F::kNumber, &UserTimeout, 0, kAny, kAny},
        {"MultipleInstances", F::kDecimal, &MultipleInstances, 0, kAny, kAny},
        {"SendmailPath", F::kText, SendmailPath, sizeof SendmailPath, kAny, kAny},
        {"MailTimeout", F::kNumber, &MailTimeout, 0, kAny, kAny},
    };
}

CPreferences::CPreferences() {
    // The first object built stays the shared one; a later one does not replace it.
    if (gPreferences == nullptr) gPreferences = this;
}

CPreferences::~CPreferences() {
    // Destroying a second object must not clear the pointer to the first.
    if (gPreferences == this) gPreferences = nullptr;
}

int CPreferences::LoadPreferences() {
    KeyStore store = KeyStore::ForProcess();
    KeyStore::Key key;
    // SavePreferences opens the key again itself, so its answer tells whether the store could be
    // written after all.
    if (store.OpenKey(kPreferencesKey, true, key) != 0) return SavePreferences();

    const std::vector<StoredField> fields = StoredFields();
    // Asks only whether the first field exists, without fetching it; a value of the wrong type
    // still counts as present. Both early returns come before mailMutex_ is taken, because
    // SavePreferences locks it too and a std::mutex cannot be locked twice by one thread.
    if (store.QueryValue(key, fields[0].name, nullptr, nullptr, nullptr) != 0) {
        return SavePreferences();
    }
    {
        // Held over the whole loop, so GetMailSettings cannot copy a mixture of old and newly
        // loaded mail fields.
        std::lock_guard<std::mutex> lock(mailMutex_);
        for (const StoredField& field : fields) ReadField(store, key, field);
    }

    // Emptied before the query, so a missing or unreadable stored block leaves no old placement
    // behind.
    WindowPos.clear();
    WindowPos.shrink_to_fit();
    ValueType type;
    uint32_t size = 0;
    // The first query learns the size, the second fetches the bytes.
    if (store.QueryValue(key, kWindowPosName, &type, nullptr, &size) == 0 &&
        type == ValueType::Binary && size > 0) {
        // The store bounds every value's size, so this allocation is bounded too.
        std::vector<unsigned char> block(size);
        if (store.QueryValue(key, kWindowPosName, &type, block.data(), &size) == 0) {
            // The second query may report fewer bytes than the first, so the block is trimmed to
            // what was read.
            block.resize(size);
            WindowPos = std::move(block);
        }
    }
    return 1;
}

int CPreferences::SavePreferences() {
    KeyStore store = KeyStore::ForProcess();
    KeyStore::Key key;
    if (store.OpenKey(kPreferencesKey, true, key) != 0) return 0;

    KeyStore::Batch batch = store.NewBatch();
    {
        // Covers only the gathering of values and is released before Commit, so the mail thread
        // does not wait for the store to be written.
        std::lock_guard<std::mutex> lock(mailMutex_);
        for (const StoredField& field : StoredFields()) WriteField(batch, key, field);
    }
    if (!WindowPos.empty()) {
        // Leaves before Commit, so an oversized block keeps all the other fields from being
        // written as well. The check also keeps the size within the 32-bit cast below.
        if (WindowPos.size() > platform::keystore::kMaxValueBytes) return 0;
        batch.SetValue(key, kWindowPosName, ValueType::Binary, WindowPos.data(),
                       static_cast<uint32_t>(WindowPos.size()));
    }
    return batch.Commit() == 0 ? 1 : 0;
}

void CPreferences::SetLastOpenFile(const char* path) {
    // Null is handled apart because strlen needs a real string.
    if (path == nullptr) {
        SetTextOrEmpty(LastOpenFile, sizeof LastOpenFile, "", 0);
    } else {
        SetTextOrEmpty(LastOpenFile, sizeof LastOpenFile, path, std::strlen(path));
    }
}

int16_t CPreferences::CheckLastOpenFile(char* buffer) const {
    const std::string path(LastOpenFile, strnlen(LastOpenFile, sizeof LastOpenFile - 1));
    // Filled before the path is judged, so the caller has the name with answer 2 and an empty
    // string with answer 1. The copy includes the terminator, at most 256 bytes.
    if (buffer != nullptr) std::memcpy(buffer, path.c_str(), path.size() + 1);
    if (path.empty()) return 1;
    return platform::FileExists(path) ? 0 : 2;
}

void CPreferences::GetLastLogin(char* name, char* password) const {
    if (name == nullptr || password == nullptr) return;
    // SetTextCut clears all 64 bytes of the target, so the caller's buffers need that size even
    // for short names.
    SetTextCut(name, kShortTextBytes, LastUserName);
    SetTextCut(password, kShortTextBytes, LastPassword);
}

void CPreferences::SetLastLogin(const char* name, const char* password) {
    // Checked together, so a name is never stored beside the password of an earlier login.
    if (name == nullptr || password == nullptr) return;
    SetTextCut(LastUserName, sizeof LastUserName, name);
    SetTextCut(LastPassword, sizeof LastPassword, password);
}

void CPreferences::SetFennickSourcePath(const std::string& path) {
    // A path that empties the field makes GetFennickSourcePath answer 1, as if none had been set.
    SetTextOrEmpty(FennickSrcPath, sizeof FennickSrcPath, path.data(), path.size());
}

void CPreferences::SetFennickTargetPath(const std::string& path) {
    SetTextOrEmpty(FennickDstPath, sizeof FennickDstPath, path.data(), path.size());
}

namespace {

int16_t CopyPathOut(const char* field, size_t width, std::string& path) {
    const size_t length = strnlen(field, width - 1);
    // The caller's string keeps its old content here, so the answer must be checked before path is
    // used.
    if (length == 0) return 1;
    path.assign(field, length);
    return 0;
}

}  // namespace

int16_t CPreferences::GetFennickSourcePath(std::string& path) const {
    return CopyPathOut(FennickSrcPath, sizeof FennickSrcPath, path);
}

int16_t CPreferences::GetFennickTargetPath(std::string& path) const {
    return CopyPathOut(FennickDstPath, sizeof FennickDstPath, path);
}

int32_t CPreferences::GetDBCheckSeconds() const { return CheckInterval(DBCheckTime); }

// With the default choice 9 this is -1, never, until another choice is set or loaded.
int32_t CPreferences::GetFennickCheckSeconds() const { return CheckInterval(FennickCheckTime); }

void CPreferences::SetWindowPosData(const void* bytes, size_t count) {
    // Cleared before the copy, so bytes must not point into the present block, for instance
    // through a file from GetWindowPosData.
    WindowPos.clear();
    if (bytes == nullptr || count == 0) return;
    try {
        const unsigned char* begin = static_cast<const unsigned char*>(bytes);
        WindowPos.assign(begin, begin + count);
    } catch (const std::bad_alloc&) {
        // After a failed allocation the block is empty, and SavePreferences then leaves the stored
        // one alone.
        WindowPos.clear();
    }
}

std::unique_ptr<CMemoryFile> CPreferences::GetWindowPosData() const {
    if (WindowPos.empty()) return nullptr;
    // The file refers to WindowPos's own memory; SetWindowPosData and LoadPreferences both make it
    // invalid.
    return std::make_unique<CMemoryFile>(WindowPos.data(), WindowPos.size());
}

MailSettings CPreferences::GetMailSettings() const {
    // Held until the return, so the texts and flags in the copy belong together.
    std::lock_guard<std::mutex> lock(mailMutex_);
    MailSettings settings;
    settings.EnableMAPI = EnableMAPI;
    settings.EnableSMTP = EnableSMTP;
    settings.BackgroundMail = BackgroundMail;
    settings.SMTPHost.assign(SMTPHost, strnlen(SMTPHost, sizeof SMTPHost - 1));
    settings.MAPIProfile.assign(MAPIProfile, strnlen(MAPIProfile, sizeof MAPIProfile - 1));
    settings.MAPIPassword.assign(MAPIPassword, strnlen(MAPIPassword, sizeof MAPIPassword - 1));
    settings.EMailReturnAddress.assign(
        EMailReturnAddress, strnlen(EMailReturnAddress, sizeof EMailReturnAddress - 1));
    settings.SendmailPath.assign(SendmailPath, strnlen(SendmailPath, sizeof SendmailPath - 1));
    // LoadPreferences takes any stored number for this field, so the range is applied here: 0 or
    // 601 gives 60.
    settings.MailTimeout = MailTimeout >= 1 && MailTimeout <= 600 ? MailTimeout : kDefaultMailTimeout;
    return settings;
}

void CPreferences::SetMailSettings(const MailSettings& settings) {
    std::lock_guard<std::mutex> lock(mailMutex_);
    EnableMAPI = settings.EnableMAPI;
    EnableSMTP = settings.EnableSMTP;
    BackgroundMail = settings.BackgroundMail;
    SetTextCut(SMTPHost, sizeof SMTPHost, settings.SMTPHost.c_str());
    SetTextCut(MAPIProfile, sizeof MAPIProfile, settings.MAPIProfile.c_str());
    SetTextCut(MAPIPassword, sizeof MAPIPassword, settings.MAPIPassword.c_str());
    SetTextCut(EMailReturnAddress, sizeof EMailReturnAddress, settings.EMailReturnAddress.c_str());
    // A cut path would name another program: a path that does not fit is left out.
    if (settings.SendmailPath.size() < sizeof SendmailPath) {
        SetTextCut(SendmailPath, sizeof SendmailPath, settings.SendmailPath.c_str());
    }
    // Checked before the cast to 16 bits, which would otherwise turn 70000 into 4464 seconds. Out
    // of range, the default is stored rather than the nearest limit.
    MailTimeout = static_cast<uint16_t>(settings.MailTimeout >= 1 && settings.MailTimeout <= 600
                                            ? settings.MailTimeout
                                            : kDefaultMailTimeout);
}

void CPreferences::SetBackgroundMail(int32_t on) {
    // The same mutex as SetMailSettings, since the mail thread may be copying this flag.
    std::lock_guard<std::mutex> lock(mailMutex_);
    BackgroundMail = on;
}
