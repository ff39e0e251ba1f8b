// The record edit pages against a scripted server: what each page shows of its Load reply, the
// fields a posted page sends before its button is carried out, the exchange and page each button
// leads to, the add commands' single exchange, and the installed templates.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/GatewayApp.h"
#include "support/ByteBuilder.h"
#include "support/FakeKorrinServer.h"
#include "tests/gateway/ScriptedSite.h"
#include "wire/ByteStream.h"
#include "wire/ListMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;
using Bytes = FakeKorrinServer::Bytes;

// The same cookie shows up in the byte-for-byte requests below as 76 ED 30 00, the hexadecimal
// number 0030ed76 with its lowest byte first.
constexpr const char* kCookieForm = "cookie=0030ed76";

// Small templates that show which page was made and with what; each kind's snippets name their
// tab and carry a few of its placeholders.
class RecordSite : public ScriptedSite {
public:
    // Page templates come first, then the snippets that fill %VIEW%, then the list pages. The
    // tests match this text literally, so changing a separator or the order of the tags here
    // breaks the expected strings further down.
    RecordSite() : ScriptedSite(kUrl) {
        // Shared end of the four edit pages. %PVBT% and %NXBT% stand directly before the bracket,
        // so an expected "tab=3|[" also demands that both are filled with nothing. The brackets
        // mark where the inserted snippet begins and ends.
        const std::string tail =
            "|rec=%RNUM% mode=%MODE% tab=%SUBV%|%PVBT%%NXBT%[%VIEW%]|lock=%LOCK%|%CLBT%|%OKBT%|"
            "%COOK% %CGIB%";
        // %FNAM% and %LNAM% stand here twice to tell a tag that is filled everywhere from one that
        // is filled at its first place only; UserPageShowsTheReply relies on both pairs.
        Template("knweb_edituser.htm",
                 "%TITL%|%FNAM%,%FNAM%|%LNAM%,%LNAM%|%UNAM%|pw=%PWRD%|%INBG% %MLBG% %CPBG% %PHBG% "
                 "%NTBG% %STBG%|%INVW%|%CPVW%" + tail);
        Template("knweb_editcustomer.htm",
                 "%TITL%|%FNAM%|%LNAM%|%UNAM%|pw=%PWRD%|%INBG% %ADBG% %CPBG% %PHBG% %NTBG% %STBG% "
                 "%HSBG%" + tail);
        Template("knweb_edittestcfg.htm", "%TITL%|%NAME%,%NAME%|%CPBG% %PHBG%" + tail);
        // %NAME% is doubled as on the configuration page, where both places must be filled: a
        // group named Dev gives "Dev,Dev".
        Template("knweb_editgroup.htm", "%TITL%|%NAME%,%NAME%|%DESC%|%USBG% %SCBG% %DSCG% %NTBG%" + tail);
        // The semicolons keep empty values countable: with no second phone and no kind of address,
        // 555 is followed by four semicolons and then the address.
        Template("userinfoview.snip", "INFO %UGRP%;%PTP1%;%PNM1%;%PTP2%;%PNM2%;%ETYP%;%EADR%");
        Template("usermailview.snip", "MAIL %MLAS%,%MLED%,%MLND%,%MLME% %FILT%");
        Template("usercpuview.snip", "CPU %MODL% %HDSZ% %DISP%");
        Template("userperiphview.snip", "PERIPH %CDCK% %CDMD% %SCCK% %SCMD% %HWSW%");
        Template("usernotesview.snip", "NOTES %NOTE%");
        Template("userstatsview.snip", "STATS %ST01% %ST09%");
        Template("custinfoview.snip", "INFO %COMP% %UGRP%");
        Template("custaddrview.snip", "ADDR %BETA% %ADDR%");
        Template("custstatsview.snip", "STATS %ST01% %ST02%");
        Template("custhistview.snip", "%HISL%");
        Template("groupuserview.snip", "USERS %INCL% [%AVAL%] [%INGP%]");
        // Rights 5 and 27 are the two that GroupReply() sends. Right 37 is in no reply of these
        // tests, so its tag must come out of the page unfilled.
        Template("groupsctyview.snip", "RIGHTS 5=%SC05% 27=%SC27% 37=%SC37% daus=%DAUS%,%DAUS%");
        Template("groupdefsctyview.snip", "DEF %DAUS% %FILT%");
        Template("groupnotesview.snip", "NOTES %NOTE%");
        // The list templates are constant text without tags, so a test can compare a whole list
        // page with one short string and know which list followed the exchange.
        Template("knweb_users.htm", "LIST user");
        Template("knweb_customers.htm", "LIST cust");
        Template("knweb_testconfigs.htm", "LIST scfg");
        Template("knweb_usergroups.htm", "LIST ugrp");
    }
};

// The reply of a Load with the fields of the record kinds.
class LoadReply : public LoadReplyOf<LoadReply> {
public:
    using LoadReplyOf::LoadReplyOf;
    // A computer configuration: model "Model", disk size "HD", the multiple-monitors flag as
    // given and the other flags clear.
    LoadReply& Configuration(uint16_t monitors = 0) {
        // The order and width of these fields are the wire layout that the gateway reads, and a
        // configuration sits in the middle of the user and customer replies. A field added or
        // dropped here shifts everything that comes after it there.
        Text("Model");
        for (int i = 0; i < 9; ++i) Text("");
        Text("HD").U16(monitors).U16(0).Text("").U16(0).Text("").U16(0).Text("").U16(1).Text("Scan");
        return Text("");
    }
};

// The parts of a user's Load reply that tests vary. A test changes one member and leaves the rest
// at values the expected pages below already count on.
struct UserData {
    std::string first = "Ann";
    std::string last = "Lee";
    // Deliberately a word that occurs nowhere else in the reply, so that a search for it in the
    // page proves whether the password leaked.
    std::string password = "secret";
    // The value 5 has bits 0 and 2 set, and the mail snippet shows it as "CHECKED,,CHECKED,": the
    // first and third boxes are checked, the second and fourth are blank.
    uint32_t flags = 0x5;
    std::string note = "note";
};

// Builds the reply in wire order: the in-use header, names, login and password, group and contact
// fields, flags and filter, the configuration, the note and nine statistics.
// BrokenRepliesNeverMakeAPage repeats the beginning of this sequence to find its cut, so a change
// here has to be made there too.
LoadReply UserReply(const UserData& user = {}, uint8_t inUse = 0, const std::string& holder = "") {
    LoadReply reply(inUse, holder);
    reply.Text(user.first).Text(user.last).Text("ann").Text(user.password);
    // The first argument is the number of the selected entry, here 0. The option text is already
    // escaped on the wire, and the page must show it as it came, not escaped a second time.
    reply.Options(0, {{0, "&lt;not set&gt;"}, {3, "Staff"}});
    reply.Options(1, {{1, "Work"}}).Text("555").Options(1).Text("").Options(1).Text("a@b");
    reply.U32(user.flags).Options(0).Configuration().Text(user.note);
    // The values differ, s1 to s9, so the statistics snippet, which shows the first and the ninth,
    // reveals a shifted or short read.
    for (int i = 1; i <= 9; ++i) reply.Text("s" + std::to_string(i));
    return reply;
}

// A customer with the given history rows (number, date, summary, reference, status).
LoadReply CustomerReply(const std::vector<std::vector<std::string>>& history = {}) {
    // No in-use arguments are passed, so the customer pages in these tests are for a record that
    // nobody holds.
    LoadReply reply;
    reply.Text("Bo").Text("Ray").Text("").Text("");
    reply.Options(0).Options(1).Text("").Options(1).Text("").Options(1).Text("");
    // The CR inside the address must reach the page as &#10;, giving "Street&#10;1". The 1 before
    // it is the flag that the address snippet shows as CHECKED.
    reply.Text("Acme").U16(1).Text("Street\r1").Configuration().Text("").Text("2 (50%)").Text("Never");
    // The row count travels ahead of the rows and is taken from the vector, so the two cannot
    // disagree. An empty history is a count of 0 with nothing after it.
    reply.U32(static_cast<uint32_t>(history.size()));
    for (const auto& row : history) {
        // The cells are written without a count of their own, so a caller must give five per row;
        // fewer or more would misalign the rows after it.
        for (const std::string& cell : row) reply.Text(cell);
    }
    return reply;
}

LoadReply ConfigReply(const std::string& name = "Lab") {
    LoadReply reply;
    // Monitors is 1 here, unlike in the user and customer replies, so the processor tab of a
    // configuration ends in CHECKED while that of a user ends in a blank.
    reply.Text(name).Configuration(1);
    return reply;
}

// A group whose rights 5 and 27 travel as given, with the defects-assigned-to-user value daus.
LoadReply GroupReply(uint16_t right5 = 0, uint16_t right27 = 1, uint16_t daus = 1) {
    // The defaults leave right 5 off and right 27 on, so a page that treats both alike cannot
    // pass.
    LoadReply reply;
    reply.Text("Dev").Text("Developers");
    // Two member lists with one entry apiece, followed by the flag that the members snippet shows
    // as CHECKED.
    reply.Flagged({{4, 0, "Cy"}}).Flagged({{9, 0, "Di"}}).U16(1);
    // The rights are a count of 2 and then pairs of a number and a value. They are named by
    // number, not by position, so rights that are left out take no space.
    reply.U32(2).U32(5).U16(right5).U32(27).U16(right27);
    reply.U16(daus).Options(0).Text("group notes");
    return reply;
}

// UpdateRecord with the fields in the order given.
Bytes Update(uint32_t table, uint32_t record, uint8_t mode, uint16_t page,
             std::vector<std::pair<const char*, std::string>> fields) {
    // The fields go out in the order listed, and the comparison is on bytes, so a case must list
    // them in the order the gateway sends them, not in the order of its form.
    return UpdateRecordBytes(table, record, mode, page, fields);
}

// A success reply without content is the single status byte 0. Updates, saves, cancels and member
// changes in this file are answered with it; a Load needs a full reply instead.
Bytes Ok() { return {0}; }

// ---------------------------------------------------------------------------------------------
// The exchanges of the continue and add commands, byte for byte

TEST(GatewayRecordPagesGoldenTest, UserTabSendsTheFieldsThenLoadsTheTab) {
    // The bytes are spelled out in this group of tests instead of being built by Update() and
    // RecordRequest(), so a mistake shared by those helpers and the gateway would still show.
    RecordSite site;
    FakeKorrinServer server;
    server.ExpectBytes(ParseHexText("26 76 ED 30 00 07 00 00 00 01 72 65 73 75 02 00 2A 2A 2A 2A "
                                    "4D 4C 41 53 01 00 31 2A 2A 2A 2A"))
        .ReplyBytes(Ok());
    // The Load comes second, after the update has been answered. Its first byte, 20 hexadecimal,
    // is the code 32 that the later tests give to RecordRequest() for users.
    server.ExpectBytes(ParseHexText("20 76 ED 30 00 07 00 00 00 01")).ReplyBytes(UserReply().Take());
    // The form was posted from tab 2, so the update names page 2, while the button asks for the
    // processor tab, which the page reports as tab 3. A browser posts an image button as two
    // coordinates, NAME.x and NAME.y, so the button has to be recognised from those.
    const std::string page = site.Run(
        "command=ContEditUser&cookie=0030ed76&record=7&viewmode=1&subview=2&MLAS=1"
        "&contedit_cpu.x=4&contedit_cpu.y=9",
        server);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_NE(page.find("rec=7 mode=1 tab=3|[CPU Model HD ]"), std::string::npos) << page;
}

// A browser posts nothing for an unchecked box, so a rights tab with every box cleared looks like
// a form without SCMD. The gateway therefore sends SCMD with an empty value from tab 2; without
// it, the last right could not be taken away. Group updates from tabs 1, 3 and 9, tested further
// down, carry no such empty field.
TEST(GatewayRecordPagesGoldenTest, GroupSaveSendsAnEmptyRightsListThenSaves) {
    RecordSite site;
    FakeKorrinServer server;
    server.ExpectBytes(ParseHexText("26 76 ED 30 00 03 00 00 00 01 70 72 67 75 02 00 2A 2A 2A 2A "
                                    "4E 41 4D 45 03 00 44 65 76 53 43 4D 44 00 00 2A 2A 2A 2A"))
        .ReplyBytes(Ok());
    // The save is an exchange of its own after the update: the update hands over the fields, and
    // this request carries the record and mode alone.
    server.ExpectBytes(ParseHexText("4A 76 ED 30 00 03 00 00 00 01")).ReplyBytes(Ok());
    // Saving a stored record leads back to the list of its kind, so a list exchange follows the
    // save.
    ExpectList(server, wire::kGroupTableCode);
    const std::string page = site.Run(
        "command=ContEditGroup&cookie=0030ed76&record=3&viewmode=1&subview=2&NAME=Dev&OKBtn=Save",
        server);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page, "LIST ugrp");
}

TEST(GatewayRecordPagesGoldenTest, CheckedRightsGoJoinedInFormOrder) {
    RecordSite site;
    FakeKorrinServer server;
    server.ExpectBytes(ParseHexText("26 76 ED 30 00 03 00 00 00 01 70 72 67 75 02 00 2A 2A 2A 2A "
                                    "53 43 4D 44 05 00 31 2C 32 2C 35 2A 2A 2A 2A"))
        .ReplyBytes(Ok());
    server.ExpectBytes(RecordRequest(72, 3, 1)).ReplyBytes(GroupReply().Take());
    site.Run("command=ContEditGroup&cookie=0030ed76&record=3&viewmode=1&subview=2"
             "&SCMD=1&SCMD=2&SCMD=5&contedit_users.x=1",
             server);
    EXPECT_EQ(server.Finish(), "");
}

// The form holds a changed name and a checked right, and this is an edit, where fields normally go
// first. Cancel must come before that step, or the discarded changes would reach the server.
TEST(GatewayRecordPagesGoldenTest, CancelSendsOnlyTheCancelCode) {
    RecordSite site;
    FakeKorrinServer server;
    server.ExpectBytes(ParseHexText("4B 76 ED 30 00 03 00 00 00 01")).ReplyBytes(Ok());
    ExpectList(server, wire::kGroupTableCode);
    const std::string page = site.Run(
        "command=ContEditGroup&cookie=0030ed76&record=3&viewmode=1&subview=2&NAME=Changed"
        "&SCMD=1&CancelBtn=Cancel",
        server);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(page, "LIST ugrp");
}

TEST(GatewayRecordPagesGoldenTest, AddCommandsSendOneTaggedRecord) {
    // Each case is a form, the one request it must cause and the title of the page after it.
    // Repeated values differ by kind: a group's SCMD=1 and SCMD=2 are joined to "1,2", while a
    // customer's second COMP is dropped. The CR LF that a browser puts in the address becomes a
    // single CR.
    const struct {
        const char* name;
        const char* form;
        const char* request;
        const char* title;
    } cases[] = {
        {"a group's values go joined, its notes and member lists never",
         "command=AddGroup&cookie=0030ed76&NAME=G&SCMD=1&NOTE=n&aval=4&SCMD=2&INCL=",
         "4F 76 ED 30 00 2A 2A 2A 2A 4E 41 4D 45 01 00 47 49 4E 43 4C 00 00 "
         "53 43 4D 44 03 00 31 2C 32 2A 2A 2A 2A",
         "Add User Group"},
        {"a customer's address goes with CR line ends, first values only",
         "command=AddCust&cookie=0030ed76&ADDR=a%0D%0Ab&COMP=x&COMP=y",
         "31 76 ED 30 00 2A 2A 2A 2A 43 4F 4D 50 01 00 78 41 44 44 52 03 00 61 0D 62 2A 2A 2A 2A",
         "Add Customer"},
        {"values go as typed, entities included",
         "command=AddConfig&cookie=0030ed76&NAME=%26lt%3B",
         "3B 76 ED 30 00 2A 2A 2A 2A 4E 41 4D 45 04 00 26 6C 74 3B 2A 2A 2A 2A",
         "Add Test Configuration"},
        {"a user without fields", "command=AddUser&cookie=0030ed76",
         "27 76 ED 30 00 2A 2A 2A 2A 2A 2A 2A 2A", "Add User"},
    };
    RecordSite site;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is made anew for every case, so an exchange left over from one case cannot
        // satisfy the next.
        FakeKorrinServer server;
        // A single scripted exchange: an add command sends the whole record at once, without the
        // update, save and Load sequence of the edit pages.
        server.ExpectBytes(ParseHexText(c.request)).ReplyBytes(Ok());
        const std::string page = site.Run(c.form, server);
        EXPECT_EQ(server.Finish(), "");
        // Only the title, the cookie and the links are filled.
        EXPECT_EQ(page.substr(0, page.find('|')), c.title);
        // The record number stays an unfilled tag because nothing is loaded for the page after an
        // add; only the values the gateway itself knows are put in.
        EXPECT_NE(page.find("%RNUM%"), std::string::npos);
        EXPECT_NE(page.find("|0030ed76 /cgi-bin/kncgi"), std::string::npos) << page;
    }
}

TEST(GatewayRecordPagesGoldenTest, RawValuesAreCutAtTheLongestString) {
    // NOTE is tried with AddUser because a group's notes are not sent at all by its add command.
    // Mind the contrast with the continue command for groups, where a joined value above the limit
    // is refused instead of cut.
    ExpectLongValueCut(RecordSite(), "AddUser", wire::WireCommandCode::AddUser, "NOTE", 'n');
}

// ---------------------------------------------------------------------------------------------
// The continue commands: the fields first, then the button

TEST(GatewayRecordPagesTest, ButtonsLeadToTheirExchangesAndPages) {
    using Script = std::function<void(FakeKorrinServer&)>;
    // One site serves every case, since the cases read the templates and do not change them; only
    // the scripted server differs.
    RecordSite site;
    const std::string message = kLoginRefusedMessage;
    // A case scripts the exchanges in the order they must happen, and what it leaves out matters
    // as much: a save, Load or list that is not scripted must not be sent.
    const struct {
        const char* name;
        std::string form;
        Script script;  // null: no connection at all
        // Either a whole page or a piece of one; the end of the loop below decides from its first
        // characters which comparison applies.
        std::string page;
    } cases[] = {
        {"OKBtn with a tab image shows the tab and does not save",
         "command=ContEditUser&record=7&viewmode=1&subview=1&OKBtn=Save&contedit_mail.x=1",
         [](FakeKorrinServer& s) {
             // The tab image wins over the save button when both are posted. The update has no
             // fields because the form posted none, yet it is still sent, as this is an edit.
             s.ExpectBytes(Update(wire::kUserTableCode, 7, 1, 1, {})).ReplyBytes(Ok());
             s.ExpectBytes(RecordRequest(32, 7, 1)).ReplyBytes(UserReply().Take());
         },
         "MAIL CHECKED,,CHECKED, "},
        {"an empty phone number goes empty",
         "command=ContEditUser&record=7&viewmode=1&subview=1&PNM1=&PNM2=9&PNM1=x",
         [](FakeKorrinServer& s) {
             // An empty value is sent as an empty field, not skipped, so a number can be erased.
             // PNM1 is posted twice and the first value counts, even though it is empty and the
             // later one is not.
             s.ExpectBytes(Update(wire::kUserTableCode, 7, 1, 1, {{"PNM1", ""}, {"PNM2", "9"}}))
                 .ReplyBytes(Ok());
         },
         CGatewayApp::BareErrorPage("")},
        {"a view sends no fields",
         "command=ContEditCust&record=8&viewmode=2&subview=1&COMP=changed&contedit_addr.x=1",
         [](FakeKorrinServer& s) {
             // Mode 2 is a view, so the posted COMP is ignored and the Load is the first and only
             // exchange.
             s.ExpectBytes(RecordRequest(42, 8, 2)).ReplyBytes(CustomerReply().Take());
         },
         "rec=8 mode=2 tab=2|[ADDR CHECKED Street&#10;1]"},
        {"Close of a view sends the cancel code alone",
         "command=ContEditCust&record=8&viewmode=2&subview=1&COMP=changed&CancelBtn=Close",
         [](FakeKorrinServer& s) {
             // Closing a view still tells the server, with code 45, before the list is shown.
             s.ExpectBytes(RecordRequest(45, 8, 2)).ReplyBytes(Ok());
             ExpectList(s, wire::kCustomerTableCode);
         },
         "LIST cust"},
        {"saving a new customer opens an empty add page on its first tab",
         "command=ContEditCust&record=0&viewmode=0&subview=2&BETA=1&OKBtn=Save",
         [](FakeKorrinServer& s) {
             // A new record has number 0 and mode 0 in all three exchanges. After the save the
             // Load asks for record 0 again, which brings up another add page instead of the list.
             s.ExpectBytes(Update(wire::kCustomerTableCode, 0, 0, 2, {{"BETA", "1"}})).ReplyBytes(Ok());
             s.ExpectBytes(RecordRequest(44, 0, 0)).ReplyBytes(Ok());
             s.ExpectBytes(RecordRequest(42, 0, 0)).ReplyBytes(CustomerReply().Take());
         },
         "Add Customer|Bo|Ray||pw=|"},
        {"saving a stored configuration shows its list",
         "command=ContEditConfig&record=5&viewmode=1&subview=1&NAME=Lab2&DISP=1&OKBtn=Save",
         [](FakeKorrinServer& s) {
             // For a stored record, mode 1, the same button ends in the list. The sequence is
             // update, save with code 54, then the list exchange.
             s.ExpectBytes(Update(wire::kTestConfigTableCode, 5, 1, 1, {{"NAME", "Lab2"}, {"DISP", "1"}}))
                 .ReplyBytes(Ok());
             s.ExpectBytes(RecordRequest(54, 5, 1)).ReplyBytes(Ok());
             ExpectList(s, wire::kTestConfigTableCode);
         },
         "LIST scfg"},
        {"a save the server refuses shows its status",
         "command=ContEditConfig&record=5&viewmode=1&subview=1&OKBtn=Save",
         [](FakeKorrinServer& s) {
             s.ExpectBytes(Update(wire::kTestConfigTableCode, 5, 1, 1, {})).ReplyBytes(Ok());
             // The update was accepted and the save was not, so the page comes from the status of
             // the save. No list exchange is scripted: a failed save must not lead on to the list.
             s.ExpectBytes(RecordRequest(54, 5, 1)).ReplyStatus(WireStatus::DatabaseError);
         },
         site.ErrorPage(11)},
        {"no button sends the fields and makes no page",
         "command=ContEditGroup&record=3&viewmode=1&subview=3&DAUS=1&FILT=2",
         [](FakeKorrinServer& s) {
             // The form posts DAUS before FILT, but the update carries FILT first. Fields follow
             // the gateway's own order of tags; form order counts only among repeated values of
             // one tag.
             s.ExpectBytes(Update(wire::kGroupTableCode, 3, 1, 3, {{"FILT", "2"}, {"DAUS", "1"}}))
                 .ReplyBytes(Ok());
         },
         CGatewayApp::BareErrorPage("")},
        {"members chosen in the list are added, then the tab is shown again",
         "command=ContEditGroup&record=3&viewmode=1&subview=1&aval=4&aval=9&contedit_add=Add",
         [](FakeKorrinServer& s) {
             // The chosen members are not fields of the update, which goes out empty. They follow
             // in a request of their own, and the Load after it makes the page show the new
             // membership.
             s.ExpectBytes(Update(wire::kGroupTableCode, 3, 1, 1, {})).ReplyBytes(Ok());
             s.ExpectBytes(ParseHexText("CB 76 ED 30 00 03 00 34 2C 39")).ReplyBytes(Ok());
             s.ExpectBytes(RecordRequest(72, 3, 1)).ReplyBytes(GroupReply().Take());
         },
         "rec=3 mode=1 tab=1|"},
        {"removing with no member chosen sends the fields and makes no page",
         "command=ContEditGroup&record=3&viewmode=1&subview=1&contedit_remove=Remove",
         [](FakeKorrinServer& s) {
             // With no ingp value there is nothing to remove, so the sequence ends after the
             // update: no member request, no Load and hence no record page.
             s.ExpectBytes(Update(wire::kGroupTableCode, 3, 1, 1, {})).ReplyBytes(Ok());
         },
         CGatewayApp::BareErrorPage("")},
        {"a tab outside the kind's shows the first",
         "command=ContEditGroup&record=3&viewmode=1&subview=9&ingp=9&contedit_remove=Remove",
         [](FakeKorrinServer& s) {
             // The update passes on the 9 exactly as posted; only the choice of the page to show
             // falls back to tab 1. The removal itself is carried out as usual.
             s.ExpectBytes(Update(wire::kGroupTableCode, 3, 1, 9, {})).ReplyBytes(Ok());
             s.ExpectBytes(ParseHexText("CC 76 ED 30 00 01 00 39")).ReplyBytes(Ok());
             s.ExpectBytes(RecordRequest(72, 3, 1)).ReplyBytes(GroupReply().Take());
         },
         "rec=3 mode=1 tab=1|[USERS CHECKED"},
        {"a refused user update shows why",
         "command=ContEditUser&record=7&viewmode=1&subview=1&UNAM=alice&OKBtn=Save",
         [](FakeKorrinServer& s) {
             // InvalidParameters in answer to a user's update is shown with the login message, and
             // the save that the button asked for is not sent.
             s.ExpectBytes(Update(wire::kUserTableCode, 7, 1, 1, {{"UNAM", "alice"}}))
                 .ReplyStatus(WireStatus::InvalidParameters);
         },
         site.ErrorPage(10, message)},
        {"a refused customer update too",
         "command=ContEditCust&record=8&viewmode=1&subview=1&UNAM=alice&contedit_info.x=1",
         [](FakeKorrinServer& s) {
             // The message does not depend on the button: here a tab was chosen, and the refused
             // update stops the Load as well.
             s.ExpectBytes(Update(wire::kCustomerTableCode, 8, 1, 1, {{"UNAM", "alice"}}))
                 .ReplyStatus(WireStatus::InvalidParameters);
         },
         site.ErrorPage(10, message)},
        {"a password above 32 bytes is refused before anything is sent",
         "command=ContEditUser&record=7&viewmode=1&subview=1&PWRD=" + std::string(33, 'p') + "&OKBtn=Save",
         nullptr, site.ErrorPage(10, message)},
        {"32 bytes of password go",
         "command=ContEditUser&record=7&viewmode=1&subview=1&PWRD=" + std::string(32, 'p'),
         [](FakeKorrinServer& s) {
             // 32 bytes is the longest password that passes; the case before it, with 33, makes no
             // connection.
             s.ExpectBytes(Update(wire::kUserTableCode, 7, 1, 1, {{"PWRD", std::string(32, 'p')}}))
                 .ReplyBytes(Ok());
         },
         CGatewayApp::BareErrorPage("")},
        {"a joined value above 2047 bytes is refused before anything is sent",
         "command=ContEditGroup&record=3&viewmode=1&subview=1&DESC=" + std::string(1500, 'd') +
             "&DESC=" + std::string(547, 'd') + "&contedit_users.x=1",
         nullptr, site.ErrorPage(10)},
        {"a member list above 4095 bytes is refused before anything is sent",
         "command=ContEditGroup&record=3&viewmode=1&subview=1&aval=" + std::string(4096, '1') +
             "&contedit_add=Add",
         nullptr, site.ErrorPage(10)},
        {"without a record", "command=ContEditUser&viewmode=1&subview=1&OKBtn=Save", nullptr,
         site.ErrorPage(10)},
        {"with an empty tab", "command=ContEditGroup&record=3&viewmode=1&subview=&OKBtn=Save",
         nullptr, site.ErrorPage(10)},
        {"an update the server cannot take", "command=ContEditConfig&record=5&viewmode=1&subview=1",
         [](FakeKorrinServer& s) {
             // A status other than a refused login also ends the command at the update, here with
             // error 255 and no login message.
             s.ExpectBytes(Update(wire::kTestConfigTableCode, 5, 1, 1, {})).ReplyStatus(WireStatus::OtherError);
         },
         site.ErrorPage(255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKorrinServer server;
        // An empty std::function tests as false, which is how the cases given as nullptr skip the
        // script.
        if (c.script) c.script(server);
        size_t connections = 0;
        // The cookie is added to the end of every form here, so the cases leave it out.
        const std::string page = site.Run(c.form + "&" + kCookieForm, server, &connections);
        EXPECT_EQ(server.Finish(), "");
        // These cases must fail before the gateway connects. Their sizes sit just past the limits:
        // a password of 33 bytes against 32, a member list of 4096 against 4095, and two
        // descriptions of 1500 and 547 bytes that the joining comma takes to 2048 against 2047.
        if (!c.script) {
            EXPECT_EQ(connections, 0u);
        }
        // A text with one of these beginnings is compared as a whole page, so "LIST cust" allows
        // nothing around it. Other texts, such as "rec=3 mode=1 tab=1|", only have to occur
        // somewhere.
        if (c.page.rfind("[", 0) == 0 || c.page.rfind("<html>", 0) == 0 || c.page.rfind("LIST", 0) == 0) {
            EXPECT_EQ(page, c.page);
        } else {
            EXPECT_NE(page.find(c.page), std::string::npos) << page;
        }
    }
}

TEST(GatewayRecordPagesTest, AddCommandRefusals) {
    RecordSite site;
    const std::string message = kLoginRefusedMessage;
    {
        SCOPED_TRACE("a login the server refuses");
        FakeKorrinServer server;
        // Capture() states no expected content, since these cases are about what the gateway makes
        // of the answer and not about the request; the golden tests cover the bytes.
        server.Capture(5).ReplyStatus(WireStatus::InvalidParameters);
        EXPECT_EQ(site.Run("command=AddUser&cookie=0030ed76&UNAM=alice", server),
                  site.ErrorPage(10, message));
        server.Finish();
    }
    {
        SCOPED_TRACE("any other refusal is a parameter error");
        FakeKorrinServer server;
        // The add commands fold refusals together: SecurityError gives error 10 without the login
        // message, where a continue command shows an error of its own for DatabaseError or
        // OtherError.
        server.Capture(5).ReplyStatus(WireStatus::SecurityError);
        EXPECT_EQ(site.Run("command=AddGroup&cookie=0030ed76&NAME=x", server), site.ErrorPage(10));
        server.Finish();
    }
    {
        SCOPED_TRACE("a reply that does not come");
        FakeKorrinServer server;
        // The connection closes without a status, and the user sees the same error 10 as for a
        // refusal.
        server.Capture(5).Close();
        EXPECT_EQ(site.Run("command=AddCust&cookie=0030ed76", server), site.ErrorPage(10));
        server.Finish();
    }
    {
        SCOPED_TRACE("a password above 32 bytes never goes");
        FakeKorrinServer server;
        size_t connections = 0;
        // The password limit applies to the add commands as well, and for customers as for users,
        // with the same message as on the edit pages.
        EXPECT_EQ(site.Run("command=AddCust&cookie=0030ed76&PWRD=" + std::string(33, 'p'), server,
                           &connections),
                  site.ErrorPage(10, message));
        EXPECT_EQ(connections, 0u);
        EXPECT_EQ(server.Finish(), "");
    }
    {
        SCOPED_TRACE("without a cookie");
        FakeKorrinServer server;
        size_t connections = 0;
        // The missing cookie is noticed before anything else happens: error 2, and no connection.
        EXPECT_EQ(site.Run("command=AddConfig&NAME=x", server, &connections), site.ErrorPage(2));
        EXPECT_EQ(connections, 0u);
    }
}

// ---------------------------------------------------------------------------------------------
// The pages

TEST(GatewayRecordPagesTest, ListButtonsOpenTheRecordPages) {
    RecordSite site;
    // One case per kind of record. The record number comes from the value of the SEL field,
    // whatever number its name ends in: SEL02=7 opens record 7.
    const struct {
        const char* form;
        uint8_t code;
        uint32_t record;
        // 0 adds, 1 edits and 2 views; the page title starts with the matching word. An add has no
        // record yet and asks for number 0.
        uint8_t mode;
        std::function<Bytes()> reply;
        const char* start;
    } cases[] = {
        {"command=UserListAction&listaction_edit.x=1&SEL02=7", 32, 7, 1,
         [] { return UserReply().Take(); }, "Edit User|"},
        {"command=CustomerListAction&listaction_view.x=1&SEL01=8", 42, 8, 2,
         [] { return CustomerReply().Take(); }, "View Customer|"},
        {"command=ConfigListAction&listaction_add.x=1", 52, 0, 0,
         [] { return ConfigReply().Take(); }, "Add Test Configuration|"},
        {"command=GroupListAction&listaction_edit.x=1&SEL01=3", 72, 3, 1,
         [] { return GroupReply().Take(); }, "Edit User Group|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        FakeKorrinServer server;
        // Opening a page from a list is a single Load. No update goes first, as the list form
        // carries no record fields.
        server.ExpectBytes(RecordRequest(c.code, c.record, c.mode)).ReplyBytes(c.reply());
        const std::string page = site.Run(std::string(c.form) + "&" + kCookieForm, server);
        EXPECT_EQ(server.Finish(), "");
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // page begins with the title.
        EXPECT_EQ(page.rfind(c.start, 0), 0u) << page;
        // A page opened from a list shows its first tab, whatever the kind.
        EXPECT_NE(page.find("tab=1|"), std::string::npos) << page;
    }
}

// The user page through a tab button: the fields go first, then the Load.
std::string UserPage(const RecordSite& site, FakeKorrinServer& server, const char* tabButton,
                     const Bytes& reply, uint8_t mode = 1) {
    // This update is expected without condition, so mode must not be 2: a view sends no fields,
    // and the script would then wait for an exchange that does not come.
    server.ExpectBytes(Update(wire::kUserTableCode, 7, mode, 1, {})).ReplyBytes(Ok());
    server.ExpectBytes(RecordRequest(32, 7, mode)).ReplyBytes(reply);
    const std::string page =
        site.Run(std::string("command=ContEditUser&") + kCookieForm + "&record=7&viewmode=" +
                     std::to_string(mode) + "&subview=1&" + tabButton + ".x=1",
                 server);
    // The script is checked here, so callers test the page alone.
    EXPECT_EQ(server.Finish(), "");
    return page;
}

TEST(GatewayRecordPagesTest, UserPageShowsTheReply) {
    RecordSite site;
    FakeKorrinServer server;
    UserData user;
    // Markup in a name shows whether the value is escaped on its way into the page.
    user.first = "Al <b>";
    const std::string page = UserPage(site, server, "contedit_info", UserReply(user).Take());
    // The first name everywhere, the last name at its first place only, no password ever.
    EXPECT_EQ(page.substr(0, page.find("|<IMG")),
              "Edit User|Al &lt;b&gt;,Al &lt;b&gt;|Lee,%LNAM%|ann|pw=|BGCOLOR=#9999CC BGCOLOR=#9090C3 "
              "BGCOLOR=#8888BB BGCOLOR=#7F7FB2 BGCOLOR=#7777A9 BGCOLOR=#6E6EA1");
    // The tab on show is a plain image ending in "sel", and another tab is an image button ending
    // in "not" that carries the name the continue command looks for. The option lists show the
    // same split: the chosen entry is marked as selected, and an empty list leaves nothing between
    // its semicolons.
    EXPECT_NE(page.find("|<IMG SRC=\"/knweb/images/tab_infosel.gif\" width=85 height=20 BORDER=0>|"
                        "<INPUT TYPE=image SRC=\"/knweb/images/tab_cpunot.gif\" width=85 height=20 "
                        "NAME=contedit_cpu BORDER=0>|rec=7 mode=1 tab=1|[INFO "
                        "<option value=0 selected>&lt;not set&gt;</option>\r<option value=3>Staff"
                        "</option>\r;<option value=1 selected>Work</option>\r;555;;;;a@b]"),
              std::string::npos)
        << page;
    // Nobody holds the record, so the lock text is empty and both buttons are there. The save
    // button runs validateForm(), which the installed user template defines and a later test
    // executes.
    EXPECT_NE(page.find("|lock=|<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Cancel>|<INPUT TYPE=SUBMIT "
                        "NAME=OKBtn VALUE=Save onClick=\"return validateForm()\">|0030ed76 /cgi-bin/kncgi"),
              std::string::npos)
        << page;
    // Searched for in the whole page, not just beside the box, because the password does arrive in
    // the reply.
    EXPECT_EQ(page.find("secret"), std::string::npos);
}

// A person stored without a password cannot log in on the web: the page says so beside the box,
// and only then.
TEST(GatewayRecordPagesTest, APersonWithoutAPasswordIsMarkedAsHavingNoWebLogin) {
    RecordSite site;
    // Takes the place of the fuller user template for this test only, as each RecordSite sets up
    // its own templates.
    site.Template("knweb_edituser.htm", "pw=%PWRD%|note=%NOPW%|");
    const struct {
        std::string field;
        std::string note;
    } cases[] = {
        {"none", "No web log-in: this user has no password"},
        {"", ""},
        {"secret", ""},  // whatever else comes, the page never shows it
    };
    for (const auto& c : cases) {
        FakeKorrinServer server;
        UserData user;
        user.password = c.field;
        const std::string page = UserPage(site, server, "contedit_info", UserReply(user).Take());
        // Takes the page up to the first bar after "note=". With the value "none" that is
        // "pw=|note=No web log-in: this user has no password"; in the other cases nothing follows
        // the equals sign.
        EXPECT_EQ(page.substr(0, page.find("|", page.find("note="))), "pw=|note=" + c.note) << c.field;
    }
}

TEST(GatewayRecordPagesTest, InsertedTextIsNeverExpandedAgain) {
    RecordSite site;
    FakeKorrinServer server;
    UserData user;
    // A first name that looks like a tag. If inserted text were searched again, the user's note
    // would appear in place of the name.
    user.first = "%NOTE%";
    user.note = std::string(3000, 'x');  // notes travel whole
    const std::string page = UserPage(site, server, "contedit_notes", UserReply(user).Take());
    // The percent signs are written as &#37;, so the text no longer has the form of a tag, yet a
    // browser displays it unchanged.
    EXPECT_EQ(page.rfind("Edit User|&#37;NOTE&#37;,&#37;NOTE&#37;|", 0), 0u) << page;
    // The 3000 bytes are more than the 2047 allowed for a joined value in a posted form; that
    // limit does not apply to text coming from the server.
    EXPECT_NE(page.find("[NOTES " + std::string(3000, 'x') + "]"), std::string::npos);
}

TEST(GatewayRecordPagesTest, ViewsAndRecordsInUse) {
    RecordSite site;
    // The one button of a page that cannot be saved. It keeps the name CancelBtn, so Close takes
    // the same path as Cancel; only the label differs.
    const std::string close = "<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Close>";
    {
        SCOPED_TRACE("a view nobody holds");
        FakeKorrinServer server;
        server.ExpectBytes(RecordRequest(52, 5, 2)).ReplyBytes(ConfigReply().Take());
        const std::string page = site.Run(
            "command=ConfigListAction&cookie=0030ed76&listaction_view.x=1&SEL01=5", server);
        EXPECT_EQ(server.Finish(), "");
        // Compared as a whole to show that a view leaves both the lock text and the save button
        // empty. The second tab is one step from the selected one and takes the next shade.
        EXPECT_EQ(page, "View Test Configuration|Lab,Lab|BGCOLOR=#9999CC BGCOLOR=#9090C3|rec=5 "
                        "mode=2 tab=1|[CPU Model HD CHECKED]|lock=||" + close + "|0030ed76 /cgi-bin/kncgi");
    }
    {
        SCOPED_TRACE("an edit of a record someone holds");
        FakeKorrinServer server;
        server.ExpectBytes(Update(wire::kUserTableCode, 7, 1, 1, {})).ReplyBytes(Ok());
        // The request still asks for mode 1. It is the in-use flag in the reply, here 1 with the
        // holder's name, that turns the edit into a view.
        server.ExpectBytes(RecordRequest(32, 7, 1)).ReplyBytes(UserReply({}, 1, "Bob <x>").Take());
        const std::string page = site.Run(
            "command=ContEditUser&cookie=0030ed76&record=7&viewmode=1&subview=1&contedit_stats.x=1",
            server);
        EXPECT_EQ(server.Finish(), "");
        EXPECT_EQ(page.rfind("View User|", 0), 0u) << page;
        // The page itself carries mode=2, so the next post from it counts as a view and sends no
        // fields that could overwrite the holder's work. The save button is gone, and the holder's
        // name is escaped like any other text.
        EXPECT_NE(page.find("rec=7 mode=2 tab=6|[STATS s1 s9]|lock=In use by: Bob &lt;x&gt;||" + close + "|"),
                  std::string::npos)
            << page;
    }
}

TEST(GatewayRecordPagesTest, CustomerPageAndHistory) {
    RecordSite site;
    // The filler row of the history table; the cells hold &nbsp; in place of text.
    const std::string empty =
        "<TR><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD></TR>\r";
    // The history table is compared byte for byte, so the markup and line ends here have to follow
    // the gateway's output exactly.
    const std::string head =
        "<TABLE CELLSPACING=0 CELLPADDING=1 BORDER=0 bgcolor=#ffffff width=100%>\r<TR>\r<TD width=6% "
        "bgcolor=#9c9cce>ID</TD>\r<TD width=12% bgcolor=#9c9cce>Date<TD width=35% "
        "bgcolor=#9c9cce>Summary<TD width=15% bgcolor=#9c9cce>Reference<TD width=32% "
        "bgcolor=#9c9cce>Status</TD>\r</TR>\r";
    // Only the number and the summary vary. The date and the status repeat what the cases below
    // send, and the empty reference they send must come out as &nbsp;.
    const auto row = [](const std::string& number, const std::string& summary) {
        return "<TR>\r<TD width=6%>" + number + "</TD>\r<TD width=12%>1/2/26</TD>\r<TD width=35%>" +
               summary + "</TD>\r<TD width=15%>&nbsp;</TD>\r<TD width=32%>Open</TD>\r</TR>\r";
    };
    {
        SCOPED_TRACE("two defects: two rows and six empty ones");
        FakeKorrinServer server;
        server.ExpectBytes(RecordRequest(42, 8, 1))
            .ReplyBytes(CustomerReply({{"1", "1/2/26", "a<b", "", "Open"}, {"2", "1/2/26", "b", "", "Open"}}).Take());
        const std::string page = site.Run(
            "command=CustomerListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=8", server);
        EXPECT_EQ(server.Finish(), "");
        // The first request opened the customer from the list. The history tab is a second request
        // with its own script, and as this is an edit, an empty update comes before its Load.
        FakeKorrinServer again;
        again.ExpectBytes(Update(wire::kCustomerTableCode, 8, 1, 1, {})).ReplyBytes(Ok());
        again.ExpectBytes(RecordRequest(42, 8, 1))
            .ReplyBytes(CustomerReply({{"1", "1/2/26", "a<b", "", "Open"}, {"2", "1/2/26", "b", "", "Open"}}).Take());
        const std::string history = site.Run(
            "command=ContEditCust&cookie=0030ed76&record=8&viewmode=1&subview=1&contedit_hist.x=1",
            again);
        EXPECT_EQ(again.Finish(), "");
        // The summary "a<b" has to be escaped inside the table, while the table's own markup must
        // not be.
        std::string rows = head + row("1", "a&lt;b") + row("2", "b");
        // Two rows and six fillers make eight, the least number of rows the table has. The case
        // with nine rows below shows that a longer history is neither filled up nor cut.
        for (int i = 0; i < 6; ++i) rows += empty;
        EXPECT_NE(history.find("tab=7|[" + rows + "</TABLE>\r]"), std::string::npos) << history;
        // With tab 7 on show, tab 1 takes the farthest shade.
        EXPECT_NE(history.find("|BGCOLOR=#666699 BGCOLOR=#6E6EA1"), std::string::npos) << history;
        EXPECT_NE(page.find("[INFO Acme "), std::string::npos) << page;
    }
    {
        SCOPED_TRACE("nine defects: nine rows, none empty");
        // Nine equal rows are enough here, since this case is about their number; order and
        // content are covered by the one before.
        std::vector<std::vector<std::string>> nine(9, {"3", "1/2/26", "c", "", "Open"});
        FakeKorrinServer server;
        // This page is a view, so the tab button leads straight to the Load with no update ahead
        // of it.
        server.ExpectBytes(RecordRequest(42, 8, 2)).ReplyBytes(CustomerReply(nine).Take());
        const std::string page = site.Run(
            "command=ContEditCust&cookie=0030ed76&record=8&viewmode=2&subview=1&contedit_hist.x=1",
            server);
        EXPECT_EQ(server.Finish(), "");
        std::string rows = head;
        for (int i = 0; i < 9; ++i) rows += row("3", "c");
        EXPECT_NE(page.find("[" + rows + "</TABLE>\r]"), std::string::npos) << page;
    }
}

TEST(GatewayRecordPagesTest, GroupRightsAndDefectSecurity) {
    RecordSite site;
    const struct {
        // The third case separates two readings of the value 2: right 27 is CHECKED for any of the
        // nonzero values tried, while daus is CHECKED for 1 alone, so 2 leaves its boxes empty.
        uint16_t right5, right27, daus;
        const char* shown;
    } cases[] = {
        {0, 1, 1, "RIGHTS 5= 27=CHECKED 37=%SC37% daus=CHECKED,CHECKED"},
        {1, 0, 0, "RIGHTS 5=CHECKED 27= 37=%SC37% daus=,"},
        {1, 2, 2, "RIGHTS 5=CHECKED 27=CHECKED 37=%SC37% daus=,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        FakeKorrinServer server;
        server.ExpectBytes(RecordRequest(72, 3, 2)).ReplyBytes(GroupReply(c.right5, c.right27, c.daus).Take());
        const std::string page = site.Run(
            "command=ContEditGroup&cookie=0030ed76&record=3&viewmode=2&subview=1&contedit_security.x=1",
            server);
        EXPECT_EQ(server.Finish(), "");
        // The shade depends on the distance from the tab on show, in both directions: with tab 2
        // selected, tabs 1 and 3 share a shade and tab 4 is one step further. Tag 37 stays as
        // written because the reply has no such right.
        EXPECT_EQ(page, std::string("View User Group|Dev,Dev|Developers|BGCOLOR=#9090C3 BGCOLOR=#9999CC "
                                    "BGCOLOR=#9090C3 BGCOLOR=#8888BB|rec=3 mode=2 tab=2|[") +
                            c.shown + "]|lock=||<INPUT TYPE=SUBMIT NAME=CancelBtn VALUE=Close>|0030ed76 "
                                      "/cgi-bin/kncgi");
    }
}

TEST(GatewayRecordPagesTest, BrokenRepliesNeverMakeAPage) {
    RecordSite site;
    const Bytes whole = UserReply().Take();
    // The header, the login texts and the contact fields: 2 + 4 + 2 texts ... cut inside the
    // configuration, which begins after the flags and the filter list.
    LoadReply upToConfiguration;
    // Repeats UserReply() with its default values as far as the second text of the configuration.
    // It must stay in step with that function, or the cut lands in some other field and the case
    // no longer tests what its name says.
    upToConfiguration.Text("Ann").Text("Lee").Text("ann").Text("secret");
    upToConfiguration.Options(0, {{0, "&lt;not set&gt;"}, {3, "Staff"}});
    upToConfiguration.Options(1, {{1, "Work"}}).Text("555").Options(1).Text("").Options(1).Text("a@b");
    upToConfiguration.U32(5).Options(0).Text("Model").Text("");
    // Only the length is used: the same number of bytes is then taken from the complete reply.
    const size_t cut = upToConfiguration.Take().size();
    // Keeps the cut inside the reply; beyond its end, the iterator arithmetic below would be
    // undefined.
    ASSERT_LT(cut, whole.size());
    const struct {
        const char* name;
        Bytes reply;
    } cases[] = {
        {"cut inside the configuration", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))},
        {"cut inside the header", Bytes(whole.begin(), whole.begin() + 3)},
        {"cut in the last statistic", Bytes(whole.begin(), whole.end() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKorrinServer server;
        // Closing after the partial reply lets the gateway see the end of the data instead of
        // waiting for bytes that will not come.
        server.ExpectBytes(RecordRequest(32, 7, 2)).ReplyBytes(c.reply).Close();
        const std::string page = site.Run(
            "command=UserListAction&cookie=0030ed76&listaction_view.x=1&SEL01=7", server);
        EXPECT_EQ(server.Finish(), "");
        // The place of the cut makes no difference, even when just the last byte is missing: error
        // 9, and not a page filled with the part that did arrive.
        EXPECT_EQ(page, site.ErrorPage(9));
    }
    FakeKorrinServer refused;
    // Here the reply is complete but is a refusal, which has its own error, 6, and is not taken
    // for a broken reply.
    refused.ExpectBytes(RecordRequest(72, 4, 1)).ReplyStatus(WireStatus::RecordNotFound);
    EXPECT_EQ(site.Run("command=GroupListAction&cookie=0030ed76&listaction_edit.x=1&SEL01=4", refused),
              site.ErrorPage(6));
    EXPECT_EQ(refused.Finish(), "");
}

TEST(GatewayRecordPagesTest, MissingTemplateAndSnippet) {
    RecordSite site;
    // Without its snippet the page is still made, with a message inside the brackets where the
    // tab's content would be. A missing page template, tried further down, turns the whole answer
    // into error 13.
    std::filesystem::remove(site.Forms() + "usercpuview.snip");
    FakeKorrinServer server;
    server.ExpectBytes(RecordRequest(52, 5, 2)).ReplyBytes(ConfigReply().Take());
    const std::string page =
        site.Run("command=ConfigListAction&cookie=0030ed76&listaction_view.x=1&SEL01=5", server);
    EXPECT_EQ(server.Finish(), "");
    EXPECT_NE(page.find("[Could not find subform to return: " + site.Forms() + "usercpuview.snip]"),
              std::string::npos)
        << page;

    std::filesystem::remove(site.Forms() + "knweb_edittestcfg.htm");
    FakeKorrinServer again;
    // The Load is still expected: the record is fetched from the server even though there is no
    // template to put it into.
    again.ExpectBytes(RecordRequest(52, 5, 2)).ReplyBytes(ConfigReply().Take());
    EXPECT_EQ(site.Run("command=ConfigListAction&cookie=0030ed76&listaction_view.x=1&SEL01=5", again),
              site.ErrorPage(13, "Could not find page to return: " + site.Forms() + "knweb_edittestcfg.htm"));
    EXPECT_EQ(again.Finish(), "");
}

// The installed templates and snippets: on each tab every placeholder is filled, the form carries
// what the continue command needs, and the page passes tidy.
TEST(GatewayRecordPagesTest, InstalledTemplatesAreFilledWhole) {
    RecordSite site;
    // Puts the real templates where the constructor wrote the small ones, so the requests below
    // run through the forms that are installed.
    site.InstallForms();
    const struct {
        const char* command;
        uint8_t code;
        std::span<const EditPageTab> tabs;
        std::function<Bytes()> reply;
    } kinds[] = {
        {"ContEditUser", 32, UserPageTabs, [] { return UserReply().Take(); }},
        {"ContEditCust", 42, CustomerPageTabs,
         [] { return CustomerReply({{"1", "d", "s", "", "Open"}}).Take(); }},
        {"ContEditConfig", 52, TestConfigPageTabs, [] { return ConfigReply().Take(); }},
        {"ContEditGroup", 72, UserGroupPageTabs, [] {
             // Every right of the page, as the server sends them.
             LoadReply reply;
             reply.Text("Dev").Text("").Flagged({{4, 0, "Cy"}}).Flagged().U16(0);
             // The count must match the pairs that follow: numbers 1 to 67 without 37 are 66.
             reply.U32(66);
             for (uint32_t right = 1; right <= 67; ++right) {
                 // Odd numbers are on and even ones off, so a page holds both checked and
                 // unchecked boxes when it is handed to tidy.
                 if (right != 37) reply.U32(right).U16(right % 2);
             }
             reply.U16(1).Options(0).Text("line 1\rline 2");
             return reply.Take();
         }},
    };
    // The form of a tag: four letters or digits between percent signs. Anything of this shape left
    // in a page counts as unfilled.
    const std::regex placeholder("%[A-Za-z0-9]{4}%");
    for (const auto& kind : kinds) {
        for (size_t i = 0; i < kind.tabs.size(); ++i) {
            // Tabs count from 1 on the wire and in the forms, while the table is indexed from 0.
            const int tab = static_cast<int>(i) + 1;
            SCOPED_TRACE(std::string(kind.command) + " tab " + std::to_string(tab));
            FakeKorrinServer server;
            server.ExpectBytes(RecordRequest(kind.code, 7, 2)).ReplyBytes(kind.reply());
            // A view sends no fields: the tab's button leads straight to the Load.
            const std::string page =
                site.Run(std::string("command=") + kind.command +
                             "&cookie=0030ed76&record=7&viewmode=2&subview=1&" +
                             kind.tabs[i].buttonName + ".x=1",
                         server);
            // Every other tab must be reachable by a button on this page. The tab on show is left
            // out, as it has no button of its own. The space at the end of the pattern makes the
            // name match in full.
            for (size_t other = 0; other < kind.tabs.size(); ++other) {
                if (other != i) {
                    EXPECT_NE(page.find(std::string("NAME=") + kind.tabs[other].buttonName + " "),
                              std::string::npos);
                }
            }
            EXPECT_EQ(server.Finish(), "");
            std::smatch match;
            EXPECT_FALSE(std::regex_search(page, match, placeholder)) << match.str();
            // These fields are what the next post is made of: the command, cookie, record, tab and
            // mode have to be in the form for the continue command to do its work.
            for (const std::string& field : std::vector<std::string>{
                     std::string("name=\"command\" value=\"") + kind.command + "\"",
                     "name=\"cookie\" value=\"0030ed76\"", "name=\"record\" value=\"7\"",
                     "name=\"subview\" value=\"" + std::to_string(tab) + "\"",
                     "name=\"viewmode\" value=\"2\"", "NAME=CancelBtn VALUE=Close"}) {
                EXPECT_NE(page.find(field), std::string::npos) << field;
            }
            // A missing snippet leaves a message and no open tag, so the search for placeholders
            // above would not notice it.
            EXPECT_EQ(page.find("Could not find"), std::string::npos);

            const std::string path = site.Forms() + "page.htm";
            GatewayTestSite::WriteFile(path, page);
            // A fatal failure inside the helper ends only the helper; this wrapper ends the test
            // as well, instead of going on to the next tab.
            ASSERT_NO_FATAL_FAILURE(ExpectTidyPage(path));
        }
    }
}

// The user page's check before saving, run as a browser would: the password and its confirmation
// must agree and hold at most 32 bytes of UTF-8.
TEST(GatewayRecordPagesTest, UserPageChecksThePasswordBeforeSaving) {
    // Read from the source tree and not through the gateway, because the script runs here on its
    // own and needs no filled tags.
    const std::string page = ReadWholeFile(std::string(KORRIN_SOURCE_DIR) + "/web/forms/knweb_edituser.htm");
    const size_t open = page.find("<script>");
    const size_t close = page.find("</script>");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    // The confirmation field carries no tag, so it never reaches the record.
    EXPECT_NE(page.find("name=\"pwconfirm\""), std::string::npos);
    EXPECT_NE(page.find("id=\"pwrd\" name=\"PWRD\""), std::string::npos);
    const std::string script =
        page.substr(open + 8, close - open - 8) +
        "var values = {};\n"
        "var document = { getElementById: function (id) { return { value: values[id] }; } };\n"
        "function alert(text) {}\n"
        "function check(password, confirmation) {\n"
        "  values.pwrd = password; values.pwconfirm = confirmation; return validateForm(); }\n"
        "var e = String.fromCharCode(233);\n"
        "console.log([check('', ''), check('a', 'b'), check('x'.repeat(32), 'x'.repeat(32)),\n"
        "  check('x'.repeat(33), 'x'.repeat(33)), check(e.repeat(16), e.repeat(16)),\n"
        "  check(e.repeat(17), e.repeat(17))].join(' '));\n";
    TempDir dir;
    const std::string path = dir.File("check.js");
    GatewayTestSite::WriteFile(path, script);
    // Error output is joined to the normal output, so a script that does not run shows its message
    // in the comparison below. The test needs node on the path.
    FILE* node = popen(("node '" + path + "' 2>&1").c_str(), "r");
    ASSERT_NE(node, nullptr);
    std::string said;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, node) != nullptr) said += buffer;
    pclose(node);
    // In order: an empty pair passes, a mismatch fails, 32 characters pass and 33 fail. The last
    // two use a letter that takes two bytes in UTF-8, so 16 of them make 32 bytes and pass, while
    // 17 make 34 and fail. A check that counted characters would let the 17 through.
    EXPECT_EQ(said, "true false true false true false\n");
}

// The rights tab offers every right of the page once, by its number, in nine rows.
TEST(GatewayRecordPagesTest, RightsTabOffersEveryRightButSetOwnPassword) {
    const std::string snippet =
        ReadWholeFile(std::string(KORRIN_SOURCE_DIR) + "/web/forms/groupsctyview.snip");
    ASSERT_FALSE(snippet.empty());
    for (int right = 1; right <= 67; ++right) {
        SCOPED_TRACE(right);
        char box[80];
        // The value is written without padding and the tag with two digits, so right 5 is looked
        // for as value="5" followed by %SC05%. A box whose value and tag disagree is not found.
        std::snprintf(box, sizeof box, "name=\"SCMD\" value=\"%d\" %%SC%02d%%>", right, right);
        const size_t at = snippet.find(box);
        if (right == 37) {
            // Right 37 must have no box. The gateway fills only the rights it receives, so its tag
            // would stay visible in the page.
            EXPECT_EQ(at, std::string::npos);
        } else {
            EXPECT_NE(at, std::string::npos);
            // A second box for the same right would post its number twice, and the joined list
            // would carry it twice.
            EXPECT_EQ(snippet.find(box, at + 1), std::string::npos);
        }
    }
    // Wider than the check in the loop: the tag may not appear in any other form either.
    EXPECT_EQ(snippet.find("SC37"), std::string::npos);
    size_t rows = 0;
    // Counts the rows by their opening tags, starting each search one character past the last hit.
    for (size_t at = snippet.find("<fieldset"); at != std::string::npos; at = snippet.find("<fieldset", at + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 9u);
    // Checks the wording beside one box, which ties number 13 to its label; the loop above
    // compares numbers only.
    EXPECT_NE(snippet.find("value=\"13\" %SC13%> See Security Tab"), std::string::npos);
}

}  // namespace
