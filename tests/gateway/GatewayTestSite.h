// A gateway installation in a scratch folder: the key store the gateway reads (named by
// KORRIN_REGISTRY in the request's environment) and a forms folder with an error page template
// that shows the title, the message and the button between brackets.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "gateway/GatewayApp.h"
#include "platform/KeyStore.h"
#include "tests/gateway/MemoryCgiContext.h"
#include "tests/support/TempDir.h"

class GatewayTestSite {
public:
    static constexpr const char* kErrorTemplate = "[%TITL%|%EMSG%|%BUTN%]";

    GatewayTestSite() {
        WriteFile(Forms() + "knweb_errormsg.htm", kErrorTemplate);
        SetText(kGatewayKeyName, "FormsPath", Forms());
        SetText(kGatewayKeyName, "ServerAddress", "127.0.0.1");
        SetPort(99);
    }

    std::string Registry() const { return dir.File("registry"); }
    // The forms folder, ending with its separator.
    std::string Forms() const { return dir.Path() + "/"; }

    void SetText(const std::string& keyName, const std::string& name, const std::string& value) {
        platform::KeyStore store(Registry());
        platform::KeyStore::Key key;
        store.OpenKey(keyName, true, key);
        store.SetValue(key, name, platform::ValueType::Text, value.c_str(),
                       static_cast<uint32_t>(value.size() + 1));
    }
    void SetBytes(const std::string& keyName, const std::string& name, const std::string& bytes) {
        platform::KeyStore store(Registry());
        platform::KeyStore::Key key;
        store.OpenKey(keyName, true, key);
        store.SetValue(key, name, platform::ValueType::Binary, bytes.data(),
                       static_cast<uint32_t>(bytes.size()));
    }
    void SetPort(uint16_t port) {
        SetBytes(kGatewayKeyName, "ServerPort",
                 std::string{static_cast<char>(port & 0xFF), static_cast<char>(port >> 8)});
    }
    static std::string PortKey(uint16_t port) {
        return std::string(kGatewayKeyName) + "\\kncgi\\" + std::to_string(port);
    }

    static void WriteFile(const std::string& path, const std::string& text) {
        WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // The installed templates and snippets (web/forms), ending with the separator.
    static std::string InstalledForms() { return std::string(KORRIN_SOURCE_DIR) + "/web/forms/"; }
    // Copies the installed template or snippet of that name over the test's own.
    void InstallForm(const std::string& name) const {
        std::filesystem::copy_file(InstalledForms() + name, Forms() + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Copies every installed template and snippet over the test's own.
    void InstallForms() const {
        for (const auto& entry : std::filesystem::directory_iterator(InstalledForms())) {
            InstallForm(entry.path().filename().string());
        }
    }

    // A GET request of the query through the gateway.
    MemoryCgiContext Get(const std::string& query) const {
        MemoryCgiContext context;
        context.environment = {{"KORRIN_REGISTRY", Registry()},
                               {"REQUEST_METHOD", "GET"},
                               {"QUERY_STRING", query}};
        return context;
    }

    TempDir dir;
};

// The error page the fixture template shows for a title and a message, with the button that
// returns to the previous page.
inline std::string BackErrorPage(const std::string& title, const std::string& message,
                                 const std::string& folder = "knweb") {
    return "[" + title + "|" + message +
           "|<A HREF=\"javascript:history.back()\"><IMG SRC=\"/" + folder +
           "/images/btn_ok_e.gif\" border=0 NAME=\"OK\"></A>]";
}

// Expects tidy to run on a page file and find no errors in it (warnings aside: it ends below 2).
inline void ExpectTidyPage(const std::string& path) {
    FILE* tidy = popen(("tidy -q -e '" + path + "' 2>&1").c_str(), "r");
    ASSERT_NE(tidy, nullptr) << "tidy did not run";
    std::string said;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, tidy) != nullptr) said += buffer;
    const int status = pclose(tidy);
    ASSERT_TRUE(WIFEXITED(status)) << "tidy did not end by itself\n" << said;
    EXPECT_LT(WEXITSTATUS(status), 2) << said;
}
