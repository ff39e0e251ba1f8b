// What the report definition tests share: a definition of the base alone, the bytes of a stream,
// and the report fixture opened under TZ=UTC on its clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DBDoc.h"
#include "core/containers/FileStream.h"
#include "platform/Clock.h"
#include "records/defects/DefectTable.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserTable.h"
#include "reports/model/ReportRecord.h"
#include "reports/model/ReportService.h"
#include "reports/model/ReportTable.h"
#include "core/services/Services.h"
#include "support/Environment.h"
#include "support/ReportFixture.h"
#include "support/TempDir.h"

namespace reporttest {

// A definition with the base's fields and stream alone.
class CBareReport : public CReportRecord {
public:
    explicit CBareReport(IDBDoc* owner, ReportType type = ReportType::kDetail)
        : CReportRecord(owner, type) {}
    CBareReport(const uint8_t* body, size_t length, IDBDoc* owner) : CBareReport(owner) {
        CMemoryFile file(body, length);
        Read(file);
    }
};

inline std::vector<uint8_t> StreamOf(CRecord& record) {
    std::vector<uint8_t> bytes;
    record.SerializeToMemory(bytes);
    return bytes;
}

// The fixture made once per test process (under TZ=UTC) and opened by each test on a document
// of its own.
class ReportFixtureTest : public testing::Test {
protected:
    // The path of the fixture, made on first use; empty when it could not be made.
    static std::string PathOf(bool secured) {
        static TempDir dir;
        static std::string made[2];
        std::string& path = made[secured ? 1 : 0];
        if (path.empty()) {
            const std::string candidate = dir.File(secured ? "F3s.knr" : "F3.knr");
            std::string error;
            if (MakeReportFixture(candidate, secured, &error)) {
                path = candidate;
            } else {
                ADD_FAILURE() << error;
            }
        }
        return path;
    }

    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        savedReports_ = Services().reports;
        Services().reports = &reports_;
    }
    void TearDown() override {
        document_.reset();
        Services().reports = savedReports_;
    }

    // Opens the fixture (the secured one logged in as ann) into document_, its defect table on
    // the fixture's clock.
    void Open(bool secured = false) {
        const std::string path = PathOf(secured);
        document_ = std::make_unique<CDBDoc>(clock_);
        if (secured) {
            ASSERT_TRUE(document_->OpenProject(path, std::string_view("ann"),
                                               std::string_view("ann")));
        } else {
            ASSERT_TRUE(document_->OpenProjectFile(path));
        }
        document_->Defects().SetClock(&clock_);
        ids_ = reportfixture::FixtureIds(*document_);
    }

    // The definition of that name in the document's report table.
    CReportRecord* Definition(const std::string& name) {
        CRecordTable* table = document_->GetTable(CReportRecord::kTableCode);
        std::string text;
        for (uint32_t i = 1; table != nullptr && i <= table->Count(); ++i) {
            auto* report = dynamic_cast<CReportRecord*>(table->RecordAt(i));
            if (report == nullptr) continue;
            report->GetName(text);
            if (text == name) return report;
        }
        return nullptr;
    }

    // Runs a definition for userId into its plain text; "(no view)" when it gives none.
    std::string RunText(CReportRecord& report, uint32_t userId = 0) {
        std::unique_ptr<CReportPageView> view = report.CreateReportView(userId);
        if (view == nullptr) return "(no view)";
        CMemoryFile file;
        view->WriteText(file);
        const std::vector<unsigned char> bytes = file.TakeData();
        return std::string(bytes.begin(), bytes.end());
    }

    platform::ManualClock clock_{reportfixture::kNowUnix};
    CReportService reports_;
    IReports* savedReports_ = nullptr;
    std::unique_ptr<CDBDoc> document_;
    reportfixture::Ids ids_;

};

}  // namespace reporttest
