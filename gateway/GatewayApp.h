// CGatewayApp: the gateway program kncgi, which a web server starts for every browser request.
// One run serves one request and keeps nothing: it writes the HTTP header, reads the request (a
// query string, or a posted body), reads its settings from the key store, decodes the form
// variables, chooses the server port, looks the command up and lets its handler make the
// exchanges with the request server and build the page, or the error page. Then it writes the
// page.
//
//   CProcessCgiContext process;
//   CGatewayApp app;
//   app.Run(process);
//
// Handlers and page builders receive the request's state as a GatewayRequest: the settings, the
// form variables, the message and the page they set. Every text a handler puts into a page is
// escaped once with EncodeEntities (PageTemplate.h), whatever its source; only the gateway's own
// HTML fragments go in as they are.
//
// Settings. The gateway reads its own key store, the file named by KORRIN_REGISTRY in the
// environment the web server gives it. The main key "Software\Velmora Software\Korrin Web" holds
// FormsPath (the folder of the templates, ending in a separator), ServerAddress, ServerPort
// (exactly two bytes, little-endian) and cgi-bin (the gateway's URL, default "cgi-bin"). A key
// below it per server port, "...\kncgi\<port>", may replace FormsPath and name the defect words
// (Defect: "singular,plural") and the web folder of pages and images (HTMLPath, default "knweb").
//
// Ports. One gateway serves several servers on one machine: the log-in page names a port in
// "database", and every later page carries it inside the cookie's port byte. Only ports 81 to
// 2047 are taken from a request; anything else keeps the configured port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/CgiContext.h"
#include "wire/WireProtocol.h"

class CPageTemplate;
class CTcpSocket;

// One decoded form variable. Names keep the case they arrived in; lookups ignore ASCII case.
struct CFormVariable {
    std::string name;
    std::string value;
};
using FormVariables = std::vector<CFormVariable>;

// The command names in order; a name's 1-based position is its command index, which for the
// commands that travel to the server is also their command byte.
inline constexpr size_t kCommandCount = 116;

// The records per page a list shows when the user's setting is 0 or makes no sense.
inline constexpr int kDefaultRowsPerPage = 20;
extern const std::array<const char*, kCommandCount> CommandTable;

// The request's state, from the header to the page.
struct GatewayRequest {
    explicit GatewayRequest(CgiContext& cgi) : context(cgi) {}

    CgiContext& context;

    // Settings.
    std::string formsDirectory;  // ends with a separator; template names follow it directly
    std::string serverAddress;
    uint16_t serverPort = 0;
    std::string gatewayUrl = "cgi-bin";
    std::string defectWord = "DEFECT";
    std::string defectWordPlural = "DEFECTS";
    std::string htmlDirectory = "knweb";

    FormVariables formVariables;
    int commandIndex = 0;
    std::string command;  // the "command" text as it arrived

    // The last message formatted during the request, as it is (escaped where it is shown). The
    // error page shows it for code 15, and the bare error page when no page was made.
    std::string message;
    // The page to write; nothing when no page was made.
    std::optional<std::string> page;

    // Where an exchange of this request connects (the server address and port, as the context
    // routes them).
    ConnectTarget ServerTarget() const { return context.RouteConnection(serverAddress, serverPort); }
};

// The header that opens the reply of every record page's Load: the list buttons the user may
// press, and whether another user holds the record, and who.
struct RecordPageHeader {
    uint16_t listPermissions = 0;
    bool inUse = false;
    std::string holder;  // encoded for the page
};

class CGatewayApp {
public:
    // Largest message; longer ones are cut at a character boundary.
    static constexpr size_t kMessageLimit = 1023;
    // Largest posted body that is read; a longer one is refused with error page 10.
    static constexpr uint64_t kMaxBodyBytes = 1u << 20;

    // Serves one request. 0 when a page was written, 1 when a posted request ended early (an
    // empty body, or no memory for it).
    int Run(CgiContext& context);

    // Splits a query string or posted body into variables appended to the array: tokens between
    // "&", "+" read as a blank, "%XX" decoded (a "%" without two characters after it stays),
    // then cut at the first "=". A decoded name or value ends at its first NUL. A token without
    // "=" (an empty one too) ends the parsing. Answers 1.
    static int ParseFormData(std::string_view text, FormVariables& variables);
    // The value of the variable name: with firstOnly, the first match (1 even when empty), else
    // every match joined by "," (1 when the joined text is not empty). 0 when none; the buffer is
    // emptied first.
    static int GetFormVariable(const FormVariables& variables, std::string_view name,
                               std::string& buffer, bool firstOnly);
    // The first variable of that name, or null.
    static const std::string* FindFormValue(const FormVariables& variables, std::string_view name);
    // The 1-based index of name in the CommandTable, ASCII case ignored; 0 when it is not there.
    static int LookupCommand(std::string_view name);

    // The error page for a status code, with the caller's message in place of the code's text
    // (an empty message counts as none). Replaces whatever page the request had.
    void BuildErrorPage(GatewayRequest& request, int code, std::string_view message = {});

    // The page written when a handler made none: the message as text.
    static std::string BareErrorPage(std::string_view message);

    // Reads the template name from the forms directory into page. When it cannot be read, the
    // message names the path, error page 13 is made, and the answer is false.
    bool LoadPageTemplate(GatewayRequest& request, std::string_view name, CPageTemplate& page);
    // Makes the template's text the request's page.
    static void SetPage(GatewayRequest& request, CPageTemplate& page);
    // The table buttons of a ListPermissionMask written into text, which is emptied first; the
    // same as the FormatListButtons that answers them.
    static void FormatListButtons(const GatewayRequest& request, uint16_t mask, std::string& text);

    // URL command handlers. Each reads its form variables from the request and sets its page, or
    // the error page through BuildErrorPage; one that sets neither leaves the bare error page with
    // the request's message.
    //
    // Session pages (SessionPages.cpp).
    //
    // Login: "startat" names the first page (LoadAddDefect, Defects or Workbook; anything else
    // is refused with error page 15 before the server is asked); "database", "uname" and "pword"
    // go to the server, whose cookie the first page carries.
    void HandleLogin(GatewayRequest& request);
    // LoginUser: logs the "cookie"'s session out, whatever comes of it, and shows the log-in page.
    void HandleLoginUser(GatewayRequest& request);
    // GotoDefect: the defect page of the defect numbered "defectnumber" (see GotoDefect).
    void HandleGotoDefect(GatewayRequest& request);
    // DefectStatus: the status and workaround of the defect numbered "record", for a user named by
    // "uname" and "pword" who need not be logged in.
    void HandleDefectStatus(GatewayRequest& request);
    // Logout: ends the "cookie"'s session and shows the goodbye page.
    void HandleLogout(GatewayRequest& request);
    // LoadEditPrefs: the preferences page of the "cookie"'s user; without a cookie, no page.
    void HandleLoadEditPrefs(GatewayRequest& request);
    // SaveEditPrefs: saves the preferences page ("pwrd", "rppg" 0 to 999, "mlas", "mled",
    // "mlnd", "mlme", "filt") when "OKBtn" was pressed, then shows the defect list at the row
    // the server remembers.
    void HandleSaveEditPrefs(GatewayRequest& request);

    // The exchanges behind the session pages. Each answers the WireStatus: ServerUnreachable when
    // the connection cannot be made, NetworkError when the reply does not come in whole, else the
    // server's.
    //
    // Makes the session's defect list show only the filter's defects (0: no filter).
    wire::WireStatus SendUseFilter(GatewayRequest& request, uint32_t cookie, uint32_t filterId);
    // The record id of the defect numbered defectNumber, as far as the session's user may see it.
    wire::WireStatus LookupDefectRecordId(GatewayRequest& request, uint32_t cookie,
                                          uint32_t defectNumber, uint32_t& recordId);
    // Ends the session; on success page is the goodbye page. MissingWebPage when its template
    // cannot be read. Makes no error page.
    wire::WireStatus Logout(GatewayRequest& request, uint32_t cookie, std::string& page);
    // The GotoDefect command on the request's form variables ("cookie", "defectnumber", "action",
    // which must name LoadEditDefect): the defect page, or the error page. The defect list's
    // action buttons run it too.
    void GotoDefect(GatewayRequest& request);
    // The preferences page of the session's user, or the error page.
    void BuildPreferencesPage(GatewayRequest& request, uint32_t cookie);
    // List pages (ListPages.cpp): Defects, Customers, Users, RecordList and Workbook, told apart
    // by request.commandIndex. "cookie" is required (error page 2) and "from" is the first row (1
    // when absent or below 1); RecordList names its table in "table" (absent or empty: 2; none of
    // the eight list tables: 10, with no exchange). The page builders below make error page 8
    // when the server cannot be reached, the reply's own status, 13 for an unreadable template,
    // and 9 for a reply that breaks off or does not hold together (more than 255 columns): no page
    // is ever made from part of a reply. A page shows at most 999 rows; rows beyond are read and
    // dropped.
    void HandleRecordList(GatewayRequest& request);
    // The list page of the table (a four-character code, 'dfct' ...) from firstRow, -1 for the
    // row the server remembers: 1 when built, 0 when the error page was made instead.
    int BuildRecordListPage(GatewayRequest& request, uint32_t cookie, uint32_t tableCode,
                            int32_t firstRow);
    // The defect list page through Defects (3): the same answers.
    int BuildDefectListPage(GatewayRequest& request, uint32_t cookie, int32_t firstRow);
    // The table buttons of a ListPermissionMask, with %CGIB% and %COOK% left in them for the
    // page's own replacements.
    static std::string FormatListButtons(const GatewayRequest& request, uint16_t mask);
    // Column headings page (ColumnPage.cpp).
    void HandleLoadEditColHead(GatewayRequest& request);     // LoadEditColHead
    void HandleSaveColumnHeadings(GatewayRequest& request);  // SaveColumnHeadings
    void HandleSortOnColumn(GatewayRequest& request);        // SortOnColumn
    // Every URL command whose pages are not part of this program yet: error page 14.
    void HandleUnsupportedCommand(GatewayRequest& request);

    // The column headings page of table: ten slots, each a choice among the table's headings
    // ("-- Not Used --" first) selecting the user's column at that place, and the primary and
    // secondary sort slots checked. listName titles the page; nextCommand is the command index the
    // page's "next" field names. 0 when the page was made; otherwise the code for the error page,
    // and no page of this request is to be kept: 8 the server cannot be reached, 9 a reply field
    // did not come, 10 the server holds more than ten columns for the user, 13 no template, or the
    // server's own status.
    uint8_t BuildColumnHeadingsPage(GatewayRequest& request, uint32_t cookie, uint32_t table,
                                    std::string_view listName, int nextCommand);
    // Sends the column choices of the request's form (CNM0 to CNM9, FirstSort, SecondSort) for
    // the table its "table" names: the slots marked 0 drop out, and the sort slots become positions
    // in what remains. The server's status; 2 without "table", 8 and 9 as above.
    uint8_t SendColumnHeadings(GatewayRequest& request, uint32_t cookie);
    // Makes the request's "column" the primary sort of its "table" and, when the server agrees,
    // builds that list's page from the row in "from". The server's status (0 also when the list
    // page then made the error page instead), 8 or 9; on a non-zero status no page is made.
    uint8_t SortOnColumn(GatewayRequest& request);

    // Defect page (DefectPage.cpp).
    //
    // LoadAddDefect ("cookie", else error page 2) and LoadEditDefect ("cookie", "record",
    // "history", "subview", "viewmode", else error page 10; "reportedby", default 1), told apart
    // by request.commandIndex.
    void HandleLoadDefectPage(GatewayRequest& request);
    // The defect page (record 0 in add mode for a new defect) on one of its four tabs (subView 1
    // to 4), with the details of one reported-by entry and one event (0: none). 1 when built from
    // the template (a snippet that cannot be read leaves its message in the page and in the
    // request's), 0 when the error page was made instead: 8, the server's status, 13 for the
    // template, 9 for a reply that breaks off. A defect another user holds is shown as a view.
    int BuildDefectPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId, int subView,
                        int reportedBy, int historyNumber, int nextCommand, uint8_t mode);
    // The same page from a reply read up to the end of its record page header, for the replies
    // that carry a defect's page after fields of their own. An entry's details are read only when
    // reportedBy is one of the entries the reply lists. The same answers as BuildDefectPage.
    int BuildDefectPageFromReply(GatewayRequest& request, CTcpSocket& socket,
                                 const RecordPageHeader& header, uint32_t cookie,
                                 uint32_t recordId, int subView, int reportedBy, int historyNumber,
                                 int nextCommand, uint8_t mode);

    // Defect form (DefectForm.cpp).
    //
    // ContEditDefect: every button of the defect page. The form's fields go to the open defect
    // first (SendDefectUpdate), then the button is carried out.
    void HandleContEditDefect(GatewayRequest& request);
    // AddDefect: adds a defect in one exchange from the form's tag variables.
    void HandleAddDefect(GatewayRequest& request);
    // One UpdateDefect exchange with the form's tag variables (DefectTagTable): the server's
    // status, ServerUnreachable or NetworkError.
    wire::WireStatus SendDefectUpdate(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                      int reportedBy, uint8_t mode);

    // Defect event pages (DefectEventPages.cpp).
    //
    // SaveDefectAction: the OK or Cancel of an event page.
    void HandleSaveDefectAction(GatewayRequest& request);
    // Receives the fields of one event of eventType from the socket and fills the page's event
    // placeholders, for display (the history tab's snippet) or for editing (the event pages).
    // False when the fields did not come in whole.
    static bool FillDefectEventView(CTcpSocket& socket, CPageTemplate& page, uint16_t eventType,
                                    bool display);
    // The page of an existing event (record 0: the open defect). 1 page, 0 error page.
    int BuildEditDefectEventPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                 int subView, int reportedBy, int eventNumber, uint8_t mode,
                                 int nextCommand, uint8_t returnMode);
    // The page of a new event for one or more defects. 1 page, 0 error page.
    int BuildNewDefectEventPage(GatewayRequest& request, uint32_t cookie,
                                const std::vector<uint32_t>& recordIds, int subView, int reportedBy,
                                uint8_t mode, uint16_t eventType, int nextCommand,
                                uint8_t returnMode);
    // One SaveDefectAction exchange with the form's event tags (EventTagList): the server's
    // status, ServerUnreachable or NetworkError.
    wire::WireStatus SendDefectEvent(GatewayRequest& request, uint32_t cookie, uint16_t eventType,
                                     const std::vector<uint32_t>& recordIds, uint32_t eventNumber,
                                     uint8_t mode);

    // Bug reports (BugReport.cpp).
    //
    // ReportBug: the public bug form, sent without a log-in; then the form's "ReturnPage".
    void HandleReportBug(GatewayRequest& request);
    // The whole ReportBug command on the request's form variables: the tag variables go as one
    // tagged record (line ends as CR, entities as typed), then the page "ReturnPage" names is
    // shown as it stands. Before anything is sent, error page 10 for a value above 32767 bytes
    // (the message names its tag) or a "ReturnPage" that is not a plain name (1 to 255 bytes, no
    // "/", "\", NUL or leading ".") of a regular file in the forms folder, never a link. After
    // the report was stored, a missing "ReturnPage" gives error page 0 with a message for the
    // webmaster, and a page that cannot be read then leaves the bare page.
    void SubmitBugReport(GatewayRequest& request);

    // List actions (ListActions.cpp).
    //
    // The eight list-action commands (DefectListAction ... ReportListAction), told apart by
    // request.commandIndex: the button pressed, on the rows checked. "cookie" is required (error
    // page 2). The first list button clicked counts (ListActionCodes); the user list's make-customer
    // and the customer list's make-user button only when none was, the report list's run button
    // and the defect list's tools and event buttons over it. View and edit take the first row
    // checked (none: error page 15 with "Invalid record value in ..."); delete shows the confirm
    // page; duplicate, make-customer and make-user show the list at the remembered row when the
    // server agrees. No known button: no page. The defect list's GotoDefectBtn and UseFilterBtn
    // are its go-to and filter forms.
    void HandleListAction(GatewayRequest& request);
    // The record page that a list's view, edit or add button opens (record 0 in add mode for a
    // new record), on its first tab; a new report starts with the page that chooses its type.
    void OpenRecordPage(GatewayRequest& request, uint32_t tableCode, uint32_t cookie,
                        uint32_t recordId, uint8_t mode);
    // ConfirmDelete: the confirm-delete page's OK or Cancel (neither: error page 10; Cancel wins).
    // "cookie", "records" and "table" are required (2); "records" must hold 1 to 999 decimal ids
    // between commas and "table" name a list table, else error page 10 and nothing is sent. Then
    // the list of the table at the remembered row.
    void HandleConfirmDelete(GatewayRequest& request);
    // The record ids of the checked rows ("SEL01" ... up to "RecordsPerPage", which counts as the
    // default when absent or outside 1 to 999), in row order; a value that is not a decimal record
    // id is passed over.
    static std::vector<uint32_t> CollectCheckedRows(const GatewayRequest& request);
    // The checked rows, then the confirm-delete page for them: 0 when the page was made, else the
    // code of the error page made instead (15 when no row is checked).
    uint8_t ConfirmDeleteSelection(GatewayRequest& request, uint32_t cookie, uint32_t tableCode);
    // The confirm-delete page for the ids: 1 page, 0 error page (13, 8, 9, or the status the
    // server sent in place of the list permissions).
    int BuildConfirmDeletePage(GatewayRequest& request, uint32_t cookie,
                               const std::vector<uint32_t>& recordIds, uint32_t tableCode);
    // The exchanges behind the list actions. Each empties the message first and answers the
    // server's status, 8 when the server cannot be reached, or 9 when the status does not come.
    //
    // One DeleteRecords exchange.
    uint8_t SendDeleteRecords(GatewayRequest& request, uint32_t cookie,
                              const std::vector<uint32_t>& recordIds, uint32_t tableCode);
    // One DuplicateRecords exchange for the checked rows; 15 with the message set when no row is
    // checked.
    uint8_t SendDuplicateRecords(GatewayRequest& request, uint32_t cookie, uint32_t tableCode);
    // One exchange of code (MakeCustomersFromUsers or MakeUsersFromCustomers) for the checked
    // rows; 15 with the message set when no row is checked.
    uint8_t SendSelectedRecords(GatewayRequest& request, uint32_t cookie, uint8_t code);

    // Defect tool pages (DefectToolPages.cpp).
    //
    // The tool pages' forms, each returning to the defect list at the row the server remembers:
    // RenumberDefects ("cookie", "startnumber" and "records" required, else error page 2; without
    // "OKBtn" the list at once), FindDefects ("cookie" and "lookwhere" required; "CancelBtn": the
    // list at once; "lookfor" the text, empty when absent) and MergeDefects ("cookie" and
    // "records" required; without "OKBtn" the list at once). Before anything is sent, "records"
    // must hold 1 to 999 decimal record ids between commas in fewer than 2048 bytes, the start
    // number be a decimal number of 32 bits and "lookfor" be shorter than 256 bytes, else error
    // page 10. A failed exchange shows its code's error page: 8, 9 or the server's status.
    void HandleRenumberDefects(GatewayRequest& request);
    void HandleFindDefects(GatewayRequest& request);
    void HandleMergeDefects(GatewayRequest& request);
    // The page builders make the page, or the error page: 15 with the tool's "Please select ..."
    // message when no row is checked, 10 when the checked rows' ids, joined by commas, take 2048
    // bytes or more (no exchange), 13 for the template, 8 when the server cannot be reached, 9 for a reply that
    // breaks off (GetListPermissions' one byte and then the end is the server's status), or the
    // server's status.
    //
    // The renumber page for the checked rows, with the next defect number: 0 when it was made,
    // else the code of the error page.
    uint8_t BuildRenumberPage(GatewayRequest& request, uint32_t cookie);
    // The find page. 1 page, 0 error page.
    int BuildFindPage(GatewayRequest& request, uint32_t cookie);
    // The checked rows, then the merge confirmation page for them: 0 when it was made, else the
    // code of the error page.
    uint8_t ConfirmMergeSelection(GatewayRequest& request, uint32_t cookie);
    // The merge confirmation page for the ids. 1 page, 0 error page.
    int BuildConfirmMergePage(GatewayRequest& request, uint32_t cookie,
                              const std::vector<uint32_t>& recordIds);
    // Numbers the checked defects (NumberDefects), then the defect list at the remembered row:
    // the server's status (0 also when the list then made the error page), 8, 9, or 15 when no
    // row is checked; on a non-zero status the error page.
    uint8_t NumberSelectedDefects(GatewayRequest& request, uint32_t cookie);

    // Record edit pages (RecordPages.cpp): users, customers, test configurations and user groups.
    //
    // A page shows one record on one of its tabs (UserPageTabs ... UserGroupPageTabs). Each
    // builder makes one exchange, the kind's Load (LoadEditUser, LoadEditCust, LoadEditConfig,
    // LoadEditGroup: the cookie, the record id, 0 for a new record, and the mode), and fills the
    // kind's template and the shown tab's snippet. A tab outside the kind's shows the first. A
    // password is never shown. Mode 0 is a new record, 2 a view, any other an edit. A record another user
    // holds shows as a view (the view title, mode 2) with "In use by: " and the holder's name and
    // only a Close button. 1 when the page was made (a snippet that cannot be read leaves its
    // message in the page and in the request's), 0 when the error page was made instead: 8 the
    // server cannot be reached, the server's status, 13 for the template, 9 for a reply that
    // breaks off; no page is ever made from part of a reply.
    int BuildUserPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId, int subView,
                      uint8_t mode);
    int BuildCustomerPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId, int subView,
                          uint8_t mode);
    int BuildTestConfigPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                            int subView, uint8_t mode);
    int BuildUserGroupPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                           int subView, uint8_t mode);

    // ContEditUser, ContEditCust, ContEditConfig and ContEditGroup, told apart by
    // request.commandIndex: every button of a record page. "record", "cookie", "viewmode" and
    // "subview" are required (error page 10). The button, each later test winning: "OKBtn" saves,
    // "CancelBtn" cancels (or closes a view), a tab's image button shows that tab, and on a group
    // page "contedit_add" and "contedit_remove" move the users chosen in "aval" or "ingp" into or
    // out of the group. Except for Cancel and on a view (mode 2), the page's fields go to the open
    // record first (SendRecordUpdate); on the rights tab of a group an absent SCMD goes as empty,
    // so that unchecking every right revokes them. Before any exchange, error page 10 for a
    // joined value above 2047 bytes, a member id list above 4095 bytes or a password above 32
    // bytes. Save shows an empty add page after a new record and the list after a stored one;
    // Cancel shows the list; no button sends the fields and makes no page. A user or customer
    // page the server refuses with 10 (a login name in use, a password too long) shows error
    // page 10 with kLoginRefusedMessage.
    void HandleContEditRecord(GatewayRequest& request);
    // AddUser, AddCust, AddConfig and AddGroup: adds a record in one exchange from the form's tag
    // variables ("cookie" required, else error page 2): the first value of each present tag,
    // joined values for a group (never its notes or member lists), line ends as CR, entities as
    // typed, each cut to 32767 bytes. Any refusal shows error page 10 (a user's or customer's
    // password above 32 bytes before anything is sent); success shows the kind's add template
    // with its title, cookie and gateway URL alone filled.
    void HandleAddRecord(GatewayRequest& request);

    // Filter pages (FilterPages.cpp).
    //
    // The filter page (record 0 in add mode for a new filter) showing one of its restrictions (1
    // to 41): one LoadEditFilter exchange, then the template with the snippet of the restriction's
    // kind. A filter another user holds is shown as a view (the view title, mode 2) with "In use
    // by: " and the holder's name and only a Close button. 1 when the page was made (a snippet
    // that cannot be read leaves its message in the page and in the request's), 0 when the error
    // page was made instead: 10 for a restriction outside 1 to 41 (no exchange), 8 the server
    // cannot be reached, the server's status, 13 for the template, 9 for a reply that breaks off.
    int BuildFilterPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                        int restriction, uint8_t mode);
    // One UpdateFilter exchange: the page's fields for the restriction it showed. Every tag of
    // FilterTagTable the form carries goes, also with an empty value, all its values joined by
    // ","; line ends as CR, entities as typed. The request's message is emptied. The server's
    // status, ServerUnreachable or NetworkError.
    wire::WireStatus SendFilterUpdate(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                      uint32_t restriction, uint8_t mode);
    // ContEditFilter: every button of the filter page. "cookie", "record", "subview" (1 to 41)
    // and "viewmode" are required, else error page 10 with no exchange. The button, each later
    // test winning: "OKBtn" saves, "CancelBtn" cancels (or closes a view), "contedit_change"
    // shows the restriction "RSBY" names (1 when it names none of the 41). Except for Cancel and
    // on a view (mode 2), the page's fields go to the open filter first (SendFilterUpdate). Save
    // shows an empty add page after a new filter and the filter list after a stored one, and
    // shows a refused name (10) as kFilterNameMessage; Cancel shows the filter list; no button
    // sends the fields and makes no page.
    void HandleContEditFilter(GatewayRequest& request);
    // AddFilter: adds a filter in one exchange from the form's tag variables, for the restriction
    // "subview" names (1 when absent; outside 1 to 41 error page 10 with nothing sent); the tags
    // go as SendFilterUpdate sends them. "cookie" is required (error page 2). The server's
    // refusal shows its status's error page, a refused name (10) with kFilterNameMessage; success
    // shows the filter template with its title, cookie and gateway URL alone filled.
    void HandleAddFilter(GatewayRequest& request);

    // Report pages (ReportPages.cpp).
    //
    // The page of one report definition (record 0 in add mode for a new one of reportType; for a
    // stored one the type is the server's): one LoadEditReport exchange, then knweb_editreport.htm
    // with the snippet of the reply's type filled from the reply. Mode 0 adds, 2 views, any other
    // edits; a definition another user holds shows as a view (the view title, mode 2) with "In use
    // by: " and the holder's name and only a Close button. 1 when the page was made (a snippet
    // that cannot be read leaves its message in the page and in the request's), 0 when the error
    // page was made instead: 8 the server cannot be reached, the server's status, 13 for the
    // template, 9 for a reply that breaks off or names a type outside 1 to 4.
    int BuildReportPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId, uint8_t mode,
                        uint16_t reportType);
    // The page on which the type of a new report is chosen (knweb_newreport.htm), with the list
    // buttons GetListPermissions allows. 1 page, 0 error page (13, 8, 9 or the server's status).
    int BuildNewReportPage(GatewayRequest& request, uint32_t cookie);
    // Runs the definitions of the checked rows ("SEL01" ... up to "RecordsPerPage", 20 when absent
    // or outside 1 to 999) in one RunReport exchange and shows their HTML in knweb_report.htm
    // (newWindow) or knweb_runreport.htm. No row checked: error page 15 with the selection
    // message; more than 100: error page 10; neither sends anything. 1 page, 0 error page (8, 9,
    // 13 or the server's status).
    int BuildRunReportPage(GatewayRequest& request, uint32_t cookie, bool newWindow);
    // One UpdateReport exchange: every tag of the type's list (ReportTags) the form carries, also
    // empty, all its values joined by ","; line ends as CR, entities as typed. A type outside 1
    // to 4 sends an empty record. The server's status, ServerUnreachable or NetworkError.
    wire::WireStatus SendReportUpdate(GatewayRequest& request, uint32_t cookie, uint32_t recordId,
                                      uint16_t reportType, uint8_t mode);
    // NewReportType: "cookie" and "reporttype" are required (error page 2); "CancelBtn" shows the
    // report list, else "OKBtn" the add page of that type, else error page 10.
    void HandleNewReportType(GatewayRequest& request);
    // ContEditReport: every button of the report page. "record", "cookie", "reporttype" (1 to 4)
    // and "viewmode" are required, and every "aval" and "incl" must be a decimal number of 32
    // bits, else error page 10 with nothing sent. The button: "OKBtn" saves, "CancelBtn" (which
    // wins) cancels or closes, and the first of "contedit_contains", "contedit_add" and
    // "contedit_remove" (which win over both) clears the selection, or adds the first "aval" or
    // removes the first "incl" field (none chosen: nothing more is sent and no page is made),
    // then shows the page again. Except on a view (mode 2) the page's fields go first
    // (SendReportUpdate). Save shows an empty add page of the type after a new definition and
    // the report list after a stored one; Cancel shows the report list; no button makes no page.
    void HandleContEditReport(GatewayRequest& request);
    // AddReport: adds a detail definition in one exchange from the form's detail tags ("cookie"
    // required, else error page 2; a "reporttype" other than 1 gives error page 10 with nothing
    // sent): the first value of each present tag, line ends as CR, entities as typed. Any refusal
    // shows error page 10 (an unreachable server 8); success shows knweb_editreport.htm with its
    // title, cookie and gateway URL alone filled.
    void HandleAddReport(GatewayRequest& request);
    // RunReport2: the report window of the checked rows (BuildRunReportPage with newWindow);
    // "cookie" is required (error page 2).
    void HandleRunReport2(GatewayRequest& request);

    // One UpdateRecord exchange: the cookie, the record id, the mode, the table code, the form
    // page ("subview" in decimal, 0 when absent) and the form's values of the tags in tagTable
    // as a tagged record. With joinedValues every value of a tag present goes joined by ","
    // (also an empty one), else its first value; line ends go as CR. The request's message is
    // emptied. InvalidParameters with nothing sent when a joined value is above 2047 bytes or a
    // PWRD value above 32 bytes; else the server's status, ServerUnreachable or NetworkError.
    wire::WireStatus SendRecordUpdate(GatewayRequest& request, uint32_t cookie,
                                      std::span<const char* const> tagTable, uint32_t tableCode,
                                      uint32_t recordId, uint8_t mode, bool joinedValues);

    // To-do pages (ToDoPages.cpp): the workbook's tasks.
    //
    // The page of one task (record 0 in add mode for a new one): one LoadEditToDo exchange, then
    // knweb_edittodo.htm filled from its reply. Mode 0 is a new task, 2 a view, any other an
    // edit; a task another user holds shows as a view with "In use by: " and the holder's name
    // and only a Close button. A workbook item that mirrors a defect opens as that defect's page
    // (BuildDefectPageFromReply) on its first entry, returning to the workbook. 1 when the page
    // was made, 0 when the error page was made instead: 8 the server cannot be reached, the
    // server's status, 13 for the template, 9 for a reply that breaks off.
    int BuildToDoPage(GatewayRequest& request, uint32_t cookie, uint32_t recordId, int subView,
                      uint8_t mode);
    // ContEditToDo: the buttons of the to-do page. "cookie", "record", "subview" and "viewmode"
    // are required (error page 10). "CancelBtn" (Cancel, or Close on a view) wins over "OKBtn"
    // (Save). Except for Cancel and on a view, the page's fields go to the open task first
    // (SendRecordUpdate; an unchecked DONE box sends no DONE). Save shows an empty add page after
    // a new task and the workbook after a stored one; Cancel shows the workbook; no button sends
    // the fields and makes no page. A refusal shows the error page of the server's status.
    void HandleContEditToDo(GatewayRequest& request);
    // AddToDo: adds a task in one exchange from the form's tag variables ("cookie" required, else
    // error page 2): the first value of each present tag, line ends as CR, entities as typed.
    // A refusal shows the error page of the server's status; success shows knweb_edittodo.htm
    // with its title, cookie and gateway URL alone filled.
    void HandleAddToDo(GatewayRequest& request);

    // Whether index names a command that a page may give as "command".
    static bool IsUrlCommand(int index);

    // What the request frame does step by step; public for the frame's tests.
    //
    // Reads the main settings into the request; false with the request's message set when the
    // key or one of FormsPath, ServerAddress and ServerPort cannot be read.
    static bool ReadMainSettings(GatewayRequest& request);
    // The server port the request asks for, else the configured one.
    static uint16_t ChooseServerPort(const GatewayRequest& request);
    // Reads the per-port key of request.serverPort; what fails is logged and leaves the values.
    static void ReadPortSettings(GatewayRequest& request);

private:
    using Handler = void (CGatewayApp::*)(GatewayRequest&);
    static Handler HandlerFor(int index);
    void Dispatch(GatewayRequest& request);
};

// The defect tags that the defect forms send, in the order they are looked for among the form
// variables (ASCII case ignored) and sent.
extern const std::array<const char*, 65> DefectTagTable;
// The record tags that the record pages and the add commands send, in that order. A group's
// notes travel on no page, and its two member lists, which the record takes and ignores, are
// moved by their own commands: neither is among its tags.
extern const std::array<const char*, 38> UserTagTable;
extern const std::array<const char*, 36> CustomerTagTable;
extern const std::array<const char*, 22> TestConfigTagTable;
extern const std::array<const char*, 6> UserGroupTagTable;
// The fields of a to-do task that its page and AddToDo send, in that order.
extern const std::array<const char*, 7> ToDoTagTable;

// The filter tags that the filter page and AddFilter send, in that order.
extern const std::array<const char*, 12> FilterTagTable;

// The report tags that the report pages send, by report type, in that order; ReportTags gives
// the list of a type, empty for a type outside 1 to 4.
extern const std::array<const char*, 8> DetailReportTags;
extern const std::array<const char*, 10> DistributionReportTags;
extern const std::array<const char*, 8> ListReportTags;
extern const std::array<const char*, 10> TrendReportTags;
std::span<const char* const> ReportTags(uint16_t reportType);

// The message of error page 10 when the server refuses a filter's name on a save or an add.
inline constexpr const char* kFilterNameMessage =
    "Please enter a unique name for this filter to distinguish it from other filters.";

// One tab of a record page: its image button (the form name it posts as "<name>.x"), the images
// shown when it is not the tab on show and when it is, the snippet that holds its fields, and
// the placeholders of its button and its shade. A tab's number, its 1-based place, is also the
// form page UpdateRecord names, which tells the server which check boxes the page holds.
struct EditPageTab {
    const char* buttonName;
    const char* otherImage;
    const char* shownImage;
    const char* snippet;
    const char* buttonPlaceholder;
    const char* shadePlaceholder;
};
extern const std::array<EditPageTab, 6> UserPageTabs;
extern const std::array<EditPageTab, 7> CustomerPageTabs;
extern const std::array<EditPageTab, 2> TestConfigPageTabs;
extern const std::array<EditPageTab, 4> UserGroupPageTabs;

// The message of error page 10 when the server refuses a user's or customer's fields.
inline constexpr const char* kLoginRefusedMessage =
    "The login name is in use, or the password is longer than 32 characters. Nothing was changed.";

// The event tags that an event page sends, in that order.
extern const std::array<const char*, 13> EventTagList;

// What the five list buttons (view, add, edit, delete, duplicate, in kListButtonTable order) of one
// list stand for. View, add, edit and delete only choose what the gateway does; duplicate is the
// DuplicateRecords exchange.
struct ListActionEntry {
    wire::WireCommandCode list;  // the list's URL command: DefectListAction ...
    uint32_t table;              // the list's table code
    std::array<wire::WireCommandCode, 5> buttons;
};
extern const std::array<ListActionEntry, 8> ListActionCodes;

// The key of the gateway's settings in the key store.
inline constexpr const char* kGatewayKeyName = "Software\\Velmora Software\\Korrin Web";

// What the defect list's four tools (merge, find, number, renumber, in the order of their buttons)
// stand for.
extern const std::array<wire::WireCommandCode, 4> DefectToolCodes;

// The list table that the first four characters of text name ("dfct..." gives 'dfct'), or 0 when
// they name none of the eight list tables.
uint32_t ListTableCode(std::string_view text);

// A form's cookie: 1 to 8 hexadecimal digits, else 0 (no session has cookie 0).
uint32_t ParseCookieText(std::string_view text);
// A cookie as pages carry it: eight lower-case hexadecimal digits ("0030ed76").
std::string FormatCookie(uint32_t cookie);
// A form's decimal number: an optional sign and digits, whatever follows ignored; no digits
// give 0; beyond the 32-bit range the value is clamped.
int32_t ParseDecimalText(std::string_view text);

// A time in seconds since 1970 as an HTTP date in UTC: "Thu, 01 Jan 1970 00:05:00 GMT".
void FormatHttpDate(int64_t time, std::string& text);

// The gateway's log hook; it keeps nothing. Failures to read the per-port settings reach it.
void LogMessage(const std::string& text, int level);

// text made ready to stand in a page: cut to limit bytes at a character boundary (0: no cut),
// then escaped with EncodeEntities.
std::string PageText(std::string_view text, size_t limit = 0);
