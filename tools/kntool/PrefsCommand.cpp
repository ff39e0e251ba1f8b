// kntool prefs: prints the preferences, one "Name = value" a line, or changes one of them.
//
//   kntool prefs                   load (a first run stores the defaults) and print
//   kntool prefs set NAME VALUE    change one preference and save
//
// Flags take 0 or 1, choices and numbers a decimal number in their range, texts any bytes that
// fit their field. WindowPos belongs to the project document and AddUnknownListItems is not
// stored, so neither can be set here. kntool runs no mail thread, so it sets the mail fields
// directly.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/prefs/Preferences.h"
#include "core/containers/TextFunctions.h"
#include "platform/KeyStore.h"
#include "tools/kntool/Commands.h"

namespace {

struct Preference {
    enum Kind {
        kFlag,     // 32-bit, 0 or 1
        kInt16,    // signed 16-bit choice in low..high
        kUInt16,   // unsigned 16-bit, 0..65535
        kText,     // char array of width bytes, terminator included
        kBlock,    // WindowPos: shown by its size, not set here
        kFixed,    // not stored: shown, not set
    };
    const char* name;
    Kind kind;
    void* field;
    size_t width;
    long long low;
    long long high;
};

std::vector<Preference> PreferencesOf(CPreferences& p) {
    using P = Preference;
    return {
        {"OpenLastFile", P::kFlag, &p.OpenLastFile, 0, 0, 1},
        {"StrikeClosedDefects", P::kFlag, &p.StrikeClosedDefects, 0, 0, 1},
        {"LastOpenFile", P::kText, p.LastOpenFile, sizeof p.LastOpenFile, 0, 0},
        {"DBCheckTime", P::kInt16, &p.DBCheckTime, 0, 0, 9},
        {"AutoLogin", P::kFlag, &p.AutoLogin, 0, 0, 1},
        {"LastUserName", P::kText, p.LastUserName, sizeof p.LastUserName, 0, 0},
        {"LastPassword", P::kText, p.LastPassword, sizeof p.LastPassword, 0, 0},
        {"WindowPos", P::kBlock, &p.WindowPos, 0, 0, 0},
        {"FennickCheckTime", P::kInt16, &p.FennickCheckTime, 0, 0, 9},
        {"FennickAfterImport", P::kInt16, &p.FennickAfterImport, 0, 1, 3},
        {"AckFennickSubmitter", P::kFlag, &p.AckFennickSubmitter, 0, 0, 1},
        {"FennickSrcPath", P::kText, p.FennickSrcPath, sizeof p.FennickSrcPath, 0, 0},
        {"FennickDstPath", P::kText, p.FennickDstPath, sizeof p.FennickDstPath, 0, 0},
        {"AddUnknownListItems", P::kFixed, &p.AddUnknownListItems, 0, 0, 0},
        {"FullPathInTitleBar", P::kFlag, &p.FullPathInTitleBar, 0, 0, 1},
        {"SMTPHost", P::kText, p.SMTPHost, sizeof p.SMTPHost, 0, 0},
        {"MAPIPassword", P::kText, p.MAPIPassword, sizeof p.MAPIPassword, 0, 0},
        {"MAPIProfile", P::kText, p.MAPIProfile, sizeof p.MAPIProfile, 0, 0},
        {"EnableMAPI", P::kFlag, &p.EnableMAPI, 0, 0, 1},
        {"EnableSMTP", P::kFlag, &p.EnableSMTP, 0, 0, 1},
        {"BackgroundMail", P::kFlag, &p.BackgroundMail, 0, 0, 1},
        {"PromptToBackupQueues", P::kFlag, &p.PromptToBackupQueues, 0, 0, 1},
        {"EMailReturnAddress", P::kText, p.EMailReturnAddress, sizeof p.EMailReturnAddress, 0, 0},
        {"AssignFennickImportSeqNum", P::kFlag, &p.AssignFennickImportSeqNum, 0, 0, 1},
        {"Port", P::kUInt16, &p.Port, 0, 0, 65535},
        {"UserTimeout", P::kUInt16, &p.UserTimeout, 0, 0, 65535},
        {"MultipleInstances", P::kFlag, &p.MultipleInstances, 0, 0, 1},
    };
}

std::string ValueText(const Preference& p) {
    switch (p.kind) {
        case Preference::kFlag:
        case Preference::kFixed:
            return std::to_string(*static_cast<const int32_t*>(p.field));
        case Preference::kInt16:
            return std::to_string(*static_cast<const int16_t*>(p.field));
        case Preference::kUInt16:
            return std::to_string(*static_cast<const uint16_t*>(p.field));
        case Preference::kText: {
            const char* text = static_cast<const char*>(p.field);
            return std::string(text, strnlen(text, p.width - 1));
        }
        case Preference::kBlock: {
            const size_t size = static_cast<const std::vector<unsigned char>*>(p.field)->size();
            return size == 0 ? std::string("none") : std::to_string(size) + " bytes";
        }
    }
    return {};
}

void PrintPreference(const Preference& p) {
    std::printf("%s = %s\n", p.name, ValueText(p).c_str());
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kntool: %s\n", message.c_str());
    return 1;
}

// Sets one preference from its text; an empty answer means it was set, else the complaint.
std::string Assign(const Preference& p, const std::string& value) {
    const std::string name = p.name;
    if (p.kind == Preference::kBlock) return name + " is written only by the project document";
    if (p.kind == Preference::kFixed) return name + " is not stored and cannot be set";
    if (p.kind == Preference::kText) {
        if (value.size() >= p.width || value.find('\0') != std::string::npos) {
            return name + " takes a text of at most " + std::to_string(p.width - 1) + " bytes";
        }
        char* field = static_cast<char*>(p.field);
        std::memset(field, 0, p.width);
        std::memcpy(field, value.data(), value.size());
        return {};
    }
    long long number = 0;
    const char* end = value.data() + value.size();
    const auto parsed = std::from_chars(value.data(), end, number);
    if (value.empty() || parsed.ec != std::errc() || parsed.ptr != end || number < p.low ||
        number > p.high) {
        return name + " takes a number from " + std::to_string(p.low) + " to " +
               std::to_string(p.high) + ", not \"" + value + "\"";
    }
    switch (p.kind) {
        case Preference::kFlag:
            *static_cast<int32_t*>(p.field) = static_cast<int32_t>(number);
            break;
        case Preference::kInt16:
            *static_cast<int16_t*>(p.field) = static_cast<int16_t>(number);
            break;
        case Preference::kUInt16:
            *static_cast<uint16_t*>(p.field) = static_cast<uint16_t>(number);
            break;
        default:
            break;
    }
    return {};
}

int Usage() {
    std::fputs("usage: kntool prefs\n"
               "       kntool prefs set NAME VALUE\n",
               stderr);
    return 2;
}

}  // namespace

int RunPrefsCommand(const std::vector<std::string>& args) {
    const bool setting = !args.empty();
    if (setting && (args.size() != 3 || args[0] != "set")) return Usage();

    CPreferences preferences;
    const bool stored = preferences.LoadPreferences() != 0;
    const std::vector<Preference> table = PreferencesOf(preferences);
    const std::string path = platform::KeyStore::ForProcess().Path();

    if (!setting) {
        for (const Preference& p : table) PrintPreference(p);
        if (!stored) return Fail("the preferences could not be stored in " + path);
        return 0;
    }

    for (const Preference& p : table) {
        if (!StringsEqual(args[1].c_str(), p.name, false)) continue;
        const std::string complaint = Assign(p, args[2]);
        if (!complaint.empty()) return Fail(complaint);
        if (preferences.SavePreferences() == 0) {
            return Fail("the preferences could not be saved to " + path);
        }
        PrintPreference(p);
        return 0;
    }
    return Fail("there is no preference named \"" + args[1] + "\"");
}
