// Test configurations: CSystemRecord describes one computer (model, brand, operating system,
// processor, memory, disks, video, four optional devices and free text about other hardware);
// CSystemTable holds the project's configurations, the table 'scfg', that defects are found on.
// Every user and customer also owns one private CSystemRecord, the person's own computer, stored
// inside the person's stream.
//
//   CSystemTable configurations(document);
//   configurations.SetStore(&store);
//   CRecord* record = configurations.CreateRecord();
//   auto* system = static_cast<CSystemRecord*>(record);
//   system->SetName("Build box");
//   system->SetCpuSpeed("66");                     // shown as "66 MHz"
//   system->SetModem(true, "Hayes 28.8");
//   if (configurations.AddRecord(record) != dbNoError) delete record;
//
// Texts. Every text field has a limit in bytes (name 32, model 255, ...; see the setters). A
// setter, a posted form and a stored stream alike cut a longer text to the limit, never inside a
// UTF-8 character. Speeds and sizes are texts, as typed: "66" (MHz), "512" (MB); the list sorts
// them as numbers.
//
// Devices. The CD-ROM, scanner, modem and printer each have a flag (the device is there) and a
// model text. The model counts only while the flag is set: the columns show it then and an empty
// text otherwise, and sorting by the device column ranks a configuration with the device above
// one without it.
//
// Stream, version 258, big-endian (P: a short string, one length byte):
//
//   u16 version | u8 deleted mark (from 257) | P name | P reserved text | P model | P brand |
//   P CPU type | P CPU speed | P hard disk type | P hard disk size | P RAM | P ROM |
//   P operating system | P OS version | P video controller | u8 multiple monitors |
//   u8 CD-ROM, P model | u8 scanner, P model | u8 modem, P model | u8 printer, P model |
//   P other hardware | u8 virtual memory (from 258)
//
// Read takes versions 256 to 258; an older stream leaves the deleted mark and the virtual-memory
// flag as they were. A stream of another version, a failing file or a stream that ends early
// stops the reader quietly: the fields not read keep their values. Write lets a failure of the
// file pass on, so that a half-written configuration is never taken for a whole one: the table
// then stores nothing (1005) and Clone gives null. The reserved text is kept from the stream it
// was read from and written back; nothing shows or sets it.
//
// Only the GUI thread uses configurations.
#pragma once

class StreamReader;

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/services/IRecordWindows.h"

class CSystemTable;

class CSystemRecord : public CRecord {
public:
    static constexpr uint16_t kStreamVersion = 258;
    static constexpr uint16_t kOldestStreamVersion = 256;

    // Field limits in bytes.
    static constexpr size_t kShortTextLimit = 32;    // name, CPU, disk size, RAM, ROM, OS version
    static constexpr size_t kMediumTextLimit = 63;   // operating system, video, device models
    static constexpr size_t kLongTextLimit = 255;    // model, brand, disk type, other hardware

    // Every text empty, every flag clear.
    explicit CSystemRecord(IDBDoc* owner);
    // A configuration read from a stored stream (length bytes at body); the table's factory.
    CSystemRecord(IDBDoc* owner, const uint8_t* body, size_t length);
    ~CSystemRecord() override;

    // ---- Stream form ----------------------------------------------------------------------

    void Write(CFileStream& file) override;
    void Read(CFileStream& file) override;
    // Whether a whole stream of a version Read understands stands at in's position. Read stops
    // quietly at a version it does not know or where the data ends, which would leave the reader
    // of an enclosing stream (a person's, a reported-by entry's) at the wrong place; such readers
    // walk the configuration first. in is put back where it was; end is where the stream ends.
    static bool IsWholeStream(StreamReader& in, uint64_t& end);
    bool SerializeToMemory(std::vector<uint8_t>& stream) override;
    // A new configuration of the same owner read back from this one's stream (id 0 until the
    // caller sets one); null when writing or building it failed.
    std::unique_ptr<CSystemRecord> Clone();

    // ---- Fields as the lists and forms see them ---------------------------------------------

    // Columns 1 to 18 (see CSystemTable); false with an empty text for any other id.
    bool GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText) override;
    // Form codes: 'NAME', 'MODL', 'BRND', 'CPUT', 'CPUS', 'HDTP', 'HDSZ', 'RAMS', 'ROMS', 'OSTP',
    // 'OSVR', 'VIDC', 'CDMD', 'SCMD', 'MDMD', 'PRMD', 'HWSW' set their text; the check boxes
    // 'CDCK', 'SCCK', 'MDCK', 'PRCK', 'DISP' set their flag when the text begins with "1" and
    // clear it otherwise. Answers 3 for an empty text (the field is set all the same), 0 for any
    // other, and 1 for a code not in the list.
    int16_t SetFieldByCode(uint32_t fieldCode, const std::string& text) override;
    // Page 1 clears the multiple-monitors flag, page 2 the four device flags. The virtual-memory
    // flag is on no form, so no page clears it.
    void ClearFormFlags(int16_t formPage) override;

    // ---- Windows ------------------------------------------------------------------------------

    // Open a configuration window on this record alone, in edit (kEdit) or view (kView) mode.
    // Nothing without the record-window service, an owner, or a document behind the owner.
    void OpenEditWindow() override;
    void OpenViewWindow() override;

    // ---- Renderings ---------------------------------------------------------------------------

    // One "label: value" line per field, in the order name, model, brand, operating system and
    // its version, CPU type and speed ("66MHz"), RAM and ROM ("512MB"), video controller, hard
    // disk type and size, multiple monitors ("Yes"/"No"), CD-ROM, modem, printer, scanner (the
    // model of a device that is there, else "None"), and last the other hardware. The plain text
    // ends each line with CR LF; the printed form puts each label in report font 1 with its value
    // after it in font 0, one line height apart, and the other hardware as a word-wrapped block
    // under its label. The HTML is a two-column table of the same values, each escaped.
    void Print(ILayoutSink& page, int32_t& top) override;
    void GetPlainText(CFileStream& file) override;
    void GetHtml(CFileStream& file) override;

    // ---- Accessors --------------------------------------------------------------------------

    // The configuration's name (the record's display name).
    void GetName(std::string& text) override;
    void SetName(std::string_view text);                   // 32
    void GetModel(std::string& text) const;
    void SetModel(std::string_view text);                  // 255
    void GetBrand(std::string& text) const;
    void SetBrand(std::string_view text);                  // 255
    void GetOperatingSystem(std::string& text) const;
    void SetOperatingSystem(std::string_view text);        // 63
    void GetOsVersion(std::string& text) const;
    void SetOsVersion(std::string_view text);              // 32
    void GetCpuType(std::string& text) const;
    void SetCpuType(std::string_view text);                // 32
    // In MHz.
    void GetCpuSpeed(std::string& text) const;
    void SetCpuSpeed(std::string_view text);               // 32
    // In MB.
    void GetRam(std::string& text) const;
    void SetRam(std::string_view text);                    // 32
    void GetRom(std::string& text) const;
    void SetRom(std::string_view text);                    // 32
    void GetVideoController(std::string& text) const;
    void SetVideoController(std::string_view text);        // 63
    void GetHardDiskType(std::string& text) const;
    void SetHardDiskType(std::string_view text);           // 255
    // In MB.
    void GetHardDiskSize(std::string& text) const;
    void SetHardDiskSize(std::string_view text);           // 32

    // The devices: whether there is one, and its model (63).
    void GetCdRom(bool& present, std::string& model) const;
    void SetCdRom(bool present, std::string_view model);
    void GetModem(bool& present, std::string& model) const;
    void SetModem(bool present, std::string_view model);
    void GetPrinter(bool& present, std::string& model) const;
    void SetPrinter(bool present, std::string_view model);
    void GetScanner(bool& present, std::string& model) const;
    void SetScanner(bool present, std::string_view model);

    // Other hardware and software; lines end in CR.
    void GetOtherHardware(std::string& text) const;
    void SetOtherHardware(std::string_view text);          // 255

    bool HasMultipleMonitors() const { return multipleMonitors_; }
    void SetMultipleMonitors(bool set) { multipleMonitors_ = set; }
    bool HasVirtualMemory() const { return virtualMemory_; }
    void SetVirtualMemory(bool set) { virtualMemory_ = set; }

private:
    friend class CSystemTable;
    friend int CompareSystemsByName(const CSystemRecord* a, const CSystemRecord* b);

    struct Device {
        bool present = false;
        std::string model;
    };

    void OpenWindow(RecordWindowMode mode);

    std::string name_;
    std::string reserved_;
    std::string model_;
    std::string brand_;
    std::string cpuType_;
    std::string cpuSpeed_;
    std::string hardDiskType_;
    std::string hardDiskSize_;
    std::string ram_;
    std::string rom_;
    std::string operatingSystem_;
    std::string osVersion_;
    std::string videoController_;
    Device cdRom_;
    Device scanner_;
    Device modem_;
    Device printer_;
    std::string otherHardware_;
    bool multipleMonitors_ = false;
    bool virtualMemory_ = false;
};

// The table 'scfg': sorted by name to begin with (primary column 1, no secondary column,
// ascending); configurations alike in every key by record id, ascending either way. Columns, each a field id equal to its position, and what the record shows there:
//
//   1 Name                      10 Hard Disk Type
//   2 Brand                     11 Hard Disk Size   size " MB"
//   3 Model                     12 Video Controller
//   4 CPU Type                  13 Mult. Monitors   "Yes" or "No"
//   5 CPU Speed  speed " MHz"   14 CD ROM           model if present
//   6 OS Name                   15 Scanner          model if present
//   7 OS Version                16 Modem            model if present
//   8 RAM        size " MB"     17 Printer          model if present
//   9 ROM        size " MB"     18 Virtual Memory   "Yes" or "No"
//
// A speed or size that is empty shows as an empty text, without its unit.
//
// Order: the primary column; on a tie the secondary column when one is set, else the name
// (unless the primary column is the name); all reversed when descending. Texts compare without
// ASCII case, speeds and sizes as numbers (an empty one first), a set flag above a clear one, and
// a device column puts configurations with the device above those without, then by model.
class CSystemTable : public CRecordTable {
public:
    static constexpr uint16_t kFieldCount = 18;

    explicit CSystemTable(IDBDoc* owner);
    ~CSystemTable() override;

    int CompareItems(void* a, void* b) const override;
    // Null without a body.
    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override;
    // An empty configuration of this table's owner; throws kRecordMemoryFailure when none can be made.
    CRecord* CreateRecord() override;

    bool GetFieldName(uint16_t fieldId, std::string& text) const override;
    uint16_t GetFieldCount() const override;
    // Column n: its name, flags 0x81, field id n.
    void GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const override;
    int CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const override;

    // Opens a configuration window in mode on selection (the records it steps through), showing
    // the record at position (from 1) first; the form keeps value. Nothing without the
    // record-window service, an owner, or a document behind the owner.
    void OpenRecordWindow(RecordWindowMode mode, std::vector<CRecord*> selection,
                          int32_t position, int32_t value);
};

// Two configurations by name without ASCII case; null sorts first, two nulls rank equal. Answers
// -1, 0 or 1.
int CompareSystemsByName(const CSystemRecord* a, const CSystemRecord* b);
