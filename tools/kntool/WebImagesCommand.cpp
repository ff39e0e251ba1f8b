// kntool web-images DIR: writes the gateway's button, tab and row-mark images into DIR, one GIF
// each, at the sizes the pages show them.
//
// The images are plain: a face, a border and a label in a small block font. They are written by
// hand as GIF89a (no image library), with an uncompressed LZW stream: every pixel is its own
// code, and a clear code every 100 pixels keeps the code width at 8 bits, so any decoder reads
// them. The files are committed under web/htdocs/knweb/images/; this command makes them again.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/kntool/Commands.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Palette indexes of every image.
enum : uint8_t { kFace = 0, kInk = 1, kBorder = 2, kLight = 3 };

struct Style {
    Rgb face, ink, border, light;
};

const Style kEnabled = {{0xCC, 0xCC, 0xFF}, {0x00, 0x00, 0x33}, {0x33, 0x33, 0x66}, {0xFF, 0xFF, 0xFF}};
const Style kDisabled = {{0xE4, 0xE4, 0xE4}, {0x99, 0x99, 0x99}, {0xAA, 0xAA, 0xAA}, {0xF4, 0xF4, 0xF4}};
const Style kTabSelected = {{0x99, 0x99, 0xCC}, {0xFF, 0xFF, 0xFF}, {0x33, 0x33, 0x66}, {0xCC, 0xCC, 0xFF}};
const Style kTabOther = {{0x66, 0x66, 0x99}, {0xDD, 0xDD, 0xEE}, {0x33, 0x33, 0x66}, {0x88, 0x88, 0xBB}};

// A 3 x 5 block font: five rows of three pixels per character, '#' set, rows apart by a blank.
const char* Glyph(char c) {
    switch (c) {
        case 'A': return ".#. #.# ### #.# #.#";
        case 'B': return "##. #.# ##. #.# ##.";
        case 'C': return ".## #.. #.. #.. .##";
        case 'D': return "##. #.# #.# #.# ##.";
        case 'E': return "### #.. ##. #.. ###";
        case 'F': return "### #.. ##. #.. #..";
        case 'G': return ".## #.. #.# #.# .##";
        case 'H': return "#.# #.# ### #.# #.#";
        case 'I': return "### .#. .#. .#. ###";
        case 'J': return "..# ..# ..# #.# .#.";
        case 'K': return "#.# #.# ##. #.# #.#";
        case 'L': return "#.. #.. #.. #.. ###";
        case 'M': return "#.# ### ### #.# #.#";
        case 'N': return "##. #.# #.# #.# #.#";
        case 'O': return ".#. #.# #.# #.# .#.";
        case 'P': return "##. #.# ##. #.. #..";
        case 'Q': return ".#. #.# #.# ##. .##";
        case 'R': return "##. #.# ##. #.# #.#";
        case 'S': return ".## #.. .#. ..# ##.";
        case 'T': return "### .#. .#. .#. .#.";
        case 'U': return "#.# #.# #.# #.# ###";
        case 'V': return "#.# #.# #.# #.# .#.";
        case 'W': return "#.# #.# ### ### #.#";
        case 'X': return "#.# #.# .#. #.# #.#";
        case 'Y': return "#.# #.# .#. .#. .#.";
        case 'Z': return "### ..# .#. #.. ###";
        case '+': return "... .#. ### .#. ...";
        case '-': return "... ... ### ... ...";
        default: return "... ... ... ... ...";
    }
}

class Canvas {
public:
    Canvas(int width, int height, const Style& style)
        : width_(width), height_(height), style_(style), pixels_(size_t(width) * height, kFace) {}

    void Set(int x, int y, uint8_t index) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[size_t(y) * width_ + x] = index;
    }
    void Fill(int x0, int y0, int x1, int y1, uint8_t index) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, index);
    }
    // A raised button: light top and left edges, dark bottom and right edges.
    void Bevel() {
        Fill(0, 0, width_, 1, kLight);
        Fill(0, 0, 1, height_, kLight);
        Fill(0, height_ - 1, width_, height_, kBorder);
        Fill(width_ - 1, 0, width_, height_, kBorder);
    }
    // The label centred, each font pixel drawn scale x scale; a label too wide for the scale is
    // drawn smaller, and one too wide at 1 is cut at the right edge.
    void Label(const std::string& text) {
        int scale = height_ >= 16 ? 2 : 1;
        // Characters stand one pixel apart whatever the scale.
        auto widthAt = [&](int s) { return int(text.size()) * (3 * s + 1) - 1; };
        while (scale > 1 && widthAt(scale) > width_ - 4) --scale;
        const int x0 = (width_ - widthAt(scale)) / 2;
        const int y0 = (height_ - 5 * scale) / 2;
        for (size_t i = 0; i < text.size(); ++i) {
            const char* glyph = Glyph(text[i]);
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (glyph[row * 4 + col] == '#')
                        Fill(x0 + int(i) * (3 * scale + 1) + col * scale, y0 + row * scale,
                             x0 + int(i) * (3 * scale + 1) + (col + 1) * scale,
                             y0 + (row + 1) * scale, kInk);
        }
    }

    std::vector<uint8_t> Gif() const {
        std::vector<uint8_t> out;
        auto put16 = [&](int v) {
            out.push_back(uint8_t(v & 0xFF));
            out.push_back(uint8_t(v >> 8));
        };
        const char* signature = "GIF89a";
        out.insert(out.end(), signature, signature + 6);
        put16(width_);
        put16(height_);
        out.push_back(0xF1);  // global colour table of 4 entries, 8-bit colour resolution
        out.push_back(kFace);
        out.push_back(0);
        for (const Rgb& c : {style_.face, style_.ink, style_.border, style_.light}) {
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
        out.push_back(0x2C);  // image descriptor
        put16(0);
        put16(0);
        put16(width_);
        put16(height_);
        out.push_back(0);

        // LZW with a minimum code size of 7: codes are 8 bits wide as long as the table never
        // reaches 256 entries, which a clear code (128) every 100 pixels ensures.
        const uint8_t kClear = 128, kEnd = 129;
        std::vector<uint8_t> codes;
        for (size_t i = 0; i < pixels_.size(); ++i) {
            if (i % 100 == 0) codes.push_back(kClear);
            codes.push_back(pixels_[i]);
        }
        codes.push_back(kEnd);
        out.push_back(7);
        for (size_t at = 0; at < codes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, codes.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), codes.begin() + at, codes.begin() + at + n);
        }
        out.push_back(0);
        out.push_back(0x3B);
        return out;
    }

private:
    int width_;
    int height_;
    Style style_;
    std::vector<uint8_t> pixels_;
};

struct Image {
    std::string name;
    std::vector<uint8_t> bytes;
};

Image Button(const std::string& name, int width, int height, const std::string& label,
             const Style& style) {
    Canvas c(width, height, style);
    c.Bevel();
    c.Label(label);
    return {name, c.Gif()};
}

// A 16 x 16 row mark: a coloured square with a letter, or nothing for the blank mark.
Image Mark(const std::string& name, Rgb colour, const std::string& letter) {
    Style style = {{0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, colour, colour};
    Canvas c(16, 16, style);
    if (!letter.empty()) {
        c.Fill(2, 2, 14, 14, kBorder);
        c.Label(letter);
    }
    return {name, c.Gif()};
}

std::vector<Image> AllImages() {
    std::vector<Image> images;
    auto pair = [&](const std::string& base, int w, int h, const std::string& label) {
        images.push_back(Button(base + "_e.gif", w, h, label, kEnabled));
        images.push_back(Button(base + "_d.gif", w, h, label, kDisabled));
    };
    // List and record buttons.
    pair("btn_view", 70, 22, "VIEW");
    pair("btn_add", 70, 22, "ADD");
    pair("btn_edit", 70, 22, "EDIT");
    pair("btn_delete", 70, 22, "DELETE");
    pair("btn_duplicate", 84, 18, "DUPLICATE");
    pair("btn_merge", 84, 18, "MERGE");
    pair("btn_find", 84, 18, "FIND");
    pair("btn_number", 84, 18, "NUMBER");
    pair("btn_renumber", 84, 18, "RENUMBER");
    pair("btn_runreport", 84, 22, "RUN REPORT");
    pair("btn_makeuser", 84, 18, "TO USER");
    pair("btn_makecustomer", 84, 18, "TO CUSTOMER");
    // Defect event buttons.
    pair("btn_assign", 84, 18, "ASSIGN");
    pair("btn_estimate", 84, 18, "ESTIMATE");
    pair("btn_fix", 84, 18, "FIX");
    pair("btn_verify", 84, 18, "VERIFY");
    pair("btn_close", 84, 18, "CLOSE");
    pair("btn_reopen", 84, 18, "REOPEN");
    pair("btn_release", 84, 18, "RELEASE");
    pair("btn_comment", 84, 18, "COMMENT");
    // Table buttons.
    pair("btn_defects", 69, 18, "DEFECTS");
    pair("btn_customers", 69, 18, "CUSTOMERS");
    pair("btn_users", 69, 18, "USERS");
    pair("btn_usergroups", 69, 18, "GROUPS");
    pair("btn_testconfigs", 69, 18, "CONFIGS");
    pair("btn_filters", 69, 18, "FILTERS");
    pair("btn_reports", 69, 18, "REPORTS");
    pair("btn_workbook", 69, 18, "WORKBOOK");
    // Single buttons.
    images.push_back(Button("btn_ok_e.gif", 70, 22, "OK", kEnabled));
    images.push_back(Button("btn_setcolumns_e.gif", 26, 18, "COL", kEnabled));
    images.push_back(Button("newsmallbtn.gif", 20, 18, "+", kEnabled));
    images.push_back(Button("removesmallbtn.gif", 20, 18, "-", kEnabled));
    {
        Style style = {{0xFF, 0xFF, 0xFF}, {0x00, 0x88, 0x00}, {0x00, 0x88, 0x00}, {0xFF, 0xFF, 0xFF}};
        Canvas c(13, 14, style);
        for (int x = 2; x < 11; ++x) {  // a right-pointing triangle: "run"
            const int half = (x - 2) * 6 / 9;
            c.Fill(x, 1 + half, x + 1, 13 - half, kInk);
        }
        images.push_back({"runreport.gif", c.Gif()});
    }
    // Tabs.
    const struct {
        const char* name;
        const char* label;
    } tabs[] = {{"detail", "DETAIL"}, {"history", "HISTORY"}, {"wrkrnd", "WORKAROUND"},
                {"notify", "NOTIFY"}, {"info", "INFO"},       {"mail", "MAIL"},
                {"cpu", "COMPUTER"},  {"periph", "DEVICES"},  {"notes", "NOTES"},
                {"stats", "STATS"},   {"addr", "ADDRESS"},    {"users", "USERS"},
                {"secur", "SECURITY"}, {"defsecur", "DEFECTS"}};
    for (const auto& tab : tabs) {
        images.push_back(Button(std::string("tab_") + tab.name + "sel.gif", 90, 20, tab.label,
                                kTabSelected));
        images.push_back(Button(std::string("tab_") + tab.name + "not.gif", 90, 20, tab.label,
                                kTabOther));
    }
    // Row marks.
    images.push_back(Mark("ind_newbug.gif", {0x00, 0x99, 0x00}, "N"));
    images.push_back(Mark("ind_changed.gif", {0xCC, 0x88, 0x00}, "C"));
    images.push_back(Mark("ind_closed.gif", {0x88, 0x88, 0x88}, "X"));
    images.push_back(Mark("ind_yourbug.gif", {0xCC, 0x00, 0x00}, "Y"));
    images.push_back(Mark("ind_blank.gif", {0xFF, 0xFF, 0xFF}, ""));
    return images;
}

}  // namespace

int RunWebImagesCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs("usage: kntool web-images DIR\n", stderr);
        return 2;
    }
    const std::string& dir = args[0];
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "kntool web-images: %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    for (const Image& image : AllImages()) {
        const std::string path = dir + "/" + image.name;
        FILE* file = std::fopen(path.c_str(), "wb");
        bool written =
            file != nullptr &&
            std::fwrite(image.bytes.data(), 1, image.bytes.size(), file) == image.bytes.size();
        if (file != nullptr && std::fclose(file) != 0) written = false;
        if (!written) {
            std::fprintf(stderr, "kntool web-images: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
