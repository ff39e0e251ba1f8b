// The layout of fuzz_server's and fuzz_gateway's inputs: single bytes and texts, read front to
// back. A text runs to a backslash followed by any byte but a backslash (which ends it and is
// dropped) or to the end of the input; two backslashes stand for one. So a mutation that inserts
// or removes bytes inside a text leaves every later field in place, and a seed is written with the
// same rules by InputWriter.
//
//   InputReader in(data, size);
//   const uint8_t user = in.Byte();          // 0 once the input has ended
//   const std::string query = in.Text();
//   while (!in.AtEnd()) replies.push_back(in.Text());
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool AtEnd() const { return at_ >= size_; }

    uint8_t Byte() { return AtEnd() ? 0 : data_[at_++]; }

    std::string Text() {
        std::string text;
        while (!AtEnd()) {
            const char c = static_cast<char>(data_[at_++]);
            if (c != '\\' || AtEnd()) {
                text += c;
                continue;
            }
            const char next = static_cast<char>(data_[at_++]);
            if (next != '\\') break;
            text += '\\';
        }
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class InputWriter {
public:
    InputWriter& Byte(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    InputWriter& Text(std::string_view text) {
        for (const char c : text) {
            bytes_.push_back(static_cast<uint8_t>(c));
            if (c == '\\') bytes_.push_back('\\');
        }
        bytes_.push_back('\\');
        bytes_.push_back('\n');
        return *this;
    }
    InputWriter& Text(const std::vector<uint8_t>& bytes) {
        return Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};
