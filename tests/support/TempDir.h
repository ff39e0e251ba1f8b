// TempDir: a scratch folder for one test. The constructor creates a fresh, private folder under
// the system temporary folder; the destructor removes it with everything inside.
//
//   TempDir dir;
//   std::string path = dir.File("data.knr");   // "<dir>/data.knr", not created
//   ... code under test writes it ...
//   EXPECT_EQ(ReadWholeFile(path), expected);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempDir {
public:
    // Creates the folder; aborts the test process if the system refuses (nothing can run then).
    TempDir();
    ~TempDir();

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's absolute path, without a trailing slash.
    const std::string& Path() const { return path_; }

    // The path of `name` inside the folder. The file itself is not created.
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

// Every byte of the file at path; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Replaces the file at path by bytes.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
