// FennickFileWriter: writes report files as the stand-alone reporter Fennick saves them, for
// kntool's sample report and for the tests of the report import, which also build damaged ones
// from the same pieces.
//
//   FennickFileWriter report;                          // "fnck", version 1
//   report.Person({.firstName = "Ann", .lastName = "Lee", .email = "ann@example.org"})
//         .Bug({.summary = "Crash on save", .type = "Crash", .description = "It crashes."})
//         .Attachment("crash.log", "log text")
//         .End();                                      // "****"
//   report.Save("/in/crash.fnk");
//
// The layout (big-endian; P-string = length byte and bytes, counted = 16-bit length and bytes)
// is the one the import reads: a four-character type and a 16-bit version, then tagged sections
// 'pinf', 'cinf', 'binf' and 'ainf', then "****". Texts are written as given; a P-string longer
// than 255 bytes is cut to 255 and a counted string to 0x7FFF, so that what the writer makes is
// always well-formed unless a test asks for the raw pieces (Tag, U16, U32, PString, Raw).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct FennickSamplePerson {
    uint16_t version = 1;
    std::string firstName, lastName, company, address;
    uint16_t phone1Type = 1;
    std::string phone1;
    uint16_t phone2Type = 2;
    std::string phone2;
    uint16_t emailType = 1;
    std::string email;
};

struct FennickSampleComputer {
    std::string model, brand, cpuType, cpuSpeed, hardDiskType, hardDiskSize, ram;
    std::string operatingSystem, osVersion, videoController;
    bool multipleMonitors = false;
    std::string cdRom, scanner, modem, printer;  // present when not empty
    std::string otherHardware;
    bool virtualMemory = false;
};

struct FennickSampleBug {
    uint16_t version = 3;
    std::string dateFound, summary, product, versionFound, type, severity, reproduced;
    std::string description, steps, component;
};

class FennickFileWriter {
public:
    explicit FennickFileWriter(std::string_view type = "fnck", uint16_t version = 1);

    FennickFileWriter& Person(const FennickSamplePerson& person);
    FennickFileWriter& Computer(const FennickSampleComputer& computer);
    FennickFileWriter& Bug(const FennickSampleBug& bug);
    // An 'ainf' section of a plain file (kind 2) with these contents; contentsLength, when given,
    // is written in place of the true length (a damaged file).
    FennickFileWriter& Attachment(std::string_view name, std::string_view contents,
                                  int64_t contentsLength = -1);
    FennickFileWriter& End();

    // The raw pieces.
    FennickFileWriter& Tag(std::string_view tag);
    FennickFileWriter& U16(uint16_t value);
    FennickFileWriter& U32(uint32_t value);
    // A length byte and the bytes; text longer than 255 bytes is cut.
    FennickFileWriter& PString(std::string_view text);
    // A 16-bit length and the bytes, cut to 0x7FFF.
    FennickFileWriter& Counted(std::string_view text);
    FennickFileWriter& Raw(std::string_view bytes);

    const std::string& Data() const { return data_; }
    // Writes the file, replacing one at path. False when it cannot be written.
    bool Save(const std::string& path) const;

private:
    std::string data_;
};

// A well-formed sample report: a reporter with an address, a computer, a bug of every field (found
// today, in the short date form of the current LC_TIME) and a small text file attached. False when
// the file cannot be written.
bool WriteFennickSample(const std::string& path);

// Program files of the reporter as the settings dialog finds them: `before` bytes of program, a
// settings block of blockSize bytes that holds content (start marker and all; the content is
// padded with zero bytes and ended by "E*N*" at blockSize - 4), then `after` bytes of program.
// The program bytes never hold either marker. Content longer than blockSize - 4 is kept whole
// (a damaged block, for the tests).
std::string FennickProgramBytes(std::string_view content, uint32_t blockSize, size_t before, size_t after);
// The program filler alone: length bytes that never hold either marker.
std::string FennickProgramFiller(size_t length, unsigned seed = 0);
// A small program file holding an empty version 3 block of 4096 bytes at a non-zero offset (the
// six allow-custom flags 0, 0, 1, 1, 0, 1, no names, no texts). False when it cannot be written.
bool WriteFennickProgramSample(const std::string& path);
