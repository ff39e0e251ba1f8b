/*
 * Assembles a binary report file in memory and writes it out in one go. The constructor puts down
 * a type tag and version; the section methods then append to the same buffer through a few
 * primitives for tags, big-endian numbers and length-prefixed text. The sequence of calls is
 * therefore the layout of the file, and nothing is reordered or checked. Two sample makers use the
 * class, one for a plain report and one for a report block embedded among program bytes.
 */
#include "tools/demo/FennickFileWriter.h"

#include <algorithm>

#include "core/containers/Dates.h"
#include "platform/File.h"

FennickFileWriter::FennickFileWriter(std::string_view type, uint16_t version) {
    Tag(type);
    U16(version);
}

// Exactly four bytes go out: longer tags are cut, shorter ones filled with blanks, so "MZ" becomes
// "MZ" and two blanks.
FennickFileWriter& FennickFileWriter::Tag(std::string_view tag) {
    std::string four(tag.substr(0, 4));
    four.resize(4, ' ');
    data_ += four;
    return *this;
}

// High byte first, whatever the machine's own order: 0x1234 is written as 12 34. U32 keeps the
// same order by sending its upper half first.
FennickFileWriter& FennickFileWriter::U16(uint16_t value) {
    data_ += char(value >> 8);
    data_ += char(value);
    return *this;
}

FennickFileWriter& FennickFileWriter::U32(uint32_t value) {
    U16(uint16_t(value >> 16));
    return U16(uint16_t(value));
}

// The length takes a single byte, so text beyond 255 bytes is cut silently; otherwise length and
// text would disagree. An empty string is one zero byte.
FennickFileWriter& FennickFileWriter::PString(std::string_view text) {
    text = text.substr(0, 255);
    data_ += char(text.size());
    data_ += text;
    return *this;
}

FennickFileWriter& FennickFileWriter::Counted(std::string_view text) {
    // 0x7FFF is 32767, the largest length that stays positive when read as a signed 16-bit number.
    text = text.substr(0, 0x7FFF);
    U16(uint16_t(text.size()));
    data_ += text;
    return *this;
}

FennickFileWriter& FennickFileWriter::Raw(std::string_view bytes) {
    data_ += bytes;
    return *this;
}

FennickFileWriter& FennickFileWriter::Person(const FennickSamplePerson& person) {
    Tag("pinf").U16(person.version);
    PString(person.firstName).PString(person.lastName).PString(person.company).PString(person.address);
    U16(person.phone1Type).PString(person.phone1);
    U16(person.phone2Type).PString(person.phone2);
    return U16(person.emailType).PString(person.email);
}

FennickFileWriter& FennickFileWriter::Computer(const FennickSampleComputer& computer) {
    Tag("cinf").U16(1);
    PString(computer.model).PString(computer.brand).PString(computer.cpuType).PString(computer.cpuSpeed);
    PString(computer.hardDiskType).PString(computer.hardDiskSize).PString(computer.ram);
    PString(computer.operatingSystem).PString(computer.osVersion).PString(computer.videoController);
    U16(computer.multipleMonitors ? 1 : 0);
    // Each device is a presence flag followed by its name. An absent one still writes both, 0 and
    // an empty string, so the fields after it keep their places.
    for (const std::string* device : {&computer.cdRom, &computer.scanner, &computer.modem, &computer.printer}) {
        U16(device->empty() ? 0 : 1).PString(*device);
    }
    PString(computer.otherHardware);
    return U16(computer.virtualMemory ? 1 : 0);
}

FennickFileWriter& FennickFileWriter::Bug(const FennickSampleBug& bug) {
    Tag("binf").U16(bug.version);
    PString(bug.dateFound).PString(bug.summary).PString(bug.product).PString(bug.versionFound);
    PString(bug.type).PString(bug.severity).PString(bug.reproduced);
    Counted(bug.description);
    // The version decides which fields exist: 1 ends after the description, 2 adds the steps, 3
    // also the component. The version written above must match.
    if (bug.version >= 2) Counted(bug.steps);
    if (bug.version >= 3) PString(bug.component);
    return *this;
}

FennickFileWriter& FennickFileWriter::Attachment(std::string_view name, std::string_view contents,
                                                 int64_t contentsLength) {
    Tag("ainf").PString(name);
    U16(2).U16(0);
    Tag("TEXT").Tag("ttxt");
    U32(3000000000u).U32(3000000000u);
    U32(uint32_t(contents.size()));
    // A contentsLength of 0 or more replaces the real size in this second length field only, which
    // allows a file whose stated length differs from its contents. A negative one means the real
    // size.
    U32(contentsLength >= 0 ? uint32_t(contentsLength) : uint32_t(contents.size()));
    return Raw(contents);
}

FennickFileWriter& FennickFileWriter::End() { return Tag("****"); }

// An existing file at path is replaced. Platform file errors become false.
bool FennickFileWriter::Save(const std::string& path) const {
    try {
        platform::File file = platform::File::Open(path, platform::OpenMode::CreateOrReplace);
        file.WriteAt(0, data_.data(), data_.size());
        file.Close();
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

bool WriteFennickSample(const std::string& path) {
    FennickSamplePerson person;
    person.firstName = "Maria";
    person.lastName = "Okafor";
    person.company = "Harbour Freight Lines";
    person.address = "12 Quay Street\rPortsmouth";
    person.phone1 = "+44 23 9200 0000";
    person.email = "maria.okafor@example.org";
    FennickSampleComputer computer;
    computer.model = "ThinkCentre M720";
    computer.brand = "Lenovo";
    computer.cpuType = "Core i5-8500";
    computer.cpuSpeed = "3.0 GHz";
    computer.ram = "16 GB";
    computer.operatingSystem = "Debian GNU/Linux";
    computer.osVersion = "12";
    computer.printer = "LaserJet 4250";
    FennickSampleBug bug;
    // The reporter fills in the day the report was made, in its user's short date form.
    uint32_t today = 0;
    GetNowSeconds(&today);
    FormatDate(today, false, bug.dateFound);
    bug.summary = "Shipment list loses its sort order after a refresh";
    bug.product = "Cargo Desk";
    bug.versionFound = "2.4.1";
    bug.type = "Bug";
    bug.severity = "Minor";
    bug.reproduced = "Always";
    bug.component = "Shipment list";
    bug.description = "Sorting the shipment list by date and pressing Refresh sorts it by number again.";
    bug.steps = "1. Open the shipment list.\r2. Click the Date column.\r3. Press Refresh.";
    return FennickFileWriter()
        .Person(person)
        .Computer(computer)
        .Bug(bug)
        .Attachment("refresh.log", "12:00:01 refresh requested\r\n12:00:01 sort reset to NUMBER\r\n")
        .End()
        .Save(path);
}

std::string FennickProgramFiller(size_t length, unsigned seed) {
    // Consecutive bytes step by 7, so no two neighbours are ever "F*" or "E*" (a step of -28
    // and -27): no marker can form, however the filler is cut.
    std::string filler(length, '\0');
    // The mask keeps the value within one byte. As 7 and 256 have no common factor, the pattern
    // repeats only after 256 bytes.
    for (size_t i = 0; i < length; ++i) filler[i] = char((seed + i * 7 + 3) & 0xFF);
    return filler;
}

std::string FennickProgramBytes(std::string_view content, uint32_t blockSize, size_t before, size_t after) {
    std::string bytes = FennickProgramFiller(before);
    std::string block(content);
    // Pads with zeros so that the end marker fills the block's last four bytes: with 4096, content
    // is padded to 4092. Longer content is not cut, and the marker then follows it directly.
    // blockSize must be at least 4, as the subtraction is unsigned.
    if (block.size() < blockSize - 4) block.resize(blockSize - 4, '\0');
    block += "E*N*";
    bytes += block;
    bytes += FennickProgramFiller(after, 101);
    return bytes;
}

bool WriteFennickProgramSample(const std::string& path) {
    FennickFileWriter block("F*N*", 3);
    for (uint16_t flag : {0, 0, 1, 1, 0, 1}) block.U16(flag).U16(0);
    block.PString("").PString("").PString("");
    FennickFileWriter program("MZ", 0);
    // The tag and version take 6 bytes, so 1530 bytes of filler put the block at offset 1536, a
    // multiple of 512. It ends at 5632, and the trailing filler brings the file to 7680 bytes.
    program.Raw(FennickProgramBytes(block.Data(), 4096, 1530, 2048));
    return program.Save(path);
}
