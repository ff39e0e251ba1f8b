// CPreferences: the server program's machine-wide settings. How the program starts, which
// project and user it had last, how often it looks at a shared project file and at the Fennick
// drop folder, how it sends mail, the gateway port, the web-session time-out and whether several
// instances may run.
//
// There is one, built with the application object; gPreferences points at it for every
// subsystem. The values live in the process's key store (platform/KeyStore.h) under
// "Software\Velmora Software\Korrin Web", one value per field, with the names, types, sizes and
// defaults below: they are the contract with other instances of the program and with existing
// installations. Every change is written back by SavePreferences, which writes every value at
// once; nothing is ever deleted from the key.
//
// Only the GUI thread reads and writes the fields directly, with one exception: the mail thread
// reads the mail settings while it sends. It takes a copy with GetMailSettings, under a mutex that
// the mail setters, LoadPreferences and SavePreferences also take; so the mail fields
// (EnableMAPI, EnableSMTP, BackgroundMail, SMTPHost, MAPIProfile, MAPIPassword,
// EMailReturnAddress, SendmailPath, MailTimeout) are changed through SetMailSettings / SetBackgroundMail, never directly.
//
// Texts are byte strings held with their terminating NUL in arrays of the stored width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMemoryFile;

// The key that holds the preferences (and the windows' placements, which others write).
extern const char kPreferencesKey[];

// Seconds between two looks for a choice 0..9 of DBCheckTime or FennickCheckTime: 0, 10, 30, 60,
// 120, 300, 600, 1800, 3600, and -1 for "never". A choice outside 0..9 answers -1.
int32_t CheckInterval(int choice);

// The mail settings as one copy, for the mail thread.
struct MailSettings {
    int32_t EnableMAPI = 0;
    int32_t EnableSMTP = 0;
    int32_t BackgroundMail = 1;
    std::string SMTPHost;
    std::string MAPIProfile;
    std::string MAPIPassword;
    std::string EMailReturnAddress;
    // The mail submission program that stands for Simple MAPI.
    std::string SendmailPath = "/usr/sbin/sendmail";
    // Seconds any one wait of a mail client may take, 1..600.
    int MailTimeout = 60;
};

class CPreferences {
public:
    // Widths of the text fields, terminator included.
    static constexpr size_t kPathBytes = 256;
    static constexpr size_t kShortTextBytes = 64;

    // Every field at its default; becomes gPreferences when none is set.
    CPreferences();
    // Clears gPreferences when it points here.
    ~CPreferences();
    CPreferences(const CPreferences&) = delete;
    CPreferences& operator=(const CPreferences&) = delete;

    // Reads every stored value. Answers 1; when the key cannot be opened, or holds no
    // OpenLastFile yet (a first run), answers what SavePreferences answers after writing the
    // values held now. A stored value counts only with its field's type and size (binary of
    // exactly the field's width, text fitting with its terminator) and, for the choices, inside
    // their range; any other leaves the field as it was. WindowPos is replaced by the stored
    // block, or emptied when none is stored.
    int LoadPreferences();

    // Writes every stored field, all at once: 1 when they were written, else 0 and nothing
    // changed in the store. WindowPos is written only when the block is not empty, so an empty
    // block leaves the stored one as it was.
    int SavePreferences();

    // LastOpenFile becomes path; empty for null, and empty for a path of 256 bytes or more
    // (a cut path would name another file).
    void SetLastOpenFile(const char* path);
    // Copies LastOpenFile into buffer (at least 256 bytes; may be null) and answers 1 when it is
    // empty, 2 when no file of exactly that name exists, 0 when one does. The path is a name,
    // never a pattern.
    int16_t CheckLastOpenFile(char* buffer) const;

    // Copies LastUserName and LastPassword into buffers of at least 64 bytes; nothing when either
    // is null.
    void GetLastLogin(char* name, char* password) const;
    // Sets LastUserName and LastPassword, each cut to 63 bytes; nothing when either is null.
    void SetLastLogin(const char* name, const char* password);

    // Set FennickSrcPath / FennickDstPath; a path of 256 bytes or more empties the field, as for
    // SetLastOpenFile (a cut folder path would name another folder).
    void SetFennickSourcePath(const std::string& path);
    void SetFennickTargetPath(const std::string& path);
    // When the path is empty answer 1 and leave path as it is; else copy it into path and answer 0.
    int16_t GetFennickSourcePath(std::string& path) const;
    int16_t GetFennickTargetPath(std::string& path) const;

    // CheckInterval of DBCheckTime / FennickCheckTime.
    int32_t GetDBCheckSeconds() const;
    int32_t GetFennickCheckSeconds() const;

    // Replaces the WindowPos block by a copy of count bytes (empty when it cannot be allocated).
    void SetWindowPosData(const void* bytes, size_t count);
    // A read-only memory file over the block, which it does not own (it must not outlive the
    // block's next change); null when the block is empty.
    std::unique_ptr<CMemoryFile> GetWindowPosData() const;

    // How one stored field is held and kept in the key store; StoredFields lists them in the
    // order they are read and written (OpenLastFile first: a key without it holds no
    // preferences yet). WindowPos and AddUnknownListItems are not among them.
    struct StoredField {
        enum Kind {
            kFlag,     // int32_t, binary of 4 bytes, little-endian
            kChoice,   // int16_t, binary of 2 bytes; a stored value outside low..high is not taken
            kNumber,   // uint16_t, binary of 2 bytes
            kText,     // char[width], text with its terminator
            kDecimal,  // int32_t flag kept as decimal text of at most 64 bytes
        };
        const char* name;
        Kind kind;
        void* field;  // into this object
        size_t width;
        int low;
        int high;
    };
    std::vector<StoredField> StoredFields();

    // The mail settings, copied under the mutex; safe from the mail thread.
    MailSettings GetMailSettings() const;
    // Sets every mail field under the mutex; texts are cut to 63 bytes.
    void SetMailSettings(const MailSettings& settings);
    void SetBackgroundMail(int32_t on);

    // The fields, in the order the store's contract lists them.
    int32_t OpenLastFile = 1;
    int32_t StrikeClosedDefects = 1;
    char LastOpenFile[kPathBytes] = {};
    int16_t DBCheckTime = 2;
    int32_t AutoLogin = 0;
    char LastUserName[kShortTextBytes] = {};
    char LastPassword[kShortTextBytes] = {};
    std::vector<unsigned char> WindowPos;  // owned; written and read by the project document
    int16_t FennickCheckTime = 9;
    int16_t FennickAfterImport = 1;  // 1 leave, 2 move to FennickDstPath, 3 delete
    int32_t AckFennickSubmitter = 0;
    char FennickSrcPath[kPathBytes] = {};
    char FennickDstPath[kPathBytes] = {};
    int32_t AddUnknownListItems = 1;  // not stored; nothing changes it
    int32_t FullPathInTitleBar = 0;
    char SMTPHost[kShortTextBytes] = {};
    char MAPIPassword[kShortTextBytes] = {};
    char MAPIProfile[kShortTextBytes] = {};
    int32_t EnableMAPI = 0;
    int32_t EnableSMTP = 0;
    int32_t BackgroundMail = 1;
    int32_t PromptToBackupQueues = 1;
    char EMailReturnAddress[kShortTextBytes] = {};
    int32_t AssignFennickImportSeqNum = 1;
    uint16_t Port = 99;
    uint16_t UserTimeout = 10;  // minutes
    int32_t MultipleInstances = 0;
    // The mail submission program run for the MAPI queue ("sendmail -t -i"), and the seconds any
    // one wait of the mail clients may take (a value outside 1..600 counts as the default).
    char SendmailPath[kPathBytes] = "/usr/sbin/sendmail";
    uint16_t MailTimeout = kDefaultMailTimeout;
    static constexpr uint16_t kDefaultMailTimeout = 60;

private:
    mutable std::mutex mailMutex_;
};

// The preferences of the program, or null before they are built.
extern CPreferences* gPreferences;
