// korrin_dlggen: compiles the dialog templates of resources/dialogs/ into the C++ source of the
// window layer's template table.
//
//   korrin_dlggen OUTPUT INPUT...
//
// Each INPUT describes one dialog in the format given in platform/qt/DialogTemplate.h. Any fault
// (an unknown line, kind or style word, a number out of range, a missing or repeated item, a
// control id given twice in one dialog, a control reaching outside its dialog, an entry for a
// control that is no box or comes later, a dialog id or name given twice) is reported as "INPUT:LINE: message" and ends the run with status 1 before OUTPUT is
// written, so the build stops rather than lay out a dialog nobody checked.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/qt/DialogTemplate.h"
#include "tools/strgen/CEscapes.h"

namespace {

struct Failure {
    int line;
    std::string message;
};

struct Control {
    int id = 0;
    platform::ControlKind kind{};
    uint32_t style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
    std::string className;  // custom:<Class>
    std::vector<std::string> items;
};

struct Dialog {
    std::string file;
    int line = 0;  // of its "dialog" line
    int id = 0;
    std::optional<std::string> caption;
    std::optional<std::string> name;
    uint32_t style = 0;
    bool hasStyle = false;
    int width = 0, height = 0;
    std::optional<std::string> fontFace;
    int fontPoints = 0;
    std::vector<Control> controls;
};

// The fields of a line: separated by runs of tabs, the last one (when limit is reached) taking
// the rest of the line as it stands.
std::vector<std::string> SplitFields(const std::string& line, size_t limit) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        if (fields.size() + 1 == limit) {
            fields.push_back(line.substr(at));
            break;
        }
        const size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = line.find_first_not_of('\t', tab);
        if (at == std::string::npos) break;
    }
    return fields;
}

int ParseNumber(const std::string& field, long low, long high, const char* what, int line) {
    const bool negative = !field.empty() && field[0] == '-';
    const std::string digits = negative ? field.substr(1) : field;
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw Failure{line, std::string("the ") + what + " \"" + field + "\" is not a number"};
    }
    const long value = negative ? -std::stol(digits) : std::stol(digits);
    if (value < low || value > high) {
        throw Failure{line, std::string("the ") + what + " " + field + " is outside " +
                                std::to_string(low) + ".." + std::to_string(high)};
    }
    return static_cast<int>(value);
}

template <size_t N>
uint32_t ParseFlags(const std::string& field, const platform::NamedFlag (&names)[N],
                    const char* what, int line) {
    if (field == "-") return 0;
    uint32_t flags = 0;
    std::stringstream words(field);
    std::string word;
    while (std::getline(words, word, ',')) {
        const auto it = std::find_if(std::begin(names), std::end(names),
                                     [&](const platform::NamedFlag& n) { return n.name == word; });
        if (it == std::end(names)) {
            throw Failure{line, std::string("unknown ") + what + " style \"" + word + "\""};
        }
        flags |= it->flag;
    }
    return flags;
}

platform::ControlKind ParseKind(const std::string& field, int line) {
    for (const auto& [name, kind] : platform::kControlKindNames) {
        if (name == field) return kind;
    }
    throw Failure{line, "unknown control kind \"" + field + "\""};
}

std::string UnescapeAt(const std::string& raw, int line) {
    try {
        return resgen::Unescape(raw);
    } catch (const std::invalid_argument& bad) {
        throw Failure{line, bad.what()};
    }
}

void Require(bool condition, int line, const std::string& message) {
    if (!condition) throw Failure{line, message};
}

Dialog ParseDialog(std::istream& in, const std::string& file) {
    Dialog dialog;
    dialog.file = file;
    std::set<int> ids;
    std::string line;
    int number = 0;
    bool sized = false;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::string key = line.substr(0, line.find('\t'));
        if (dialog.line == 0) Require(key == "dialog", number, "the file must begin with \"dialog\"");

        if (key == "dialog") {
            Require(dialog.line == 0, number, "a second \"dialog\" line");
            const auto fields = SplitFields(line, 0);
            Require(fields.size() == 2, number, "\"dialog\" takes one id");
            dialog.id = ParseNumber(fields[1], 1, 65535, "dialog id", number);
            dialog.line = number;
        } else if (key == "name") {
            Require(!dialog.name, number, "a second \"name\" line");
            const auto fields = SplitFields(line, 0);
            Require(fields.size() == 2 && !fields[1].empty() &&
                        fields[1].find_first_of(" \"\\") == std::string::npos,
                    number, "\"name\" takes one word");
            dialog.name = fields[1];
        } else if (key == "caption") {
            Require(!dialog.caption, number, "a second \"caption\" line");
            const auto fields = SplitFields(line, 2);
            dialog.caption = fields.size() > 1 ? UnescapeAt(fields[1], number) : std::string();
        } else if (key == "size") {
            Require(!sized, number, "a second \"size\" line");
            const auto fields = SplitFields(line, 0);
            Require(fields.size() == 3, number, "\"size\" takes a width and a height");
            dialog.width = ParseNumber(fields[1], 1, 4000, "width", number);
            dialog.height = ParseNumber(fields[2], 1, 4000, "height", number);
            sized = true;
        } else if (key == "font") {
            Require(!dialog.fontFace, number, "a second \"font\" line");
            const auto fields = SplitFields(line, 0);
            Require(fields.size() == 3 && !fields[1].empty(), number,
                    "\"font\" takes a face and a point size");
            dialog.fontFace = fields[1];
            dialog.fontPoints = ParseNumber(fields[2], 1, 72, "point size", number);
        } else if (key == "style") {
            Require(!dialog.hasStyle, number, "a second \"style\" line");
            const auto fields = SplitFields(line, 0);
            Require(fields.size() == 2, number, "\"style\" takes one list of words");
            dialog.style = ParseFlags(fields[1], platform::kDialogStyleNames, "dialog", number);
            dialog.hasStyle = true;
        } else if (key == "control") {
            Require(sized, number, "\"size\" must come before the controls");
            const auto fields = SplitFields(line, 9);
            Require(fields.size() >= 8, number,
                    "\"control\" takes an id, a kind, styles, x, y, width, height and a text");
            Control control;
            control.id = ParseNumber(fields[1], -1, 65535, "control id", number);
            Require(control.id == platform::kIdStatic || ids.insert(control.id).second, number,
                    "control id " + fields[1] + " given twice");
            if (fields[2].rfind("custom:", 0) == 0) {
                control.kind = platform::ControlKind::Custom;
                control.className = fields[2].substr(7);
                Require(!control.className.empty() &&
                            control.className.find_first_of(" \t\"\\") == std::string::npos,
                        number, "\"custom:\" needs a class name");
            } else {
                control.kind = ParseKind(fields[2], number);
            }
            control.style = ParseFlags(fields[3], platform::kControlStyleNames, "control", number);
            control.x = ParseNumber(fields[4], 0, dialog.width - 1, "x", number);
            control.y = ParseNumber(fields[5], 0, dialog.height - 1, "y", number);
            control.width = ParseNumber(fields[6], 1, dialog.width - control.x, "width", number);
            control.height = ParseNumber(fields[7], 1, dialog.height - control.y, "height", number);
            if (fields.size() > 8) control.text = UnescapeAt(fields[8], number);
            dialog.controls.push_back(std::move(control));
        } else if (key == "item") {
            const auto fields = SplitFields(line, 3);
            Require(fields.size() == 3, number, "\"item\" takes a control id and a text");
            const int id = ParseNumber(fields[1], 0, 65535, "control id", number);
            const auto box = std::find_if(dialog.controls.begin(), dialog.controls.end(),
                                          [&](const Control& c) { return c.id == id; });
            Require(box != dialog.controls.end(), number,
                    "\"item\" names control " + fields[1] + ", which no control line before it has");
            Require(box->kind == platform::ControlKind::ComboBox ||
                        box->kind == platform::ControlKind::ListBox ||
                        box->kind == platform::ControlKind::Custom,
                    number, "\"item\" names control " + fields[1] + ", which is no box");
            box->items.push_back(UnescapeAt(fields[2], number));
        } else {
            throw Failure{number, "unknown line \"" + key + "\""};
        }
    }
    Require(dialog.line != 0, number, "no \"dialog\" line");
    Require(dialog.caption.has_value(), number, "no \"caption\" line");
    Require(sized, number, "no \"size\" line");
    Require(dialog.fontFace.has_value(), number, "no \"font\" line");
    return dialog;
}

std::string Generate(const std::vector<Dialog>& dialogs) {
    std::ostringstream out;
    out << "// Generated by korrin_dlggen from resources/dialogs. Do not edit.\n"
        << "#include \"platform/qt/DialogTemplate.h\"\n\n"
        << "namespace platform {\n\n"
        << "using namespace std::string_view_literals;\n\n";
    if (dialogs.empty()) {
        out << "std::span<const DialogTemplate> DialogTemplates() { return {}; }\n";
        out << "\n}  // namespace platform\n";
        return out.str();
    }
    out << "namespace {\n\n";
    for (const Dialog& dialog : dialogs) {
        for (const Control& c : dialog.controls) {
            if (c.items.empty()) continue;
            out << "constexpr std::string_view kItems" << dialog.id << "_" << c.id << "[] = {\n";
            for (const std::string& item : c.items) out << "    " << resgen::Literal(item) << "sv,\n";
            out << "};\n\n";
        }
        if (dialog.controls.empty()) continue;
        out << "constexpr DialogControl kControls" << dialog.id << "[] = {\n";
        for (const Control& c : dialog.controls) {
            out << "    {" << c.id << ", static_cast<ControlKind>(" << static_cast<int>(c.kind)
                << "), " << c.style << "u, {" << c.x << ", " << c.y << ", " << c.width << ", "
                << c.height << "}, " << resgen::Literal(c.text) << "sv";
            if (!c.className.empty() || !c.items.empty()) {
                out << ", " << resgen::Literal(c.className) << "sv";
            }
            if (!c.items.empty()) out << ", kItems" << dialog.id << "_" << c.id;
            out << "},\n";
        }
        out << "};\n\n";
    }
    out << "constexpr DialogTemplate kTemplates[] = {\n";
    for (const Dialog& dialog : dialogs) {
        out << "    {" << dialog.id << ", " << resgen::Literal(*dialog.caption) << "sv, "
            << dialog.style << "u, " << dialog.width << ", " << dialog.height << ", "
            << resgen::Literal(*dialog.fontFace) << "sv, " << dialog.fontPoints << ", ";
        if (dialog.controls.empty()) {
            out << "{}";
        } else {
            out << "kControls" << dialog.id;
        }
        if (dialog.name) out << ", " << resgen::Literal(*dialog.name) << "sv";
        out << "},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "std::span<const DialogTemplate> DialogTemplates() { return kTemplates; }\n"
        << "\n}  // namespace platform\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: korrin_dlggen OUTPUT INPUT...\n";
        return 2;
    }
    std::vector<Dialog> dialogs;
    for (int i = 2; i < argc; ++i) {
        const std::string inputName = argv[i];
        std::ifstream in(inputName, std::ios::binary);
        if (!in) {
            std::cerr << inputName << ": cannot open: " << std::strerror(errno) << "\n";
            return 1;
        }
        try {
            dialogs.push_back(ParseDialog(in, inputName));
        } catch (const Failure& failure) {
            std::cerr << inputName << ":" << failure.line << ": " << failure.message << "\n";
            return 1;
        }
        if (in.bad()) {
            std::cerr << inputName << ": read failed\n";
            return 1;
        }
    }
    std::sort(dialogs.begin(), dialogs.end(),
              [](const Dialog& a, const Dialog& b) { return a.id < b.id; });
    std::map<std::string, const Dialog*> names;
    for (const Dialog& dialog : dialogs) {
        if (!dialog.name) continue;
        const auto [at, added] = names.emplace(*dialog.name, &dialog);
        if (!added) {
            std::cerr << dialog.file << ":" << dialog.line << ": dialog name " << *dialog.name
                      << " given twice (also in " << at->second->file << ")\n";
            return 1;
        }
    }
    for (size_t i = 1; i < dialogs.size(); ++i) {
        if (dialogs[i].id == dialogs[i - 1].id) {
            std::cerr << dialogs[i].file << ":" << dialogs[i].line << ": dialog id "
                      << dialogs[i].id << " given twice (also in " << dialogs[i - 1].file << ")\n";
            return 1;
        }
    }

    const std::string outputName = argv[1];
    const std::string temporary = outputName + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Generate(dialogs);
        out.close();
        if (!out) {
            std::cerr << temporary << ": cannot write\n";
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), outputName.c_str()) != 0) {
        std::cerr << outputName << ": cannot replace: " << std::strerror(errno) << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
