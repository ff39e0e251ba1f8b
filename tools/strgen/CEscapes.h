// The C escapes of the resource files (resources/strings.txt, resources/dialogs/), shared by the
// build's generators: reading a text written with them, and writing any bytes back as a C++
// string literal.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace resgen {

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes \n \t \r \\ \" \' \? \a \b \f \v, \xHH and \ooo; throws std::invalid_argument, with
// the reason, for a bad escape.
inline std::string Unescape(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i == raw.size()) throw std::invalid_argument("text ends with a lone backslash");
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
                if (digits == 0) throw std::invalid_argument("\\x without hexadecimal digits");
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
                    if (value > 0xFF) throw std::invalid_argument("octal escape above \\377");
                    out.push_back(static_cast<char>(value));
                } else {
                    throw std::invalid_argument(std::string("unknown escape \\") + e);
                }
        }
    }
    return out;
}

// A C++ string literal of any bytes: printable ASCII as it is, everything else as a three-digit
// octal escape (which, unlike \x, cannot swallow a following digit).
inline std::string Literal(std::string_view text) {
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

}  // namespace resgen
