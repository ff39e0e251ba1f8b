// What the opening and closing tests share: a fixture with every fake installed (services, key
// state, prompts, preferences, a manual clock), projects made by the real creation and changed
// afterwards through a bare store, and the check that a project file is left free.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "fakes/FakeKeyState.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "support/ByteBuilder.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"

namespace doctest {

inline constexpr uint32_t kMisc = FourCharCode("misc");
inline constexpr uint32_t kUser = FourCharCode("user");

// A project information record of the given version in the layout every version from 355 on
// shares: name "Demo", no description, attachments in the file.
inline std::vector<uint8_t> ProjectInfoBody(uint16_t version) {
    ByteBuilder body;
    body.U16(version).PString("Demo").PString("").U32(0xB0000000u).U32(0);
    if (version >= 341) body.U8(1).PString("");
    if (version >= 355) body.U16(0).U16(0).U32(0).U32(0).U8(0);
    return body.Take();
}

// The stored body of a record; empty when it cannot be read.
inline std::vector<uint8_t> StoredBody(const std::string& path, uint32_t table, uint32_t id) {
    CRecordStore store;
    std::vector<uint8_t> body;
    if (store.Open(path) != dbNoError) return body;
    store.ReadRecord(table, id, body);
    return body;
}

// Replaces (or puts) a record of a closed project file.
inline void StoreRecord(const std::string& path, uint32_t table, uint32_t id,
                        const std::vector<uint8_t>& body) {
    CRecordStore store;
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(store.PutRecord(table, body.data(), uint32_t(body.size()), id,
                              CRecordStore::kPutReplace),
              dbNoError);
}

// Writes bytes over a closed file at offset.
void PatchFile(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);

// Nothing is left of an opening or a closing: another station opens the file and takes its
// write lock without waiting, and no user is registered in it.
void ExpectFileLeftFree(const std::string& path);

class DocOpenFixture : public ::testing::Test {
protected:
    DocOpenFixture() : installed_(prompts) {}

    // A project made by the real creation, then let go of without closing it (no windows are
    // remembered). Secured: "admin" with an empty password.
    void MakeProject(int16_t secured, const std::string& at = std::string());
    // Opens the fixture's project as admin in a new document.
    std::unique_ptr<CDBDoc> OpenAsAdmin();

    // The texts of the prompts shown, in order.
    std::vector<std::string> ShownTexts() const;
    // Whether the status bar showed text.
    bool StatusShown(const std::string& text) const;

    TempDir dir;
    std::string path = dir.File("Demo.knr");
    platform::ManualClock clock;
    fakes::FakeServices services;
    CPreferences preferences;
    fakes::FakeKeyState keys;
    ScriptedPromptService prompts;

private:
    ScopedPromptService installed_;
};

}  // namespace doctest
