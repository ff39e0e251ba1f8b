// ClipboardFormats: the program's own clipboard formats. A format is registered by name and
// known by the number registration gives; on the clipboard it travels as a MIME type of our own,
// so another running instance of the program (and only it) can take it back:
//
//   "CF_KORRIN"  ->  "application/x-korrin"
//   any other name N  ->  "application/x-korrin-" followed by N in lower case, every byte that
//                         is not a letter, digit, '.', '+' or '-' written as '-' (so names
//                         that differ only there share a type)
//
//   const uint32_t format = platform::ClipboardFormats::Register("CF_KORRIN");
//   if (!platform::ClipboardFormats::Put(format, bytes)) ... "Cannot write to clipboard."
//   std::optional<std::string> back = platform::ClipboardFormats::Take(format);
//
// The bytes are carried exactly as given: any byte value, NUL and 0xFF included, and any length.
// Putting replaces everything on the clipboard, as emptying it before writing does.
//
// Numbers start at 0xC000, as registered formats' numbers do, and stay the same for the same
// name (ASCII case ignored) for the life of the process. Registration is thread-safe; putting
// and taking need a QGuiApplication and the GUI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace platform {

inline constexpr std::string_view kKorrinClipboardFormat = "CF_KORRIN";

class ClipboardFormats {
public:
    static constexpr uint32_t kFirstFormat = 0xC000;

    // The number of format name; 0 for an empty name.
    static uint32_t Register(std::string_view name);
    // The name a number was registered under; empty for a number never given.
    static std::string NameOf(uint32_t format);
    // The MIME type of a registered format; empty for a number never given.
    static QString MimeTypeOf(uint32_t format);

    // Replaces the clipboard's contents by bytes in format. False when format was never given
    // or there is no clipboard (no QGuiApplication).
    static bool Put(uint32_t format, std::string_view bytes);
    // Whether the clipboard holds format.
    static bool IsAvailable(uint32_t format);
    // The bytes of format on the clipboard; nothing when it holds none.
    static std::optional<std::string> Take(uint32_t format);
};

}  // namespace platform
