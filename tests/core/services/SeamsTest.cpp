// The seams to the neighbouring services: the contracts that live in the seam headers
// themselves, callers' tolerance of missing services, and the fakes that later tests build on.
// This executable links no Qt: the seams must stay usable from the Qt-free half of the system.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/services/Services.h"
#include "fakes/FakeServices.h"

namespace {

// Packs four characters into a number with the first in the top byte, so "atch" gives 0x61746368.
// The array of five admits a four-letter literal plus its terminator and rejects other lengths at
// compile time. Going through uint8_t keeps a negative char from spreading its sign into the
// higher bytes.
constexpr uint32_t Code(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

using fakes::Placeholder;

// Every fake implements the whole of its interface.
static_assert(!std::is_abstract_v<fakes::FakeGatewayListener>);
// A pure virtual function added to an interface but not to its fake stops the build here, at a
// line that names the fake.
static_assert(!std::is_abstract_v<fakes::FakeWebServer>);
static_assert(!std::is_abstract_v<fakes::FakeWebSession>);
static_assert(!std::is_abstract_v<fakes::FakeLayoutSink>);
static_assert(!std::is_abstract_v<fakes::FakeReports>);
static_assert(!std::is_abstract_v<fakes::FakeMapiSession>);
static_assert(!std::is_abstract_v<fakes::FakeMailIndicator>);
static_assert(!std::is_abstract_v<fakes::FakeMailExchange>);
static_assert(!std::is_abstract_v<fakes::FakeRecordListFrame>);
static_assert(!std::is_abstract_v<fakes::FakeListWindows>);
static_assert(!std::is_abstract_v<fakes::FakeRecordWindows>);
static_assert(!std::is_abstract_v<fakes::FakeRecordWindow>);
static_assert(!std::is_abstract_v<fakes::FakeTickWindow>);
static_assert(!std::is_abstract_v<fakes::FakeStatusWindow>);
static_assert(!std::is_abstract_v<fakes::FakeShell>);
static_assert(!std::is_abstract_v<fakes::FakeLoginDialogs>);

TEST(ServicesTest, LinksNoQt) {
    // On Linux this lists the files mapped into the process, so it also shows a Qt library pulled
    // in indirectly by another library.
    std::ifstream maps("/proc/self/maps");
    // Without this check an unreadable file would give no lines, and the test would pass having
    // looked at nothing.
    ASSERT_TRUE(maps.is_open());
    std::string line;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libQt"), std::string::npos) << line;
    }
}

// With no shell, the status helpers show nothing and must not reach through a null service.
TEST(ServicesTest, MissingServicesAreTolerated) {
    // No FakeServices exists in this test, so there is no shell to make the window and the helper
    // answers null. Callers pass that null straight on, which the next call must accept.
    std::unique_ptr<IStatusWindow> window = ShowStatusWindow("Compacting...");
    EXPECT_EQ(window, nullptr);
    SetStatusWindowText(window.get(), "Saving Defect records...");
    ShowStatusText("Ready");
}

TEST(ServicesTest, FakesAreInstalledForTheirLifetimeAndNest) {
    {
        // Constructing the object installs its fakes in Services(), and destroying it puts back
        // what was there before.
        fakes::FakeServices outer;
        EXPECT_EQ(Services().shell, &outer.shell);
        {
            fakes::FakeServices inner;
            EXPECT_EQ(Services().shell, &inner.shell);
            EXPECT_EQ(Services().mail, &inner.mail);
        }
        // The inner object must restore the outer fakes and not merely clear the pointers, or a
        // nested scope would leave the rest of the test without services.
        EXPECT_EQ(Services().shell, &outer.shell);
        EXPECT_EQ(Services().listWindows, &outer.listWindows);
        EXPECT_EQ(Services().loginDialogs, &outer.loginDialogs);
    }
    // With the outermost object gone the pointers are null again, so one test's fakes can't leak
    // into the next.
    EXPECT_EQ(Services().shell, nullptr);
    EXPECT_EQ(Services().mailIndicator, nullptr);
    EXPECT_EQ(Services().loginDialogs, nullptr);
}

TEST(ServicesTest, StatusWindowShowsEveryTextAndClosesWithItsOwner) {
    fakes::FakeServices services;
    {
        std::unique_ptr<IStatusWindow> window = ShowStatusWindow("Compacting project file...");
        ASSERT_NE(window, nullptr);
        SetStatusWindowText(window.get(), "Saving Defect records...");
        ASSERT_EQ(services.shell.statusWindows.size(), 1u);
        EXPECT_FALSE(services.shell.statusWindows[0]->closed);
    }
    // The log belongs to the fake shell and not to the window, so it can still be read after the
    // unique_ptr has destroyed the window. Its first text is the one the window was opened with.
    const fakes::StatusWindowLog& log = *services.shell.statusWindows[0];
    EXPECT_TRUE(log.closed);
    EXPECT_EQ(log.texts, (std::vector<std::string>{"Compacting project file...",
                                                   "Saving Defect records..."}));

    // A shell that cannot make the window leaves the operation to go on without one.
    services.shell.failStatusWindows = true;
    std::unique_ptr<IStatusWindow> none = ShowStatusWindow("Backing up...");
    EXPECT_EQ(none, nullptr);
    SetStatusWindowText(none.get(), "Saving Defect records...");
    // The failed attempt adds no log, so the count remains at the one window made earlier.
    EXPECT_EQ(services.shell.statusWindows.size(), 1u);
}

TEST(LayoutTextTest, KeepsAtMost255Characters) {
    const struct {
        size_t length;
        size_t kept;
    } cases[] = {{0, 0}, {1, 1}, {255, 255}, {256, 255}, {4000, 255}};
    for (const auto& c : cases) {
        std::string text;
        for (size_t i = 0; i < c.length; ++i) {
            // Changing letters make the comparison with the prefix meaningful; with one repeated
            // letter, a cut taken from the wrong end would look the same.
            text.push_back(static_cast<char>('a' + i % 26));
        }
        CLayoutText item(text, 1, -1, 720, 240);
        EXPECT_EQ(item.text.size(), c.kept) << c.length;
        EXPECT_EQ(item.text, text.substr(0, c.kept));
        // A negative position must come through unchanged.
        EXPECT_EQ(item.x, -1);
    }
}

// A cut at the limit that would split a character keeps the character out whole; a text of an
// older file (not UTF-8) is cut at the limit itself.
TEST(LayoutTextTest, CutKeepsUtf8CharactersWhole) {
    std::string accented;
    // Each character takes two bytes, so 127 of them fill 254 bytes and the 128th would straddle
    // the limit of 255. It is left out whole.
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";  // byte 255 would be half an e-acute
    EXPECT_EQ(CLayoutText(accented, 0, 0, 0, 240).text, accented.substr(0, 254));

    // 0xE9 would open a multi-byte UTF-8 sequence, but another 0xE9 can't continue it. The text is
    // therefore not UTF-8, and the cut keeps the full 255 bytes.
    const std::string latin1(300, '\xE9');
    EXPECT_EQ(CLayoutText(latin1, 0, 0, 0, 240).text, latin1.substr(0, 255));
}

// A builder as a record's Print is one: its texts are gone when it returns.
void PrintNotes(ILayoutSink& page, int32_t& y) {
    // Caption and notes share one line, the notes starting where the caption's width ends. Only
    // then does y move down, so the rule lies one line lower and the caller gets the new position
    // back through the reference.
    std::string caption = "Notes: ";
    std::string notes(40000, 'n');  // longer than a text item holds, on the heap
    notes.replace(0, 5, "first");
    page.Add(CLayoutText(caption, 1, 720, y, page.LineHeight()));
    page.Add(CLayoutTextBlock(notes, 0, 720 + page.TextWidth(caption), y, page.LineHeight()));
    y += page.LineHeight();
    page.Add(CLayoutRule(2, y, 12));
    notes.assign(40000, 'x');  // the builder reuses its string before it frees it
}

TEST(LayoutTextBlockTest, OwnsItsTextWholeAfterTheBuilderFreedItsOwn) {
    fakes::FakeLayoutSink page;
    int32_t y = 1440;
    PrintNotes(page, y);

    // The fake page has a line height of 240 and a width of 100 for each character, which is where
    // the expected positions come from: the caption's seven characters put the block at 720 + 700.
    EXPECT_EQ(y, 1440 + 240);
    ASSERT_EQ(page.items.size(), 3u);
    // get_if answers null when the item holds another alternative, so this also checks that the
    // block was stored as a block and in second place.
    const auto* block = std::get_if<CLayoutTextBlock>(&page.items[1]);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->text.size(), 40000u);
    // Had the block only referred to the builder's string, these characters could show the later
    // 'x' filling or freed memory in place of "firstn".
    EXPECT_EQ(block->text.substr(0, 6), "firstn");
    EXPECT_EQ(block->text.back(), 'n');
    EXPECT_EQ(block->x, 720 + 7 * 100);
    EXPECT_EQ(block->y, 1440);
    ASSERT_NE(std::get_if<CLayoutRule>(&page.items[2]), nullptr);
    EXPECT_EQ(std::get<CLayoutRule>(page.items[2]).y, 1680);
}

TEST(TableDisplayNameTest, NamesEveryTableAndLeavesOtherCodesAlone) {
    // Several codes share a name: dfct, rpro and scfg all give "Defect", while stat and usta both
    // give "Status". A name therefore can't be turned back into a single code. Letter case counts
    // too, since DFCT is a different number from dfct and isn't known.
    const struct {
        uint32_t code;
        const char* name;  // null: not a table with a display name
    } cases[] = {
        {Code("atch"), "Attachment"}, {Code("comp"), "Component"},
        {Code("dfct"), "Defect"},     {Code("rpro"), "Defect"},
        {Code("scfg"), "Defect"},     {Code("dflt"), "Filter"},
        {Code("etmp"), "E-mail Template"}, {Code("misc"), "Misc Info"},
        {Code("prio"), "Priority"},   {Code("prod"), "Product"},
        {Code("reso"), "Resolution"}, {Code("rprt"), "Report"},
        {Code("sevr"), "Severity"},   {Code("stat"), "Status"},
        {Code("usta"), "Status"},     {Code("task"), "Task"},
        {Code("type"), "Type"},       {Code("ugrp"), "User Group"},
        {Code("user"), "User"},       {Code("cust"), nullptr},
        {Code("msgs"), nullptr},      {Code("DFCT"), nullptr},
        {0, nullptr},
    };
    for (const auto& c : cases) {
        // Preset so that an unknown code can be seen to leave the caller's text alone as well as
        // answer false.
        std::string text = "unchanged";
        bool known = GetTableDisplayName(c.code, text);
        EXPECT_EQ(known, c.name != nullptr) << std::hex << c.code;
        EXPECT_EQ(text, c.name != nullptr ? c.name : "unchanged") << std::hex << c.code;
    }
}

TEST(ListWindowKindTest, RecognisesOnlyTheEightKinds) {
    // The kinds are the run from 141 to 147 plus 261 on its own. The cases test both sides of each
    // edge, so a check that took everything from 141 to 261 would fail at 148 and 260.
    const struct {
        uint32_t value;
        bool known;
    } cases[] = {{0, false},   {140, false}, {141, true},  {144, true},  {147, true},
                 {148, false}, {260, false}, {261, true},  {262, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsListWindowKind(c.value), c.known) << c.value;
    }
    // Pins the numbers themselves, so that reordering the enumerators can't shift them unnoticed.
    EXPECT_EQ(static_cast<uint32_t>(ListWindowKind::kDefects), 141u);
    EXPECT_EQ(static_cast<uint32_t>(ListWindowKind::kWorkbook), 146u);
    EXPECT_EQ(static_cast<uint32_t>(ListWindowKind::kCustomers), 261u);
}

TEST(FakeRecordWindowsTest, DialogsAnswerFromTheirScriptThenCancel) {
    fakes::FakeRecordWindows windows;
    // Answers are used in the order they were pushed. An empty optional scripts a Cancel, which
    // differs from a script that has run out: both answer false, but only the second is counted by
    // Unscripted.
    windows.goToDefectAnswers.Push(42);
    windows.goToDefectAnswers.Push(std::nullopt);

    int32_t number = 1;
    EXPECT_TRUE(windows.RunGoToDefectDialog(number));
    EXPECT_EQ(number, 42);
    EXPECT_FALSE(windows.RunGoToDefectDialog(number));  // Cancel: number left alone
    EXPECT_EQ(number, 42);
    EXPECT_EQ(windows.Unscripted(), 0);
    EXPECT_FALSE(windows.RunGoToDefectDialog(number));  // nothing scripted: Cancel, counted
    EXPECT_EQ(windows.Unscripted(), 1);
    // The log holds the number each call came in with, before an answer replaced it: 1 at first,
    // then the 42 left by the first dialog.
    EXPECT_EQ(windows.goToDefectShown, (std::vector<int32_t>{1, 42, 42}));

    CDefectEvent& event = Placeholder<CDefectEvent>();
    windows.eventDialogAnswers.Push(kEventDialogSaveAndRelease);
    // An open event has no dialog: Cancel without using the script.
    CDBDoc& document = Placeholder<CDBDoc>();
    // The pushed answer must survive this call, as the next one expects it. This Cancel isn't
    // counted as unscripted either, so the count below is still 1.
    EXPECT_EQ(windows.RunEventDialog(document, 1, 1, event), kEventDialogCancel);
    EXPECT_EQ(windows.RunEventDialog(document, 1, 4, event), kEventDialogSaveAndRelease);
    EXPECT_EQ(windows.Unscripted(), 1);

    uint32_t chosen = 7;
    CRecordTable& pickList = Placeholder<CRecordTable>();
    // With nothing scripted this dialog answers 2, its Cancel, and leaves the chosen id as it was.
    EXPECT_EQ(windows.RunReassignNameDialog(document, pickList, {}, chosen, "", ""), 2);
    EXPECT_EQ(chosen, 7u);
}

TEST(FakeListWindowsTest, KeepsFramesInWindowStackOrder) {
    fakes::FakeServices services;
    IListWindows& windows = *Services().listWindows;
    IRecordListFrame* defects = windows.CreateListFrame(ListWindowKind::kDefects);
    IRecordListFrame* users = windows.CreateListFrame(ListWindowKind::kUsers);
    IRecordListFrame* workbook = windows.CreateListFrame(ListWindowKind::kWorkbook);
    ASSERT_NE(defects, nullptr);

    // Frames are listed from back to front. Raising the defects frame moves it from first to last,
    // behind the workbook in the list, and the closed users frame drops out, leaving 146, 141.
    defects->BringToFront();
    users->Close();
    std::vector<uint32_t> kinds;
    for (IRecordListFrame* frame : windows.GetListFrames()) {
        kinds.push_back(static_cast<uint32_t>(frame->GetListWindowKind()));
    }
    EXPECT_EQ(kinds, (std::vector<uint32_t>{146, 141}));
    // Creating a frame doesn't show it: the defects frame is visible because it was brought to the
    // front, and the workbook never was.
    EXPECT_TRUE(defects->IsVisible());
    EXPECT_FALSE(workbook->IsVisible());
    // The journal names a frame by its kind number and records the two actions in call order;
    // creating frames and asking about them leaves no entry.
    EXPECT_EQ(services.journal,
              (fakes::Journal{"list 141: BringToFront", "list 142: Close"}));
}

TEST(FakeMailExchangeTest, TheImportCallbackRunsBeforeEachImportAnswers) {
    fakes::FakeServices services;
    IMailExchange& mail = *Services().mail;
    CDBDoc& document = Placeholder<CDBDoc>();
    std::vector<size_t> importsSeen;  // the imports recorded when the callback ran
    // Adds up the three import lists so that each import raises the total by one, whichever kind
    // it is.
    services.mail.duringImport = [&] {
        importsSeen.push_back(services.mail.mailImports.size() +
                              services.mail.folderImports.size() +
                              services.mail.reportImports.size());
    };
    // The pushed 3 answers the first folder import only; once the script is empty,
    // folderImportAnswer supplies the answer.
    services.mail.folderImportAnswers.Push(3);
    services.mail.folderImportAnswer = 0;

    EXPECT_EQ(mail.ImportPop3Mail(document, "pop", "me", "secret"), 0);
    EXPECT_EQ(mail.ImportFennickFolder(document, "/in", "/done", 1), 3);
    EXPECT_EQ(mail.ImportFennickFolder(document, "/in", "/done", 1), 0);  // script run out
    EXPECT_TRUE(mail.ImportFennickReport(document, "/in/r.txt", false));
    // The callback already sees the import it belongs to, so the first count is 1 and not 0. A
    // test can therefore use the callback to act in the middle of an import.
    EXPECT_EQ(importsSeen, (std::vector<size_t>{1, 2, 3, 4}));
}

TEST(FakeMailIndicatorTest, TakesStatesFromTheMailThread) {
    fakes::FakeServices services;
    // The thread finds the indicator through Services(), so the fakes installed by the test's
    // thread must be visible to other threads too.
    std::thread mailThread([] {
        Services().mailIndicator->SetMailIndicator(1);
        Services().mailIndicator->SetMailIndicator(0);
    });
    // Joining first makes sure both states have been recorded before they are read, and that the
    // thread is done before the fakes are destroyed.
    mailThread.join();
    EXPECT_EQ(services.mailIndicator.States(), (std::vector<int32_t>{1, 0}));
}

}  // namespace
