// QtDeviceContext is the CDeviceContext of the desktop: report pages measured and drawn with Qt,
// on the screen, a printer or a PDF file.
//
//   QPdfWriter pdf(path);
//   pdf.setResolution(QtDeviceContext::kTwipsPerInch);   // one device unit is one twip
//   pdf.setPageSize(QPageSize(QPageSize::Letter));
//   pdf.setPageMargins(QMarginsF(0, 0, 0, 0));           // 12240 x 15840 twips
//   QPainter painter(&pdf);
//   platform::QtDeviceContext dc(painter);
//   for (size_t i = 0; i < items.Count(); ++i) items[i].Draw(dc, state, origin);
//
//   platform::QtDeviceContext measuring;                 // lays out without a page
//
// Units. The device's coordinates are taken as twips, as the interface has them: the drawing
// form is made over a painter whose device runs at 1440 units to the inch (a QPdfWriter or a
// QImage at that resolution, or a painter scaled to it); the measuring form brings a 1440 dpi
// image of its own. Fonts are sized in device units (20 to the point), never in points, so that
// a text measures the same on every such device whatever resolution it reports.
//
// Metrics. Ascent and descent are Qt's; the internal leading is the part of ascent + descent
// above the font's size (never below 0), the external leading Qt's leading (never below 0).
// Wrapped text breaks as Qt's word wrap breaks it; CR, LF and CR LF each break a line, in
// measuring and drawing alike.
//
// Texts are stored bytes, converted by ToQString (QtText.h): UTF-8, or an older file's
// Windows-1252.
//
// Qt's fonts need a QGuiApplication: make the context only while one exists. The context is used
// on the GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <QFont>
#include <QFontMetrics>

#include "platform/DeviceContext.h"

class QImage;
class QPaintDevice;
class QPainter;

namespace platform {

class QtDeviceContext : public CDeviceContext {
public:
    static constexpr int kTwipsPerInch = 1440;
    static constexpr int kTwipsPerPoint = 20;
    // Every context starts in this face at 10 points, plain.
    static constexpr const char* kDefaultFace = "DejaVu Sans";

    // A context that measures only: over a small image of its own at 1440 dpi. Its drawing calls
    // draw nothing.
    QtDeviceContext();
    // A context that draws with painter, which must stay active on its device while the context
    // is used. The context sets the painter's font and pen as it goes, and leaves them so.
    explicit QtDeviceContext(QPainter& painter);
    ~QtDeviceContext() override;

    QtDeviceContext(const QtDeviceContext&) = delete;
    QtDeviceContext& operator=(const QtDeviceContext&) = delete;

    // ---- CDeviceContext -------------------------------------------------------------------------

    // The size is taken between 1 and 800 points: Qt's font metrics overflow not far above that.
    DeviceFont SelectFont(const DeviceFont& font) override;
    FontMetrics GetFontMetrics() const override;
    int32_t GetTextWidth(std::string_view text) const override;
    int32_t GetWrappedTextHeight(std::string_view text, int32_t width) const override;
    void DrawText(DevicePoint baseline, std::string_view text) override;
    void DrawWrappedText(const DeviceRect& rect, std::string_view text) override;
    void DrawLine(DevicePoint from, DevicePoint to) override;
    void SetPen(int32_t width, DeviceColor color) override;
    void DrawRectangle(const DeviceRect& rect, DeviceColor fill, bool border) override;

    // ---- Qt's side ------------------------------------------------------------------------------

    // The Qt font the current font was made into.
    const QFont& CurrentQFont() const { return qfont_; }

private:
    void ApplyFont(const DeviceFont& font);

    std::unique_ptr<QImage> ownImage_;  // the measuring form's device
    QPaintDevice* device_;              // what metrics are taken for
    QPainter* painter_;                 // null in the measuring form
    DeviceFont font_;
    int32_t penWidth_ = 1;
    DeviceColor penColor_;
    QFont qfont_;
    QFontMetrics metrics_;
};

}  // namespace platform
