// The report windows' tests: a copy of the demo project (multi-user; demo, alice and bob, the
// demo's three Public reports) opened as demo by a real project document, with the reports
// service installed before it (so its report table holds definitions), the real record windows
// with the report opener, the report list's maker, and alice's station beside it (TableListsFixture).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/containers/Messages.h"
#include "records/project/AccessControl.h"
#include "core/services/Services.h"
#include "platform/qt/MenuTable.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportService.h"
#include "reports/model/ReportTable.h"
#include "reports/model/TrendReportRecord.h"
#include "ui/reports/windows/CreateReportDialog.h"
#include "ui/reports/windows/DetailReportPage.h"
#include "ui/reports/windows/DistributionReportPage.h"
#include "ui/reports/windows/ListReportPage.h"
#include "ui/reports/windows/ReportButtonPane.h"
#include "ui/reports/windows/ReportForm.h"
#include "ui/reports/windows/ReportFrame.h"
#include "ui/reports/windows/ReportListFrame.h"
#include "ui/reports/windows/ReportPage.h"
#include "ui/reports/windows/TrendReportPage.h"
#include "ui/framework/CheckableItemList.h"
#include "ui/framework/DateEdit.h"
#include "ui/framework/AdvListbox.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/FilterPopup.h"
#include "ui/records/RecordWindows.h"
#include "ui/tables/TableListsFixture.h"

// The application's shell closes the record windows showing a deleted record.
class ReportClosingShell : public fakes::FakeShell {
public:
    // The fake's own handling runs first; then each window showing the record is destroyed as
    // well, so a test that deletes a report sees its open windows go.
    void CloseRecordWindowsShowing(const CRecord* record) override {
        FakeShell::CloseRecordWindowsShowing(record);
        // Loops over a copy, so the iteration stays valid if destroying a window takes it out of
        // recordWindows.
        const std::vector<IRecordWindow*> windows = recordWindows;
        for (IRecordWindow* window : windows) {
            if (window->ShowsRecord(record)) window->Destroy();
        }
    }
};

// Services() is given the addresses of the three members at the end, so they must live as long as
// anything that reaches them through it. Helpers that return frames, forms or records hand out
// plain pointers owned elsewhere.
class ReportWindowsFixture : public TableListsFixture {
protected:
    static constexpr uint32_t kRprt = FourCharCode("rprt");

    void SetUp() override {
        // The static's initializer runs the lambda once per process, at the first SetUp, however
        // many tests use the fixture.
        static const bool registered = [] {
            RegisterFrameworkControlClasses();
            RegisterRecordControlClasses();
            CAdvListbox::RegisterControlClasses();
            return true;
        }();
        (void)registered;
        // Placements saved by an earlier test would otherwise decide whether PlacementStored is
        // true at the start.
        ForgetPlacement("ReportListPos");
        ForgetPlacement("ReportViewPos");
        Services().reports = &reportService;
        TableListsFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself before it uses the document.
        if (HasFatalFailure()) return;
        // The shell and the record windows are set after the base SetUp, so these two win over
        // whatever it put there.
        Services().shell = &closingShell;
        realWindows.SetOpener(RecordWindowKind::kReport, OpenReportWindow);
        Services().recordWindows = &realWindows;
        windows.SetMaker(ListWindowKind::kReports, [] { return new CReportListFrame; });
    }
    void TearDown() override {
        // subWindowList returns its list by value, so destroying frames does not disturb the loop.
        // The cast picks record windows and leaves other subwindows alone.
        for (QMdiSubWindow* window : main.MdiArea().subWindowList()) {
            if (auto* frame = dynamic_cast<CRecordFrame*>(window)) frame->Destroy();
        }
        // Pending deletes are flushed before the base TearDown, while the fixture's document is
        // still in place.
        FlushDeletes();
        TableListsFixture::TearDown();
    }

    // Overwrites the value with a single zero byte instead of removing it. One byte is below the
    // size PlacementStored asks for, so the placement counts as absent.
    static void ForgetPlacement(const char* name) {
        platform::KeyStore store = platform::KeyStore::ForProcess();
        platform::KeyStore::Key key;
        ASSERT_EQ(store.OpenKey("Software\\Velmora Software\\Korrin Web", true, key), 0);
        const uint8_t none = 0;
        ASSERT_EQ(store.SetValue(key, name, platform::ValueType::Binary, &none, 1), 0);
    }
    // Passes null for type and data, so only the size is asked for. A key or value that cannot be
    // read counts as not stored, and so does the one byte ForgetPlacement leaves.
    static bool PlacementStored(const char* name) {
        platform::KeyStore store = platform::KeyStore::ForProcess();
        platform::KeyStore::Key key;
        if (store.OpenKey("Software\\Velmora Software\\Korrin Web", true, key) != 0) return false;
        uint32_t size = 0;
        return store.QueryValue(key, name, nullptr, nullptr, &size) == 0 && size >= 22;
    }

    // The cast is unchecked, so it relies on the document's report table being a CReportTable.
    CReportTable& Reports() { return static_cast<CReportTable&>(document->Reports()); }

    // The report windows open now, oldest first.
    std::vector<CReportFrame*> ReportWindows() {
        std::vector<CReportFrame*> frames;
        for (QMdiSubWindow* window : main.MdiArea().subWindowList(QMdiArea::CreationOrder)) {
            auto* frame = dynamic_cast<CReportFrame*>(window);
            // A destroyed or closed frame can still stand in the MDI area until it is freed, so it
            // is filtered out here.
            if (frame != nullptr && !frame->IsDestroyed() && !frame->IsClosed()) {
                frames.push_back(frame);
            }
        }
        return frames;
    }
    // Relies on the creation order kept by ReportWindows. Null when no report window is open.
    CReportFrame* LastWindow() {
        const std::vector<CReportFrame*> frames = ReportWindows();
        return frames.empty() ? nullptr : frames.back();
    }
    // A new report window of type through the document.
    CReportForm* NewReport(ReportKind kind) {
        // The form is taken from the newest report window after the call, so null comes back only
        // when no report window is open at all.
        document->NewReport(kind);
        CReportFrame* frame = LastWindow();
        return frame != nullptr ? &frame->ReportForm() : nullptr;
    }
    // A window on report in mode (1 edit, 2 view).
    CReportForm* Open(CReportRecord* report, RecordWindowMode mode) {
        Reports().OpenWindow(mode, {report}, 1, 1);
        // The window is not looked up by its report: with several open, the one created last
        // answers.
        CReportFrame* frame = LastWindow();
        return frame != nullptr ? &frame->ReportForm() : nullptr;
    }
    // Sets the texts directly, without sending key events.
    static void Type(CReportForm* form, const std::string& name, const std::string& title) {
        form->NameEdit()->setText(QString::fromStdString(name));
        form->TitleEdit()->setText(QString::fromStdString(title));
    }

    // A stored report of type T, announced.
    template <class T>
    T* AddReport(const std::string& name, uint32_t owner, int16_t sharing) {
        auto report = std::make_unique<T>(document.get());
        report->SetName(name);
        report->SetTitle(name + " title");
        report->SetOwnerId(owner);
        report->SetSharing(sharing);
        EXPECT_EQ(Reports().AddRecord(report.get()), dbNoError);
        // The table keeps the record from here on, so the unique_ptr lets go and the caller gets a
        // plain pointer it must not delete.
        T* stored = report.release();
        // Announced only after the record is in the table, so whoever hears of it can find it
        // there.
        document->NotifyReportAdded(stored);
        return stored;
    }
    CReportRecord* FindReport(const std::string& name) {
        // Table positions run from 1 to Count(). Deleted records may still occupy one, so they are
        // passed over and a live report of the same name is still found.
        for (uint32_t i = 1; i <= Reports().Count(); ++i) {
            auto* report = dynamic_cast<CReportRecord*>(Reports().RecordAt(i));
            std::string text;
            if (report != nullptr) report->GetName(text);
            if (report != nullptr && text == name && !report->IsDeleted()) return report;
        }
        return nullptr;
    }
    // The report as a fresh reader of the file sees it; null when it is not there.
    std::unique_ptr<CReportRecord> Stored(uint32_t id) {
        std::vector<uint8_t> body;
        // Reads through alice's station, not the document's memory, so a change that was made but
        // not written does not show up here.
        if (alice.ReadRecord(kRprt, id, body) != dbNoError) return nullptr;
        CReportTable reader(document.get());
        return std::unique_ptr<CReportRecord>(
            static_cast<CReportRecord*>(reader.CreateRecordFromBuffer(body.data(), body.size())));
    }
    uint32_t Id(const char* login) { return Person(login)->Id(); }
    void TakeRight(const char* group, int32_t right) {
        CSerializableArray& disabled = Group(group)->GetDisabledRights();
        // InsertAt takes the address of the element and adds one copy at the end. Only the group
        // in memory changes; nothing is saved or announced here.
        disabled.InsertAt(1, CDynamicArray::kEndIndex, &right);
    }
    // Logs in as login afresh (alice is the station beside the document: she cannot).
    void LogIn(const char* login) {
        if (std::string_view(login) != "demo") {
            // Any other user is reached by way of demo: LogIn("bob") logs in demo, then bob. Only
            // the second result is checked, and the password is the login name itself.
            document->LogIn(std::string_view("demo"), std::string_view("demo"));
        }
        ASSERT_EQ(document->LogIn(std::string_view(login), std::string_view(login)), 0);
    }
    CReportListFrame* ReportList() {
        return Show<CReportListFrame>(ListWindowKind::kReports);
    }

    CReportService reportService;
    CRecordWindows realWindows;
    ReportClosingShell closingShell;
};
