/*
 * Keeps the test configurations of a project: their stored form, their column texts, edits by
 * field code and their sort order. Write, Read and IsWholeStream each spell out the same stream
 * layout, so a change to one must be made in all three, with a new version number for an added
 * field. Clone copies a record by sending it through that stream. The table makes records, empty
 * or from a stored body, and uses column numbers from 1 for names, descriptors and comparisons.
 * Texts are cut to a limit per field when set, and Read passes the same limits.
 */
#include "records/project/SystemRecord.h"

#include <new>
#include <utility>

#include "core/containers/Compare.h"
#include "core/containers/Messages.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "platform/Utf8.h"
#include "records/defects/StreamReader.h"

namespace {

// FilterText.cpp looks configurations up under the same code, so the two constants must stay
// equal.
constexpr uint32_t kTableCode = FourCharCode("scfg");

// The texts of columns 13 and 18.
constexpr int kFlagTextList = 24700;
constexpr int kYesIndex = 1;
constexpr int kNoIndex = 2;

// Limits in bytes, not characters. A field's limit appears both in its setter and in Read, and the
// two must agree.
constexpr size_t kShort = CSystemRecord::kShortTextLimit;
constexpr size_t kMedium = CSystemRecord::kMediumTextLimit;
constexpr size_t kLong = CSystemRecord::kLongTextLimit;

// Column numbers as the table and GetFieldText use them, running from 1 to 18 without gaps. They
// are independent of the stream, which for example stores the model before the brand.
enum Column : uint16_t {
    kColumnName = 1,
    kColumnBrand,
    kColumnModel,
    kColumnCpuType,
    kColumnCpuSpeed,
    kColumnOperatingSystem,
    kColumnOsVersion,
    kColumnRam,
    kColumnRom,
    kColumnHardDiskType,
    kColumnHardDiskSize,
    kColumnVideoController,
    kColumnMultipleMonitors,
    kColumnCdRom,
    kColumnScanner,
    kColumnModem,
    kColumnPrinter,
    kColumnVirtualMemory,
};

// Indexed by column number less 1, so it must follow the order of Column: kColumnRam is 8 and
// finds "RAM" at index 7.
constexpr const char* kColumnNames[CSystemTable::kFieldCount] = {
    "Name",           "Brand",            "Model",          "CPU Type",   "CPU Speed",
    "OS Name",        "OS Version",       "RAM",            "ROM",        "Hard Disk Type",
    "Hard Disk Size", "Video Controller", "Mult. Monitors", "CD ROM",     "Scanner",
    "Modem",          "Printer",          "Virtual Memory",
};

// The stream versions that added the deleted mark and the virtual-memory flag.
constexpr uint16_t kDeletedMarkVersion = 257;
constexpr uint16_t kVirtualMemoryVersion = 258;

// Shortens a text that is over the limit without telling the caller. A character that would
// straddle the limit is dropped whole, so the field may end a few bytes short of it.
void Assign(std::string& field, std::string_view text, size_t limit) {
    field.assign(platform::CutAtCharBoundary(text, limit));
}

// A value with its unit, or nothing when there is no value to measure.
std::string WithUnit(const std::string& value, const char* unit) {
    // The unit exists only in the displayed text. The field keeps the bare number, which
    // CompareByField needs to compare by value.
    return value.empty() ? std::string() : value + unit;
}

std::string FlagText(bool set) {
    std::string text;
    LoadIndexedString(text, kFlagTextList, set ? kYesIndex : kNoIndex);
    return text;
}

// Reduces any comparison result to -1, 0 or 1: for 7 it computes 1 - 0, for -3 it computes 0 - 1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// The text goes out as a C string, so it ends at its first 0 byte. In the stream it is a length
// byte followed by the text, which is what IsWholeStream steps over.
void WriteText(CFileStream& file, const std::string& text) {
    WritePString(file, text.c_str(), false);
}

void WriteFlag(CFileStream& file, bool flag) {
    WriteByte(file, flag ? 1 : 0, false);
}

}  // namespace

// ---- CSystemRecord ------------------------------------------------------------------------------

CSystemRecord::CSystemRecord(IDBDoc* owner) : CRecord(owner) {}

// Read reports no failure, so a damaged body still gives a record, holding whatever was read
// before the trouble. A caller that must know whether a body is complete can ask IsWholeStream.
CSystemRecord::CSystemRecord(IDBDoc* owner, const uint8_t* body, size_t length)
    : CRecord(owner) {
    CMemoryFile file(body, length);
    Read(file);
}

CSystemRecord::~CSystemRecord() = default;

// Always writes the newest version, so a record read from an older stream gains the later fields
// when it is written again. File errors are not caught here and reach the caller.
void CSystemRecord::Write(CFileStream& file) {
    WriteShort(file, kStreamVersion, false);
    WriteFlag(file, IsDeleted());
    WriteText(file, name_);
    // No column or field code reaches this text. It is read and written back so that its contents
    // survive and the fields after it keep their places.
    WriteText(file, reserved_);
    WriteText(file, model_);
    WriteText(file, brand_);
    WriteText(file, cpuType_);
    WriteText(file, cpuSpeed_);
    WriteText(file, hardDiskType_);
    WriteText(file, hardDiskSize_);
    WriteText(file, ram_);
    WriteText(file, rom_);
    WriteText(file, operatingSystem_);
    WriteText(file, osVersion_);
    WriteText(file, videoController_);
    WriteFlag(file, multipleMonitors_);
    // Each device is a flag followed by its model. The model is written even when the device is
    // absent, so unticking a device does not lose the text.
    for (const Device* device : {&cdRom_, &scanner_, &modem_, &printer_}) {
        WriteFlag(file, device->present);
        WriteText(file, device->model);
    }
    WriteText(file, otherHardware_);
    WriteFlag(file, virtualMemory_);
}

// Fills the fields directly as the stream yields them. When it ends early or memory runs out, the
// fields already read stay set, the rest keep their former values, and the caller is not told.
void CSystemRecord::Read(CFileStream& file) {
    try {
        StreamReader reader(file);
        uint16_t version = 0;
        if (!reader.Short(version)) return;
        // A version outside the known range leaves the record untouched, since the layout behind
        // it cannot be assumed.
        if (version < kOldestStreamVersion || version > kStreamVersion) return;
        // Older streams lack this byte; reading it anyway would shift every field after it. A
        // version 257 stream has this mark but not yet the virtual-memory flag at the end.
        if (version >= kDeletedMarkVersion) {
            bool deleted = false;
            if (!reader.Flag(deleted)) return;
            SetDeleted(deleted);
        }
        const auto text = [&reader](std::string& field, size_t limit) {
            return reader.ShortString(field, limit);
        };
        // The && chain reads strictly from left to right and stops at the first failure, so the
        // order of the operands is the stream layout and must match Write.
        const bool read = text(name_, kShort) && text(reserved_, kLong) && text(model_, kLong) &&
                          text(brand_, kLong) && text(cpuType_, kShort) &&
                          text(cpuSpeed_, kShort) && text(hardDiskType_, kLong) &&
                          text(hardDiskSize_, kShort) && text(ram_, kShort) &&
                          text(rom_, kShort) && text(operatingSystem_, kMedium) &&
                          text(osVersion_, kShort) && text(videoController_, kMedium) &&
                          reader.Flag(multipleMonitors_) && reader.Flag(cdRom_.present) &&
                          text(cdRom_.model, kMedium) && reader.Flag(scanner_.present) &&
                          text(scanner_.model, kMedium) && reader.Flag(modem_.present) &&
                          text(modem_.model, kMedium) && reader.Flag(printer_.present) &&
                          text(printer_.model, kMedium) && text(otherHardware_, kLong);
        // Only tried when everything before it was read, since otherwise the reader is not
        // standing at this flag. Streams before version 258 leave the field as it was.
        if (read && version >= kVirtualMemoryVersion) reader.Flag(virtualMemory_);
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
}

// Walks one record without storing anything and tells whether all of it is there. The reader is
// put back where it started, while end receives the position the walk reached, also when it
// failed; after a success, end less the start is the record's length.
bool CSystemRecord::IsWholeStream(StreamReader& in, uint64_t& end) {
    // The short strings before the multiple-monitors flag, and the devices after it.
    constexpr int kLeadingTexts = 13;
    // CD-ROM, scanner, modem and printer, each a flag byte and a text. The 13 texts counted above
    // run from the name to the video controller and include the reserved one.
    constexpr int kDevices = 4;
    // Steps over the length byte and then that many bytes: a length of 5 moves the reader by 6.
    // The field limits play no part here.
    const auto skipText = [&in] {
        uint8_t length = 0;
        return in.Byte(length) && in.Skip(length);
    };
    const auto walk = [&] {
        // With all texts empty, a version 258 record takes 27 bytes: 2 for the version, 1 for the
        // deleted mark, 13 length bytes, 1 for the monitors, 8 for the devices, 1 for other
        // hardware and 1 for virtual memory.
        uint16_t version = 0;
        if (!in.Short(version)) return false;
        if (version < kOldestStreamVersion || version > kStreamVersion) return false;
        if (version >= kDeletedMarkVersion && !in.Skip(1)) return false;
        for (int i = 0; i < kLeadingTexts; ++i) {
            if (!skipText()) return false;
        }
        if (!in.Skip(1)) return false;  // multiple monitors
        for (int i = 0; i < kDevices; ++i) {
            if (!in.Skip(1) || !skipText()) return false;
        }
        if (!skipText()) return false;  // other hardware
        // An older stream is complete at this point; a newer one must still have its last flag
        // byte.
        return version < kVirtualMemoryVersion || in.Skip(1);
    };
    const uint64_t start = in.Position();
    const bool whole = walk();
    // Taken before the reader is moved back, or it would only repeat the start.
    end = in.Position();
    in.SeekTo(start);
    return whole;
}

bool CSystemRecord::SerializeToMemory(std::vector<uint8_t>& stream) {
    return SerializeWithWrite(stream);
}

// The copy gets the same owner and what Write stores, including the deleted mark. Null means that
// writing or allocating failed; the copy's own Read raises nothing, so trouble there would not
// show as null.
std::unique_ptr<CSystemRecord> CSystemRecord::Clone() {
    try {
        CMemoryFile file;
        Write(file);
        const std::vector<unsigned char> bytes = file.TakeData();
        return std::make_unique<CSystemRecord>(Owner(), bytes.data(), bytes.size());
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

// Gives the text to display for a column, with units and yes/no texts, not the raw fields. An
// unknown column clears the text and returns false. The longText argument is not used.
bool CSystemRecord::GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText) {
    // The model of an absent device is kept in the record but not shown, so the column is empty
    // unless the device is present.
    const auto deviceText = [](const Device& device) {
        return device.present ? device.model : std::string();
    };
    switch (fieldId) {
        case kColumnName: text = name_; break;
        case kColumnBrand: text = brand_; break;
        case kColumnModel: text = model_; break;
        case kColumnCpuType: text = cpuType_; break;
        // A stored "133" shows as "133 MHz", and an empty speed stays empty instead of showing a
        // lone unit.
        case kColumnCpuSpeed: text = WithUnit(cpuSpeed_, " MHz"); break;
        case kColumnOperatingSystem: text = operatingSystem_; break;
        case kColumnOsVersion: text = osVersion_; break;
        case kColumnRam: text = WithUnit(ram_, " MB"); break;
        case kColumnRom: text = WithUnit(rom_, " MB"); break;
        case kColumnHardDiskType: text = hardDiskType_; break;
        case kColumnHardDiskSize: text = WithUnit(hardDiskSize_, " MB"); break;
        case kColumnVideoController: text = videoController_; break;
        case kColumnMultipleMonitors: text = FlagText(multipleMonitors_); break;
        case kColumnCdRom: text = deviceText(cdRom_); break;
        case kColumnScanner: text = deviceText(scanner_); break;
        case kColumnModem: text = deviceText(modem_); break;
        case kColumnPrinter: text = deviceText(printer_); break;
        case kColumnVirtualMemory: text = FlagText(virtualMemory_); break;
        default: text.clear(); return false;
    }
    return true;
}

// Returns 0 when the text was stored, 3 when it was stored but empty, and 1 for an unknown code,
// which changes nothing. An empty text therefore does clear its field.
int16_t CSystemRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    const int16_t result = text.empty() ? 3 : 0;
    // Flags look only at the first character: "1" sets one, while "0", "yes" and an empty text all
    // clear it.
    const bool checked = !text.empty() && text[0] == '1';
    switch (fieldCode) {
        case FourCharCode("NAME"): SetName(text); break;
        case FourCharCode("MODL"): SetModel(text); break;
        case FourCharCode("BRND"): SetBrand(text); break;
        case FourCharCode("CPUT"): SetCpuType(text); break;
        case FourCharCode("CPUS"): SetCpuSpeed(text); break;
        case FourCharCode("HDTP"): SetHardDiskType(text); break;
        case FourCharCode("HDSZ"): SetHardDiskSize(text); break;
        case FourCharCode("RAMS"): SetRam(text); break;
        case FourCharCode("ROMS"): SetRom(text); break;
        case FourCharCode("OSTP"): SetOperatingSystem(text); break;
        case FourCharCode("OSVR"): SetOsVersion(text); break;
        case FourCharCode("VIDC"): SetVideoController(text); break;
        case FourCharCode("CDCK"): cdRom_.present = checked; break;
        // The flag and the model arrive under separate codes, so each is set alone. SetCdRom would
        // overwrite both at once.
        case FourCharCode("CDMD"): Assign(cdRom_.model, text, kMedium); break;
        case FourCharCode("SCCK"): scanner_.present = checked; break;
        case FourCharCode("SCMD"): Assign(scanner_.model, text, kMedium); break;
        case FourCharCode("MDCK"): modem_.present = checked; break;
        case FourCharCode("MDMD"): Assign(modem_.model, text, kMedium); break;
        case FourCharCode("PRCK"): printer_.present = checked; break;
        case FourCharCode("PRMD"): Assign(printer_.model, text, kMedium); break;
        case FourCharCode("HWSW"): SetOtherHardware(text); break;
        case FourCharCode("DISP"): multipleMonitors_ = checked; break;
        default: return 1;
    }
    return result;
}

// Clears the flags of one form page and leaves the device models alone; other page numbers change
// nothing. It has to run before SetFieldByCode applies that page's values, or it would wipe the
// flags just set.
void CSystemRecord::ClearFormFlags(int16_t formPage) {
    if (formPage == 1) {
        multipleMonitors_ = false;
    } else if (formPage == 2) {
        cdRom_.present = false;
        scanner_.present = false;
        modem_.present = false;
        printer_.present = false;
    }
}

void CSystemRecord::OpenWindow(RecordWindowMode mode) {
    ::OpenRecordWindow(Owner(), RecordWindowKind::kTestConfig, mode, {this});
}

void CSystemRecord::OpenEditWindow() {
    OpenWindow(RecordWindowMode::kEdit);
}

void CSystemRecord::OpenViewWindow() {
    OpenWindow(RecordWindowMode::kView);
}

// ---- Accessors --------------------------------------------------------------------------------

void CSystemRecord::GetName(std::string& text) { text = name_; }
// This setter and those below cut through Assign and return nothing, so a caller who needs to know
// whether a text was shortened has to read it back.
void CSystemRecord::SetName(std::string_view text) { Assign(name_, text, kShort); }
void CSystemRecord::GetModel(std::string& text) const { text = model_; }
void CSystemRecord::SetModel(std::string_view text) { Assign(model_, text, kLong); }
void CSystemRecord::GetBrand(std::string& text) const { text = brand_; }
void CSystemRecord::SetBrand(std::string_view text) { Assign(brand_, text, kLong); }
void CSystemRecord::GetOperatingSystem(std::string& text) const { text = operatingSystem_; }
void CSystemRecord::SetOperatingSystem(std::string_view text) {
    Assign(operatingSystem_, text, kMedium);
}
void CSystemRecord::GetOsVersion(std::string& text) const { text = osVersion_; }
void CSystemRecord::SetOsVersion(std::string_view text) { Assign(osVersion_, text, kShort); }
void CSystemRecord::GetCpuType(std::string& text) const { text = cpuType_; }
void CSystemRecord::SetCpuType(std::string_view text) { Assign(cpuType_, text, kShort); }
void CSystemRecord::GetCpuSpeed(std::string& text) const { text = cpuSpeed_; }
// Expects the bare number and does not check it. Since GetFieldText adds the unit, storing "133
// MHz" would show as "133 MHz MHz".
void CSystemRecord::SetCpuSpeed(std::string_view text) { Assign(cpuSpeed_, text, kShort); }
void CSystemRecord::GetRam(std::string& text) const { text = ram_; }
// A bare number again, taken as MB by GetFieldText; the ROM and hard disk sizes follow the same
// rule.
void CSystemRecord::SetRam(std::string_view text) { Assign(ram_, text, kShort); }
void CSystemRecord::GetRom(std::string& text) const { text = rom_; }
void CSystemRecord::SetRom(std::string_view text) { Assign(rom_, text, kShort); }
void CSystemRecord::GetVideoController(std::string& text) const { text = videoController_; }
void CSystemRecord::SetVideoController(std::string_view text) {
    Assign(videoController_, text, kMedium);
}
void CSystemRecord::GetHardDiskType(std::string& text) const { text = hardDiskType_; }
void CSystemRecord::SetHardDiskType(std::string_view text) {
    Assign(hardDiskType_, text, kLong);
}
void CSystemRecord::GetHardDiskSize(std::string& text) const { text = hardDiskSize_; }
void CSystemRecord::SetHardDiskSize(std::string_view text) {
    Assign(hardDiskSize_, text, kShort);
}

// Hands out the stored model even when the device is absent, unlike GetFieldText, so the caller
// must look at the flag. The other three devices work the same way.
void CSystemRecord::GetCdRom(bool& present, std::string& model) const {
    present = cdRom_.present;
    model = cdRom_.model;
}
// Replaces flag and model together. Passing an empty model with a false flag erases the text that
// would otherwise be kept.
void CSystemRecord::SetCdRom(bool present, std::string_view model) {
    cdRom_.present = present;
    Assign(cdRom_.model, model, kMedium);
}
void CSystemRecord::GetModem(bool& present, std::string& model) const {
    present = modem_.present;
    model = modem_.model;
}
void CSystemRecord::SetModem(bool present, std::string_view model) {
    modem_.present = present;
    Assign(modem_.model, model, kMedium);
}
void CSystemRecord::GetPrinter(bool& present, std::string& model) const {
    present = printer_.present;
    model = printer_.model;
}
void CSystemRecord::SetPrinter(bool present, std::string_view model) {
    printer_.present = present;
    Assign(printer_.model, model, kMedium);
}
void CSystemRecord::GetScanner(bool& present, std::string& model) const {
    present = scanner_.present;
    model = scanner_.model;
}
void CSystemRecord::SetScanner(bool present, std::string_view model) {
    scanner_.present = present;
    Assign(scanner_.model, model, kMedium);
}

void CSystemRecord::GetOtherHardware(std::string& text) const { text = otherHardware_; }
// This text has no column, so the table neither shows nor sorts by it; it is reached through these
// accessors, the HWSW code and the stream.
void CSystemRecord::SetOtherHardware(std::string_view text) {
    Assign(otherHardware_, text, kLong);
}

// ---- CSystemTable -------------------------------------------------------------------------------

CSystemTable::CSystemTable(IDBDoc* owner) : CRecordTable(kTableCode, owner) {
    SetPrimarySortField(kColumnName);
}

CSystemTable::~CSystemTable() = default;

// A void pointer is cast back without any adjustment, so the items must have been put in as
// CRecord pointers, not as pointers to another base.
int CSystemTable::CompareItems(void* a, void* b) const {
    return CompareInSortOrder(static_cast<CRecord*>(a), static_cast<CRecord*>(b), kColumnName);
}

// Only a null body gives null. A body that cannot be read still gives a record, because the
// constructor takes over Read's silence.
CRecord* CSystemTable::CreateRecordFromBuffer(const uint8_t* body, size_t length) {
    if (body == nullptr) return nullptr;
    return new CSystemRecord(Owner(), body, length);
}

CRecord* CSystemTable::CreateRecord() {
    try {
        return new CSystemRecord(Owner());
    } catch (const std::bad_alloc&) {
        // Turns a failed allocation into the record layer's own error value, so callers of this
        // method catch that and not bad_alloc.
        throw kRecordMemoryFailure;
    }
}

bool CSystemTable::GetFieldName(uint16_t fieldId, std::string& text) const {
    // Numbers outside the table's own columns go to the base class. The test for 0 also keeps the
    // index below from becoming -1.
    if (fieldId < 1 || fieldId > kFieldCount) return CRecordTable::GetFieldName(fieldId, text);
    text = kColumnNames[fieldId - 1];
    return true;
}

uint16_t CSystemTable::GetFieldCount() const {
    return kFieldCount;
}

// The position n doubles as the column number, which works because the columns run from 1 without
// gaps.
void CSystemTable::GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const {
    if (n < 1 || n > kFieldCount) {
        CRecordTable::GetFieldDescriptor(n, descriptor);
        return;
    }
    descriptor.name = kColumnNames[n - 1];
    descriptor.flags = 0x81;
    descriptor.fieldId = n;
    descriptor.reserved = 0;
}

// Compares the stored fields, not the texts GetFieldText shows. Both records must be CSystemRecord
// objects, since the casts are unchecked. With either one null, the order falls to
// CompareSystemsByName.
int CSystemTable::CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const {
    const auto* x = static_cast<const CSystemRecord*>(a);
    const auto* y = static_cast<const CSystemRecord*>(b);
    if (x == nullptr || y == nullptr) return CompareSystemsByName(x, y);
    const auto text = [](const std::string& p, const std::string& q) {
        return Sign(CompareStringsNoCase(p.c_str(), q.c_str()));
    };
    // Compares by value, so "64" comes before "128"; as texts they would sort the other way round.
    const auto number = [](const std::string& p, const std::string& q) {
        return Sign(CompareNumericStrings(p.c_str(), q.c_str()));
    };
    // Models count only when both devices are present. Otherwise presence alone decides, so two
    // absent devices are equal even if their kept models differ.
    const auto device = [&](const CSystemRecord::Device& p, const CSystemRecord::Device& q) {
        if (p.present && q.present) return text(p.model, q.model);
        return CompareBools(p.present, q.present);
    };
    switch (fieldId) {
        case kColumnName: return text(x->name_, y->name_);
        case kColumnBrand: return text(x->brand_, y->brand_);
        case kColumnModel: return text(x->model_, y->model_);
        case kColumnCpuType: return text(x->cpuType_, y->cpuType_);
        case kColumnCpuSpeed: return number(x->cpuSpeed_, y->cpuSpeed_);
        case kColumnOperatingSystem: return text(x->operatingSystem_, y->operatingSystem_);
        case kColumnOsVersion: return text(x->osVersion_, y->osVersion_);
        case kColumnRam: return number(x->ram_, y->ram_);
        case kColumnRom: return number(x->rom_, y->rom_);
        case kColumnHardDiskType: return text(x->hardDiskType_, y->hardDiskType_);
        case kColumnHardDiskSize: return number(x->hardDiskSize_, y->hardDiskSize_);
        case kColumnVideoController: return text(x->videoController_, y->videoController_);
        case kColumnMultipleMonitors:
            return CompareBools(x->multipleMonitors_, y->multipleMonitors_);
        case kColumnCdRom: return device(x->cdRom_, y->cdRom_);
        case kColumnScanner: return device(x->scanner_, y->scanner_);
        case kColumnModem: return device(x->modem_, y->modem_);
        case kColumnPrinter: return device(x->printer_, y->printer_);
        case kColumnVirtualMemory: return CompareBools(x->virtualMemory_, y->virtualMemory_);
        // An unknown column calls any two records equal, so it has no influence on their order.
        default: return 0;
    }
}

// The leading :: is needed: inside this member the plain name would find the member itself and
// hide the free function.
void CSystemTable::OpenRecordWindow(RecordWindowMode mode, std::vector<CRecord*> selection,
                                    int32_t position, int32_t value) {
    ::OpenRecordWindow(Owner(), RecordWindowKind::kTestConfig, mode, std::move(selection),
                       position, value);
}

// ---- Ordering by name -------------------------------------------------------------------------

int CompareSystemsByName(const CSystemRecord* a, const CSystemRecord* b) {
    // A null sorts before any record: with only a null this is 0 - 1 = -1, and two nulls give 0.
    if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
    return Sign(CompareStringsNoCase(a->name_.c_str(), b->name_.c_str()));
}
