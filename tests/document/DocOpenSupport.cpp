/*
 * Helpers for tests that open project files: they build a project, overwrite bytes in it, open it
 * as admin and look at what was shown. One probes a file through a store of its own, so leftover
 * locks or registrations show up as test failures.
 */
#include "DocOpenSupport.h"

#include <algorithm>
#include <fstream>

namespace doctest {

void PatchFile(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    // Opening for both in and out keeps the existing bytes and fails if the file is missing; out
    // alone would truncate it.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open()) << path;
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good());
}

void ExpectFileLeftFree(const std::string& path) {
    platform::ManualClock clock;
    CRecordStore store(clock, 0);
    // A fatal failure here leaves only this helper; the calling test runs on.
    ASSERT_EQ(store.Open(path), dbNoError) << "another station cannot open the file";
    EXPECT_EQ(store.BeginExclusive(true), dbNoError) << "the write lock is still held";
    store.EndExclusive(false);
    std::vector<uint32_t> registered;
    EXPECT_EQ(store.GetRegisteredUsers(registered), dbNoError);
    EXPECT_TRUE(registered.empty()) << registered.size() << " users still registered";
}

void DocOpenFixture::MakeProject(int16_t secured, const std::string& at) {
    // Its own fakes, so that the creation leaves nothing in the test's journal.
    fakes::FakeServices creation;
    CDBDoc document(clock);
    ASSERT_TRUE(document.CreateProject(at.empty() ? path : at, secured));
}

std::unique_ptr<CDBDoc> DocOpenFixture::OpenAsAdmin() {
    auto document = std::make_unique<CDBDoc>(clock);
    // ASSERT_TRUE needs a void function, so a failed opening is recorded and the document is still
    // returned.
    EXPECT_TRUE(document->OpenProject(path, "admin", ""));
    return document;
}

std::vector<std::string> DocOpenFixture::ShownTexts() const {
    std::vector<std::string> texts;
    for (const platform::Prompt& prompt : prompts.Shown()) texts.push_back(prompt.text);
    return texts;
}

bool DocOpenFixture::StatusShown(const std::string& text) const {
    const auto& texts = services.shell.statusTexts;
    // Matches the whole text exactly, not a part of it.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace doctest
