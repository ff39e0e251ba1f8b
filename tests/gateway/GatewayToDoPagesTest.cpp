// The workbook's to-do pages against a scripted server: the exchanges of the to-do page's buttons
// and of AddToDo byte for byte, what the page shows of its Load reply in each mode, a workbook
// item that mirrors a defect opening as the defect's page, replies that break off, and the
// installed template.
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/GatewayApp.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "tests/gateway/ScriptedSite.h"
#include "wire/ByteStream.h"
#include "wire/DefectMessages.h"
#include "wire/ListMessages.h"
#include "wire/ToDoMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;
using Bytes = FakeKorrinServer::Bytes;

// Every field sits between fixed marks, so a missing or misplaced value shows in a plain string
// comparison. The title stands at both ends to prove that repeated placeholders are filled, and a
// placeholder the gateway leaves alone stays readable in the result.
constexpr const char* kToDoTemplate =
    "%TITL%|rec=%RNUM% mode=%MODE% tab=%SUBV%|%PVBT%%NXBT%|%TODO%|%PRIO%|%DATE%|done=%DONE%|"
    "%BYDT%|%BYVR%|[%DESC%]|lock=%LOCK%|%CLBT%|%OKBT%|%COOK% %CGIB% %TITL%";

// Small templates that show which page was made and with what.
class ToDoSite : public ScriptedSite {
public:
    // Writes the small templates into the scratch forms folder. The defect template and its
    // snippet are needed because a mirrored item opens as a defect page, and the workbook template
    // because Save and Cancel lead back to the list.
    ToDoSite() : ScriptedSite(kUrl) {
        Template("knweb_edittodo.htm", kToDoTemplate);
        Template("knweb_editdefect.htm",
                 "%TITL%|rec=%RNUM% entry=%RIDX% event=%HIDX% mode=%MODE% tab=%SUBV%|[%VIEW%]|"
                 "%NUMR%:%RPBL%|%FNDD%|%NUMH%:%HISL%|%HISD%%HCMD%|%WORK%|next=%NEXT%|lock=%LOCK%|%OKBT%");
        Template("detailview.snip", "DETAIL");
        Template("knweb_workbook.htm", "LIST task");
    }
};

// The codes of the to-do page's Load, Save and Cancel (RecordRequest).
constexpr uint8_t kLoad = 62;
// In the exchanges written as hex, these requests start with 40 for Save and 41 for Cancel, and
// Load starts with 3E.
constexpr uint8_t kSave = 64;
constexpr uint8_t kCancel = 65;

// UpdateRecord of a task with the fields in the order given.
Bytes Update(uint32_t record, uint8_t mode, uint16_t page,
             std::vector<std::pair<const char*, std::string>> fields) {
    // The order of `fields` is kept on the wire, so a case must list them in the order in which
    // the gateway sends its tags, not in the order of the form.
    return UpdateRecordBytes(wire::kTaskTableCode, record, mode, page, fields);
}

// A reply of status 0 with nothing after it, which is all that an update, a save or a cancel gets
// back.
Bytes Ok() { return {0}; }

// Passes itself to its base as the template argument and takes over the base's constructors, so
// that TaskReply can start it with the in-use flag and the holder.
class LoadReply : public LoadReplyOf<LoadReply> {
public:
    using LoadReplyOf::LoadReplyOf;
};

// The defaults hold what could go wrong on a page: markup and a placeholder name in the title, and
// a CR inside the description. TaskPage spells out their encoded forms, so a change here needs the
// same change there.
struct Task {
    std::string todo = "Call <Ann> %COOK%";
    uint16_t done = 1;
    std::string description = "line 1\rline 2";
};

// LoadEditToDo's reply for a task: the status 0, the record page header, kind 0, the fields.
Bytes TaskReply(const Task& task = {}, uint8_t inUse = 0, const std::string& holder = "") {
    LoadReply reply(inUse, holder);
    // The values follow one another without tags, so their order is the format. The first U16 is
    // the kind, 0 for a plain task. In the options, 2 is the selected value, which makes "High &
    // mighty" the chosen priority.
    reply.U16(0).Text(task.todo).Options(2, {{1, "Low"}, {2, "High & mighty"}});
    reply.Text("12/01/26").U16(task.done).Text("12/24/26").Text("2.0").Text(task.description);
    return reply.Take();
}

// LoadEditToDo's page of a workbook item that mirrors defect 47 (whose number is 12), with one
// entry or none.
wire::ToDoPageReply MirrorPage(bool withEntry, uint8_t inUse = 0, const std::string& holder = "") {
    // Builds the reply as a message structure, which the fake server encodes, rather than byte by
    // byte as TaskReply does.
    wire::ToDoPageReply page;
    page.inUse = inUse;
    page.holder = holder;
    page.kind = wire::kToDoMirrorKind;
    page.defectId = 47;
    // A reference, so the assignments below fill the defect inside `page`; a copy would leave the
    // reply empty.
    wire::LoadEditDefectReply& defect = page.defect;
    defect.withEntry = withEntry;
    defect.number = "12";
    defect.summary = "s";
    // Without an entry, the list of reporters and the entry's details both stay empty, while the
    // history and the workaround are still set. That lets a test see whether the gateway reads
    // those later values correctly when the details are absent.
    if (withEntry) {
        defect.reportedBy = {"Alice on 12/01/26"};
        defect.entry.foundDate = "12/01/26";
        defect.entry.description = "d";
    }
    defect.history = {"Assign to Alice"};
    defect.workaround = "w";
    return page;
}

// The page of the default task with the title, mode, lock and buttons given.
std::string TaskPage(const std::string& title, uint32_t record, int mode, const std::string& lock,
                     const std::string& cancel, const std::string& ok) {
    // The values come from the default Task and TaskReply, in encoded form: "<Ann>" as
    // "&lt;Ann&gt;", the percent signs as "&#37;" and the CR as "&#10;". The encoded percent signs
    // keep a typed %COOK% from being filled with the cookie. Nothing stands between "tab=1|" and
    // the next bar because both paging buttons are empty.
    return title + "|rec=" + std::to_string(record) + " mode=" + std::to_string(mode) +
           " tab=1||Call &lt;Ann&gt; &#37;COOK&#37;|<option value=1>Low</option>\r"
           "<option value=2 selected>High &amp; mighty</option>\r|12/01/26|done=CHECKED|12/24/26|"
           "2.0|[line 1&#10;line 2]|lock=" + lock + "|" + cancel + "|" + ok +
           "|0030ed76 /cgi-bin/kncgi " + title;
}

// ---------------------------------------------------------------------------------------------
// The exchanges of the to-do page's buttons and of AddToDo, byte for byte

TEST(GatewayToDoPagesGoldenTest, ButtonsSendTheirExchanges) {
    ToDoSite site;
    // The common start of the cases on stored record 3. Each case adds its own viewmode, fields
    // and button.
    const std::string edit = "command=ContEditToDo&cookie=0030ed76&record=3&subview=1&";
    // Each case gives a name, the posted form, the exchanges the server expects in order, and the
    // page that must come back. The cases written as hex pin the bytes themselves; the others
    // build their requests with Update and RecordRequest.
    RunScriptedCases(site, {
        {"Save on the add page sends the fields, saves and shows a fresh add page",
         "command=ContEditToDo&cookie=0030ed76&record=0&viewmode=0&subview=1&TODO=Call&DONE=1"
         "&OKBtn=Save",
         [](FakeKorrinServer& s) {
             // The fields go first, then the save, and then a load of record 0 for the next blank
             // task. The page therefore shows the values of that load reply and not the posted
             // "Call".
             s.ExpectBytes(ParseHexText(
                  "26 76 ED 30 00 00 00 00 00 00 6B 73 61 74 01 00 2A 2A 2A 2A 54 4F 44 4F 04 00 "
                  "43 61 6C 6C 44 4F 4E 45 01 00 31 2A 2A 2A 2A"))
                 .ReplyBytes(Ok());
             s.ExpectBytes(ParseHexText("40 76 ED 30 00 00 00 00 00 00")).ReplyBytes(Ok());
             s.ExpectBytes(ParseHexText("3E 76 ED 30 00 00 00 00 00 00")).ReplyBytes(TaskReply());
         },
         TaskPage("Add To Do", 0, 0, "", kCancelButton, kSaveButton)},
        {"Save of a stored task: every tag in order, the first value, CR line ends, no DONE when "
         "unticked; then the workbook",
         edit + "viewmode=1&DESC=a%0D%0Ab%0Ac&BYVR=&todo=x&TODO=y&PRIO=2&OKBtn=Save",
         [](FakeKorrinServer& s) {
             s.ExpectBytes(Update(3, 1, 1,
                                  {{"TODO", "x"}, {"PRIO", "2"}, {"BYVR", ""}, {"DESC", "a\rb\rc"}}))
                 .ReplyBytes(Ok());
             // Unlike the add page, saving a stored task leads to the list, so the task list is
             // requested after the save and no new load is made.
             s.ExpectBytes(RecordRequest(kSave, 3, 1)).ReplyBytes(Ok());
             ExpectList(s, wire::kTaskTableCode);
         },
         "LIST task"},
        {"Cancel wins over Save and sends only the cancel",
         edit + "viewmode=1&TODO=x&OKBtn=Save&CancelBtn=Cancel",
         [](FakeKorrinServer& s) {
             s.ExpectBytes(ParseHexText("41 76 ED 30 00 03 00 00 00 01")).ReplyBytes(Ok());
             ExpectList(s, wire::kTaskTableCode);
         },
         "LIST task"},
        {"Cancel on the add page shows the workbook",
         "command=ContEditToDo&cookie=0030ed76&record=0&viewmode=0&subview=1&CancelBtn=Cancel",
         [](FakeKorrinServer& s) {
             // A cancel is sent even for record 0, where no stored task is involved.
             s.ExpectBytes(RecordRequest(kCancel, 0, 0)).ReplyBytes(Ok());
             ExpectList(s, wire::kTaskTableCode);
         },
         "LIST task"},
        {"Close on a view", edit + "viewmode=2&TODO=x&CancelBtn=Close",
         [](FakeKorrinServer& s) {
             // The Close button posts under the name CancelBtn, so closing a view takes the cancel
             // path with mode 2.
             s.ExpectBytes(RecordRequest(kCancel, 3, 2)).ReplyBytes(Ok());
             ExpectList(s, wire::kTaskTableCode);
         },
         "LIST task"},
        {"a view's post sends no fields", edit + "viewmode=2&TODO=x&OKBtn=Save",
         [](FakeKorrinServer& s) {
             s.ExpectBytes(RecordRequest(kSave, 3, 2)).ReplyBytes(Ok());
             ExpectList(s, wire::kTaskTableCode);
         },
         "LIST task"},
        {"no button: the fields alone, and no page", edit + "viewmode=1&DONE=1",
         [](FakeKorrinServer& s) { s.ExpectBytes(Update(3, 1, 1, {{"DONE", "1"}})).ReplyBytes(Ok()); },
         CGatewayApp::BareErrorPage("")},
        {"refused fields: nothing saved", edit + "viewmode=1&TODO=x&OKBtn=Save",
         [](FakeKorrinServer& s) {
             // The refusal ends the request. The script holds no save after it, so sending one
             // would fail the case.
             s.ExpectBytes(Update(3, 1, 1, {{"TODO", "x"}})).ReplyStatus(WireStatus::SecurityError);
         },
         site.ErrorPage(5)},
        {"a refused save", edit + "viewmode=1&OKBtn=Save",
         [](FakeKorrinServer& s) {
             // With no field in the form, UpdateRecord is still sent with an empty list, and its
             // success is needed before the save.
             s.ExpectBytes(Update(3, 1, 1, {})).ReplyBytes(Ok());
             s.ExpectBytes(RecordRequest(kSave, 3, 1)).ReplyStatus(WireStatus::DatabaseError);
         },
         site.ErrorPage(11)},
        {"a refused cancel", edit + "viewmode=1&CancelBtn=Cancel",
         [](FakeKorrinServer& s) {
             // The list is not requested after a refused cancel; the user gets the error page for
             // the status.
             s.ExpectBytes(RecordRequest(kCancel, 3, 1)).ReplyStatus(WireStatus::RecordNotFound);
         },
         site.ErrorPage(6)},
    });
}

TEST(GatewayToDoPagesGoldenTest, AddToDoSendsTheRawValuesOnce) {
    ToDoSite site;
    RunScriptedCases(site, {
        {"CR LF goes as CR, entities as typed, first values in the tags' order",
         "command=AddToDo&cookie=0030ed76&DESC=a%0D%0Ab&TODO=%26lt%3B&TODO=2&DONE=1",
         [](FakeKorrinServer& s) {
             s.ExpectBytes(ParseHexText("45 76 ED 30 00 2A 2A 2A 2A 54 4F 44 4F 04 00 26 6C 74 3B "
                                        "44 4F 4E 45 01 00 31 44 45 53 43 03 00 61 0D 62 2A 2A 2A 2A"))
                 .ReplyBytes(Ok());
         },
         // Only the title, the cookie and the links are filled.
         std::string("Add To Do|rec=%RNUM% mode=%MODE% tab=%SUBV%|%PVBT%%NXBT%|%TODO%|%PRIO%|"
                     "%DATE%|done=%DONE%|%BYDT%|%BYVR%|[%DESC%]|lock=%LOCK%|%CLBT%|%OKBT%|"
                     "0030ed76 /cgi-bin/kncgi Add To Do")},
        {"the server's refusal shows as it is",
         "command=AddToDo&cookie=0030ed76&TODO=x",
         [](FakeKorrinServer& s) {
             // A field missing from the form is left out of the request; no empty value is sent in
             // its place.
             s.ExpectBytes(ParseHexText("45 76 ED 30 00 2A 2A 2A 2A 54 4F 44 4F 01 00 78 2A 2A 2A 2A"))
                 .ReplyStatus(WireStatus::DatabaseError);
         },
         site.ErrorPage(11)},
    });
    // These statuses take the same path as the database error above: the status number picks the
    // error page.
    for (const WireStatus status : {WireStatus::SecurityError, WireStatus::InvalidParameters}) {
        FakeKorrinServer server;
        // The form has no fields, so the request is 13 bytes long: the 20 of the case above less 4
        // for the tag, 2 for the length and 1 for the value.
        server.Capture(13).ReplyStatus(status);
        EXPECT_EQ(site.Run("command=AddToDo&cookie=0030ed76", server),
                  site.ErrorPage(static_cast<int>(status)));
        EXPECT_EQ(server.Finish(), "");
    }
}

// A description goes whole up to the longest String16 and is cut there.
TEST(GatewayToDoPagesGoldenTest, AddToDoSendsALongDescriptionUpToTheLongestString) {
    ExpectLongValueCut(ToDoSite(), "AddToDo", wire::WireCommandCode::AddToDo, "DESC", 'd');
}

// The variables are checked before a connection is opened, so an incomplete form causes no traffic
// at all.
TEST(GatewayToDoPagesGoldenTest, MissingVariablesAskNothing) {
    ToDoSite site;
    // The first four forms lack the cookie, the record, the viewmode and a subview value in turn.
    // An empty subview counts as missing, and Cancel needs the viewmode just as Save does.
    // ContEditToDo answers with error 10, while AddToDo without its cookie answers with error 2.
    const struct {
        const char* form;
        int code;
    } cases[] = {
        {"command=ContEditToDo&record=3&viewmode=1&subview=1&OKBtn=Save", 10},
        {"command=ContEditToDo&cookie=0030ed76&viewmode=1&subview=1&OKBtn=Save", 10},
        {"command=ContEditToDo&cookie=0030ed76&record=3&subview=1&CancelBtn=Cancel", 10},
        {"command=ContEditToDo&cookie=0030ed76&record=3&viewmode=1&subview=&OKBtn=Save", 10},
        {"command=AddToDo&TODO=x", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        FakeKorrinServer server;
        // Filled in by Run. The server's empty script alone would not show a connection that was
        // opened and then closed unused.
        size_t connections = 0;
        EXPECT_EQ(site.Run(c.form, server, &connections), site.ErrorPage(c.code));
        EXPECT_EQ(connections, 0u);
        EXPECT_EQ(server.Finish(), "");
    }
}

// ---------------------------------------------------------------------------------------------
// The to-do page

TEST(GatewayToDoPagesTest, PageShowsTheTaskForItsMode) {
    ToDoSite site;
    // `mode` is what the gateway asks for, and the expected page has its own. They differ in the
    // last case: an edit of a task that Bob holds is requested with mode 1 but shown as a view
    // with mode 2, with the lock text and a Close button. Add sends record 0, and the other
    // buttons take the record from the SEL variable, whatever its number.
    const struct {
        const char* name;
        const char* form;
        uint32_t record;
        uint8_t mode;
        uint8_t inUse;
        std::string page;
    } cases[] = {
        {"add", "command=ToDoListAction&cookie=0030ed76&listaction_add.x=1", 0, 0, 0,
         TaskPage("Add To Do", 0, 0, "", kCancelButton, kSaveButton)},
        {"edit", "command=ToDoListAction&cookie=0030ed76&listaction_edit.x=1&SEL02=7", 7, 1, 0,
         TaskPage("Edit To Do", 7, 1, "", kCancelButton, kSaveButton)},
        {"view", "command=ToDoListAction&cookie=0030ed76&listaction_view.x=1&SEL01=7", 7, 2, 0,
         TaskPage("View To Do", 7, 2, "", "", kCloseButton)},
        {"in use by another user: a view",
         "command=ToDoListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=7",
         7, 1, 1, TaskPage("View To Do", 7, 2, "In use by: Bob &lt;b&gt;", "", kCloseButton)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKorrinServer server;
        // The holder's name contains markup, so the lock text must come out encoded as "Bob
        // &lt;b&gt;".
        server.ExpectBytes(RecordRequest(kLoad, c.record, c.mode))
            .ReplyBytes(TaskReply({}, c.inUse, c.inUse != 0 ? "Bob <b>" : ""));
        EXPECT_EQ(site.Run(c.form, server), c.page);
        EXPECT_EQ(server.Finish(), "");
    }
}

// A long description comes whole, and an open task's box is unticked.
TEST(GatewayToDoPagesTest, LongDescriptionComesWhole) {
    ToDoSite site;
    Task task;
    task.done = 0;
    std::string description;
    for (int i = 0; i < 500; ++i) description += "line " + std::to_string(i) + "\r";
    ASSERT_GT(description.size(), 4000u);
    task.description = description;
    FakeKorrinServer server;
    server.ExpectBytes(RecordRequest(kLoad, 3, 1)).ReplyBytes(TaskReply(task));
    const std::string page =
        site.Run("command=ToDoListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=3", server);
    EXPECT_EQ(server.Finish(), "");
    // Builds the expected form of the text by hand. The inserted "&#10;" holds no CR, so searching
    // again from the same position moves on to the next line end.
    std::string shown = description;
    for (size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at)) {
        shown.replace(at, 1, "&#10;");
    }
    // A done value of 0 leaves the placeholder's place empty, where the default task shows
    // CHECKED.
    EXPECT_NE(page.find("|done=|"), std::string::npos);
    EXPECT_NE(page.find("|[" + shown + "]|"), std::string::npos);
}

// A reply that breaks off anywhere after its status makes error page 9, never a page.
TEST(GatewayToDoPagesTest, ReplyCutShortMakesNoPage) {
    ToDoSite site;
    constexpr const char* kEditForm =
        "command=ToDoListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=3";
    const Bytes whole = TaskReply();
    // Starts at 1 so that the status byte arrives and the gateway goes on to read the body. Steps
    // of 3 put the breaks inside numbers, inside texts and between fields. Closing the connection
    // after the kept bytes makes the loss visible to the reader.
    for (size_t keep = 1; keep < whole.size(); keep += 3) {
        SCOPED_TRACE(keep);
        FakeKorrinServer server;
        server.ExpectBytes(RecordRequest(kLoad, 3, 1))
            .ReplyBytes(Bytes(whole.begin(), whole.begin() + static_cast<long>(keep)))
            .Close();
        EXPECT_EQ(site.Run(kEditForm, server), site.ErrorPage(9));
        EXPECT_EQ(server.Finish(), "");
    }
}

// Covers a load the server refuses and, after that, a template that is gone.
TEST(GatewayToDoPagesTest, RefusalsAndAMissingTemplate) {
    ToDoSite site;
    const std::string form = "command=ToDoListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=3";
    FakeKorrinServer refused;
    refused.ExpectBytes(RecordRequest(kLoad, 3, 1)).ReplyStatus(WireStatus::RecordNotFound);
    EXPECT_EQ(site.Run(form, refused), site.ErrorPage(6));
    EXPECT_EQ(refused.Finish(), "");

    // The load is still answered in full before the missing file is noticed, so the exchange must
    // be complete even though the result is error 13. The message names the full path of the
    // template.
    std::filesystem::remove(site.Forms() + "knweb_edittodo.htm");
    FakeKorrinServer noTemplate;
    noTemplate.ExpectBytes(RecordRequest(kLoad, 3, 1)).ReplyBytes(TaskReply());
    EXPECT_EQ(site.Run(form, noTemplate),
              site.ErrorPage(13, "Could not find page to return: " + site.Forms() + "knweb_edittodo.htm"));
    EXPECT_EQ(noTemplate.Finish(), "");
    // AddToDo uses the same template, and reads it after the server has accepted the task. The
    // user therefore sees an error page although the add went through.
    FakeKorrinServer added;
    added.Capture(13).ReplyBytes(Ok());
    EXPECT_EQ(site.Run("command=AddToDo&cookie=0030ed76", added),
              site.ErrorPage(13, "Could not find page to return: " + site.Forms() + "knweb_edittodo.htm"));
    EXPECT_EQ(added.Finish(), "");
}

// ---------------------------------------------------------------------------------------------
// A workbook item that mirrors a defect

TEST(GatewayToDoPagesTest, MirrorOpensTheDefectPageBackToTheWorkbook) {
    ToDoSite site;
    // The request names workbook item 9, but the page and its links must carry record 47, the
    // defect the reply points to. Saving from that page then concerns the defect and not the item.
    const std::string form = "command=ToDoListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=9";
    // In each case "next=Workbook" sends the user back to the workbook instead of the defect list.
    // Without entries the page still says entry=1, the reporter count is 0 and %FNDD% stays
    // unfilled. The history and workaround must match the first case, which shows that reading did
    // not slip. When in use, mode 2 also reaches the history links.
    const struct {
        const char* name;
        bool withEntry;
        uint8_t inUse;
        std::string page;
    } cases[] = {
        {"with an entry: its details", true, 0,
         "Edit DEFECT #12|rec=47 entry=1 event=0 mode=1 tab=1|[DETAIL]|"
         "1:<option value=1 selected>Alice on 12/01/26</option>\r|12/01/26|1:"
         "&nbsp;&nbsp;&nbsp;&nbsp;<A HREF=\"/cgi-bin/kncgi?command=LoadEditDefect&record=47&subview=1"
         "&reportedby=1&history=1&cookie=0030ed76&viewmode=1\">Assign to Alice</A><BR>||w|"
         "next=Workbook|lock=|" + std::string(kSaveButton)},
        // The reply lists no entry and so carries no details: what follows is read in step.
        {"without entries", false, 0,
         "Edit DEFECT #12|rec=47 entry=1 event=0 mode=1 tab=1|[DETAIL]|0:|%FNDD%|1:"
         "&nbsp;&nbsp;&nbsp;&nbsp;<A HREF=\"/cgi-bin/kncgi?command=LoadEditDefect&record=47&subview=1"
         "&reportedby=1&history=1&cookie=0030ed76&viewmode=1\">Assign to Alice</A><BR>||w|"
         "next=Workbook|lock=|" + std::string(kSaveButton)},
        {"in use by another user: a view", true, 1,
         "View DEFECT #12|rec=47 entry=1 event=0 mode=2 tab=1|[DETAIL]|"
         "1:<option value=1 selected>Alice on 12/01/26</option>\r|12/01/26|1:"
         "&nbsp;&nbsp;&nbsp;&nbsp;<A HREF=\"/cgi-bin/kncgi?command=LoadEditDefect&record=47&subview=1"
         "&reportedby=1&history=1&cookie=0030ed76&viewmode=2\">Assign to Alice</A><BR>||w|"
         "next=Workbook|lock=In use by: Bob|" + std::string(kCloseButton)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKorrinServer server;
        server.ExpectBytes(RecordRequest(kLoad, 9, 1))
            .Reply(MirrorPage(c.withEntry, c.inUse, c.inUse ? "Bob" : ""));
        EXPECT_EQ(site.Run(form, server), c.page);
        EXPECT_EQ(server.Finish(), "");
    }

    // Cut anywhere, the mirror's reply makes no page either.
    const wire::ToDoPageReply whole = MirrorPage(true);
    // The bound keeps each cut short of the complete reply, which would make a page and not error
    // 9. Steps of 5 spread the cuts over the defect fields.
    const size_t size = FakeKorrinServer::EncodeReply(whole).size() - 1;
    for (size_t keep = 5; keep < size; keep += 5) {
        SCOPED_TRACE(keep);
        FakeKorrinServer server;
        server.ExpectBytes(RecordRequest(kLoad, 9, 1)).ReplyCut(whole, keep);
        EXPECT_EQ(site.Run(form, server), site.ErrorPage(9));
        EXPECT_EQ(server.Finish(), "");
    }
}

// ---------------------------------------------------------------------------------------------
// The installed template

// Every placeholder is filled in each mode, the form carries what ContEditToDo needs, Done is a
// check box of value 1, and the page passes tidy.
TEST(GatewayToDoPagesTest, InstalledTemplateIsFilledWhole) {
    ToDoSite site;
    // Replaces the small template that the constructor wrote, so the real page goes through the
    // gateway.
    site.InstallForm("knweb_edittodo.htm");
    // Matches four letters or digits between percent signs. The task's own "%COOK%" does not trip
    // it, because that value reaches the page with its percent signs encoded.
    const std::regex placeholder("%[A-Za-z0-9]{4}%");
    for (const char* button : {"listaction_add.x=1", "listaction_edit.x=1&SEL01=4",
                               "listaction_view.x=1&SEL01=4"}) {
        SCOPED_TRACE(button);
        // The mode is worked out from the button's name: add gives 0, view 2 and edit 1. Add also
        // expects record 0, as its form selects no task.
        const bool add = std::string(button).find("add") != std::string::npos;
        const bool view = std::string(button).find("view") != std::string::npos;
        const uint8_t mode = add ? 0 : view ? 2 : 1;
        FakeKorrinServer server;
        server.ExpectBytes(RecordRequest(kLoad, add ? 0 : 4, mode)).ReplyBytes(TaskReply());
        const std::string page =
            site.Run(std::string("command=ToDoListAction&cookie=0030ed76&") + button, server);
        EXPECT_EQ(server.Finish(), "");
        std::smatch match;
        EXPECT_FALSE(std::regex_search(page, match, placeholder)) << match.str();
        // The hidden fields are compared together with their values, since ContEditToDo refuses a
        // form that lacks the cookie, record, viewmode or subview. A view must offer Close, the
        // other modes Save.
        for (const std::string& field : std::vector<std::string>{
                 "name=\"command\" value=\"ContEditToDo\"", "name=\"cookie\" value=\"0030ed76\"",
                 "name=\"record\" value=\"" + std::string(add ? "0" : "4") + "\"",
                 "name=\"subview\" value=\"1\"",
                 "name=\"viewmode\" value=\"" + std::to_string(mode) + "\"",
                 "type=\"checkbox\" id=\"done\" name=\"DONE\" value=\"1\" CHECKED>",
                 "name=\"TODO\" size=\"60\" value=\"Call &lt;Ann&gt; &#37;COOK&#37;\"",
                 view ? kCloseButton : kSaveButton}) {
            EXPECT_NE(page.find(field), std::string::npos) << field;
        }

        // tidy works on a file, so the page is written to the scratch folder first. The wrapper is
        // needed because a fatal assertion inside the helper returns from the helper alone; this
        // way it ends the test as well.
        const std::string path = site.Forms() + "page.htm";
        GatewayTestSite::WriteFile(path, page);
        ASSERT_NO_FATAL_FAILURE(ExpectTidyPage(path));
    }
}

}  // namespace
