/*
 * Checks how CPreferences loads, keeps and stores its settings, and what it does with stored
 * values, setter arguments and failed writes that it cannot take. Each fixture test has a registry
 * file of its own, which KORRIN_REGISTRY names. Values are planted and looked up in that file
 * through KeyStore and ReadStoredValue, so what the class writes is checked apart from what it
 * reads back. A load from an empty registry stores the defaults, while a load that finds
 * OpenLastFile writes nothing; several tests plant that value first for this reason.
 */
#include "document/prefs/Preferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "core/containers/FileStream.h"
#include "platform/File.h"
#include "platform/KeyStore.h"
#include "support/StoredValue.h"
#include "support/TempDir.h"

namespace {

using platform::KeyStore;
using platform::ValueType;

// Keeps the registry of one test apart from that of the next: every test starts with a new
// temporary folder in which no registry file exists yet.
class PreferencesTest : public testing::Test {
protected:
    // The last argument makes setenv replace the path left by the test before; the variable
    // belongs to the whole process and outlives the fixture.
    void SetUp() override { setenv("KORRIN_REGISTRY", path_.c_str(), 1); }
    // A failed ASSERT leaves the test body at once, so the hook is taken out here as well. Left in
    // place, it would fail the writes of later tests.
    void TearDown() override { platform::SetWriteHook(nullptr); }

    // Stores one value in the preferences' key as another program (or a hand edit) would.
    void Store(const std::string& name, ValueType type, const std::string& bytes) {
        // The store is opened for this one call, so the value is in the file before a test loads
        // its preferences.
        KeyStore store(path_);
        KeyStore::Key key;
        // Some tests call this before any load has made the file, so the key has to be created
        // here. A failed ASSERT ends only this helper, not the test that called it.
        ASSERT_EQ(store.OpenKey(kPreferencesKey, true, key), 0);
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        // The bytes are stored as given. A caller that stores a text has to supply the closing NUL
        // itself.
        ASSERT_EQ(store.SetValue(key, name, type, bytes.data(), size), 0);
    }

    // The stored value of the preferences' key.
    StoredValue Lookup(const std::string& name) {
        return ReadStoredValue(path_, kPreferencesKey, name);
    }

    // Must stay above path_, whose initializer uses it: members are initialized in the order of
    // their declaration.
    TempDir dir_;
    std::string path_ = dir_.File("registry");
};

// gPreferences belongs to the first object alive. A second one neither takes it over when it is
// made nor clears it when it is destroyed; only the end of the first sets it back to null.
TEST_F(PreferencesTest, FirstObjectIsTheSingletonUntilDestroyed) {
    // Holds only if no test before this one left a CPreferences object alive.
    ASSERT_EQ(gPreferences, nullptr);
    {
        CPreferences first;
        EXPECT_EQ(gPreferences, &first);
        {
            CPreferences second;
            EXPECT_EQ(gPreferences, &first);
        }
        EXPECT_EQ(gPreferences, &first);
    }
    EXPECT_EQ(gPreferences, nullptr);
}

TEST_F(PreferencesTest, FirstLoadStoresEveryDefault) {
    CPreferences preferences;
    ASSERT_EQ(preferences.LoadPreferences(), 1);

    struct Expected {
        const char* name;
        ValueType type;
        std::string bytes;
    };
    // Texts are stored with their closing NUL, so an empty text is one byte long, not zero.
    const std::string emptyText(1, '\0');
    // Numbers are stored as raw little-endian bytes, four for the flags and two for the short
    // fields: Port is 63 00, which is 0x0063 or 99. The explicit lengths are needed because a
    // std::string made from a plain literal would end at the first NUL. MultipleInstances is the
    // flag that is kept as text.
    const Expected expected[] = {
        {"OpenLastFile", ValueType::Binary, std::string("\x01\0\0\0", 4)},
        {"StrikeClosedDefects", ValueType::Binary, std::string("\x01\0\0\0", 4)},
        {"DBCheckTime", ValueType::Binary, std::string("\x02\0", 2)},
        {"LastOpenFile", ValueType::Text, emptyText},
        {"AutoLogin", ValueType::Binary, std::string(4, '\0')},
        {"LastUserName", ValueType::Text, emptyText},
        {"LastPassword", ValueType::Text, emptyText},
        {"FullPathInTitleBar", ValueType::Binary, std::string(4, '\0')},
        {"FennickCheckTime", ValueType::Binary, std::string("\x09\0", 2)},
        {"FennickAfterImport", ValueType::Binary, std::string("\x01\0", 2)},
        {"FennickSrcPath", ValueType::Text, emptyText},
        {"FennickDstPath", ValueType::Text, emptyText},
        {"AckFennickSubmitter", ValueType::Binary, std::string(4, '\0')},
        {"AssignFennickImportSeqNum", ValueType::Binary, std::string("\x01\0\0\0", 4)},
        {"SMTPHost", ValueType::Text, emptyText},
        {"EMailReturnAddress", ValueType::Text, emptyText},
        {"MAPIPassword", ValueType::Text, emptyText},
        {"MAPIProfile", ValueType::Text, emptyText},
        {"EnableMAPI", ValueType::Binary, std::string(4, '\0')},
        {"EnableSMTP", ValueType::Binary, std::string(4, '\0')},
        {"BackgroundMail", ValueType::Binary, std::string("\x01\0\0\0", 4)},
        {"PromptToBackupQueues", ValueType::Binary, std::string("\x01\0\0\0", 4)},
        {"Port", ValueType::Binary, std::string("\x63\0", 2)},
        {"UserTimeout", ValueType::Binary, std::string("\x0a\0", 2)},
        {"MultipleInstances", ValueType::Text, std::string("0\0", 2)},
        {"SendmailPath", ValueType::Text, std::string("/usr/sbin/sendmail\0", 19)},
        {"MailTimeout", ValueType::Binary, std::string("\x3c\0", 2)},
    };
    for (const Expected& e : expected) {
        const StoredValue stored = Lookup(e.name);
        ASSERT_EQ(stored.result, 0) << e.name;
        EXPECT_EQ(stored.type, e.type) << e.name;
        EXPECT_EQ(stored.bytes, e.bytes) << e.name;
    }
    // The first load leaves these two out. Without a window layout in memory there is no block to
    // store.
    EXPECT_EQ(Lookup("WindowPos").result, platform::keystore::kNotFound);
    EXPECT_EQ(Lookup("AddUnknownListItems").result, platform::keystore::kNotFound);

    struct stat info {};
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    // The mask drops the file type bits. Only the owner may read or write the file, which holds
    // LastPassword and MAPIPassword.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second load reads them back and writes nothing.
    const std::string text = ReadWholeFile(path_);
    // This object is not the singleton, since the first one is still alive, but it loads all the
    // same.
    CPreferences again;
    ASSERT_EQ(again.LoadPreferences(), 1);
    EXPECT_EQ(again.Port, 99);
    EXPECT_EQ(ReadWholeFile(path_), text);
}

// The values differ from the defaults, so a field that was not saved or not loaded shows up. 65535
// and 32768 also prove that the two-byte fields are read as unsigned: as signed numbers they would
// come back as -1 and -32768.
TEST_F(PreferencesTest, EveryFieldRoundTrips) {
    CPreferences saved;
    saved.OpenLastFile = 0;
    saved.DBCheckTime = 9;
    saved.SetLastOpenFile("/projects/demo.knr");
    saved.SetLastLogin("ann", "pw");
    saved.FennickAfterImport = 3;
    saved.SetFennickSourcePath("/drop");
    saved.Port = 65535;
    saved.UserTimeout = 32768;
    saved.MultipleInstances = 1;
    MailSettings mail;
    mail.EnableSMTP = 1;
    mail.SMTPHost = "smtp.example.org";
    mail.EMailReturnAddress = "tracker@example.org";
    saved.SetMailSettings(mail);
    ASSERT_EQ(saved.SavePreferences(), 1);
    // Looks at the raw value too, since a round trip alone would not notice if the flag were
    // stored in another form than text.
    EXPECT_EQ(Lookup("MultipleInstances").bytes, std::string("1\0", 2));

    CPreferences loaded;
    ASSERT_EQ(loaded.LoadPreferences(), 1);
    EXPECT_EQ(loaded.OpenLastFile, 0);
    EXPECT_EQ(loaded.DBCheckTime, 9);
    EXPECT_STREQ(loaded.LastOpenFile, "/projects/demo.knr");
    EXPECT_STREQ(loaded.LastUserName, "ann");
    EXPECT_STREQ(loaded.LastPassword, "pw");
    EXPECT_EQ(loaded.FennickAfterImport, 3);
    EXPECT_STREQ(loaded.FennickSrcPath, "/drop");
    EXPECT_EQ(loaded.Port, 65535);
    EXPECT_EQ(loaded.UserTimeout, 32768);
    EXPECT_EQ(loaded.MultipleInstances, 1);
    // The mail fields are read through the getter, which hands out one copy of them all.
    const MailSettings back = loaded.GetMailSettings();
    EXPECT_EQ(back.EnableSMTP, 1);
    EXPECT_EQ(back.SMTPHost, "smtp.example.org");
    EXPECT_EQ(back.EMailReturnAddress, "tracker@example.org");
}

// Stored values of the wrong type, size or range are not taken.
TEST_F(PreferencesTest, ValueThatDoesNotFitKeepsTheDefault) {
    struct Case {
        const char* name;
        ValueType type;
        std::string bytes;
    };
    // Each row breaks one condition. A name field holds 63 characters and the NUL, a path field
    // 255 and the NUL, so 64 and 256 characters are one too many. Some rows have the wrong type or
    // byte count for their field, and others are well formed but out of range: the check times end
    // at 9, and FennickAfterImport takes neither 0 nor 4.
    const Case cases[] = {
        {"LastUserName", ValueType::Text, std::string(64, 'u') + '\0'},  // 64 bytes and the NUL
        {"LastUserName", ValueType::Binary, std::string("ann\0", 4)},
        {"LastOpenFile", ValueType::Text, std::string(256, 'p') + '\0'},
        {"DBCheckTime", ValueType::Binary, std::string("\x05\0\0\0", 4)},
        {"DBCheckTime", ValueType::Binary, std::string("\x0c\0", 2)},  // 12
        {"DBCheckTime", ValueType::Binary, std::string("\xff\xff", 2)},  // -1
        {"FennickCheckTime", ValueType::Binary, std::string("\x0a\0", 2)},
        {"FennickAfterImport", ValueType::Binary, std::string("\0\0", 2)},
        {"FennickAfterImport", ValueType::Binary, std::string("\x04\0", 2)},
        {"Port", ValueType::Dword, std::string("\x50\0\0\0", 4)},
        {"Port", ValueType::Binary, std::string("\x50", 1)},
        {"Port", ValueType::Text, std::string("80\0", 3)},
        {"AutoLogin", ValueType::Binary, std::string("\x01\0", 2)},
        {"MultipleInstances", ValueType::Binary, std::string("\x01\0\0\0", 4)},
        {"MultipleInstances", ValueType::Text, std::string(64, '1') + '\0'},
    };
    const CPreferences defaults;
    for (const Case& c : cases) {
        // Starts each case from an empty registry; otherwise the bad value of the case before
        // would still be there.
        std::filesystem::remove(path_);
        {
            // This load stores all defaults, so that the value planted next is the only one that
            // does not fit.
            CPreferences first;
            ASSERT_EQ(first.LoadPreferences(), 1);
        }
        Store(c.name, c.type, c.bytes);
        CPreferences loaded;
        ASSERT_EQ(loaded.LoadPreferences(), 1);
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.bytes.size()) + " bytes");
        EXPECT_STREQ(loaded.LastUserName, defaults.LastUserName);
        EXPECT_STREQ(loaded.LastOpenFile, defaults.LastOpenFile);
        EXPECT_EQ(loaded.DBCheckTime, defaults.DBCheckTime);
        EXPECT_EQ(loaded.FennickCheckTime, defaults.FennickCheckTime);
        EXPECT_EQ(loaded.FennickAfterImport, defaults.FennickAfterImport);
        EXPECT_EQ(loaded.Port, defaults.Port);
        EXPECT_EQ(loaded.AutoLogin, defaults.AutoLogin);
        EXPECT_EQ(loaded.MultipleInstances, defaults.MultipleInstances);
        // The default choice 2 stands for 30 seconds, so the derived interval is unharmed as well.
        EXPECT_EQ(loaded.GetDBCheckSeconds(), 30);
    }
}

// The other side of the limits above: 63 and 255 characters with their NUL just fill the fields
// and are taken uncut.
TEST_F(PreferencesTest, TextsFillingTheirFieldAreTaken) {
    // With OpenLastFile present the load takes the registry as it is and does not store the
    // defaults over the planted values.
    Store("OpenLastFile", ValueType::Binary, std::string(4, '\0'));
    Store("LastUserName", ValueType::Text, std::string(63, 'u') + '\0');
    Store("LastOpenFile", ValueType::Text, std::string(255, 'p') + '\0');
    // The leading blank is skipped, which gives 7.
    Store("MultipleInstances", ValueType::Text, std::string(" 7\0", 3));
    CPreferences loaded;
    ASSERT_EQ(loaded.LoadPreferences(), 1);
    EXPECT_EQ(loaded.LastUserName, std::string(63, 'u'));
    EXPECT_EQ(loaded.LastOpenFile, std::string(255, 'p'));
    EXPECT_EQ(loaded.MultipleInstances, 7);
}

// The flag is stored as text and read as ParseLong reads a number, whatever was in memory.
TEST_F(PreferencesTest, MultipleInstancesIsReadAsADecimalNumber) {
    // Reading skips leading blanks and stops at the first character that is no digit: "12abc"
    // gives 12, and "yes" and the empty text give 0. A number beyond the 32-bit range is held at
    // its limit, so 99999999999 becomes 2147483647.
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"1", 1}, {" -3", -3}, {"12abc", 12}, {"yes", 0}, {"", 0}, {"99999999999", INT32_MAX},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path_);
        Store("OpenLastFile", ValueType::Binary, std::string(4, '\0'));
        Store("MultipleInstances", ValueType::Text, std::string(c.text) + '\0');
        CPreferences loaded;
        // A value that is neither the default nor expected in any case. It shows that the 0 for
        // "yes" was really assigned and not just left from before.
        loaded.MultipleInstances = 5;
        ASSERT_EQ(loaded.LoadPreferences(), 1);
        EXPECT_EQ(loaded.MultipleInstances, c.expected) << '"' << c.text << '"';
    }
}

// An older installation: the key holds OpenLastFile but lacks later values.
TEST_F(PreferencesTest, MissingValuesKeepDefaultsAndAreNotWritten) {
    Store("OpenLastFile", ValueType::Binary, std::string(4, '\0'));
    // Low byte first, 00 80 is 0x8000. The length has to be given because the literal begins with
    // a NUL.
    Store("Port", ValueType::Binary, std::string("\x00\x80", 2));  // 32768
    const std::string text = ReadWholeFile(path_);
    CPreferences loaded;
    ASSERT_EQ(loaded.LoadPreferences(), 1);
    EXPECT_EQ(loaded.OpenLastFile, 0);
    EXPECT_EQ(loaded.Port, 32768);
    EXPECT_EQ(loaded.MultipleInstances, 0);
    EXPECT_EQ(loaded.UserTimeout, 10);
    // The same text as before the load proves that the missing values were filled in only in
    // memory.
    EXPECT_EQ(ReadWholeFile(path_), text);
}

// Saving with no block in memory does not delete the stored one, so a layout survives a session
// that never set any.
TEST_F(PreferencesTest, EmptyWindowPosLeavesTheStoredBlock) {
    // Starts with NUL bytes, so any handling of the block as text would lose it.
    const std::string layout("\x00\x00\x00\x8d\x01\x02", 6);
    CPreferences preferences;
    ASSERT_EQ(preferences.LoadPreferences(), 1);
    EXPECT_EQ(preferences.GetWindowPosData(), nullptr);
    preferences.SetWindowPosData(layout.data(), layout.size());
    ASSERT_EQ(preferences.SavePreferences(), 1);

    // Clears the block in memory only; the save that follows has to leave the six stored bytes
    // alone.
    preferences.SetWindowPosData(nullptr, 0);
    EXPECT_EQ(preferences.GetWindowPosData(), nullptr);
    ASSERT_EQ(preferences.SavePreferences(), 1);
    EXPECT_EQ(Lookup("WindowPos").bytes, layout);

    CPreferences loaded;
    ASSERT_EQ(loaded.LoadPreferences(), 1);
    // The file reports its buffer as borrowed, so the preferences object should outlive it. Here
    // it does, as loaded is declared first and destroyed last.
    std::unique_ptr<CMemoryFile> file = loaded.GetWindowPosData();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsBorrowed());
    ASSERT_EQ(file->GetLength(), layout.size());
    std::string read(layout.size(), '\0');
    EXPECT_EQ(file->Read(read.data(), read.size()), layout.size());
    EXPECT_EQ(read, layout);
}

// A load also resets the block when the registry has none: "abc" was set but never saved, and must
// not be left over.
TEST_F(PreferencesTest, LoadReplacesTheBlockInMemory) {
    CPreferences preferences;
    ASSERT_EQ(preferences.LoadPreferences(), 1);  // stores no WindowPos
    preferences.SetWindowPosData("abc", 3);
    ASSERT_EQ(preferences.LoadPreferences(), 1);
    EXPECT_TRUE(preferences.WindowPos.empty());

    Store("WindowPos", ValueType::Text, std::string("abc\0", 4));  // wrong type: not a block
    // The block is already empty here, so this checks that the four text bytes are not taken in.
    ASSERT_EQ(preferences.LoadPreferences(), 1);
    EXPECT_TRUE(preferences.WindowPos.empty());
}

TEST_F(PreferencesTest, CheckLastOpenFileTestsTheExactPath) {
    const std::string existing = dir_.File("abc.knr");
    std::ofstream(existing) << "x";
    const std::string deleted = dir_.File("gone.knr");
    std::ofstream(deleted) << "x";
    // Leaves a path whose folder exists but whose file does not.
    std::filesystem::remove(deleted);
    struct Case {
        std::string path;
        int16_t result;
    };
    // The results are 1 for no path, 2 for a path where no file is found and 0 for an existing
    // file.
    const Case cases[] = {
        {"", 1},
        {deleted, 2},
        {existing, 0},
        {dir_.File("a*.knr"), 2},  // a name, not a pattern, though abc.knr matches it
        {dir_.File("ab?.knr"), 2},
        {dir_.File("[a]bc.knr"), 2},
    };
    for (const Case& c : cases) {
        CPreferences preferences;
        preferences.SetLastOpenFile(c.path.c_str());
        char buffer[CPreferences::kPathBytes];
        // Filled with a visible character, so the comparison below fails unless the path and its
        // NUL are written, also for the results 1 and 2.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(preferences.CheckLastOpenFile(buffer), c.result) << c.path;
        EXPECT_EQ(std::string(buffer), c.path);
    }
}

// Texts that are too long are treated in two ways: a name is cut to 63 characters, while a path is
// dropped and the field left empty.
TEST_F(PreferencesTest, TextSettersKeepWhatFitsAndDropCutPaths) {
    CPreferences p;
    const std::string path255(255, 'a');
    p.SetLastOpenFile(path255.c_str());
    EXPECT_EQ(std::string(p.LastOpenFile), path255);
    p.SetLastOpenFile(std::string(256, 'b').c_str());  // cut, it would name another file
    EXPECT_STREQ(p.LastOpenFile, "");
    p.SetLastOpenFile("/x.knr");
    // Null clears the path, just as one that is too long does.
    p.SetLastOpenFile(nullptr);
    EXPECT_STREQ(p.LastOpenFile, "");

    p.SetLastLogin(std::string(100, 'n').c_str(), "secret");
    EXPECT_EQ(std::string(p.LastUserName), std::string(63, 'n'));
    // Without a password the whole call is ignored, so the name set before stays.
    p.SetLastLogin("bob", nullptr);  // nothing
    EXPECT_EQ(std::string(p.LastUserName), std::string(63, 'n'));
    char name[64] = "?";
    char password[64] = "?";
    // Both buffers are needed; with one of them null the other is not written either.
    p.GetLastLogin(name, nullptr);
    EXPECT_STREQ(name, "?");
    p.GetLastLogin(name, password);
    EXPECT_EQ(std::string(name), std::string(63, 'n'));
    EXPECT_STREQ(password, "secret");

    std::string text = "unchanged";
    // The getter returns 1 and leaves the argument alone when no path is set, and returns 0 when
    // it has filled it in.
    EXPECT_EQ(p.GetFennickSourcePath(text), 1);
    EXPECT_EQ(text, "unchanged");
    p.SetFennickSourcePath(path255);
    EXPECT_EQ(p.GetFennickSourcePath(text), 0);
    EXPECT_EQ(text, path255);
    // The path that does not fit also removes the one stored before, so the getter reports 1
    // again.
    p.SetFennickSourcePath(std::string(256, 'c'));
    EXPECT_EQ(p.GetFennickSourcePath(text), 1);
    p.SetFennickTargetPath("/done");
    EXPECT_EQ(p.GetFennickTargetPath(text), 0);
    EXPECT_EQ(text, "/done");
    p.SetFennickTargetPath(std::string(300, 'd'));
    EXPECT_STREQ(p.FennickDstPath, "");
}

TEST_F(PreferencesTest, CheckSecondsNeverIndexOutOfRange) {
    // Seconds for the choices 0 to 9; -1 for the last means that no check is due.
    const int32_t expected[] = {0, 10, 30, 60, 120, 300, 600, 1800, 3600, -1};
    CPreferences p;
    for (int16_t choice = 0; choice < 10; ++choice) {
        EXPECT_EQ(CheckInterval(choice), expected[choice]);
        p.DBCheckTime = choice;
        p.FennickCheckTime = choice;
        EXPECT_EQ(p.GetDBCheckSeconds(), expected[choice]);
        EXPECT_EQ(p.GetFennickCheckSeconds(), expected[choice]);
    }
    // The field is a signed number that code can set directly, so values below 0 and above 9 have
    // to give -1 and not an index outside the table.
    for (int16_t choice : {int16_t{-1}, int16_t{10}, int16_t{32767}, int16_t{-32768}}) {
        p.DBCheckTime = choice;
        EXPECT_EQ(p.GetDBCheckSeconds(), -1) << choice;
    }
    EXPECT_EQ(CPreferences().GetFennickCheckSeconds(), -1);  // default 9: never
}

TEST_F(PreferencesTest, FailedSaveStoresNothing) {
    CPreferences preferences;
    ASSERT_EQ(preferences.LoadPreferences(), 1);
    const std::string before = ReadWholeFile(path_);
    preferences.Port = 8080;
    preferences.SetWindowPosData("layout", 6);
    // Lets part of the write through before it fails, so a save that wrote straight over the old
    // file would leave it damaged.
    platform::SetWriteHook([](const platform::WriteHookCall&) {
        return platform::WriteHookDecision{platform::WriteHookDecision::FailAfterPart, 40, 5};
    });
    EXPECT_EQ(preferences.SavePreferences(), 0);
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(ReadWholeFile(path_), before);

    // The failed save did not touch the object, so saving again stores the same values.
    EXPECT_EQ(preferences.SavePreferences(), 1);
    // 8080 is 0x1F90, stored low byte first.
    EXPECT_EQ(Lookup("Port").bytes, "\x90\x1f");
}

TEST_F(PreferencesTest, UnparseableFileKeepsDefaultsAndIsLeftAlone) {
    const std::string garbage = "KORRIN-REGISTRY 1\n\"Port\"=hex:50,00\n";  // value outside a key
    std::ofstream(path_, std::ios::binary) << garbage;
    CPreferences preferences;
    // Not the default, so the check after the load shows that a failed load leaves the fields as
    // they were and does not reset them.
    preferences.Port = 1234;
    EXPECT_EQ(preferences.LoadPreferences(), 0);
    EXPECT_EQ(preferences.Port, 1234);
    // Saving is refused too, so a file that cannot be parsed is not replaced by the settings in
    // memory.
    EXPECT_EQ(preferences.SavePreferences(), 0);
    EXPECT_EQ(ReadWholeFile(path_), garbage);
}

TEST_F(PreferencesTest, MailSettingsAreCutAndCopiedWhole) {
    CPreferences p;
    MailSettings settings;
    // 80 characters, of which the 64-byte field keeps 63 and the NUL.
    settings.SMTPHost = std::string(80, 'h');
    settings.MAPIPassword = "pw";
    p.SetMailSettings(settings);
    EXPECT_EQ(p.GetMailSettings().SMTPHost, std::string(63, 'h'));
    p.SetBackgroundMail(0);
    EXPECT_EQ(p.GetMailSettings().BackgroundMail, 0);

    // A reader thread never sees half of one change and half of another.
    MailSettings a;
    // The two sets differ in the flag and in the length of both texts, so a copy taken in the
    // middle of a change would match neither.
    a.EnableMAPI = 1;
    a.SMTPHost = "a";
    a.MAPIProfile = "a";
    MailSettings b;
    b.EnableMAPI = 0;
    b.SMTPHost = std::string(63, 'b');
    b.MAPIProfile = std::string(63, 'b');
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const MailSettings copy = p.GetMailSettings();
            const bool isA =
                copy.EnableMAPI == 1 && copy.SMTPHost == "a" && copy.MAPIProfile == "a";
            const bool isB = copy.EnableMAPI == 0 && copy.SMTPHost == b.SMTPHost &&
                             copy.MAPIProfile == b.MAPIProfile;
            // The reader may run before the first change and then sees the host set above, cut to
            // 63 characters.
            const bool isStart = copy.SMTPHost == settings.SMTPHost.substr(0, 63);
            if (!isA && !isB && !isStart) ++torn;
        }
    });
    for (int i = 0; i < 20000; ++i) p.SetMailSettings(i % 2 == 0 ? a : b);
    // Set only after the last change. The join then makes sure that the reader has stopped before
    // the count is read and p is destroyed.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace

// Works on objects in memory only and neither loads nor saves, so it does without the registry of
// the fixture.
TEST(PreferencesMailTest, TheMailTimeOutCountsOnlyFrom1To600AndTheSendmailPathIsKept) {
    CPreferences preferences;
    EXPECT_EQ(preferences.GetMailSettings().SendmailPath, "/usr/sbin/sendmail");
    // Stored value and the one handed out: 1 and 600 are the limits and are kept, while 0, 601 and
    // 65535 give the default of 60.
    const std::pair<uint16_t, int> timeouts[] = {{0, 60}, {1, 1}, {600, 600}, {601, 60}, {65535, 60}};
    for (auto [stored, used] : timeouts) {
        preferences.MailTimeout = stored;
        EXPECT_EQ(preferences.GetMailSettings().MailTimeout, used) << stored;
    }
    MailSettings settings = preferences.GetMailSettings();
    settings.SendmailPath = "/opt/mail/sendmail";
    settings.MailTimeout = 5;
    preferences.SetMailSettings(settings);
    EXPECT_STREQ(preferences.SendmailPath, "/opt/mail/sendmail");
    EXPECT_EQ(preferences.MailTimeout, 5);
    // Too long for the field, so the earlier path stays. SetLastOpenFile would clear its field
    // instead.
    settings.SendmailPath = std::string(300, 'x');
    preferences.SetMailSettings(settings);
    EXPECT_STREQ(preferences.SendmailPath, "/opt/mail/sendmail");
}
