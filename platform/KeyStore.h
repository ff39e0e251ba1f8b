// KeyStore: the settings store that stands where the system expects the registry. Programs keep
// named values under keys spelled as the system spells them ("Software\Velmora Software\Korrin
// Web"); each value keeps its type and its exact size.
//
// The store is one text file, readable and writable by hand:
//
//     KORRIN-REGISTRY 1
//     [Software\Velmora Software\Korrin Web]
//     "Port"=hex:63,00
//     "MultipleInstances"=sz:"0"
//     "Flags"=dword:00000001
//
// A section "[key]" holds the values of one key; a key also exists when a key below it has a
// section. Names of keys and values compare without ASCII case and keep the spelling they were
// created with. Inside quotes, `\`, `"` and control bytes are written \xHH; other bytes stand as
// they are (texts are byte strings). A text value is stored without its terminator but counts it
// in its size. Blank lines and lines starting with ';' or '#' are ignored (and not kept when the
// file is written again). Key names hold no control bytes, and no empty parts.
//
// Which file: the one named by KORRIN_REGISTRY, else $XDG_CONFIG_HOME/korrin/registry, else
// ~/.config/korrin/registry. A folder the store creates is made 0700 and the file is 0600, because
// it holds passwords in plain text.
//
// Writers (SetValue, Batch::Commit, OpenKey with create) hold an exclusive flock on
// "<file>.lock", read the file again, write the whole new content to a temporary file beside it,
// sync it and rename it over the file. Several processes may therefore write at once without
// losing each other's values, and a reader, which takes no lock, sees either the old or the new
// file, never a mix. Nothing is ever deleted. A file that cannot be parsed is never rewritten:
// its keys do not open (13) and every write fails with 13, so a hand edit gone wrong loses
// nothing.
//
// Every operation answers 0 or the registry's error number:
//   2   ERROR_FILE_NOT_FOUND     no such key or value
//   5   ERROR_ACCESS_DENIED      the file or its folder may not be read or written
//   13  ERROR_INVALID_DATA       the file cannot be read or parsed
//   29  ERROR_WRITE_FAULT        writing the file failed
//   87  ERROR_INVALID_PARAMETER  a bad name, type or size
//   112 ERROR_DISK_FULL          no space left for the file
//   234 ERROR_MORE_DATA          the caller's buffer is too small for the value
//
// A KeyStore object is not shared between threads; each thread makes its own. Values are read
// from the contents the object last read or wrote (each OpenKey reads the file again, or takes
// the process's last parse of it while the file is still that version), so a series of
// QueryValue calls after one OpenKey sees one consistent version of the file.
//
//   platform::KeyStore store = platform::KeyStore::ForProcess();
//   platform::KeyStore::Key key;
//   if (store.OpenKey("Software\\Velmora Software\\Korrin Web", true, key) == 0) {
//       uint16_t port = 0;
//       uint32_t size = sizeof port;
//       platform::ValueType type;
//       if (store.QueryValue(key, "Port", &type, &port, &size) == 0) ...
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The value types, numbered as the registry numbers them.
enum class ValueType : uint32_t {
    Text = 1,    // REG_SZ: bytes ending in a terminating NUL, which the size counts
    Binary = 3,  // REG_BINARY: any bytes
    Dword = 4,   // REG_DWORD: 4 bytes, little-endian
};

namespace keystore {
constexpr int kOk = 0;
constexpr int kNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kInvalidData = 13;
constexpr int kWriteFault = 29;
constexpr int kInvalidParameter = 87;
constexpr int kDiskFull = 112;
constexpr int kMoreData = 234;

// Largest value, value name and file the store takes. A larger file is unreadable (13).
constexpr uint32_t kMaxValueBytes = 1u << 20;
constexpr size_t kMaxValueNameBytes = 16383;
constexpr size_t kMaxKeyPartBytes = 255;
constexpr uint64_t kMaxFileBytes = 64u << 20;
}  // namespace keystore

struct KeyStoreContents;  // the parsed file; opaque

class KeyStore {
public:
    // An open key: its name as the store spells it. Cheap to copy.
    class Key {
    public:
        Key() = default;
        bool IsOpen() const { return !name_.empty(); }
        const std::string& Name() const { return name_; }

    private:
        friend class KeyStore;
        std::string name_;
    };

    // Several values written as one: either all of them reach the file or none does. A batch
    // belongs to the store that made it and must not outlive it.
    class Batch {
    public:
        // Records the write; nothing happens until Commit. A bad name, type or size makes Commit
        // answer 87 and write nothing.
        void SetValue(const Key& key, const std::string& name, ValueType type, const void* data,
                      uint32_t size);
        // Writes every recorded value in one replacement of the file (keys that vanished since
        // they were opened are created again). Answers 0 or the error; on an error the file is as
        // it was. An empty batch writes nothing and answers 0.
        int Commit();

    private:
        friend class KeyStore;
        struct Write {
            std::string key;
            std::string name;
            ValueType type;
            std::string data;
        };
        explicit Batch(KeyStore& store) : store_(&store) {}

        KeyStore* store_;
        std::vector<Write> writes_;
        int error_ = keystore::kOk;
    };

    // The store of this process: the file named by KORRIN_REGISTRY, else the default path below.
    static KeyStore ForProcess();
    // $XDG_CONFIG_HOME/korrin/registry, or ~/.config/korrin/registry without XDG_CONFIG_HOME.
    static std::string DefaultPath();

    explicit KeyStore(std::string path);
    ~KeyStore();
    KeyStore(KeyStore&&) noexcept;
    KeyStore& operator=(KeyStore&&) noexcept;
    KeyStore(const KeyStore&) = delete;
    KeyStore& operator=(const KeyStore&) = delete;

    const std::string& Path() const { return path_; }

    // Reads the file and opens the key name (parts separated by '\'). With create, a missing key
    // is added to the file (and the file and its folder are created); without, a missing key
    // (or a missing file) answers 2.
    int OpenKey(const std::string& name, bool create, Key& out);

    // Reads a value of an open key, as the registry does: type (may be null) receives its type;
    // size holds the buffer's size on entry and the value's size on return. A null data asks for
    // the size only (answer 0). A buffer too small answers 234, leaves it untouched and still gives
    // the size. A missing value answers 2.
    int QueryValue(const Key& key, const std::string& name, ValueType* type, void* data,
                   uint32_t* size) const;

    // Writes one value (a batch of one). A text must end with its terminating NUL; a Dword must
    // be 4 bytes; no value may exceed kMaxValueBytes.
    int SetValue(const Key& key, const std::string& name, ValueType type, const void* data,
                 uint32_t size);

    Batch NewBatch() { return Batch(*this); }

private:
    int Commit(const std::vector<Batch::Write>& writes, const std::vector<std::string>& newKeys);

    std::string path_;
    // What the file held when this object last read or wrote it; null before the first OpenKey.
    std::shared_ptr<const KeyStoreContents> contents_;
};

}  // namespace platform
