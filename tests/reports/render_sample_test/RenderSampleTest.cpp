// render_sample run for real: its PDF read back with poppler's pdfinfo and pdftotext, its text
// and HTML files compared with what the records render in the same project.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <regex>
#include <string>
#include <utility>

#include "reports/render_sample/Samples.h"
#include "records/RenderingFixture.h"
#include "support/TempDir.h"

namespace rendering {
namespace {

struct CommandRun {
    int status = -1;
    std::string output;
};

// Runs command through the shell and collects its standard output.
CommandRun RunCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer;
    size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.output.append(buffer.data(), read);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Text as a reader sees it: Qt sets "fi" and its kind as one ligature glyph, which pdftotext
// gives back as the ligature's own character.
std::string WithoutLigatures(std::string text) {
    static const std::array<std::pair<const char*, const char*>, 5> kLigatures{{
        {"\xEF\xAC\x80", "ff"},
        {"\xEF\xAC\x81", "fi"},
        {"\xEF\xAC\x82", "fl"},
        {"\xEF\xAC\x83", "ffi"},
        {"\xEF\xAC\x84", "ffl"},
    }};
    for (const auto& [ligature, letters] : kLigatures) {
        const std::string glyph(ligature);
        for (size_t at = text.find(glyph); at != std::string::npos; at = text.find(glyph, at)) {
            text.replace(at, glyph.size(), letters);
        }
    }
    return text;
}

class RenderSampleTest : public RenderingTest {
protected:
    // Runs render_sample into dir; answers what it printed.
    std::string RenderInto(const TempDir& dir) {
        const std::string command = std::string(KORRIN_RENDER_SAMPLE) + " " + Quoted(dir.Path());
        const CommandRun run = RunCommand(command);
        EXPECT_EQ(run.status, 0) << run.output;
        return run.output;
    }
};

unsigned long PdfPages(const std::string& pdf) {
    const CommandRun info = RunCommand("pdfinfo " + pdf);
    std::smatch pages;
    if (info.status != 0 ||
        !std::regex_search(info.output, pages, std::regex("Pages:\\s+(\\d+)"))) {
        return 0;
    }
    return std::stoul(pages[1]);
}

// The page count render_sample printed for a PDF of that name.
unsigned long PrintedPages(const std::string& output, const std::string& name) {
    std::smatch pages;
    if (!std::regex_search(output, pages, std::regex(name + " (\\d+) pages"))) return 0;
    return std::stoul(pages[1]);
}

TEST_F(RenderSampleTest, PdfIsTheDetailReportOfTheRecordsShowingTheirTexts) {
    TempDir dir;
    const std::string output = RenderInto(dir);
    const std::string pdf = Quoted(dir.File("samples.pdf"));

    const CommandRun info = RunCommand("pdfinfo " + pdf);
    ASSERT_EQ(info.status, 0) << info.output;
    // Each record starts a page; the full defect runs past one Letter body.
    const unsigned long pages = PrintedPages(output, "samples.pdf");
    EXPECT_GT(pages, Samples(*project).size());
    EXPECT_EQ(PdfPages(pdf), pages);
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Page size:\\s+612 x 792 pts")))
        << info.output;

    const CommandRun run = RunCommand("pdftotext " + pdf + " -");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string text = WithoutLigatures(run.output);
    for (const char* shown :
         {"Defect No:", "<b> & ' \"", "Korrin & Co", "Computer Configuration:"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
    }
}

TEST_F(RenderSampleTest, ListPdfHasTheViewsPagesWithGridLines) {
    TempDir dir;
    const std::string output = RenderInto(dir);
    const std::string pdf = Quoted(dir.File("list.pdf"));
    const unsigned long pages = PrintedPages(output, "list.pdf");
    EXPECT_GT(pages, 1u);
    EXPECT_EQ(PdfPages(pdf), pages);
    const CommandRun run = RunCommand("pdftotext " + pdf + " -");
    for (const char* shown : {"Two hundred rows", "Row 1:", "Row 200:", "Priority"}) {
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown;
    }
}

TEST_F(RenderSampleTest, TextAndHtmlFilesAreTheRecordsOwnRenderings) {
    TempDir dir;
    RenderInto(dir);
    for (const Sample& sample : Samples(*project)) {
        SCOPED_TRACE(sample.name);
        project->SetMultiUser(sample.multiUser);
        const std::string text = ReadWholeFile(dir.File(std::string(sample.name) + ".txt"));
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text, PlainText(*sample.record));
        EXPECT_EQ(ReadWholeFile(dir.File(std::string(sample.name) + ".html")),
                  Html(*sample.record));
    }
    // The same bytes the rendering goldens hold.
    EXPECT_EQ(ReadWholeFile(dir.File("defect-full.html")), Golden("defect-full.html"));
    EXPECT_EQ(ReadWholeFile(dir.File("group-dev.txt")), Golden("group-with-security.txt"));
}

}  // namespace
}  // namespace rendering
