/*
 * Drives a file-backed store of typed values through its public calls and compares both the
 * answers and the bytes left on disk. Each test starts from the fixture's store on its own path,
 * opens a key, sets values through it, and then reads back through another reader or a second
 * store on the same path, so that what counts is what reached the file. Two things outlive a
 * test's own objects and must be put back: the write hook, which the fixture removes, and
 * environment variables, which a scoped guard restores.
 */
#include "platform/KeyStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/File.h"
#include "support/StoredValue.h"
#include "support/TempDir.h"

namespace {

using platform::KeyStore;
using platform::ValueType;
namespace ks = platform::keystore;

// Each doubled backslash is one in the name, which has three parts. The spelling matters: some
// tests expect exactly this form back from a key opened in another case.
constexpr char kKorrinKey[] = "Software\\Velmora Software\\Korrin Web";

// The stream is a temporary, so it is flushed and closed by the end of the statement and a reader
// on the next line sees the whole text. An existing file is truncated and rewritten in place,
// unlike a store's write, which puts a new file there.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The mask drops the file type but keeps the setuid, setgid and sticky bits along with the
// permissions, so comparing with 0600 also proves that none of those is set. The -1 for a failed
// stat can equal no mode.
int ModeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // The old value is copied before the variable is changed, because the storage getenv
            // points to may be changed by setenv or unsetenv.
            old_ = old;
            // Tells a variable that was set to an empty string from one that was not set, which
            // the destructor must restore differently.
            had_ = true;
        }
        Set(name_, value);
    }
    // Guards in nested or successive scopes unwind in reverse order, so each one puts back what it
    // found.
    ~ScopedEnv() { Set(name_, had_ ? old_.c_str() : nullptr); }

private:
    // A null value means that the variable is to be absent, both for a test that asks for this and
    // when restoring one that was absent before.
    static void Set(const char* name, const char* value) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

    const char* name_;
    std::string old_;
    bool had_ = false;
};

class KeyStoreTest : public testing::Test {
protected:
    // A failed ASSERT returns from the test body before its own reset of the hook. The hooks here
    // capture locals by reference, so one left in place would refer to dead objects in the next
    // test.
    void TearDown() override { platform::SetWriteHook(nullptr); }

    // Opens (creating) the key through a fresh store object, as another process would.
    KeyStore::Key Open(KeyStore& store, const std::string& name = kKorrinKey) {
        KeyStore::Key key;
        // EXPECT is used because ASSERT contains a bare return, which does not compile in a
        // function returning a value. After a failure the caller goes on with the key as the call
        // left it.
        EXPECT_EQ(store.OpenKey(name, true, key), 0);
        return key;
    }

    int SetText(KeyStore& store, const KeyStore::Key& key, const std::string& name,
                const std::string& text) {
        // Text is stored with its terminator, which size() leaves out: "0" goes in as two bytes.
        return store.SetValue(key, name, ValueType::Text, text.c_str(),
                              static_cast<uint32_t>(text.size() + 1));
    }

    int SetBinary(KeyStore& store, const KeyStore::Key& key, const std::string& name,
                  const std::string& bytes) {
        // The length comes from the string, so zero bytes count, provided the caller built the
        // string with an explicit length.
        return store.SetValue(key, name, ValueType::Binary, bytes.data(),
                              static_cast<uint32_t>(bytes.size()));
    }

    // Reads a value as a freshly started reader sees it.
    StoredValue Read(const std::string& name, const std::string& keyName = kKorrinKey) {
        return ReadStoredValue(path_, keyName, name);
    }

    // The order of these members matters: the path is made from the directory and the store from
    // the path, and members are initialized in the order they are declared.
    TempDir dir_;
    std::string path_ = dir_.File("registry");
    KeyStore store_{path_};
};

TEST_F(KeyStoreTest, WritesTheDocumentedTextForm) {
    KeyStore::Key key = Open(store_);
    // The length is given because a string built from the bare literal would stop at the zero and
    // hold one byte instead of two.
    ASSERT_EQ(SetBinary(store_, key, "Port", std::string("\x63\x00", 2)), 0);
    ASSERT_EQ(SetText(store_, key, "MultipleInstances", "0"), 0);
    const uint32_t one = 1;
    ASSERT_EQ(store_.SetValue(key, "Flags", ValueType::Dword, &one, 4), 0);
    // The whole file is compared, so this fixes the header, the order of the values (as first
    // set), the lower-case hex, the eight digits of a dword and the blank line after the key.
    EXPECT_EQ(ReadWholeFile(path_),
              "KORRIN-REGISTRY 1\n"
              "[Software\\Velmora Software\\Korrin Web]\n"
              "\"Port\"=hex:63,00\n"
              "\"MultipleInstances\"=sz:\"0\"\n"
              "\"Flags\"=dword:00000001\n"
              "\n");
}

TEST_F(KeyStoreTest, ValuesKeepTheirTypeAndExactSize) {
    struct Case {
        const char* name;
        ValueType type;
        std::string bytes;
    };
    // Twelve bytes: the tenth is a zero inside the text and the twelfth is the terminator. The
    // text survives only if it is measured by the size given and not up to its first zero.
    const std::string awkward("a\\b\"c\n\x01\x7f\xe9\x00z\x00", 12);  // escapes, raw high byte
    // Empty text is one byte, the terminator, while a binary value may have no bytes at all. The
    // last case has an empty name, which a value may have though a key may not.
    const Case cases[] = {
        {"Empty text", ValueType::Text, std::string("\0", 1)},
        {"Awkward text", ValueType::Text, awkward},
        {"Dword", ValueType::Dword, std::string("\x78\x56\x34\x12", 4)},
        {"Two bytes", ValueType::Binary, std::string("\xff\x00", 2)},
        {"No bytes", ValueType::Binary, std::string()},
        {"Odd \\ \"name\"\t\xc3\xa9", ValueType::Binary, std::string(1000, '\x5a')},
        {"", ValueType::Text, std::string("default\0", 8)},
    };
    KeyStore::Key key = Open(store_);
    // All the values are written before any is read, so each later write must also carry the
    // earlier ones over intact.
    for (const Case& c : cases) {
        ASSERT_EQ(store_.SetValue(key, c.name, c.type, c.bytes.data(),
                                  static_cast<uint32_t>(c.bytes.size())),
                  0)
            << c.name;
    }
    for (const Case& c : cases) {
        const StoredValue stored = Read(c.name);
        ASSERT_EQ(stored.result, 0) << c.name;
        EXPECT_EQ(stored.type, c.type) << c.name;
        EXPECT_EQ(stored.bytes, c.bytes) << c.name;
    }
    uint32_t value = 0;
    uint32_t size = 4;
    KeyStore reader(path_);
    KeyStore::Key readerKey = Open(reader);
    ASSERT_EQ(reader.QueryValue(readerKey, "Dword", nullptr, &value, &size), 0);
    EXPECT_EQ(value, 0x12345678u);  // little-endian, as the registry keeps a DWORD
}

TEST_F(KeyStoreTest, CreatesPrivateFolderAndFile) {
    const std::string path = dir_.File("a/b/registry");
    KeyStore store(path);
    KeyStore::Key key = Open(store);
    ASSERT_EQ(SetText(store, key, "LastPassword", "secret"), 0);
    EXPECT_EQ(ModeOf(dir_.File("a")), 0700);
    EXPECT_EQ(ModeOf(dir_.File("a/b")), 0700);
    EXPECT_EQ(ModeOf(path), 0600);
    // The lock is a file of its own beside the store, and must be as private as the store itself.
    EXPECT_EQ(ModeOf(path + ".lock"), 0600);
}

// Walks down the order of precedence: the variable naming the file itself, then the configuration
// folder, then the home folder. Only the resulting paths are compared, so none of these places has
// to exist.
TEST_F(KeyStoreTest, ProcessStoreFollowsTheEnvironment) {
    {
        ScopedEnv named("KORRIN_REGISTRY", "/somewhere/registry");
        EXPECT_EQ(KeyStore::ForProcess().Path(), "/somewhere/registry");
    }
    // Stays unset for the rest of the test; a value inherited from the environment would otherwise
    // win over the two fallbacks below.
    ScopedEnv unnamed("KORRIN_REGISTRY", nullptr);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
        EXPECT_EQ(KeyStore::ForProcess().Path(), "/xdg/korrin/registry");
    }
    ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(KeyStore::ForProcess().Path(), "/home/someone/.config/korrin/registry");
}

TEST_F(KeyStoreTest, AnswersTheRegistrysNumbers) {
    KeyStore::Key key;
    EXPECT_EQ(store_.OpenKey(kKorrinKey, false, key), ks::kNotFound);  // no file yet
    EXPECT_FALSE(std::filesystem::exists(path_));                      // and none made
    key = Open(store_);
    EXPECT_EQ(store_.OpenKey("Software\\Other", false, key), ks::kNotFound);
    // Opened again because the failed call above was handed this same key object.
    key = Open(store_);
    ASSERT_EQ(SetText(store_, key, "Name", "abcdef"), 0);

    ValueType type;
    uint32_t size = 0;
    EXPECT_EQ(store_.QueryValue(key, "Missing", &type, nullptr, &size), ks::kNotFound);

    char buffer[8] = "xxxxxxx";
    // The size goes in as the buffer's capacity and comes back as the value's size. "abcdef" needs
    // seven bytes with its terminator, so four is too few and seven is just enough.
    size = 4;
    EXPECT_EQ(store_.QueryValue(key, "Name", &type, buffer, &size), ks::kMoreData);
    EXPECT_EQ(size, 7u);                    // the size it needs
    EXPECT_STREQ(buffer, "xxxxxxx");        // untouched
    size = 7;
    EXPECT_EQ(store_.QueryValue(key, "Name", &type, buffer, &size), 0);
    EXPECT_STREQ(buffer, "abcdef");

    // A key that was never opened is a wrong argument, which is a different answer from a value
    // that is not there.
    KeyStore::Key closed;
    EXPECT_EQ(store_.QueryValue(closed, "Name", &type, nullptr, &size), ks::kInvalidParameter);
}

TEST_F(KeyStoreTest, NamesCompareWithoutAsciiCaseAndKeepTheirSpelling) {
    KeyStore::Key key = Open(store_);
    ASSERT_EQ(SetBinary(store_, key, "Port", "\x01\x02"), 0);

    KeyStore other(path_);
    KeyStore::Key shouted;
    ASSERT_EQ(other.OpenKey("SOFTWARE\\velmora software\\KORRIN WEB", false, shouted), 0);
    EXPECT_EQ(shouted.Name(), kKorrinKey);
    ASSERT_EQ(SetBinary(other, shouted, "PORT", "\x03\x04"), 0);
    EXPECT_EQ(Read("port").bytes, "\x03\x04");
    // The second write replaced the bytes but kept the spelling of the first, so the file still
    // says "Port" and not "PORT".
    EXPECT_NE(ReadWholeFile(path_).find("\"Port\"=hex:03,04"), std::string::npos);

    // Only ASCII letters fold: other bytes name other values.
    ASSERT_EQ(SetBinary(other, shouted, "\xc3\xa9", "\x05"), 0);
    // These bytes are the capital of the letter written above in UTF-8 (C3 89 against C3 A9), yet
    // they name a different value.
    EXPECT_EQ(Read("\xc3\x89").result, ks::kNotFound);
}

TEST_F(KeyStoreTest, KeyAboveAStoredKeyExists) {
    // Only the deepest key is created; the keys above it exist because something is stored below
    // them.
    Open(store_, "Software\\Velmora Software\\Korrin Web\\99");
    KeyStore::Key parent;
    EXPECT_EQ(store_.OpenKey("software\\Velmora Software", false, parent), 0);
    EXPECT_EQ(parent.Name(), "Software\\Velmora Software");
    // A parent must match by whole parts: "Software\\Velmora" begins the stored name as text but
    // ends in the middle of its second part.
    EXPECT_EQ(store_.OpenKey("Software\\Velmora", false, parent), ks::kNotFound);
}

TEST_F(KeyStoreTest, RefusesBadNamesTypesAndSizes) {
    KeyStore::Key key = Open(store_);
    const std::string before = ReadWholeFile(path_);
    // In turn: no name, an empty part at the front, at the end and in the middle, and a control
    // character.
    for (const char* name :
         {"", "\\Software", "Software\\", "Software\\\\Korrin", "Soft\x01ware"}) {
        KeyStore::Key bad;
        EXPECT_EQ(store_.OpenKey(name, true, bad), ks::kInvalidParameter) << name;
    }
    EXPECT_EQ(store_.OpenKey(std::string(256, 'k'), true, key), ks::kInvalidParameter);
    key = Open(store_);

    // One byte more than the largest value allowed, so the size alone is the reason for the
    // refusal.
    const std::vector<char> big(ks::kMaxValueBytes + 1, 'x');
    struct Case {
        ValueType type;
        const void* data;
        uint32_t size;
    };
    const Case cases[] = {
        {ValueType::Text, "abc", 3},      // no terminator
        {ValueType::Text, "", 0},         // not even the terminator
        {ValueType::Dword, "\x01\x02", 2},
        {ValueType::Binary, big.data(), static_cast<uint32_t>(big.size())},
        {ValueType::Binary, nullptr, 4},
        {static_cast<ValueType>(7), "\x01", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store_.SetValue(key, "Value", c.type, c.data, c.size), ks::kInvalidParameter);
    }
    // A binary value of no bytes is otherwise accepted, so only the length of the name can cause
    // this refusal.
    EXPECT_EQ(store_.SetValue(key, std::string(ks::kMaxValueNameBytes + 1, 'n'),
                              ValueType::Binary, "", 0),
              ks::kInvalidParameter);
    // None of the refused calls may have touched the file, not even by adding an empty key.
    EXPECT_EQ(ReadWholeFile(path_), before);
}

TEST_F(KeyStoreTest, ReadsAHandWrittenFile) {
    // Gathers what the reader accepts but the store does not write: CRLF line ends, comments after
    // ; or #, blank lines, indentation, spaces around the equals sign and between bytes, capitals
    // in the type and the digits, and a missing final newline.
    WriteFile(path_,
              "KORRIN-REGISTRY 1\r\n"
              "; written by hand\r\n"
              "\r\n"
              "  [Software\\Velmora Software\\Korrin Web]  \r\n"
              "  # the gateway's port\r\n"
              "  \"Port\" = hex: 1F, 90\r\n"
              "\"Host\"=SZ:\"a\\x5cb\\x22\"\r\n"
              "\"Mask\"=dword:ff\r\n"
              "\"Nothing\"=hex:\r\n"
              "\"Last\"=sz:\"end\"");  // no final newline
    const StoredValue port = Read("Port");
    ASSERT_EQ(port.result, 0);
    EXPECT_EQ(port.type, ValueType::Binary);
    EXPECT_EQ(port.bytes, "\x1f\x90");
    // An escape takes exactly two hex digits: in a\x5cb\x22 the b after 5c is a letter of the
    // text, although it could be a digit. The result is a, backslash, b, quote and the terminator,
    // five bytes.
    EXPECT_EQ(Read("Host").bytes, std::string("a\\b\"\0", 5));
    // A short dword is filled up with leading zeros: ff is 0x000000ff, kept low byte first.
    EXPECT_EQ(Read("Mask").bytes, std::string("\xff\0\0\0", 4));
    EXPECT_EQ(Read("Nothing").bytes, "");
    EXPECT_EQ(Read("Last").bytes, std::string("end\0", 4));
}

TEST_F(KeyStoreTest, EmptyFileIsAnEmptyStore) {
    WriteFile(path_, "");
    KeyStore::Key key;
    // A file of no bytes counts as valid even without the header line, so the answer is that the
    // key is missing and not that the data is bad.
    EXPECT_EQ(store_.OpenKey(kKorrinKey, false, key), ks::kNotFound);
    key = Open(store_);
    ASSERT_EQ(SetText(store_, key, "A", "b"), 0);
    EXPECT_EQ(Read("A").bytes, std::string("b\0", 2));
}

TEST_F(KeyStoreTest, UnparseableFileIsNeverRewritten) {
    // Each text breaks one rule: a foreign header, another format number, a value before any key,
    // a byte of three digits, an unknown type, an unclosed name, an unknown escape, something
    // after the closing quote, a value and then a key given twice in different case, an empty name
    // part, and an unclosed bracket.
    const char* files[] = {
        "REGEDIT4\n[Software\\Velmora Software\\Korrin Web]\n",
        "KORRIN-REGISTRY 2\n",
        "KORRIN-REGISTRY 1\n\"Port\"=hex:63,00\n",  // a value outside any key
        "KORRIN-REGISTRY 1\n[Software\\Velmora Software\\Korrin Web]\n\"Port\"=hex:630\n",
        "KORRIN-REGISTRY 1\n[Software\\Velmora Software\\Korrin Web]\n\"Port\"=word:63\n",
        "KORRIN-REGISTRY 1\n[Software\\Velmora Software\\Korrin Web]\n\"Port=hex:63\n",
        "KORRIN-REGISTRY 1\n[Software\\Velmora Software\\Korrin Web]\n\"A\"=sz:\"\\n\"\n",
        "KORRIN-REGISTRY 1\n[Software\\Velmora Software\\Korrin Web]\n\"A\"=sz:\"x\" y\n",
        "KORRIN-REGISTRY 1\n[Software\\Velmora Software\\Korrin Web]\n\"A\"=hex:\n\"a\"=hex:\n",
        "KORRIN-REGISTRY 1\n[Software\\Velmora Software\\Korrin Web]\n[software\\velmora "
        "software\\korrin web]\n",
        "KORRIN-REGISTRY 1\n[Software\\\\Korrin]\n",
        "KORRIN-REGISTRY 1\n[Software\\Velmora Software\\Korrin Web\n",
    };
    for (const char* text : files) {
        // Opened while the file was still sound, so that a write can be tried later.
        std::filesystem::remove(path_);
        // The key has to be opened before the bad text is written, since opening fails afterwards.
        // The write through it below must then notice that the file has changed and refuse to
        // replace it.
        KeyStore::Key key = Open(store_);
        WriteFile(path_, text);

        KeyStore store(path_);
        KeyStore::Key reopened;
        EXPECT_EQ(store.OpenKey(kKorrinKey, false, reopened), ks::kInvalidData) << text;
        EXPECT_EQ(store.OpenKey(kKorrinKey, true, reopened), ks::kInvalidData) << text;
        EXPECT_EQ(SetBinary(store_, key, "Port", "\x63\x00"), ks::kInvalidData) << text;
        EXPECT_EQ(ReadWholeFile(path_), text);
    }
}

TEST_F(KeyStoreTest, FailedWriteLeavesTheFileAsItWas) {
    KeyStore::Key key = Open(store_);
    ASSERT_EQ(SetText(store_, key, "Kept", "old"), 0);
    const std::string before = ReadWholeFile(path_);

    using platform::WriteHookCall;
    using platform::WriteHookDecision;
    const WriteHookDecision failures[] = {
        {WriteHookDecision::Fail, 0, 5},
        {WriteHookDecision::FailAfterPart, 10, 5},
        {WriteHookDecision::Fail, 0, 28},  // no space
    };
    // Three failures at the write calls and the same three at the sync calls make six attempts,
    // each of which must leave the old file in place.
    for (const bool failSync : {false, true}) {
        for (const WriteHookDecision& failure : failures) {
            // The hook captures this turn's loop variables by reference, so it must be removed
            // before the turn ends. A default decision lets the call go ahead.
            platform::SetWriteHook([&](const WriteHookCall& call) {
                return call.isSync == failSync ? failure : WriteHookDecision{};
            });
            KeyStore::Batch batch = store_.NewBatch();
            // The batch changes one value and adds another, so a partial result would show in
            // either way.
            batch.SetValue(key, "Kept", ValueType::Text, "new", 4);
            batch.SetValue(key, "Added", ValueType::Binary, "\x01", 1);
            EXPECT_NE(batch.Commit(), 0);
            platform::SetWriteHook(nullptr);
            EXPECT_EQ(ReadWholeFile(path_), before);
        }
    }
    // No temporary file is left behind: only the store and its lock.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

// A commit that would store what the file holds already writes nothing: no temporary file, no
// sync, the same file. A value of another type or size, or one more value, is a change.
TEST_F(KeyStoreTest, ACommitThatChangesNothingWritesNothing) {
    KeyStore::Key key = Open(store_);
    ASSERT_EQ(SetBinary(store_, key, "Placement", std::string("ab\0", 3)), 0);
    ASSERT_EQ(SetText(store_, key, "Name", "kept"), 0);
    size_t calls = 0;
    // Only counts: the default decision lets each call through, so commits succeed as usual.
    platform::SetWriteHook([&](const platform::WriteHookCall&) {
        ++calls;
        return platform::WriteHookDecision{};
    });
    // A written file is a new one put in place of the old.
    const auto inode = [&] {
        // The new file is made while the old one still exists, so the two cannot share an inode
        // number, and a changed number proves that the file was replaced.
        struct stat info {};
        return stat(path_.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
    };
    struct Case {
        const char* what;
        std::function<int(KeyStore&, const KeyStore::Key&)> write;
        bool changes;
    };
    // The cases run in this order on one file, each starting from what the one before it left. The
    // last check in the test reads the six bytes stored by "one byte more".
    const Case cases[] = {
        {"the same bytes", [&](KeyStore& s, const KeyStore::Key& k) {
             return SetBinary(s, k, "Placement", std::string("ab\0", 3)); }, false},
        {"the same text, the name spelt otherwise", [&](KeyStore& s, const KeyStore::Key& k) {
             return SetText(s, k, "NAME", "kept"); }, false},
        {"the same bytes as another type", [&](KeyStore& s, const KeyStore::Key& k) {
             return s.SetValue(k, "Placement", ValueType::Text, "ab", 3); }, true},
        {"one byte more", [&](KeyStore& s, const KeyStore::Key& k) {
             return SetBinary(s, k, "Name", std::string("kept\0\0", 6)); }, true},
        {"a new value", [&](KeyStore& s, const KeyStore::Key& k) {
             return SetText(s, k, "Other", "x"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyStore other(path_);  // as another process would write
        const KeyStore::Key otherKey = Open(other);
        const ino_t before = inode();
        // Reset after the key is opened, so that only calls made by the write itself are counted.
        calls = 0;
        ASSERT_EQ(c.write(other, otherKey), 0);
        EXPECT_EQ(calls != 0, c.changes);
        EXPECT_EQ(inode() != before, c.changes);
    }
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(Read("Name").bytes, std::string("kept\0\0", 6));
}

TEST_F(KeyStoreTest, BatchIsAllOrNothing) {
    KeyStore::Key key = Open(store_);
    const std::string before = ReadWholeFile(path_);
    KeyStore::Batch refused = store_.NewBatch();
    refused.SetValue(key, "Good", ValueType::Binary, "\x01", 1);
    // One byte is no dword. The refusal comes out of Commit, and the good value queued before it
    // must not be written either.
    refused.SetValue(key, "Bad", ValueType::Dword, "\x01", 1);
    EXPECT_EQ(refused.Commit(), ks::kInvalidParameter);
    EXPECT_EQ(ReadWholeFile(path_), before);

    KeyStore::Batch batch = store_.NewBatch();
    // The name and its text die at the end of each turn, while Commit comes after the loop, so the
    // values arrive whole only if the batch holds its own copies.
    for (int i = 0; i < 50; ++i) {
        const std::string name = "V" + std::to_string(i);
        batch.SetValue(key, name, ValueType::Text, name.c_str(),
                       static_cast<uint32_t>(name.size() + 1));
    }
    ASSERT_EQ(batch.Commit(), 0);
    EXPECT_EQ(Read("V49").bytes, std::string("V49\0", 4));
}

TEST_F(KeyStoreTest, KeyReadsTheVersionItWasOpenedOn) {
    KeyStore::Key key = Open(store_);
    ASSERT_EQ(SetText(store_, key, "A", "1"), 0);

    KeyStore writer(path_);
    KeyStore::Key writerKey = Open(writer);
    ASSERT_EQ(SetText(writer, writerKey, "A", "2"), 0);

    char text[4] = {};
    uint32_t size = sizeof text;
    // The key was opened before "A" existed, yet it reads "1": a write through a key moves it on
    // to the version written. What another store writes stays unseen until the key is opened
    // again.
    ASSERT_EQ(store_.QueryValue(key, "A", nullptr, text, &size), 0);
    EXPECT_STREQ(text, "1");
    key = Open(store_);
    // Set back to the capacity, since the first query left the size of the value here.
    size = sizeof text;
    ASSERT_EQ(store_.QueryValue(key, "A", nullptr, text, &size), 0);
    EXPECT_STREQ(text, "2");
}

// Reads keep the file's last parse while the file is the version it came from: a file written
// since, by a store (a new file renamed over it) or by hand in place, is read again.
TEST_F(KeyStoreTest, AFileWrittenSinceTheLastReadIsReadAgain) {
    const std::string head = "KORRIN-REGISTRY 1\n[Software\\Velmora Software\\Korrin Web]\n";
    struct Case {
        const char* what;
        std::string next;    // the file's next text, written in place; empty: a store writes
        bool laterTick;      // the in-place write's times set a second later
        const char* expect;  // what "A" then reads
    };
    // The cases build on each other. "333" is longer than the "2" before it, so the size gives it
    // away; "444" is as long as "333", so only the file's time does.
    const Case cases[] = {
        {"a store's write", "", false, "2"},
        {"in place, another size", head + "\"A\"=sz:\"333\"\n", false, "333"},
        {"in place, the same size, a later time", head + "\"A\"=sz:\"444\"\n", true, "444"},
    };
    WriteFile(path_, head + "\"A\"=sz:\"1\"\n");
    EXPECT_EQ(Read("A").bytes, std::string("1\0", 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.next.empty()) {
            KeyStore writer(path_);
            KeyStore::Key key = Open(writer);
            ASSERT_EQ(SetText(writer, key, "A", "2"), 0);
        } else {
            struct stat before {};
            ASSERT_EQ(::stat(path_.c_str(), &before), 0);
            WriteFile(path_, c.next);
            if (c.laterTick) {
                // File times can be coarse, and two quick writes may get the same one. Setting the
                // modification time to the old one plus a second makes the difference certain; the
                // access time is kept.
                timespec times[2] = {before.st_atim, before.st_mtim};
                times[1].tv_sec += 1;
                ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
            }
        }
        // The terminator is added as a character, because the expected text is a C string and the
        // stored bytes include the zero.
        EXPECT_EQ(Read("A").bytes, std::string(c.expect) + '\0');
    }
}

// Each child adds its own 200 values to the same key, one commit at a time. A commit that started
// from an outdated copy of the file would drop values the other child had just written.
TEST_F(KeyStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWriters = 2;
    constexpr int kValues = 200;
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            // The child opens the store only now, after the fork, as a separate program would.
            KeyStore store(path_);
            KeyStore::Key key;
            // _exit ends the child without running the parent's destructors or the rest of the
            // test program. The codes tell a failed open (10) from a failed write (11).
            if (store.OpenKey(kKorrinKey, true, key) != 0) _exit(10);
            for (int i = 0; i < kValues; ++i) {
                // The writers' numbers do not overlap: 0 to 199 for the first and 1000 to 1199 for
                // the second, so a value stored under the wrong writer's name would show.
                const uint32_t value = static_cast<uint32_t>(w * 1000 + i);
                const std::string name = "W" + std::to_string(w) + "-" + std::to_string(i);
                if (store.SetValue(key, name, ValueType::Dword, &value, 4) != 0) _exit(11);
            }
            _exit(0);
        }
    }
    // Both children must have ended before the file is read. The exit code means something only
    // for a child that exited normally, hence the check before it.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // A new store reads the final file, and all 400 values must be there with their own numbers.
    KeyStore reader(path_);
    KeyStore::Key key = Open(reader);
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValues; ++i) {
            uint32_t value = 0;
            uint32_t size = 4;
            const std::string name = "W" + std::to_string(w) + "-" + std::to_string(i);
            ASSERT_EQ(reader.QueryValue(key, name, nullptr, &value, &size), 0) << name;
            EXPECT_EQ(value, static_cast<uint32_t>(w * 1000 + i));
        }
    }
}

}  // namespace
