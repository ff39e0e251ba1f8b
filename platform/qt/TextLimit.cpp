#include "platform/qt/TextLimit.h"

#include <QValidator>

namespace platform {

namespace {

// The UTF-8 length of the character (one unit, or a surrogate pair) that ends before text[end].
struct CharBefore {
    int units;
    size_t bytes;
};

CharBefore CharEndingAt(const QString& text, int end) {
    const QChar last = text.at(end - 1);
    if (last.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate()) return {2, 4};
    if (last.isSurrogate()) return {1, 1};  // FromQString writes a lone one as "?"
    const char16_t unit = last.unicode();
    if (unit < 0x80) return {1, 1};
    if (unit < 0x800) return {1, 2};
    return {1, 3};
}

size_t Utf8Size(const QString& text) {
    size_t bytes = 0;
    for (int at = text.size(); at > 0;) {
        const CharBefore c = CharEndingAt(text, at);
        bytes += c.bytes;
        at -= c.units;
    }
    return bytes;
}

// Accepts every edit that keeps the text within the limit. An edit that does not is cut from the
// cursor back, one whole character at a time: the cursor stands after what was just typed or
// pasted, and the text before the edit was within the limit, so only new characters go.
class Utf8LimitValidator : public QValidator {
public:
    Utf8LimitValidator(size_t limit, QObject* parent) : QValidator(parent), limit_(limit) {}

    size_t Limit() const { return limit_; }

    State validate(QString& input, int& pos) const override {
        size_t bytes = Utf8Size(input);
        while (bytes > limit_ && pos > 0) {
            const CharBefore c = CharEndingAt(input, pos);
            input.remove(pos - c.units, c.units);
            pos -= c.units;
            bytes -= c.bytes;
        }
        return bytes <= limit_ ? Acceptable : Invalid;
    }

private:
    size_t limit_;
};

}  // namespace

void SetTextLimit(QLineEdit& edit, size_t bytes) {
    const QValidator* old = edit.validator();
    if (bytes == 0) {
        edit.setValidator(nullptr);
    } else {
        edit.setValidator(new Utf8LimitValidator(bytes, &edit));
        const QString text = edit.text();
        const QString cut = CutToTextLimit(text, bytes);
        if (cut.size() != text.size()) edit.setText(cut);
    }
    if (old != nullptr && old->parent() == &edit) delete old;
}

size_t TextLimit(const QLineEdit& edit) {
    const auto* validator = dynamic_cast<const Utf8LimitValidator*>(edit.validator());
    return validator != nullptr ? validator->Limit() : 0;
}

QString CutToTextLimit(const QString& text, size_t bytes) {
    size_t total = 0;
    int end = 0;
    while (end < text.size()) {
        const int units =
            (text.at(end).isHighSurrogate() && end + 1 < text.size() &&
             text.at(end + 1).isLowSurrogate())
                ? 2
                : 1;
        const size_t size = CharEndingAt(text, end + units).bytes;
        if (total + size > bytes) break;
        total += size;
        end += units;
    }
    return text.left(end);
}

}  // namespace platform
