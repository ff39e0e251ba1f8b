// kntool gateway: shows and changes the settings the web gateway (kncgi) reads from its key store.
//
//   kntool gateway show [--port N]              every setting of the main key, or of port N's key
//   kntool gateway set [--port N] NAME VALUE    changes one setting
//
// The store is the process's (KORRIN_REGISTRY, else the default path): point KORRIN_REGISTRY at
// the file the web server hands to kncgi. The main key "Software\Velmora Software\Korrin Web"
// holds FormsPath, ServerAddress, ServerPort and cgi-bin; the key of one server port,
// "...\Korrin Web\kncgi\<port>", holds FormsPath, Defect and HTMLPath, which override the main
// key's for the requests that reach that port. ServerPort is kept as the gateway reads it: exactly
// two bytes, little-endian; every other setting is a text. A text longer than the gateway's field
// for it is refused here rather than cut there.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/containers/Compare.h"
#include "platform/KeyStore.h"
#include "tools/kntool/Commands.h"

namespace {

const char kMainKey[] = "Software\\Velmora Software\\Korrin Web";

struct Setting {
    const char* name;
    bool perPort;     // found in the key of one port, else in the main key
    bool port;        // the two-byte port number
    uint32_t field;   // the gateway's field for a text, terminator included
};

const Setting kSettings[] = {
    {"FormsPath", false, false, 256}, {"ServerAddress", false, false, 128},
    {"ServerPort", false, true, 2},   {"cgi-bin", false, false, 128},
    {"FormsPath", true, false, 256},  {"Defect", true, false, 4096},
    {"HTMLPath", true, false, 128},
};

int Usage() {
    std::fputs("usage: kntool gateway show [--port N]\n"
               "       kntool gateway set [--port N] NAME VALUE\n"
               "main key: FormsPath, ServerAddress, ServerPort, cgi-bin\n"
               "with --port: FormsPath, Defect, HTMLPath\n",
               stderr);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kntool gateway: %s\n", message.c_str());
    return 1;
}

bool ParsePort(const std::string& text, long& port) {
    char* end = nullptr;
    port = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && port >= 1 && port <= 65535;
}

const Setting* FindSetting(const std::string& name, bool perPort) {
    for (const Setting& s : kSettings) {
        if (s.perPort == perPort && CompareStringsNoCase(s.name, name.c_str()) == 0) return &s;
    }
    return nullptr;
}

std::string ShowValue(const platform::KeyStore& store, const platform::KeyStore::Key& key,
                      const Setting& s) {
    uint32_t size = 0;
    platform::ValueType type;
    if (store.QueryValue(key, s.name, &type, nullptr, &size) != 0) return "(not set)";
    std::string bytes(size, '\0');
    if (store.QueryValue(key, s.name, &type, bytes.data(), &size) != 0) return "(unreadable)";
    bytes.resize(size);
    if (s.port) {
        if (bytes.size() != 2) return "(not 2 bytes: the gateway cannot read it)";
        return std::to_string(uint8_t(bytes[0]) | (uint8_t(bytes[1]) << 8));
    }
    if (type == platform::ValueType::Text && !bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    return bytes;
}

}  // namespace

int RunGatewayCommand(const std::vector<std::string>& args) {
    if (args.empty()) return Usage();
    const std::string verb = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    long port = 0;
    if (rest.size() >= 2 && rest[0] == "--port") {
        if (!ParsePort(rest[1], port)) return Fail("not a port: " + rest[1]);
        rest.erase(rest.begin(), rest.begin() + 2);
    }
    const bool perPort = port != 0;
    const std::string keyName =
        perPort ? std::string(kMainKey) + "\\kncgi\\" + std::to_string(port) : kMainKey;

    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;

    if (verb == "show" && rest.empty()) {
        const int status = store.OpenKey(keyName, false, key);
        if (status == platform::keystore::kNotFound) {
            std::printf("%s: no such key in %s\n", keyName.c_str(), store.Path().c_str());
            return 0;
        }
        if (status != 0) return Fail(store.Path() + ": error " + std::to_string(status));
        for (const Setting& s : kSettings) {
            if (s.perPort != perPort) continue;
            std::printf("%s = %s\n", s.name, ShowValue(store, key, s).c_str());
        }
        return 0;
    }
    if (verb != "set" || rest.size() != 2) return Usage();

    const Setting* setting = FindSetting(rest[0], perPort);
    if (setting == nullptr) {
        return Fail("no setting " + rest[0] + (perPort ? " in a port's key" : " in the main key"));
    }
    const std::string& value = rest[1];
    std::string data;
    platform::ValueType type = platform::ValueType::Text;
    if (setting->port) {
        long number = 0;
        if (!ParsePort(value, number)) return Fail("not a port: " + value);
        data = {char(number & 0xFF), char((number >> 8) & 0xFF)};
        type = platform::ValueType::Binary;
    } else {
        if (value.size() + 1 > setting->field) {
            return Fail(std::string(setting->name) + " takes at most " +
                        std::to_string(setting->field - 1) + " bytes");
        }
        data = value + '\0';
    }
    if (int status = store.OpenKey(keyName, true, key)) {
        return Fail(store.Path() + ": error " + std::to_string(status));
    }
    if (int status = store.SetValue(key, setting->name, type, data.data(), uint32_t(data.size()))) {
        return Fail(store.Path() + ": error " + std::to_string(status));
    }
    return 0;
}
