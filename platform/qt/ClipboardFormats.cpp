/*
 * Keeps one process-wide list of format names, derives a MIME type from a format's number through
 * that list, and moves bytes under that type through Qt's clipboard. Put, IsAvailable and Take
 * start from MimeTypeOf, so a number that Register never gave ends as an empty type and fails
 * there. The list's mutex is held while names are searched, added or copied, and is released
 * before the clipboard is touched.
 */
#include "platform/qt/ClipboardFormats.h"

#include <mutex>
#include <vector>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

namespace {

struct Registry {
    std::mutex mutex;
    // Names are only appended: removing or reordering one would change the numbers already handed
    // out.
    std::vector<std::string> names;  // format kFirstFormat + i is names[i]
};

// Built on the first call, so registering during another static's initialization finds it ready.
Registry& Formats() {
    static Registry registry;
    return registry;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

QString MimeTypeOfName(std::string_view name) {
    if (SameNameNoCase(name, kKorrinClipboardFormat)) {
        return QStringLiteral("application/x-korrin");
    }
    std::string type = "application/x-korrin-";
    // "My Fmt_1" ends in "my-fmt-1"; a character of two UTF-8 bytes becomes two dashes.
    for (char c : name) {
        const char lower = LowerAscii(c);
        const bool kept = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') ||
                          lower == '.' || lower == '+' || lower == '-';
        type += kept ? lower : '-';
    }
    return QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size()));
}

QClipboard* Clipboard() {
    // The cast gives null both for no application and for a plain QCoreApplication.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
               ? QGuiApplication::clipboard()
               : nullptr;
}

}  // namespace

uint32_t ClipboardFormats::Register(std::string_view name) {
    if (name.empty()) return 0;
    Registry& registry = Formats();
    // Search and append share one lock, so two threads registering the same new name get one
    // number.
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (size_t i = 0; i < registry.names.size(); ++i) {
        if (SameNameNoCase(registry.names[i], name)) {
            return kFirstFormat + static_cast<uint32_t>(i);
        }
    }
    registry.names.emplace_back(name);
    return kFirstFormat + static_cast<uint32_t>(registry.names.size() - 1);
}

std::string ClipboardFormats::NameOf(uint32_t format) {
    Registry& registry = Formats();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // With two names, 0xC000 and 0xC001 pass and 0xC002 gives an empty string.
    if (format < kFirstFormat || format - kFirstFormat >= registry.names.size()) return {};
    return registry.names[format - kFirstFormat];
}

QString ClipboardFormats::MimeTypeOf(uint32_t format) {
    const std::string name = NameOf(format);
    return name.empty() ? QString() : MimeTypeOfName(name);
}

bool ClipboardFormats::Put(uint32_t format, std::string_view bytes) {
    const QString type = MimeTypeOf(format);
    QClipboard* clipboard = Clipboard();
    if (type.isEmpty() || clipboard == nullptr) return false;
    auto* data = new QMimeData;
    data->setData(type, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    clipboard->setMimeData(data);  // the clipboard owns it now
    return true;
}

bool ClipboardFormats::IsAvailable(uint32_t format) {
    const QString type = MimeTypeOf(format);
    QClipboard* clipboard = Clipboard();
    if (type.isEmpty() || clipboard == nullptr) return false;
    const QMimeData* data = clipboard->mimeData();
    return data != nullptr && data->hasFormat(type);
}

std::optional<std::string> ClipboardFormats::Take(uint32_t format) {
    if (!IsAvailable(format)) return std::nullopt;
    const QByteArray bytes = Clipboard()->mimeData()->data(MimeTypeOf(format));
    // Pointer and size are both passed, because a conversion from the pointer alone would stop at
    // the first NUL.
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace platform
