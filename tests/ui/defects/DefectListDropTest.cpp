// Files dropped on the defect list: which count as reports, which as text, and what one drop
// imports, says and delivers.
#include "ui/lists/DefectListDrop.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/import/FennickReport.h"
#include "exchange/mail/MailQueue.h"
#include "platform/File.h"
#include "tools/demo/FennickFileWriter.h"
#include "ui/defects/DefectsFixture.h"

namespace {

using defects_test::DefectsFixture;

// Writes the bytes unchanged: binary mode keeps \r\n as it is, and the string's own length lets
// zero bytes through. The stream is a temporary, so the file is flushed and closed before the call
// returns and the import can read it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The answer comes from the path string alone, so none of these files needs to exist. ".txt" may
// stand anywhere, even in a folder's name as in "/in/a.TxT/file"; "/in/txt" fails for want of the
// dot and "/in/report.tx" for the last letter.
TEST(DefectListDropTest, TextFilesAreNamedByTxtAnywhereInAnyCase) {
    struct Case {
        const char* path;
        bool text;
    } cases[] = {
        {"/in/report.txt", true},  {"/in/NOTES.TXT", true}, {"/in/report.txt.bak", true},
        {"/in/a.TxT/file", true},  {"/in/report.tx", false}, {"/in/txt", false},
        {"/in/shot.png", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTextFile(c.path), c.text) << c.path;
}

TEST(DefectListDropTest, ReportFilesAreKnownByTypeAndVersionWhateverTheirName) {
    TempDir dir;
    struct Case {
        // The explicit lengths keep the zero byte: built from the bare literal, the first case
        // would end after four characters. A report needs six leading bytes, the type in capitals
        // or small letters and then 0 and 1; the last case has only five and fails.
        std::string bytes;
        bool report;
    } cases[] = {
        {std::string("FNCK\x00\x01", 6), true},
        {std::string("fnck\x00\x01rest", 10), true},
        {std::string("FNCK\x00\x02", 6), false},
        {std::string("FNCX\x00\x01", 6), false},
        {std::string("FNCK\x00", 5), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string path = dir.File("file" + std::to_string(i) + ".bin");
        WriteFile(path, cases[i].bytes);
        EXPECT_EQ(IsFennickFile(path), cases[i].report) << i;
    }
    // A file that does not exist is simply no report; the call must not throw.
    EXPECT_FALSE(IsFennickFile(dir.File("missing")));
}

class DefectListDropImportTest : public DefectsFixture {};

// Each file takes a different route: NOTES.TXT is known by its name, crash.rpt by its leading
// bytes, and shot.png by neither. The two imports and the refusal are counted apart, and the
// refusal is told in one prompt.
TEST_F(DefectListDropImportTest, TextReportAndPictureImportTwoAndRefuseOneDeliveringOnce) {
    const std::string text = dir_.File("NOTES.TXT");
    WriteFile(text, "From: ann@example.org\r\nSubject: Dropped text\r\n\r\nIt fails.\r\n");
    const std::string report = dir_.File("crash.rpt");
    ASSERT_TRUE(FennickFileWriter("FNCK")
                    .Person({.firstName = "Ann", .email = "ann@example.org"})
                    .Bug({.summary = "Dropped report", .type = "Crash", .description = "Boom."})
                    .End()
                    .Save(report));
    const std::string picture = dir_.File("shot.png");
    WriteFile(picture, "\x89PNG\r\n");
    const uint32_t before = LiveDefectCount();
    prompts_.Expect(platform::PromptAnswer::Ok);

    const DropOutcome outcome = ImportDroppedFiles(Document(), {text, report, picture});

    EXPECT_EQ(outcome.fennickFiles, 1);
    EXPECT_EQ(outcome.textFiles, 1);
    EXPECT_EQ(outcome.refused, 1);
    EXPECT_EQ(LiveDefectCount(), before + 2);
    std::vector<std::string> summaries;
    // Record positions run from 1 to Count() inclusive.
    for (uint32_t i = 1; i <= Defects().Count(); ++i) {
        summaries.push_back(static_cast<CDefectRecord*>(Defects().RecordAt(i))->GetSummary());
    }
    EXPECT_NE(std::find(summaries.begin(), summaries.end(), "Dropped text"), summaries.end());
    EXPECT_NE(std::find(summaries.begin(), summaries.end(), "Dropped report"), summaries.end());
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text,
              "One of the files you dropped on the defect list was not a Fennick or text file.");
    // One delivery serves the whole drop, although two files became defects.
    EXPECT_EQ(mail_.deliveries, 1);
}

TEST_F(DefectListDropImportTest, TwoUnknownFilesGiveThePluralAndDeliverNothing) {
    const std::string a = dir_.File("a.png");
    const std::string b = dir_.File("b.doc");
    WriteFile(a, "x");
    WriteFile(b, "y");
    prompts_.Expect(platform::PromptAnswer::Ok);
    const DropOutcome outcome = ImportDroppedFiles(Document(), {a, b});
    EXPECT_EQ(outcome.refused, 2);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text,
              "Some of the files you dropped on the defect list were not Fennick or text files.");
    // A drop that imports nothing starts no delivery, where a single import is enough for one.
    EXPECT_EQ(mail_.deliveries, 0);
}

TEST_F(DefectListDropImportTest, AnOversizedTextFileIsReportedAndTheDropGoesOn) {
    const std::string big = dir_.File("big.txt");
    {
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // 17 << 20 is 17,825,792 bytes (17 MiB), a size the import answers with its memory
        // message.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(17) << 20), 0);  // sparse: no disk taken
        ::close(fd);
    }
    const std::string small = dir_.File("small.txt");
    WriteFile(small, "Subject: After the big one\r\n\r\nbody\r\n");
    const uint32_t before = LiveDefectCount();
    prompts_.Expect(platform::PromptAnswer::Ok);

    // gone.txt has a text file's name but does not exist: it brings no prompt and counts neither
    // as text nor as refused. small.txt comes last, so its defect shows that neither file before
    // it stopped the drop.
    const DropOutcome outcome = ImportDroppedFiles(Document(), {big, dir_.File("gone.txt"), small});

    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text, "Could not allocate sufficient memory to import text file.");
    EXPECT_EQ(outcome.textFiles, 1);
    EXPECT_EQ(outcome.refused, 0);
    EXPECT_EQ(LiveDefectCount(), before + 1);
    EXPECT_EQ(mail_.deliveries, 1);
}

// A dropped mail whose import fails by a throw (its temporary copy cannot be written, memory runs
// out) is reported, stores nothing and leaves no temporary file, and the drop goes on.
TEST_F(DefectListDropImportTest, AMailWhoseImportThrowsIsReportedAndTheDropGoesOn) {
    const std::string mime = dir_.File("mime.txt");
    WriteFile(mime,
              "From: ann@example.org\r\nSubject: Dropped MIME\r\nMIME-Version: 1.0\r\n"
              "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
              "--b\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
              "--b\r\nContent-Type: application/octet-stream; name=\"A.bin\"\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\nQUFB\r\n--b--\r\n");
    const std::string after = dir_.File("after.txt");
    WriteFile(after, "Subject: After the failed one\r\n\r\nbody\r\n");
    const std::string temporary = MailQueueFolder();
    // An empty folder name would be a prefix of every path, and the hook below would then fail
    // writes outside the folder too.
    ASSERT_FALSE(temporary.empty());
    struct Case {
        bool noMemory;
        const char* message;
    } cases[] = {
        {false, "Could not load bug report."},
        {true, "Could not allocate sufficient memory to import text file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The counts are taken afresh in each pass because defects and prompts pile up: the first
        // pass leaves one prompt and one more defect, so the second starts with shown at 1.
        const uint32_t before = LiveDefectCount();
        const std::vector<std::string> temporaries = platform::ListRegularFiles(temporary);
        const size_t shown = prompts_.Shown().size();
        prompts_.Expect(platform::PromptAnswer::Ok);
        platform::SetWriteHook([&](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            // Only writes under the temporary folder whose path does not contain "/mime.txt" fail;
            // any other write gets the default decision. The cases differ in the way of failing:
            // an exception thrown from inside the write, or a write that reports an error.
            if (call.path.rfind(temporary, 0) == 0 && call.path.find("/mime.txt") == std::string::npos) {
                if (c.noMemory) throw std::bad_alloc();
                decision.action = platform::WriteHookDecision::Fail;
                decision.error = 28;  // ENOSPC
            }
            return decision;
        });
        DropOutcome outcome;
        EXPECT_NO_THROW(outcome = ImportDroppedFiles(Document(), {mime}));
        // The hook goes before the assertions: a failing ASSERT leaves the function, and the hook
        // holds references to c and temporary. The second drop also needs its writes to succeed.
        platform::SetWriteHook(nullptr);
        ASSERT_EQ(prompts_.Shown().size(), shown + 1);
        EXPECT_EQ(prompts_.Shown()[shown].text, c.message);
        EXPECT_EQ(LiveDefectCount(), before);
        EXPECT_EQ(platform::ListRegularFiles(temporary), temporaries);

        // The same document now takes an ordinary mail with no prompt queued, so the failed import
        // has left nothing behind that blocks the next one.
        outcome = ImportDroppedFiles(Document(), {after});
        EXPECT_EQ(outcome.textFiles, 1);
        EXPECT_EQ(LiveDefectCount(), before + 1);
        EXPECT_EQ(prompts_.Shown().size(), shown + 1);
    }
}

}  // namespace
