// A report definition's save while another station holds the project file's write lock:
// korrinweb serving the report pages' project, kntool holding the lock
// (support/HoldLockProcess.h), and a raw client in the gateway's place.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "reports/model/DistributionReportRecord.h"
#include "support/HoldLockProcess.h"
#include "support/TempDir.h"
#include "support/WebClient.h"
#include "support/WebReportProject.h"
#include "tests/server/process/ServedProject.h"
#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/ReportMessages.h"
#include "wire/WireProtocol.h"

namespace {

using webclient::Bytes;

// The title of the distribution definition id as the project file holds it; empty when it cannot
// be read.
std::string StoredTitle(const std::string& project, uint32_t id) {
    CRecordStore store(platform::SystemClock());
    if (store.Open(project) != dbNoError) return {};
    std::vector<uint8_t> body;
    const DBStatus status = store.ReadRecord(wire::kReportTableCode, id, body);
    store.Close();
    if (status != dbNoError) return {};
    CDistributionReportRecord report(body.data(), body.size(), nullptr);
    std::string title;
    report.GetTitle(title);
    return title;
}

TEST(ReportCommandsProcessTest, ASaveOnABusyFileAnswersElevenAndStoresOnceTheFileIsFree) {
    TempDir dir;
    const std::string path = dir.File("Reports.knr");
    std::string error;
    ASSERT_TRUE(MakeWebReportProject(path, &error)) << error;
    ServedProject served;
    ASSERT_NO_FATAL_FAILURE(served.Start(path));
    const uint16_t port = served.port;
    const uint32_t alice = served.cookie;
    const uint32_t id = webtest::kByTypeReportId;

    const wire::LoadReportRequest load{alice, id, wire::kRecordModeEdit, wire::kDistributionReport};
    ASSERT_EQ(webclient::Exchange(port, WithCode(wire::WireCommandCode::LoadEditReport, load)).bytes.at(0), 0);
    wire::UpdateReportRequest update;
    update.cookie = alice;
    update.recordId = id;
    update.reportType = wire::kDistributionReport;
    update.record.fields = {{wire::WireFourCharCode("NAME"), "By type"},
                            {wire::WireFourCharCode("TTLE"), "Counted while busy"}};
    ASSERT_EQ(webclient::Exchange(port, WithCode(wire::WireCommandCode::UpdateReport, update)).bytes,
              Bytes{0});

    HoldLockProcess holder;
    ASSERT_TRUE(holder.Start(path));
    const std::vector<uint8_t> fileBefore = ReadFileBytes(path);
    const Bytes save = WithCode(wire::WireCommandCode::SaveEditReport,
                                wire::RecordEditRequest{alice, id, wire::kRecordModeEdit});
    ExpectBusyFileAnswer(port, save);
    EXPECT_EQ(ReadFileBytes(path), fileBefore);

    EXPECT_EQ(holder.Release(), 0);
    EXPECT_EQ(webclient::Exchange(port, save).bytes, Bytes{0});
    EXPECT_EQ(StoredTitle(path, id), "Counted while busy");
    // The save let the definition go: a second one finds nothing open.
    EXPECT_EQ(webclient::Exchange(port, save).bytes, Bytes{uint8_t(wire::WireStatus::RecordNotFound)});
    served.ExpectStillServing();
}

}  // namespace
