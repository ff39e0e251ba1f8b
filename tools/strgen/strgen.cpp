// korrin_strgen: compiles resources/strings.txt into the C++ source of the program's string table.
//
//   korrin_strgen INPUT OUTPUT
//
// Each line of INPUT is "id<TAB>text": a decimal id, one tab, and the text up to the end of the
// line, written with C escapes (\n \t \r \\ \" \' \? \a \b \f \v, \xHH, \ooo). Blank lines and lines
// whose first non-blank character is '#' are skipped. The output defines the table sorted by id.
//
// Any fault in INPUT (a missing tab, a bad id or escape, an id given twice) is reported as
// "INPUT:LINE: message" and ends the run with status 1 before OUTPUT is written, so the build stops
// rather than compile a table that silently lacks or doubles a text.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Entry {
    std::string text;
    int line = 0;
};

struct Failure {
    int line;
    std::string message;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the C escapes of one text; throws Failure for a bad one.
std::string Unescape(const std::string& raw, int line) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i == raw.size()) throw Failure{line, "text ends with a lone backslash"};
        const char e = raw[i];
        switch (e) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'v': out.push_back('\v'); break;
            case '\\': out.push_back('\\'); break;
            case '"': out.push_back('"'); break;
            case '\'': out.push_back('\''); break;
            case '?': out.push_back('?'); break;
            case 'x': {
                int value = 0;
                int digits = 0;
                while (digits < 2 && i + 1 < raw.size() && HexValue(raw[i + 1]) >= 0) {
                    value = value * 16 + HexValue(raw[++i]);
                    ++digits;
                }
                if (digits == 0) throw Failure{line, "\\x without hexadecimal digits"};
                out.push_back(static_cast<char>(value));
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int digits = 1; digits < 3 && i + 1 < raw.size() && raw[i + 1] >= '0' &&
                                         raw[i + 1] <= '7';
                         ++digits) {
                        value = value * 8 + (raw[++i] - '0');
                    }
                    if (value > 0xFF) throw Failure{line, "octal escape above \\377"};
                    out.push_back(static_cast<char>(value));
                } else {
                    throw Failure{line, std::string("unknown escape \\") + e};
                }
        }
    }
    return out;
}

uint32_t ParseId(const std::string& field, int line) {
    if (field.empty() || field.size() > 10 ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw Failure{line, "the id \"" + field + "\" is not a decimal number"};
    }
    const unsigned long long value = std::stoull(field);
    if (value > UINT32_MAX) throw Failure{line, "the id " + field + " is above 4294967295"};
    return static_cast<uint32_t>(value);
}

std::map<uint32_t, Entry> ParseTable(std::istream& in) {
    std::map<uint32_t, Entry> table;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) throw Failure{number, "no tab between the id and the text"};
        const uint32_t id = ParseId(line.substr(0, tab), number);
        std::string text = Unescape(line.substr(tab + 1), number);
        const auto [it, inserted] = table.try_emplace(id, Entry{std::move(text), number});
        if (!inserted) {
            throw Failure{number, "duplicate string id " + std::to_string(id) +
                                      " (first given on line " + std::to_string(it->second.line) +
                                      ")"};
        }
    }
    return table;
}

// A C++ string literal of any bytes: printable ASCII as it is, everything else as a three-digit
// octal escape (which, unlike \x, cannot swallow a following digit).
std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '?') {
            out += "\\?";  // no trigraph can form
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    out.push_back('"');
    return out;
}

std::string Generate(const std::map<uint32_t, Entry>& table, const std::string& inputName) {
    std::ostringstream out;
    out << "// Generated by korrin_strgen from " << inputName << ". Do not edit.\n"
        << "#include \"platform/StringTable.h\"\n\n"
        << "namespace platform {\n\n"
        << "using namespace std::string_view_literals;\n\n";
    if (table.empty()) {
        out << "std::span<const StringTableEntry> StringTableEntries() { return {}; }\n";
    } else {
        out << "namespace {\n\nconstexpr StringTableEntry kEntries[] = {\n";
        for (const auto& [id, entry] : table) {
            out << "    {" << id << "u, " << Literal(entry.text) << "sv},\n";
        }
        out << "};\n\n}  // namespace\n\n"
            << "std::span<const StringTableEntry> StringTableEntries() { return kEntries; }\n";
    }
    out << "\n}  // namespace platform\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korrin_strgen INPUT OUTPUT\n";
        return 2;
    }
    const std::string inputName = argv[1];
    std::ifstream in(inputName, std::ios::binary);
    if (!in) {
        std::cerr << inputName << ": cannot open: " << std::strerror(errno) << "\n";
        return 1;
    }
    std::map<uint32_t, Entry> table;
    try {
        table = ParseTable(in);
    } catch (const Failure& failure) {
        std::cerr << inputName << ":" << failure.line << ": " << failure.message << "\n";
        return 1;
    }
    if (in.bad()) {
        std::cerr << inputName << ": read failed\n";
        return 1;
    }

    const std::string outputName = argv[2];
    const std::string temporary = outputName + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        const size_t slash = inputName.find_last_of('/');
        out << Generate(table, slash == std::string::npos ? inputName : inputName.substr(slash + 1));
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
