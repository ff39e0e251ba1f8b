// The Load replies of the user, customer and test configuration pages, after the status byte 0:
// the record page header (who may open which list; whether another user holds the record, and
// who), then the kind's fields.
//
// Every text goes cut to kReplyTextLimit, except a person's notes, which travel whole up to
// kPersonNoteLimit. Flags travel as u16 0 or 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wire/ByteStream.h"
#include "wire/WireFields.h"

namespace wire {

// The longest note a person keeps.
inline constexpr size_t kPersonNoteLimit = 32767;

// A computer configuration, in its travelling order.
struct ConfigurationFields {
    std::string model;            // MODL
    std::string brand;            // BRND
    std::string osType;           // OSTP
    std::string osVersion;        // OSVR
    std::string cpuType;          // CPUT
    std::string cpuSpeed;         // CPUS
    std::string ram;              // RAMS
    std::string rom;              // ROMS
    std::string video;            // VIDC
    std::string diskType;         // HDTP
    std::string diskSize;         // HDSZ
    uint16_t multipleMonitors = 0;  // DISP
    uint16_t hasCdRom = 0;        // CDCK
    std::string cdRomModel;       // CDMD
    uint16_t hasModem = 0;        // MDCK
    std::string modemModel;       // MDMD
    uint16_t hasPrinter = 0;      // PRCK
    std::string printerModel;     // PRMD
    uint16_t hasScanner = 0;      // SCCK
    std::string scannerModel;     // SCMD
    std::string otherHardware;    // HWSW

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const ConfigurationFields&, const ConfigurationFields&) = default;
};

// What a person page's password field carries for a person stored without a password (told
// only to a session that may edit logins); otherwise it is empty. The password itself never
// travels.
inline constexpr std::string_view kNoPasswordMark = "none";

// The fields a user and a customer share, from the first name to the e-mail address.
struct PersonFields {
    std::string firstName;   // FNAM
    std::string lastName;    // LNAM
    std::string loginName;   // UNAM
    std::string password;    // PWRD: never the password; kNoPasswordMark or empty
    OptionList group;        // UGRP
    OptionList phoneType1;   // PTP1
    std::string phone1;      // PNM1
    OptionList phoneType2;   // PTP2
    std::string phone2;      // PNM2
    OptionList emailType;    // ETYP
    std::string email;       // EADR

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const PersonFields&, const PersonFields&) = default;
};

// LoadAddUser and LoadEditUser.
struct UserPageReply {
    uint16_t listPermissions = 0;
    uint8_t inUse = 0;
    std::string holder;

    PersonFields person;
    uint32_t notification = 0;    // MLAS 0x1, MLED 0x2, MLND 0x4, MLME 0x8
    OptionList filter;            // FILT
    ConfigurationFields configuration;
    std::string note;             // NOTE
    std::vector<std::string> statistics;  // ST01 .. ST09: always nine

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const UserPageReply&, const UserPageReply&) = default;
};

// LoadAddCust and LoadEditCust.
struct CustomerPageReply {
    // One defect the customer reported.
    struct HistoryRow {
        std::string number;
        std::string dateFound;
        std::string summary;
        std::string reference;
        std::string status;

        friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
    };

    uint16_t listPermissions = 0;
    uint8_t inUse = 0;
    std::string holder;

    PersonFields person;
    std::string company;          // COMP
    uint16_t betaSite = 0;        // BETA
    std::string address;          // ADDR
    ConfigurationFields configuration;
    std::string note;             // NOTE
    std::string reportedText;     // ST01
    std::string lastReported;     // ST02
    std::vector<HistoryRow> history;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const CustomerPageReply&, const CustomerPageReply&) = default;
};

// LoadAddConfig and LoadEditConfig.
struct TestConfigPageReply {
    uint16_t listPermissions = 0;
    uint8_t inUse = 0;
    std::string holder;

    std::string name;             // NAME
    ConfigurationFields configuration;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const TestConfigPageReply&, const TestConfigPageReply&) = default;
};

}  // namespace wire
