// The record windows' tests' project: a copy of the demo project ("demo", "alice", "bob", six
// defects) of the test's own, opened by a project document logged in as demo. The demo is made
// once per test program and copied for each test.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "document/DBDoc.h"
#include "platform/Clock.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/TempDir.h"
#include "tools/demo/DemoProject.h"

// The demo project made once for the program; empty when it could not be made.
inline const std::string& DemoMaster() {
    static TempDir dir;
    static const std::string path = [] {
        const std::string made = dir.File("Master.knr");
        return MakeDemoProject(made) ? made : std::string();
    }();
    return path;
}

class DemoDocument {
public:
    // Copies the demo into dir as name and opens it as user (nothing opened for an empty user).
    DemoDocument(const TempDir& dir, const std::string& user = "demo",
                 const std::string& name = "Demo.knr")
        : path_(dir.File(name)), document_(std::make_unique<CDBDoc>(clock_)) {
        const std::string& master = DemoMaster();
        EXPECT_FALSE(master.empty()) << "the demo project could not be made";
        std::filesystem::copy_file(master, path_);
        if (!user.empty()) {
            opened_ = document_->OpenProject(path_, user, user);
            EXPECT_TRUE(opened_);
        }
    }
    ~DemoDocument() {
        if (opened_) document_->Close();
    }

    CDBDoc& Doc() { return *document_; }
    const std::string& Path() const { return path_; }
    platform::ManualClock& Clock() { return clock_; }
    CUserRecord* User(const std::string& login) { return document_->Users().FindByLoginName(login); }

private:
    std::string path_;
    platform::ManualClock clock_;
    std::unique_ptr<CDBDoc> document_;
    bool opened_ = false;
};
