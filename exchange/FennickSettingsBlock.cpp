/*
 * Locates, decodes, encodes and replaces a fixed-size settings block embedded in a program file.
 * The scan yields the offset and size that reading and writing need, so it has to run first.
 * Parsing and building mirror each other field by field and never touch that file themselves; the
 * read and write functions wrap them with the file access. Nothing is remembered between calls,
 * which is why writing checks the markers again. File exceptions end here as return values.
 */
#include "exchange/FennickSettingsBlock.h"

#include <cstring>
#include <memory>

#include "core/services/Services.h"
#include "platform/File.h"
#include "platform/StringTable.h"
#include "platform/Utf8.h"

namespace {

// The array also holds a terminating zero, so sizeof would give 5; kMarkerLength keeps compares
// and appends to the four stored bytes.
constexpr char kStartMarker[] = "F*N*";
constexpr char kEndMarker[] = "E*N*";
constexpr size_t kMarkerLength = 4;
constexpr size_t kScanWindow = 8192;
// Also the newest layout the parser knows: it lowers higher versions to this one. Raise it only
// together with both the parser and the builder.
constexpr uint16_t kWrittenVersion = 3;

// Indexed by FennickList, so the order must follow that enum; 0 marks a list without default
// names.
constexpr int kDefaultNameLists[kFennickListCount] = {20600, 24500, 0, 0, 23100, 0};
constexpr uint32_t kDefaultTitleId = 1008;
constexpr uint32_t kDefaultInstructionsId = 1009;
constexpr uint32_t kLookingForSettingsId = 1010;

bool HasMarker(const char* at, const char* marker) { return std::memcmp(at, marker, kMarkerLength) == 0; }

// A short read near the end of the file counts as no marker, so callers need not compare offsets
// with the file length.
bool MarkerAt(const platform::File& file, uint64_t offset, const char* marker) {
    char bytes[kMarkerLength];
    return file.ReadAt(offset, bytes, kMarkerLength) == kMarkerLength && HasMarker(bytes, marker);
}

// Reads fields of a block, never at or past its limit; the first read that would cross it makes
// the reader fail, and it stays failed.
class BlockReader {
public:
    // Reading starts just behind the start marker, so limit must be at least 4; a smaller one
    // would wrap the unsigned subtraction in Take.
    BlockReader(std::string_view bytes, size_t limit) : bytes_(bytes), limit_(limit) {}

    bool Ok() const { return ok_; }

    // High byte first: bytes 01 02 give 258. A failed read also gives 0, so Ok() has to be asked
    // before a 0 is believed.
    uint16_t U16() {
        if (!Take(2)) return 0;
        return static_cast<uint16_t>(Byte(at_ - 2) << 8 | Byte(at_ - 1));
    }
    std::string ShortString() {
        if (!Take(1)) return {};
        const size_t length = Byte(at_ - 1);
        if (!Take(length)) return {};
        return std::string(bytes_.substr(at_ - length, length));
    }

private:
    uint8_t Byte(size_t i) const { return static_cast<uint8_t>(bytes_[i]); }
    // Compares n with what is left instead of adding first. With a limit of 4092 and at_ at 4090,
    // n = 2 is accepted and n = 3 refused with at_ unmoved.
    bool Take(size_t n) {
        if (!ok_ || n > limit_ - at_) return ok_ = false;
        at_ += n;
        return true;
    }

    std::string_view bytes_;
    size_t limit_;
    size_t at_ = kMarkerLength;
    bool ok_ = true;
};

void PutU16(std::string& out, uint16_t value) {
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xFF);
}

// The length goes into one byte, so text must not exceed 255 bytes: 256 would be stored as length
// 0 and shift every later field. Callers cut or check beforehand.
void PutShortString(std::string& out, std::string_view text) {
    out += static_cast<char>(text.size());
    out += text;
}

bool IsBlockSize(uint32_t size) { return size == 4096 || size == 8192; }

}  // namespace

std::vector<std::string> DefaultFennickNames(int list) {
    std::vector<std::string> names;
    if (list < 0 || list >= kFennickListCount || kDefaultNameLists[list] == 0) return names;
    // String list indexes start at 1, and the first missing entry ends the list.
    for (int64_t index = 1;; ++index) {
        std::optional<std::string_view> name = platform::LoadListString(kDefaultNameLists[list], index);
        if (!name) break;
        names.emplace_back(*name);
    }
    return names;
}

FennickSettings DefaultFennickSettings() {
    FennickSettings settings;
    for (int list = 0; list < kFennickListCount; ++list) {
        settings.names[list] = DefaultFennickNames(list);
        settings.allowCustom[list] = 1;
    }
    settings.title = std::string(platform::LoadString(kDefaultTitleId).value_or(""));
    settings.instructions = std::string(platform::LoadString(kDefaultInstructionsId).value_or(""));
    return settings;
}

std::optional<FennickBlockLocation> FindSettingsBlock(const std::string& path) {
    std::unique_ptr<IStatusWindow> status =
        ShowStatusWindow(platform::LoadString(kLookingForSettingsId).value_or(""));
    try {
        platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
        std::unique_ptr<char[]> window(new char[kScanWindow]);
        uint64_t start = 0;
        for (;;) {
            const size_t got = file.ReadAt(start, window.get(), kScanWindow);
            if (got < kMarkerLength) return std::nullopt;
            const char* from = window.get();
            const char* end = window.get() + got;
            while (const void* hit = memmem(from, end - from, kStartMarker, kMarkerLength)) {
                const uint64_t at = start + (static_cast<const char*>(hit) - window.get());
                // The end marker is read from the file, since it may lie beyond the window. A hit
                // at offset 100 is tested at 4192 for the smaller size, then at 8288 for the
                // larger.
                if (MarkerAt(file, at + 4096 - kMarkerLength, kEndMarker)) return FennickBlockLocation{at, 4096};
                if (MarkerAt(file, at + 8192 - kMarkerLength, kEndMarker)) return FennickBlockLocation{at, 8192};
                // Moves on by one byte only, so a rejected start marker cannot hide a real one
                // close behind it.
                from = static_cast<const char*>(hit) + 1;
            }
            // A partly filled window means the file has ended. After a full one the next start is
            // 8189 bytes further on.
            if (got < kScanWindow) return std::nullopt;
            // The next window repeats the last three bytes, so that a marker that starts in them
            // and ends in the next window is seen once, and one wholly inside this window is not
            // seen twice.
            start += got - (kMarkerLength - 1);
        }
    } catch (const platform::FileException&) {
        return std::nullopt;
    }
}

bool ParseSettingsBlock(std::string_view block, FennickSettings& settings) {
    // Defaults go in before any check, so each false return below leaves settings complete without
    // further work.
    settings = DefaultFennickSettings();
    if (block.size() < 2 * kMarkerLength || !HasMarker(block.data(), kStartMarker)) return false;
    // The size check above guarantees a limit of at least 4. The end marker is only kept out of
    // reach here, not compared.
    BlockReader reader(block, block.size() - kMarkerLength);
    uint16_t version = reader.U16();
    if (!reader.Ok() || version == 0) return false;
    if (version > kWrittenVersion) version = kWrittenVersion;

    // Fields gather in a separate object, so a block that fails halfway leaves none of its values
    // in settings. The flags start at 1 for the list a version 1 block lacks.
    FennickSettings read;
    read.allowCustom.fill(1);
    const int lists = version == 1 ? kFennickListCount - 1 : kFennickListCount;
    for (int list = 0; list < lists; ++list) {
        read.allowCustom[list] = reader.U16();
        const uint16_t count = reader.U16();
        // Testing Ok() here stops at the first failed read; otherwise a damaged count of 65535
        // would append empty names to the end.
        for (uint16_t i = 0; i < count && reader.Ok(); ++i) {
            const std::string name = reader.ShortString();
            read.names[list].emplace_back(platform::CutAtCharBoundary(name, kFennickNameLimit));
        }
        if (!reader.Ok()) return false;
    }
    if (version >= 3) {
        read.title = reader.ShortString();
        read.instructions = reader.ShortString();
        read.prefix = reader.ShortString();
        if (!reader.Ok()) return false;
    } else {
        read.title = settings.title;
        read.instructions = settings.instructions;
    }
    settings = std::move(read);
    return true;
}

bool ReadSettingsBlock(const std::string& path, const FennickBlockLocation& at,
                       FennickSettings& settings) {
    std::string block;
    try {
        // An unsupported size takes the same path as a file error, before anything is allocated
        // from it.
        if (!IsBlockSize(at.size)) throw platform::FileException(platform::FileError::Other, 0, path);
        const platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
        block.resize(at.size);
        // Shrinks the buffer to the bytes actually read, so a truncated file shows up as a size
        // mismatch below.
        block.resize(file.ReadAt(at.offset, block.data(), block.size()));
    } catch (const platform::FileException&) {
        block.clear();
    }
    if (block.size() != at.size) {
        settings = DefaultFennickSettings();
        return false;
    }
    return ParseSettingsBlock(block, settings);
}

bool BuildSettingsBlock(const FennickSettings& settings, uint32_t size, std::string& block) {
    if (!IsBlockSize(size)) return false;
    std::string out(kStartMarker, kMarkerLength);
    PutU16(out, kWrittenVersion);
    for (int list = 0; list < kFennickListCount; ++list) {
        const std::vector<std::string>& names = settings.names[list];
        // The count field has 16 bits; a larger number would be stored truncated and the reader
        // would lose its place.
        if (names.size() > UINT16_MAX) return false;
        PutU16(out, settings.allowCustom[list] != 0 ? 1 : 0);
        PutU16(out, static_cast<uint16_t>(names.size()));
        for (const std::string& name : names) {
            PutShortString(out, platform::CutAtCharBoundary(name, kFennickNameLimit));
        }
        // Stops early so that an oversized list is not followed by more; the exact limit, which
        // leaves room for the end marker, is checked after the texts.
        if (out.size() > size) return false;
    }
    for (const std::string* text : {&settings.title, &settings.instructions, &settings.prefix}) {
        // An overlong text is refused, whereas an overlong name is shortened.
        if (text->size() > kFennickTextLimit) return false;
        PutShortString(out, *text);
    }
    // For 4096 bytes the content may reach 4092, marker and version included; exactly 4092 fits
    // and gets no zero padding.
    if (out.size() > size - kMarkerLength) return false;
    out.resize(size - kMarkerLength, '\0');
    out.append(kEndMarker, kMarkerLength);
    block = std::move(out);
    return true;
}

FennickWrite WriteSettingsBlock(const std::string& path, const FennickBlockLocation& at,
                                const FennickSettings& settings) {
    std::string block;
    // Building comes before opening, so settings that do not fit never cause the file to be opened
    // for writing. An unsupported at.size also ends here.
    if (!BuildSettingsBlock(settings, at.size, block)) return FennickWrite::DoesNotFit;
    try {
        platform::File file = platform::File::Open(path, platform::OpenMode::ReadWrite);
        // The block must still be where the scan saw it: another program (or a rebuilt reporter)
        // may have replaced the file since, and writing B bytes elsewhere would break it.
        if (!MarkerAt(file, at.offset, kStartMarker) ||
            !MarkerAt(file, at.offset + at.size - kMarkerLength, kEndMarker)) {
            return FennickWrite::Failed;
        }
        file.WriteAt(at.offset, block.data(), block.size());
        file.Sync();
        // The buffer starts zeroed and both the length and the content are compared, so a short
        // read-back counts as a failure too.
        std::string back(block.size(), '\0');
        if (file.ReadAt(at.offset, back.data(), back.size()) != back.size() || back != block) {
            return FennickWrite::Failed;
        }
    } catch (const platform::FileException&) {
        return FennickWrite::Failed;
    }
    return FennickWrite::Written;
}
