// kntool store: creates, shows and changes project files.
//
//   kntool store create PATH [--single]      a new, empty project file (multi-user unless --single)
//   kntool store dump PATH                   header, directory and each table's index
//   kntool store add PATH CODE FILE          FILE's contents as a new record of table CODE (made
//                                            when missing); prints the new id
//   kntool store read PATH CODE ID           the record's body to standard output
//   kntool store compact PATH                rebuilds the file without deleted and replaced
//                                            records, outgrown blocks or messages (Compact Project
//                                            does the same); prints its size before and after
//   kntool store hold-lock PATH [--batch CODE]
//                                            opens its own store, takes the write lock (or an
//                                            access slot for a batch read of CODE), prints
//                                            "held" and keeps it until standard input closes
//
// dump reads the file without taking any lock and changes nothing; the others go through the
// record store as any station does.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/store/RecordStore.h"
#include "platform/File.h"
#include "tools/kntool/Commands.h"

namespace {

int Fail(const std::string& what, int status) {
    std::fprintf(stderr, "kntool store: %s: %d (%s)\n", what.c_str(), status, DBStatusName(status));
    return 1;
}

int Usage() {
    std::fputs("usage: kntool store create PATH [--single]\n"
               "       kntool store dump PATH\n"
               "       kntool store add PATH CODE FILE\n"
               "       kntool store read PATH CODE ID\n"
               "       kntool store compact PATH\n"
               "       kntool store hold-lock PATH [--batch CODE]\n",
               stderr);
    return 2;
}

// A table code of up to four characters; a shorter one is padded with spaces.
bool ParseCode(const std::string& text, uint32_t& code) {
    // The limit is on bytes, so a character outside ASCII takes up more than one of the four.
    if (text.empty() || text.size() > 4) return false;
    code = 0;
    for (size_t i = 0; i < 4; ++i) {
        // The first character ends up in the highest byte: "ab" gives 0x61622020. The cast to
        // uint8_t matters where char is signed, since a negative value would otherwise set all the
        // bits above it.
        code = (code << 8) | uint8_t(i < text.size() ? text[i] : ' ');
    }
    return true;
}

bool ParseId(const std::string& text, uint32_t& id) {
    char* end = nullptr;
    // Parsed in a wider type so that 4294967296 is refused instead of wrapping to 0. "-1" turns
    // into the largest 64-bit value and is refused by the same limit. id is written only on
    // success.
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value > 0xFFFFFFFFull) return false;
    id = static_cast<uint32_t>(value);
    return true;
}

std::string CodeText(uint32_t code) { return TableCodeText(code, true); }

int Create(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) return Usage();
    const bool single = args.size() == 3 && args[2] == "--single";
    // A third argument other than --single is an error and not ignored, so a mistyped option
    // cannot quietly make a multi-user file.
    if (args.size() == 3 && !single) return Usage();
    CRecordStore store;
    const DBStatus status = store.Create(args[1], single ? 0 : 1);
    if (status != dbNoError) return Fail("create " + args[1], status);
    return 0;
}

// Reads length bytes at offset; false when the file is shorter.
bool ReadExactly(const platform::File& file, uint64_t offset, void* buffer, size_t length) {
    // ReadAt answers how many bytes it got, so a read that runs over the end of the file shows as
    // a smaller number.
    return file.ReadAt(offset, buffer, length) == length;
}

int Dump(const std::vector<std::string>& args) {
    if (args.size() != 2) return Usage();
    try {
        // Goes to the file directly and not through CRecordStore. As each part is read separately,
        // a station writing at the same time can make the parts disagree.
        const platform::File file = platform::File::Open(args[1], platform::OpenMode::ReadOnly);
        const uint64_t size = file.Size();
        // One buffer serves the header and then the directory, so FileHeader::kSize must not be
        // larger than TableDirectory::kSize.
        uint8_t raw[TableDirectory::kSize];
        if (!ReadExactly(file, 0, raw, FileHeader::kSize)) {
            std::fputs("kntool store: the file is shorter than a header\n", stderr);
            return 1;
        }
        const FileHeader header = FileHeader::Decode(raw);
        std::printf("file %s: %" PRIu64 " bytes\n", args[1].c_str(), size);
        std::printf("header: magic '%s' version %u %s counter %u\n", CodeText(header.magic).c_str(),
                    header.version, header.multiUser ? "multi-user" : "single-user",
                    header.changeCounter);
        std::printf("  directory %u, lock area %u, free space %u, users %u, record locks %u\n",
                    header.directoryOffset, header.lockAreaOffset, header.freeSpaceOffset,
                    header.userBlockOffset, header.recordLockOffset);
        // The header has been printed by now, so a file of another kind still shows what was found
        // in it. Its offsets are not followed.
        if (header.magic != kFileMagic) return 1;
        if (!ReadExactly(file, header.directoryOffset, raw, TableDirectory::kSize)) {
            std::fputs("kntool store: the directory lies past the end of the file\n", stderr);
            return 1;
        }
        const TableDirectory directory = TableDirectory::Decode(raw);
        // A damaged directory is only marked as such; its entries are still listed below, as far
        // as they can be read.
        std::printf("directory: '%s' capacity %u, %u in use%s\n", CodeText(directory.magic).c_str(),
                    directory.capacity, directory.inUse, directory.IsSound() ? "" : " (damaged)");
        const uint32_t headerSize = RecordHeaderSize(header.version);
        for (const TableEntry& entry : directory.entries) {
            if (entry.IsFree()) continue;
            std::printf("table '%s': %u records, next id %u, index at %u, %u changes\n",
                        CodeText(entry.code).c_str(), entry.recordCount, entry.nextId,
                        entry.indexOffset, entry.changeCount);
            uint8_t headRaw[IndexHead::kSize];
            // An index offset of 0 means there is no block. It is tested first, since reading at 0
            // would take the file header for an index. The remaining tables are still shown.
            if (entry.indexOffset == 0 || !ReadExactly(file, entry.indexOffset, headRaw, sizeof headRaw)) {
                std::printf("  no index block\n");
                continue;
            }
            const IndexHead head = IndexHead::Decode(headRaw);
            // Sound means that the head passes its own check and that the whole block, at full
            // capacity, lies inside the file. The capacity is used for the sum only after the head
            // has passed.
            const bool sound = head.IsSound() &&
                               entry.indexOffset + IndexBlockSize(head.capacity) <= size;
            std::printf("  index: capacity %u, %u entries, stamp %u%s\n", head.capacity, head.count,
                        head.stamp, sound ? "" : " (damaged)");
            // The count of a damaged head cannot be relied on, so its entries are not walked.
            if (!sound) continue;
            for (uint32_t p = 0; p < head.count; ++p) {
                uint8_t entryRaw[IndexEntry::kSize];
                // Entries follow the head without gaps: the third (p = 2) starts two entry sizes
                // after it. Widening p makes the product 64 bits wide.
                if (!ReadExactly(file, entry.indexOffset + IndexHead::kSize + uint64_t{p} * IndexEntry::kSize,
                                 entryRaw, sizeof entryRaw)) {
                    break;
                }
                const IndexEntry e = IndexEntry::Decode(entryRaw);
                // The stored length includes the record's header, whose size depends on the file
                // version. If the header took 20 bytes, a stored length of 120 would show as 100,
                // and one of 12 as 0 instead of wrapping round to a huge number.
                std::printf("  %u: id %u at %u, %u bytes of body\n", p + 1, e.recordId, e.offset,
                            e.storedLength >= headerSize ? e.storedLength - headerSize : 0);
            }
        }
        return 0;
    } catch (const platform::FileException& error) {
        std::fprintf(stderr, "kntool store: %s\n", error.what());
        return 1;
    }
}

int Add(const std::vector<std::string>& args) {
    uint32_t code = 0;
    if (args.size() != 4 || !ParseCode(args[2], code)) return Usage();
    CRecordStore store;
    DBStatus status = store.Open(args[1]);
    if (status != dbNoError) return Fail("open " + args[1], status);
    TableEntry entry;
    status = store.GetTableEntry(code, entry);
    // Only a missing table leads to creating one. Any other failure, and one from CreateTable
    // itself, falls through to the single check below. The name is the code as typed, without the
    // padding spaces.
    if (status == dbNoSuchTable) status = store.CreateTable(code, args[2]);
    if (status != dbNoError) return Fail("table " + args[2], status);
    uint32_t id = 0;
    status = store.AddRecordFromFile(code, args[3], &id);
    if (status != dbNoError) return Fail("add " + args[3], status);
    // The id is all that goes to standard output, so a script can take it as it is; errors go to
    // standard error.
    std::printf("%u\n", id);
    return 0;
}

int Read(const std::vector<std::string>& args) {
    uint32_t code = 0, id = 0;
    // All arguments are checked before the store is opened, so a wrong one never touches the file.
    if (args.size() != 4 || !ParseCode(args[2], code) || !ParseId(args[3], id)) return Usage();
    CRecordStore store;
    DBStatus status = store.Open(args[1]);
    if (status != dbNoError) return Fail("open " + args[1], status);
    std::vector<uint8_t> body;
    status = store.ReadRecord(code, id, body);
    if (status != dbNoError) return Fail("read " + args[3], status);
    // The body is written byte for byte with nothing added. An empty one is a success with no
    // output, and data() may then be null, so fwrite is not called.
    if (!body.empty() && std::fwrite(body.data(), 1, body.size(), stdout) != body.size()) return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Compact(const std::vector<std::string>& args) {
    if (args.size() != 2) return Usage();
    CRecordStore store;
    DBStatus status = store.Open(args[1]);
    if (status != dbNoError) return Fail("open " + args[1], status);
    const uint64_t before = store.GetFile()->Size();
    status = store.Compact();
    if (status != dbNoError) return Fail("compact " + args[1], status);
    // Asks the store for its file again after compacting, so nothing here depends on the earlier
    // file object outlasting the rebuild.
    const uint64_t after = store.GetFile()->Size();
    std::printf("%s: %" PRIu64 " bytes before, %" PRIu64 " bytes after\n", args[1].c_str(), before,
                after);
    return 0;
}

int HoldLock(const std::vector<std::string>& args) {
    uint32_t code = 0;
    const bool batch = args.size() == 4 && args[2] == "--batch";
    // ParseCode runs only for the --batch form, so code stays 0 and unused for the plain write
    // lock.
    if (!(args.size() == 2 || (batch && ParseCode(args[3], code)))) return Usage();
    CRecordStore store;
    DBStatus status = store.Open(args[1]);
    if (status != dbNoError) return Fail("open " + args[1], status);
    // The same flag decides the release at the end, so each way of taking hold is matched by its
    // own way of letting go.
    status = batch ? store.BeginBatch(code) : store.BeginExclusive(true);
    if (status != dbNoError) return Fail(batch ? "batch" : "write lock", status);
    std::fputs("held\n", stdout);
    // Without the flush the word would stay in the buffer when standard output is a pipe, and a
    // program waiting for "held" would wait for ever.
    std::fflush(stdout);
    char buffer[256];
    // What arrives is thrown away. fread answers 0 at the end of input, so the other side lets go
    // of the lock by closing the pipe.
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    if (batch) {
        store.EndBatch();
    } else {
        // Nothing was written while the lock was held.
        store.EndExclusive(false);
    }
    return 0;
}

}  // namespace

// Passes args on whole, command word included, so the sizes tested in the functions above count
// it.
int RunStoreCommand(const std::vector<std::string>& args) {
    if (args.empty()) return Usage();
    const std::string& command = args[0];
    if (command == "create") return Create(args);
    if (command == "dump") return Dump(args);
    if (command == "add") return Add(args);
    if (command == "read") return Read(args);
    if (command == "compact") return Compact(args);
    if (command == "hold-lock") return HoldLock(args);
    return Usage();
}
