#include "platform/qt/QtDeviceContext.h"

#include <algorithm>
#include <limits>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QString>

#include "platform/qt/QtText.h"

namespace platform {

namespace {

constexpr int32_t kMinPoints = 1;
constexpr int32_t kMaxPoints = 800;  // Qt's metrics overflow not far above 16000 units

// Qt wants a rectangle to lay text out in; the wrapped text's height is what it reports back, so
// the rectangle is made tall enough never to limit it.
constexpr int kUnlimitedHeight = std::numeric_limits<int>::max() / 4;
// How far right a wrapped text may reach past its rectangle: far beyond any page, yet small
// enough to stay an int once a painter's transform has scaled it.
constexpr int kClipReach = 1 << 22;

std::unique_ptr<QImage> MakeMeasuringImage() {
    auto image = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(QtDeviceContext::kTwipsPerInch / 0.0254);
    image->setDotsPerMeterX(dotsPerMeter);
    image->setDotsPerMeterY(dotsPerMeter);
    image->fill(Qt::white);
    return image;
}

QColor ToQColor(DeviceColor color) { return QColor(color.red, color.green, color.blue); }

QPen LinePen(int32_t width = 1, DeviceColor color = {}) {
    QPen pen(ToQColor(color));
    pen.setWidth(std::max<int32_t>(1, width));  // device units: twips
    pen.setCosmetic(false);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

constexpr int kWrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// A stored text as Qt is given it: converted, each CR LF and lone CR turned into the LF that Qt
// breaks lines at.
QString ToDeviceText(std::string_view text) {
    QString converted = ToQString(text);
    converted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    converted.replace(QChar(u'\r'), QChar(u'\n'));
    return converted;
}

}  // namespace

QtDeviceContext::QtDeviceContext()
    : ownImage_(MakeMeasuringImage()),
      device_(ownImage_.get()),
      painter_(nullptr),
      metrics_(qfont_, device_) {
    ApplyFont({kDefaultFace, 10, false, false});
}

QtDeviceContext::QtDeviceContext(QPainter& painter)
    : device_(painter.device()), painter_(&painter), metrics_(qfont_, device_) {
    painter_->setPen(LinePen());
    ApplyFont({kDefaultFace, 10, false, false});
}

QtDeviceContext::~QtDeviceContext() = default;

void QtDeviceContext::ApplyFont(const DeviceFont& font) {
    font_ = font;
    QFont qfont(QString::fromUtf8(font.face.data(), static_cast<qsizetype>(font.face.size())));
    qfont.setPixelSize(std::clamp(font.points, kMinPoints, kMaxPoints) * kTwipsPerPoint);
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    // Hinting fits glyphs to a device's pixels; at 1440 units to the inch it would only make a
    // text measured on the image differ from the same text drawn into a PDF.
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont_ = qfont;
    metrics_ = QFontMetrics(qfont_, device_);
    if (painter_ != nullptr) painter_->setFont(qfont_);
}

DeviceFont QtDeviceContext::SelectFont(const DeviceFont& font) {
    DeviceFont previous = font_;
    ApplyFont(font);
    return previous;
}

FontMetrics QtDeviceContext::GetFontMetrics() const {
    FontMetrics metrics;
    metrics.ascent = std::max(0, metrics_.ascent());
    metrics.descent = std::max(0, metrics_.descent());
    metrics.internalLeading =
        std::max(0, metrics.ascent + metrics.descent - qfont_.pixelSize());
    metrics.externalLeading = std::max(0, metrics_.leading());
    return metrics;
}

int32_t QtDeviceContext::GetTextWidth(std::string_view text) const {
    if (text.empty()) return 0;
    return metrics_.horizontalAdvance(ToDeviceText(text));
}

int32_t QtDeviceContext::GetWrappedTextHeight(std::string_view text, int32_t width) const {
    if (text.empty()) return 0;
    const QRect available(0, 0, std::max(0, width), kUnlimitedHeight);
    return metrics_.boundingRect(available, kWrapFlags, ToDeviceText(text)).height();
}

void QtDeviceContext::DrawText(DevicePoint baseline, std::string_view text) {
    if (painter_ == nullptr || text.empty()) return;
    painter_->setPen(LinePen());  // text is black whatever pen the lines use
    painter_->drawText(QPoint(baseline.x, baseline.y), ToDeviceText(text));
}

void QtDeviceContext::DrawWrappedText(const DeviceRect& rect, std::string_view text) {
    if (painter_ == nullptr || text.empty()) return;
    const int width = std::max(0, rect.right - rect.left);
    const int height = std::max(0, rect.bottom - rect.top);
    // Only the bottom edge cuts: a word wider than the rectangle stands whole, as measured.
    painter_->save();
    painter_->setPen(LinePen());
    painter_->setClipRect(QRect(rect.left, rect.top, std::max(width, kClipReach), height),
                          Qt::IntersectClip);
    painter_->drawText(QRect(rect.left, rect.top, width, height), kWrapFlags | Qt::TextDontClip,
                       ToDeviceText(text));
    painter_->restore();
}

void QtDeviceContext::DrawLine(DevicePoint from, DevicePoint to) {
    if (painter_ == nullptr) return;
    painter_->setPen(LinePen(penWidth_, penColor_));
    painter_->drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
}

void QtDeviceContext::SetPen(int32_t width, DeviceColor color) {
    penWidth_ = std::max<int32_t>(1, width);
    penColor_ = color;
}

void QtDeviceContext::DrawRectangle(const DeviceRect& rect, DeviceColor fill, bool border) {
    if (painter_ == nullptr) return;
    const QRect area(rect.left, rect.top, std::max(0, rect.right - rect.left),
                     std::max(0, rect.bottom - rect.top));
    painter_->fillRect(area, ToQColor(fill));
    if (border) {
        painter_->setPen(LinePen());
        painter_->drawLine(area.topLeft(), QPoint(rect.right, rect.top));
        painter_->drawLine(QPoint(rect.right, rect.top), QPoint(rect.right, rect.bottom));
        painter_->drawLine(QPoint(rect.right, rect.bottom), QPoint(rect.left, rect.bottom));
        painter_->drawLine(QPoint(rect.left, rect.bottom), area.topLeft());
    }
}

}  // namespace platform
