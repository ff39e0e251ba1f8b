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

#include "core/containers/TextFunctions.h"
#include "document/prefs/Preferences.h"
#include "platform/KeyStore.h"
#include "tools/kntool/Commands.h"

namespace {

// A preference as kntool shows and sets it: the stored fields, then the two that are not stored.
struct Preference {
    using Kind = CPreferences::StoredField::Kind;
    enum Extra { kStored, kBlock, kFixed };  // kBlock: WindowPos; kFixed: not stored
    const char* name;
    Kind kind;
    Extra extra;
    void* field;
    size_t width;
    long long low;  // what `set` takes
    long long high;
};

std::vector<Preference> PreferencesOf(CPreferences& p) {
    using F = CPreferences::StoredField;
    std::vector<Preference> list;
    for (const F& f : p.StoredFields()) {
        long long low = 0, high = 1;  // flags
        if (f.kind == F::kChoice) low = f.low, high = f.high;
        if (f.kind == F::kNumber) high = 65535;
        list.push_back({f.name, f.kind, Preference::kStored, f.field, f.width, low, high});
    }
    list.push_back({"WindowPos", F::kFlag, Preference::kBlock, &p.WindowPos, 0, 0, 0});
    list.push_back(
        {"AddUnknownListItems", F::kFlag, Preference::kFixed, &p.AddUnknownListItems, 0, 0, 0});
    return list;
}

std::string ValueText(const Preference& p) {
    using F = CPreferences::StoredField;
    if (p.extra == Preference::kBlock) {
        const size_t size = static_cast<const std::vector<unsigned char>*>(p.field)->size();
        return size == 0 ? std::string("none") : std::to_string(size) + " bytes";
    }
    switch (p.kind) {
        case F::kFlag:
        case F::kDecimal:
            return std::to_string(*static_cast<const int32_t*>(p.field));
        case F::kChoice:
            return std::to_string(*static_cast<const int16_t*>(p.field));
        case F::kNumber:
            return std::to_string(*static_cast<const uint16_t*>(p.field));
        case F::kText: {
            const char* text = static_cast<const char*>(p.field);
            return std::string(text, strnlen(text, p.width - 1));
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
    using F = CPreferences::StoredField;
    if (p.extra == Preference::kBlock) return name + " is written only by the project document";
    if (p.extra == Preference::kFixed) return name + " is not stored and cannot be set";
    if (p.kind == F::kText) {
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
        case F::kFlag:
        case F::kDecimal:
            *static_cast<int32_t*>(p.field) = static_cast<int32_t>(number);
            break;
        case F::kChoice:
            *static_cast<int16_t*>(p.field) = static_cast<int16_t>(number);
            break;
        case F::kNumber:
            *static_cast<uint16_t*>(p.field) = static_cast<uint16_t>(number);
            break;
        case F::kText:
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
