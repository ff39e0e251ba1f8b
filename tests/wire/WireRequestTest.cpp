/*
 * Checks the requests and replies of the session and list commands. Messages are encoded and
 * decoded again, compared with fixed bytes, or decoded from hand-built input that is too long, cut
 * short or headed by a huge count. An overlong text is refused in the requests tested here but cut
 * in a DefectStatus reply, and a count that the remaining bytes can't fill must fail without
 * memory being reserved for it. A request can also be read in two steps, DecodeHead and then
 * DecodeTail on the same source.
 */
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"

#include <gtest/gtest.h>

#include "tests/wire/MessageCases.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCookie = 0x0030ED76;

using wiretest::Case;
using wiretest::ExpectRoundTripAndCleanCuts;
using wiretest::MessageCase;

// Used for the round trip and for the byte layout below. The secondary sort of -1 means that none
// is set and travels as 0xFFFF.
wire::SaveColumnHeadingsRequest SomeColumns() {
    wire::SaveColumnHeadingsRequest request;
    request.cookie = kCookie;
    request.table = wire::kDefectTableCode;
    request.primarySort = 2;
    request.secondarySort = -1;
    request.columns = {1, 2, 6, 38};
    return request;
}

TEST(WireRequestTest, EveryRequestDecodesWhatItEncodes) {
    // Both texts have exactly the longest length that a login accepts, so a limit set one too low
    // would break the round trip.
    const std::string name32(32, 'n');
    const std::string password32(32, 'p');
    ExpectRoundTripAndCleanCuts({
        MessageCase("Login", wire::LoginRequest{"/srv/projects/Demo.kwp", name32, password32}),
        MessageCase("Login empty", wire::LoginRequest{}),
        MessageCase("Defects", wire::DefectsRequest{kCookie, wire::kRememberedRow}),
        MessageCase("DefectStatus", wire::DefectStatusRequest{"/srv/projects/Demo.kwp", "alice", "alicepw", 12}),
        MessageCase("UseFilter", wire::UseFilterRequest{kCookie, 3}),
        MessageCase("Logout", wire::LogoutRequest{kCookie}),
        MessageCase("DefectIDToRecordID", wire::DefectIDToRecordIDRequest{kCookie, 46}),
        MessageCase("LoadEditColHead", wire::LoadEditColHeadRequest{kCookie, wire::kUserTableCode}),
        MessageCase("SaveColumnHeadings", SomeColumns()),
        MessageCase("SaveColumnHeadings none", wire::SaveColumnHeadingsRequest{kCookie, wire::kTaskTableCode, 0, -1, {}}),
        MessageCase("SortOnColumn", wire::SortOnColumnRequest{kCookie, wire::kFilterTableCode, 3}),
        MessageCase("RecordList", wire::RecordListRequest{wire::kReportTableCode, kCookie, 21}),
        MessageCase("LoadEditPrefs", wire::LoadEditPrefsRequest{kCookie}),
        MessageCase("SaveEditPrefs", wire::SaveEditPrefsRequest{kCookie, std::string(63, 'p'), 0xFFFF, 0x9, 4}),
        MessageCase("GetListPermissions", wire::GetListPermissionsRequest{kCookie}),
    });
}

TEST(WireRequestTest, FieldsTravelInTheirOrder) {
    wire::ByteSink sink;
    // The table code comes before the cookie in this request, unlike in the two column requests
    // below. It is sent low byte first, so dfct appears as tcfd, and the remembered row goes out
    // as four 0xFF bytes.
    wire::WriteRequest(sink, wire::RecordListRequest{wire::kDefectTableCode, kCookie, wire::kRememberedRow});
    EXPECT_EQ(sink.Bytes(), (std::vector<uint8_t>{29, 0x74, 0x63, 0x66, 0x64, 0x76, 0xED, 0x30, 0x00,
                                                  0xFF, 0xFF, 0xFF, 0xFF}));

    wire::ByteSink login;
    wire::WriteRequest(login, wire::LoginRequest{"P", "demo", "pw"});
    // A login has no cookie yet: after the code 1 come three texts, each with a two-byte length
    // and no terminator.
    EXPECT_EQ(login.Bytes(), (std::vector<uint8_t>{1, 1, 0, 'P', 4, 0, 'd', 'e', 'm', 'o', 2, 0, 'p', 'w'}));

    wire::ByteSink columns;
    wire::WriteRequest(columns, SomeColumns());
    // Behind the cookie and the table come both sort columns, a two-byte count of 4 and the column
    // codes in two bytes each, so 38 is 38, 0.
    EXPECT_EQ(columns.Bytes(), (std::vector<uint8_t>{22, 0x76, 0xED, 0x30, 0x00, 0x74, 0x63, 0x66, 0x64, 2, 0,
                                                     0xFF, 0xFF, 4, 0, 1, 0, 2, 0, 6, 0, 38, 0}));

    wire::ByteSink sort;
    wire::WriteRequest(sort, wire::SortOnColumnRequest{kCookie, wire::kUserTableCode, 2});
    EXPECT_EQ(sort.Bytes(), (std::vector<uint8_t>{26, 0x76, 0xED, 0x30, 0x00, 'r', 'e', 's', 'u', 2, 0}));
}

// A String16 field of the given length, built by hand: an encoder would cut it.
std::vector<uint8_t> Text(size_t length) {
    // The low byte of the length goes first. The resize below keeps these two bytes and fills up
    // with x, so Text(33) is 35 bytes long.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    bytes.resize(2 + length, 'x');
    return bytes;
}

// Strings the parts together in the given order, so that a case below reads like the message it
// builds.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

TEST(WireRequestTest, TextLimitsOfTheSessionCommands) {
    const std::vector<uint8_t> number = {1, 0, 0, 0};
    const std::vector<uint8_t> cookie = {0x76, 0xED, 0x30, 0x00};
    // The three fields that follow the password in SaveEditPrefs, ten bytes together.
    const std::vector<uint8_t> prefsTail = {20, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // A limit is tried with the longest text that passes and, for the login and the preferences,
    // with one byte more. The fields behind the tested text are supplied as well, so a failing
    // case fails on the length and not because bytes ran out. The limits are 127 for the project,
    // 32 for name and password, and 63 for the password in the preferences.
    struct Limit {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<bool(wire::ByteSource&)> decode;
        bool passes;
    } cases[] = {
        {"Login name of 32", Join({Text(3), Text(32), Text(2)}),
         [](wire::ByteSource& s) { return wire::LoginRequest().Decode(s); }, true},
        {"Login name of 33", Join({Text(3), Text(33), Text(2)}),
         [](wire::ByteSource& s) { return wire::LoginRequest().Decode(s); }, false},
        {"Login password of 32", Join({Text(3), Text(4), Text(32)}),
         [](wire::ByteSource& s) { return wire::LoginRequest().Decode(s); }, true},
        {"Login password of 33", Join({Text(3), Text(4), Text(33)}),
         [](wire::ByteSource& s) { return wire::LoginRequest().Decode(s); }, false},
        {"Login project of 127", Join({Text(127), Text(4), Text(2)}),
         [](wire::ByteSource& s) { return wire::LoginRequest().Decode(s); }, true},
        {"Login project of 128", Join({Text(128), Text(4), Text(2)}),
         [](wire::ByteSource& s) { return wire::LoginRequest().Decode(s); }, false},
        {"DefectStatus password of 32", Join({Text(3), Text(4), Text(32), number}),
         [](wire::ByteSource& s) { return wire::DefectStatusRequest().Decode(s); }, true},
        {"DefectStatus name of 33", Join({Text(3), Text(33), Text(2), number}),
         [](wire::ByteSource& s) { return wire::DefectStatusRequest().Decode(s); }, false},
        {"SaveEditPrefs password of 63", Join({cookie, Text(63), prefsTail}),
         [](wire::ByteSource& s) { return wire::SaveEditPrefsRequest().Decode(s); }, true},
        {"SaveEditPrefs password of 64", Join({cookie, Text(64), prefsTail}),
         [](wire::ByteSource& s) { return wire::SaveEditPrefsRequest().Decode(s); }, false},
    };
    for (const Limit& c : cases) {
        wire::ByteSource source(c.bytes);
        EXPECT_EQ(c.decode(source), c.passes) << c.name;
        // An overlong text must be reported as Refused. Reporting it as Missing would say that
        // more bytes could still complete the request.
        EXPECT_EQ(source.Refused(), !c.passes) << c.name;
    }
}

TEST(WireRequestTest, HeadIsTheFieldsBeforeTheSessionCheck) {
    // The cookie alone: the session can be checked though the rest has not come.
    const std::vector<uint8_t> cookie = {0x76, 0xED, 0x30, 0x00};
    {
        wire::ByteSource source(cookie);
        wire::SaveColumnHeadingsRequest request;
        ASSERT_TRUE(request.DecodeHead(source));
        EXPECT_EQ(request.cookie, kCookie);
        // DecodeTail goes on where DecodeHead stopped in the same source. Nothing is left there,
        // so it fails as Missing, while the cookie that was read stays usable.
        EXPECT_FALSE(request.DecodeTail(source));
        EXPECT_TRUE(source.Missing());
    }
    {
        wire::ByteSource source(cookie);
        wire::SaveEditPrefsRequest request;
        EXPECT_TRUE(request.DecodeHead(source));
        EXPECT_FALSE(request.DecodeTail(source));
    }
    {
        wire::ByteSource source(cookie);
        wire::DefectsRequest request;
        EXPECT_TRUE(request.DecodeHead(source));
        EXPECT_FALSE(request.DecodeTail(source));
    }
    {
        // The head of this request is eight bytes, not four: the table code stands before the
        // cookie and has to be read to reach it.
        const std::vector<uint8_t> head = {'t', 'c', 'f', 'd', 0x76, 0xED, 0x30, 0x00};
        wire::ByteSource source(head);
        wire::RecordListRequest request;
        ASSERT_TRUE(request.DecodeHead(source));
        EXPECT_EQ(request.table, wire::kDefectTableCode);
        EXPECT_EQ(request.cookie, kCookie);
        EXPECT_FALSE(request.DecodeTail(source));
    }
}

TEST(WireRequestTest, HostileColumnCountReservesNothing) {
    // M = 65535 with two codes behind it.
    const std::vector<uint8_t> bytes = {0x76, 0xED, 0x30, 0x00, 't', 'c', 'f', 'd', 1, 0, 0xFF, 0xFF,
                                        0xFF, 0xFF, 1, 0, 2, 0};
    // The promised 65535 codes would need 131070 bytes, and four are left.
    wire::ByteSource source(bytes);
    wire::SaveColumnHeadingsRequest request;
    EXPECT_FALSE(request.Decode(source));
    EXPECT_TRUE(source.Missing());
    EXPECT_TRUE(request.columns.empty());
    // A capacity of 0 proves more than an empty vector: nothing was reserved for the claimed
    // count, and the two codes that were present were not stored either.
    EXPECT_EQ(request.columns.capacity(), 0u);
}

// The selected id 9 is in neither entry, which a decoder has to accept and keep.
wire::OptionList Filters() {
    wire::OptionList filters;
    filters.selectedId = 9;
    filters.entries = {{0, "Not Filtered"}, {3, "Open"}};
    return filters;
}

// A page of the defect list, with the fields that only this list sends: filters, event and tool
// buttons, and flags in the rows. A row has one cell per heading, three here, because the cells
// are sent without a count of their own and the reader can only go by the number of columns. Empty
// headings and cells are included since they still take a place.
wire::ListReply DefectPage() {
    wire::ListReply reply;
    reply.defects = true;
    reply.listPermissions = 0xFF;
    reply.filters = Filters();
    reply.firstRow = 41;
    reply.total = 45;
    reply.rowCount = 2;
    reply.listButtons = 0x2F;
    reply.rowsPerPage = 20;
    reply.eventButtons = 0x81;
    reply.defectTools = 0x02;
    reply.headings = {"No.'", "Summary''", ""};
    reply.rows = {{7, 0x03, {"41", "Crash on save", ""}}, {9, 0x0C, {"42", "", "x"}}};
    return reply;
}

// A page of a list without defects. The filters, the two extra button masks and the row flags stay
// at 0 or empty, because this layout doesn't send them and a value set here would be lost in the
// round trip.
wire::ListReply UserPage() {
    wire::ListReply reply;
    reply.listPermissions = 0x04;
    reply.firstRow = 1;
    reply.total = 1;
    reply.rowCount = 1;
    reply.listButtons = 0x41;
    reply.rowsPerPage = 20;
    reply.headings = {"Name"};
    reply.rows = {{3, 0, {"Alice"}}};
    return reply;
}

TEST(WireReplyTest, EveryReplyDecodesWhatItEncodes) {
    wire::ListReply emptyPage = UserPage();
    emptyPage.firstRow = 0;
    emptyPage.total = 0;
    emptyPage.rowCount = 0;
    // The rows have to go along with the count, since the encoder sends the count as it is set and
    // doesn't derive it from the rows.
    emptyPage.rows.clear();
    wire::ListReply noRowsPerPage = DefectPage();
    noRowsPerPage.rowCount = -19;  // records per page below 1: the count goes as computed, no rows
    noRowsPerPage.rowsPerPage = 0;
    noRowsPerPage.rows.clear();
    wire::ListReply noColumns = DefectPage();
    noColumns.headings.clear();
    // Without headings a reader expects no cells, so cells left in the rows would put the next row
    // out of step. A row then consists of its id and flags alone.
    for (auto& row : noColumns.rows) row.cells.clear();

    wire::LoadEditColHeadReply columns;
    columns.listPermissions = 0x01;
    columns.primarySort = 1;
    columns.secondarySort = -1;
    // The last choice appears twice on purpose: the list must keep duplicates and their order.
    columns.choices = {{"No.", 1}, {"Estimated Version", 38}, {"Estimated Version", 38}};
    columns.columns = {1, 38};

    // No byte of the reply tells which layout it has. The flag must therefore be set on the
    // receiving reply before it decodes, and the defect pages below pass this along for that.
    const auto asDefects = [](wire::ListReply& r) { r.defects = true; };
    ExpectRoundTripAndCleanCuts({
        MessageCase("Login", wire::LoginReply{kCookie}),
        MessageCase("DefectStatus", wire::DefectStatusReply{"Open", "Restart it"}),
        MessageCase("DefectIDToRecordID", wire::RecordIdReply{17}),
        MessageCase("LoadEditPrefs", wire::LoadEditPrefsReply{0x40, "", 20, 0xF, Filters()}),
        MessageCase("GetListPermissions", wire::ListPermissionsReply{0x40}),
        MessageCase("LoadEditColHead", columns),
        MessageCase<wire::ListReply>("defect page", DefectPage(), asDefects),
        MessageCase<wire::ListReply>("defect page, no rows per page", noRowsPerPage, asDefects),
        MessageCase<wire::ListReply>("defect page, no columns", noColumns, asDefects),
        MessageCase<wire::ListReply>("user page", UserPage()),
        MessageCase<wire::ListReply>("empty page", emptyPage),
    });
}

TEST(WireReplyTest, ListReplyLayout) {
    wire::ByteSink sink;
    UserPage().Encode(sink);
    // The counts of columns and rows come first, and the headings and rows follow them. A row here
    // is its four-byte id and then its cells, 5, 0 and Alice, with no flags word between.
    EXPECT_EQ(sink.Bytes(), (std::vector<uint8_t>{0x04, 0,           // list permissions
                                                  1, 0, 0, 0,        // first row
                                                  1, 0, 0, 0,        // total
                                                  1, 0, 0, 0,        // columns
                                                  1, 0, 0, 0,        // rows
                                                  0x41, 0, 20, 0,    // buttons, rows per page
                                                  4, 0, 'N', 'a', 'm', 'e',
                                                  3, 0, 0, 0, 5, 0, 'A', 'l', 'i', 'c', 'e'}));

    // The defect list puts its filters after the permissions, its masks after the rows per page and
    // a flags word after each row's id.
    wire::ListReply page = DefectPage();
    // Filters, headings and cells are emptied so that the fixed part of the defect layout stands
    // out. The page keeps one row to show where its flags go.
    page.filters = wire::OptionList();
    page.headings = {};
    page.rowCount = 1;
    page.rows = {{7, 0x0C, {}}};
    wire::ByteSink defects;
    page.Encode(defects);
    // The empty filter list still takes eight bytes, a count and a selected id of 0. The whole
    // page is 2 + 8 + 16 + 8 + 6 = 40 bytes, the last six being the row: id 7 and flags 0x0C.
    EXPECT_EQ(defects.Bytes(), (std::vector<uint8_t>{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // filters: none
                                                     41, 0, 0, 0, 45, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                                     0x2F, 0, 20, 0, 0x81, 0, 0x02, 0,
                                                     7, 0, 0, 0, 0x0C, 0}));
}

TEST(WireReplyTest, GetListPermissionsIsTwoBytes) {
    wire::ByteSink sink;
    wire::ListPermissionsReply{0x40}.Encode(sink);
    EXPECT_EQ(sink.Bytes(), (std::vector<uint8_t>{0x40, 0x00}));
}

TEST(WireReplyTest, UnsetSecondarySortTravelsAsFFFF) {
    wire::LoadEditColHeadReply reply;
    reply.primarySort = 1;
    reply.secondarySort = -1;
    wire::ByteSink sink;
    reply.Encode(sink);
    // The sorts take two bytes each, so 1 is 1, 0 and -1 is 0xFF, 0xFF. The last two bytes are the
    // count of the empty column list.
    EXPECT_EQ(sink.Bytes(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0, 0}));
}

TEST(WireReplyTest, LongTextsGoCutTo2047) {
    // The second text is 2048 bytes long, and the cut at 2047 would fall inside its last
    // character, so that character is dropped whole and 2046 bytes remain.
    wire::DefectStatusReply reply{std::string(3000, 's'), std::string(2046, 'w') + "\xC3\xA9"};
    wire::ByteSink sink;
    reply.Encode(sink);
    const std::vector<uint8_t> bytes = sink.Take();
    // Two bytes of length go before each text, which gives 4097.
    EXPECT_EQ(bytes.size(), 2u + 2047 + 2 + 2046);
    wire::ByteSource source(bytes);
    wire::DefectStatusReply back;
    ASSERT_TRUE(back.Decode(source));
    EXPECT_EQ(back.status, std::string(2047, 's'));
    EXPECT_EQ(back.workaround, std::string(2046, 'w'));

    // A longer text from some other sender is read whole and cut, and the next field stays in step.
    wire::ByteSink foreign;
    foreign.WriteString16(std::string(3000, 'a'));
    foreign.WriteString16("next");
    const std::vector<uint8_t> foreignBytes = foreign.Take();
    wire::ByteSource foreignSource(foreignBytes);
    // The decoder has to consume the full 3000 bytes before it cuts. If it stopped at 2047, the
    // remaining 953 bytes would be taken for the length and text of the next field. The reply is
    // used a second time here, so the old texts must be replaced as well.
    ASSERT_TRUE(back.Decode(foreignSource));
    EXPECT_EQ(back.status.size(), 2047u);
    EXPECT_EQ(back.workaround, "next");
}

TEST(WireReplyTest, HostileRowCountReservesNothing) {
    wire::ListReply page = UserPage();
    // The encoder writes this count as it stands although there are no rows, which makes it an
    // easy way to build the bad input.
    page.rowCount = 0x7FFFFFFF;
    page.rows.clear();
    wire::ByteSink sink;
    page.Encode(sink);
    const std::vector<uint8_t> bytes = sink.Take();
    wire::ByteSource source(bytes);
    wire::ListReply back;
    EXPECT_FALSE(back.Decode(source));
    EXPECT_TRUE(source.Missing());
    EXPECT_EQ(back.rows.capacity(), 0u);

    // So for a hostile column count.
    std::vector<uint8_t> columns = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    wire::ByteSource columnSource(columns);
    // A new reply is needed, because back has already read a heading and its vector could hold
    // memory from that.
    wire::ListReply fresh;
    EXPECT_FALSE(fresh.Decode(columnSource));
    // The count is checked against the data and not refused as a value: the bytes end right after
    // the fixed part, so even the first heading is absent.
    EXPECT_TRUE(columnSource.Missing());
    EXPECT_EQ(fresh.headings.capacity(), 0u);
}

}  // namespace
