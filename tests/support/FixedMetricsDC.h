// FixedMetricsDC: a device context with metrics simple enough to compute by hand, which records
// what is drawn on it (texts, lines with their pen, rectangles) instead of drawing.
//
// Every font measures the same: ascent 160, descent 40, internal leading 40, no external
// leading, so a report's line height (ascent + descent + internal leading) is 240, as
// fakes::FakeLayoutSink has it. Every byte of a text is 100 twips wide (the fake sink counts
// bytes too). Wrapped text breaks at each CR, LF or CR LF, and greedily at blanks: a line takes
// words while they fit in the width, and a word wider than the width stands alone on its line.
// Each wrapped line is ascent + descent (200) high.
//
//   FixedMetricsDC dc;
//   item.Draw(dc, state, {0, 0});
//   ASSERT_EQ(dc.calls.size(), 1u);
//   EXPECT_EQ(dc.calls[0].at, (platform::DevicePoint{0, 200}));
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DeviceContext.h"

class FixedMetricsDC : public platform::CDeviceContext {
public:
    static constexpr int32_t kCharWidth = 100;
    static constexpr int32_t kAscent = 160;
    static constexpr int32_t kDescent = 40;
    static constexpr int32_t kInternalLeading = 40;
    static constexpr int32_t kWrappedLineHeight = kAscent + kDescent;

    // One drawing, with the font current when it was made.
    struct DrawCall {
        enum class Kind { kText, kWrappedText, kLine, kRectangle };

        Kind kind = Kind::kText;
        platform::DeviceFont font;
        std::string text;            // kText, kWrappedText
        platform::DevicePoint at;    // kText: the baseline's left end; kLine: the start
        platform::DevicePoint to;    // kLine: the end
        platform::DeviceRect rect;   // kWrappedText, kRectangle
        int32_t penWidth = 0;        // kLine: the pen it was drawn with
        platform::DeviceColor color; // kLine: the pen's colour; kRectangle: the fill
        bool border = false;         // kRectangle
    };

    platform::DeviceFont SelectFont(const platform::DeviceFont& selected) override {
        platform::DeviceFont previous = font;
        font = selected;
        ++fontSelections;
        return previous;
    }
    platform::FontMetrics GetFontMetrics() const override {
        return {kAscent, kDescent, kInternalLeading, 0};
    }
    int32_t GetTextWidth(std::string_view text) const override {
        return static_cast<int32_t>(text.size()) * kCharWidth;
    }
    int32_t GetWrappedTextHeight(std::string_view text, int32_t width) const override {
        return WrappedLineCount(text, width) * kWrappedLineHeight;
    }

    void DrawText(platform::DevicePoint baseline, std::string_view text) override {
        DrawCall call;
        call.kind = DrawCall::Kind::kText;
        call.font = font;
        call.text = text;
        call.at = baseline;
        calls.push_back(std::move(call));
    }
    void DrawWrappedText(const platform::DeviceRect& rect, std::string_view text) override {
        DrawCall call;
        call.kind = DrawCall::Kind::kWrappedText;
        call.font = font;
        call.text = text;
        call.rect = rect;
        calls.push_back(std::move(call));
    }
    void DrawLine(platform::DevicePoint from, platform::DevicePoint to) override {
        DrawCall call;
        call.kind = DrawCall::Kind::kLine;
        call.font = font;
        call.at = from;
        call.to = to;
        call.penWidth = penWidth;
        call.color = penColor;
        calls.push_back(std::move(call));
    }
    void SetPen(int32_t width, platform::DeviceColor color) override {
        penWidth = width < 1 ? 1 : width;
        penColor = color;
    }
    void DrawRectangle(const platform::DeviceRect& rect, platform::DeviceColor fill,
                       bool border) override {
        DrawCall call;
        call.kind = DrawCall::Kind::kRectangle;
        call.font = font;
        call.rect = rect;
        call.color = fill;
        call.border = border;
        calls.push_back(std::move(call));
    }

    // The lines text wraps into at width; 0 for the empty text.
    static int32_t WrappedLineCount(std::string_view text, int32_t width) {
        if (text.empty()) return 0;
        const size_t fit = width > 0 ? static_cast<size_t>(width / kCharWidth) : 0;
        int32_t lines = 0;
        size_t at = 0;
        while (true) {
            size_t end = text.find_first_of("\r\n", at);
            const std::string_view paragraph =
                text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            lines += ParagraphLineCount(paragraph, fit);
            if (end == std::string_view::npos) break;
            at = end + 1;
            if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
        }
        return lines;
    }

    // The current font; the default one until a font is selected.
    platform::DeviceFont font{"Fixed", 10, false, false};
    int fontSelections = 0;
    // The pen of DrawLine: one twip, black, until SetPen.
    int32_t penWidth = 1;
    platform::DeviceColor penColor;
    std::vector<DrawCall> calls;

private:
    // Lines of one paragraph (no line breaks in it) at fit characters a line; an empty one is a
    // line of its own.
    static int32_t ParagraphLineCount(std::string_view paragraph, size_t fit) {
        int32_t lines = 1;
        size_t used = 0;  // characters on the current line
        bool first = true;
        size_t at = 0;
        while (true) {
            size_t end = paragraph.find(' ', at);
            const size_t word =
                (end == std::string_view::npos ? paragraph.size() : end) - at;
            if (first) {
                used = word;
                first = false;
            } else if (used + 1 + word <= fit) {
                used += 1 + word;
            } else {
                ++lines;
                used = word;
            }
            if (end == std::string_view::npos) break;
            at = end + 1;
        }
        return lines;
    }
};
