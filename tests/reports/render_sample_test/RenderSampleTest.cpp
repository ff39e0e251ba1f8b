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
    void RenderInto(const TempDir& dir) {
        const std::string command = std::string(KORRIN_RENDER_SAMPLE) + " " + Quoted(dir.Path());
        const CommandRun run = RunCommand(command);
        ASSERT_EQ(run.status, 0) << run.output;
    }
};

TEST_F(RenderSampleTest, PdfHasOneLetterPagePerRecordShowingItsTexts) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(RenderInto(dir));
    const std::string pdf = Quoted(dir.File("samples.pdf"));

    const CommandRun info = RunCommand("pdfinfo " + pdf);
    ASSERT_EQ(info.status, 0) << info.output;
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info.output, pages, std::regex("Pages:\\s+(\\d+)")))
        << info.output;
    EXPECT_EQ(std::stoul(pages[1]), Samples(*project).size());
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

TEST_F(RenderSampleTest, TextAndHtmlFilesAreTheRecordsOwnRenderings) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(RenderInto(dir));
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
