// The settings block of a Fennick program file: the stand-alone reporter keeps its title, file
// name prefix, instructions and six value lists in a fixed-size block inside its own program
// file, and the Customize Fennick dialog finds, reads and rewrites that block in place.
//
//   std::optional<FennickBlockLocation> at = FindSettingsBlock("/opt/fennick.exe");
//   if (!at) ... "not a Fennick application" ...
//   FennickSettings settings;
//   ReadSettingsBlock("/opt/fennick.exe", *at, settings);  // defaults where the block has none
//   settings.names[kFennickType].push_back("Data Loss");
//   switch (WriteSettingsBlock("/opt/fennick.exe", *at, settings)) { case FennickWrite::DoesNotFit: ... }
//
// The block (big-endian; a short string is a length byte and that many bytes):
//   0      "F*N*"
//   4      version: 1 (five lists), 2 (six lists), 3 (six lists and three texts); written as 3
//   6      the lists Type, Severity, Product, Version, Reproducible, Component (five in version 1):
//          each a 16-bit allow-custom flag, a 16-bit count n and n names as short strings
//          version 3: title, instructions, file name prefix as short strings (CR line ends)
//          zero bytes
//   B - 4  "E*N*"
// B, the block size, is 4096 or 8192: whichever end marker the scan finds first.
//
// Reading. The block sits inside a program someone handed us, so it is read as hostile: nothing
// is read at or past B - 4, and a count or string that would cross that line makes the whole
// block read as holding no list data (every list its default names, the default title and
// instructions, every allow-custom flag set). A name longer than the 63 bytes a name may hold is
// read whole, so that the field after it reads right, and cut at a character boundary. A version
// above 3 reads as 3.
//
// Writing. The reporter program is a customer's executable: a half-written block or a shifted
// byte would break it, so nothing is written unless all of it holds. The block is built in memory
// first and refused when it does not fit in B bytes or a text is longer than 255 bytes. The file
// must still hold both markers where the scan found them; then exactly B bytes go out in one
// positioned write, are synced, read back and compared. The file's length and every byte outside
// the block stay as they were. Every failure is answered, none is silent.
//
// Only the GUI thread uses it (the dialog is modal).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The six lists, in block order.
enum FennickList : int {
    kFennickType = 0,
    kFennickSeverity,
    kFennickProduct,
    kFennickVersion,
    kFennickReproducible,
    kFennickComponent,
    kFennickListCount
};

// A name holds at most this many bytes (the dialog keeps names in 64-byte buffers).
constexpr size_t kFennickNameLimit = 63;
// A text (title, instructions, prefix) is a short string: at most 255 bytes.
constexpr size_t kFennickTextLimit = 255;

struct FennickSettings {
    std::array<std::vector<std::string>, kFennickListCount> names;
    // 0 or 1 each; a new dialog starts with these, a found block sets all to 1 before reading.
    std::array<uint16_t, kFennickListCount> allowCustom{0, 0, 1, 1, 0, 1};
    // Line ends are single CRs, as stored.
    std::string title, instructions, prefix;

    bool operator==(const FennickSettings&) const = default;
};

struct FennickBlockLocation {
    uint64_t offset = 0;
    uint32_t size = 4096;  // B: 4096 or 8192
};

// The names a list gets when the block holds none: the Type, Severity and Reproducible lists
// the string lists 20600, 24500 and 23100; the others none.
std::vector<std::string> DefaultFennickNames(int list);
// What a block without list data reads as: every list its default names, every allow-custom
// flag 1, the default title ("Fennick") and instructions, no prefix.
FennickSettings DefaultFennickSettings();

// Scans the file for the first "F*N*" followed by "E*N*" at +4092 (B = 4096) or else at +8188
// (B = 8192), in windows of 8 KB that overlap so that a marker across two windows is seen. A
// start marker without an end marker is passed over. Nothing when no block is found or the file
// cannot be opened for reading and writing. Shows "Looking for Fennick settings..." meanwhile.
std::optional<FennickBlockLocation> FindSettingsBlock(const std::string& path);

// Reads the block at `at` of the file into settings; true when it held list data. On false
// settings is DefaultFennickSettings(). A version 1 block leaves the sixth list empty; a block
// below version 3 gets the default title and instructions and no prefix.
bool ReadSettingsBlock(const std::string& path, const FennickBlockLocation& at,
                       FennickSettings& settings);
// The same over a block's bytes already in memory (block.size() is B).
bool ParseSettingsBlock(std::string_view block, FennickSettings& settings);

// The B bytes of a version 3 block holding settings; false (block untouched) when they do not
// fit, or a text is over 255 bytes. Names are cut to 63 bytes at a character boundary.
bool BuildSettingsBlock(const FennickSettings& settings, uint32_t size, std::string& block);

enum class FennickWrite {
    Written,
    DoesNotFit,  // nothing written: remove names or shorten the texts
    Failed,      // nothing written, or a write that did not read back (the file was changed
                 // since the scan, cannot be opened, or the write, sync or read-back failed)
};
FennickWrite WriteSettingsBlock(const std::string& path, const FennickBlockLocation& at,
                                const FennickSettings& settings);
