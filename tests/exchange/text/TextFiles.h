// What the delimited text tests share: files written from a text, and their lines read back.
#pragma once

#include <string>
#include <vector>

#include "exchange/text/BufferedFile.h"
#include "exchange/text/DelimitedLine.h"
#include "platform/File.h"
#include "support/TempDir.h"

inline std::string WriteTextFile(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.File(name);
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
}

inline CBufferedReader OpenText(const std::string& path) {
    return CBufferedReader(platform::File::Open(path, platform::OpenMode::ReadOnly));
}

// Every line of the file as ReadDelimitedLine gives it (a last line without line end included).
inline std::vector<std::string> ReadAllLines(const std::string& path, bool quotes = true, bool mapVT = false) {
    CBufferedReader file = OpenText(path);
    std::vector<std::string> lines;
    std::string line;
    for (int i = 0; i < 100; ++i) {
        const int status = ReadDelimitedLine(file, '\r', line, quotes, mapVT);
        if (status == kDelimitedEndOfFile) {
            if (!line.empty()) lines.push_back(line);
            break;
        }
        lines.push_back(status == kDelimitedLineTooLong ? "<too long>" : line);
    }
    return lines;
}

// The fields of a line, trimmed and unquoted as the import takes them.
inline std::vector<std::string> FieldsOf(const std::string& line, char delimiter, bool quotes = true) {
    CDelimitedLine split;
    split.SetDelimiter(delimiter);
    split.Split(line.data(), line.size(), quotes);
    std::vector<std::string> fields;
    std::string text;
    while (split.NextField(text)) {
        CleanField(text, quotes);
        fields.push_back(text);
    }
    return fields;
}
