// The web site the gateway serves: the page templates hold what their page builders fill and post
// what their commands read, every image the pages name is there at the size they show it, and
// web/mksite's site runs under a real lighttpd with kncgi as its CGI program.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/KeyStore.h"
#include "support/TempDir.h"
#include "support/WebRoad.h"

namespace {

// Both folder names end in a slash, because the tests append a bare file name to them.
const std::string kForms = std::string(KORRIN_SOURCE_DIR) + "/web/forms/";
const std::string kImages = std::string(KORRIN_SOURCE_DIR) + "/web/htdocs/knweb/images/";

// The cast to unsigned char matters: tolower is undefined for negative values, which a UTF-8 byte
// in a template would be wherever char is signed.
std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Occurrences of a placeholder, matched as the gateway matches it: without regard to case.
size_t CountNoCase(const std::string& text, const std::string& what) {
    // The placeholder must not be empty: an empty needle is found at any position and the search
    // would step on by zero, without end.
    const std::string haystack = Lower(text), needle = Lower(what);
    size_t count = 0;
    // The search goes on behind the whole match, so occurrences do not overlap: "aa" counts twice
    // in "aaaa", not three times.
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// A folder that cannot be opened gives an empty list rather than a failure, so callers see it only
// through what they compare. The names are sorted because readdir promises no order, and the dot
// test also drops "." and "..".
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The placeholders each page builder fills. "first" ones are replaced at their first occurrence
// only, so a template holds each of them exactly once (a second would reach the browser as it
// stands); "every" ones may stand any number of times.
struct TemplatePlaceholders {
    std::string name;
    std::vector<std::string> first;
    std::vector<std::string> every;
};

std::vector<TemplatePlaceholders> Catalogue() {
    // What the record list pages have in common; the list lambda below puts a page's own
    // placeholders behind the shared first ones.
    const std::vector<std::string> listFirst = {
        "%LSTS%", "%RPPG%", "%XOFY%", "%VEWB%", "%ADDB%", "%EDTB%", "%DELB%", "%DUPR%", "%TABL%"};
    const std::vector<std::string> listEvery = {"%COOK%", "%PREV%", "%NEXT%", "%LAST%", "%FROM%",
                                                "%CGIB%"};
    auto list = [&](const std::string& name, std::vector<std::string> own) {
        std::vector<std::string> first = listFirst;
        first.insert(first.end(), own.begin(), own.end());
        return TemplatePlaceholders{name, first, listEvery};
    };
    // The column page has 2 + 10 * 3 = 32 placeholders of the first kind: these two, then %CNM0%,
    // %FCK0%, %SCK0% and so on up to %SCK9%.
    std::vector<std::string> columnsFirst = {"%LSTS%", "%NEXT%"};
    for (int i = 0; i < 10; ++i) {
        for (const char* family : {"CNM", "FCK", "SCK"}) {
            columnsFirst.push_back("%" + std::string(family) + std::to_string(i) + "%");
        }
    }
    // The same placeholder may be of different kinds on different pages: %TABL% stands once on a
    // list page but any number of times on the column page, and %NEXT% is the other way round. A
    // change belongs in the entry of the page whose builder changed.
    return {
        {"login.htm", {}, {"%CGIB%"}},
        {"knweb_goodbye.htm", {}, {"%CGIB%"}},
        {"knweb_defectstatus.htm", {"%STAT%", "%WORK%"}, {"%DNUM%", "%CGIB%"}},
        {"knweb_preferences.htm",
         {"%LSTS%", "%PWRD%", "%RPPG%", "%MLAS%", "%MLED%", "%MLND%", "%MLME%", "%FILT%"},
         {"%COOK%", "%CGIB%"}},
        list("knweb_defects.htm", {"%FILT%", "%MRGB%", "%FNDB%", "%NUMB%", "%RNMB%", "%ASBT%",
                                   "%ESBT%", "%FXBT%", "%VFBT%", "%CLBT%", "%ROBT%", "%REBT%",
                                   "%COBT%"}),
        list("knweb_customers.htm", {"%MAKU%"}),
        list("knweb_users.htm", {"%MAKC%"}),
        list("knweb_usergroups.htm", {}),
        list("knweb_testconfigs.htm", {}),
        list("knweb_filters.htm", {}),
        list("knweb_reports.htm", {"%RUNR%"}),
        list("knweb_workbook.htm", {}),
        {"knweb_setcolumns.htm", columnsFirst, {"%TABL%", "%RTYP%", "%COOK%", "%CGIB%"}},
        {"knweb_confirmdelete.htm", {"%RLST%", "%LSTS%"}, {"%TABL%", "%COOK%", "%CGIB%"}},
        {"knweb_editreport.htm",
         {"%LSTS%", "%RNUM%", "%RTYP%", "%MODE%", "%PVBT%", "%NXBT%", "%VIEW%"},
         {"%TITL%", "%NAME%", "%SHAR%", "%TTLE%", "%LOCK%", "%CLBT%", "%OKBT%", "%COOK%", "%CGIB%"}},
        {"knweb_newreport.htm", {"%LSTS%"}, {"%COOK%", "%CGIB%"}},
    };
}

TEST(WebSiteTest, EveryTemplateHoldsThePlaceholdersItsBuilderFills) {
    for (const TemplatePlaceholders& t : Catalogue()) {
        SCOPED_TRACE(t.name);
        const std::string text = ReadWholeFile(kForms + t.name);
        // An empty template ends the whole test here, since each of its placeholders would
        // otherwise be reported as missing.
        ASSERT_FALSE(text.empty());
        for (const std::string& p : t.first) EXPECT_EQ(CountNoCase(text, p), 1u) << p;
        for (const std::string& p : t.every) EXPECT_GE(CountNoCase(text, p), 1u) << p;
        // "%25" turns into "%" when a template is loaded: none stands here by accident.
        EXPECT_EQ(text.find("%25"), std::string::npos);
    }
}

// The form variables a page posts: its forms' hidden values and named fields.
bool Has(const std::string& text, const std::string& what) {
    // This match is exact in case, unlike CountNoCase, so the pages must spell a searched
    // attribute or link just as the tests do.
    return text.find(what) != std::string::npos;
}

TEST(WebSiteTest, PagesAreHtml5AndPostWhatTheirCommandsRead) {
    for (const TemplatePlaceholders& t : Catalogue()) {
        SCOPED_TRACE(t.name);
        const std::string text = ReadWholeFile(kForms + t.name);
        // With a start position of 0, rfind can match only at the very beginning, so even a blank
        // line before the doctype fails.
        EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_TRUE(Has(text, "<meta charset=\"utf-8\">"));
        // Every form posts (passwords never travel in a URL), to the gateway.
        const size_t forms = CountNoCase(text, "<form ");
        EXPECT_GE(forms, 1u);
        // The count of exactly spelled openings must equal the count of all openings. A form that
        // uses get, another address, another attribute order or one more attribute is in the first
        // number only and makes them differ.
        EXPECT_EQ(CountNoCase(text, "<form method=\"post\" action=\"%CGIB%\">"), forms);
        // A page of a session leads to the preferences and out of the session.
        if (Has(text, "%COOK%")) {
            EXPECT_TRUE(Has(text, "%CGIB%?command=LoadEditPrefs&amp;cookie=%COOK%"));
            EXPECT_TRUE(Has(text, "%CGIB%?command=Logout&amp;cookie=%COOK%"));
        }
        // A page that mentions either password name must have as many password inputs as fields of
        // those names, so none of them shows what is typed. The search ignores case, so the
        // placeholder %PWRD% alone brings the preferences page into this check.
        if (CountNoCase(text, "pword") + CountNoCase(text, "pwrd") > 0) {
            EXPECT_EQ(CountNoCase(text, "type=\"password\""),
                      CountNoCase(text, "name=\"pword\"") + CountNoCase(text, "name=\"pwrd\""));
        }
    }

    const std::string login = ReadWholeFile(kForms + "login.htm");
    // The login page carries two commands, Login and DefectStatus. Each text must stand as written
    // here, down to the order and spacing of its attributes.
    for (const char* field :
         {"name=\"command\" value=\"Login\"", "name=\"database\" value=\"\"",
          "name=\"startat\" value=\"Defects\"", "name=\"uname\"", "type=\"password\" id=\"pword\" name=\"pword\"",
          "name=\"command\" value=\"DefectStatus\"", "name=\"record\""}) {
        EXPECT_TRUE(Has(login, field)) << field;
    }

    const std::string prefs = ReadWholeFile(kForms + "knweb_preferences.htm");
    for (const char* field : {"value=\"SaveEditPrefs\"", "name=\"cookie\" value=\"%COOK%\"",
                              "name=\"OKBtn\"", "name=\"pwrd\"", "name=\"rppg\"", "name=\"mlas\"",
                              "name=\"mled\"", "name=\"mlnd\"", "name=\"mlme\"", "name=\"filt\""}) {
        EXPECT_TRUE(Has(prefs, field)) << field;
    }

    // Template name, then the command its row form posts and the table code its link to the next
    // rows carries.
    const std::map<std::string, std::pair<std::string, std::string>> lists = {
        {"knweb_defects.htm", {"DefectListAction", "dfct"}},
        {"knweb_customers.htm", {"CustomerListAction", "cust"}},
        {"knweb_users.htm", {"UserListAction", "user"}},
        {"knweb_usergroups.htm", {"GroupListAction", "ugrp"}},
        {"knweb_testconfigs.htm", {"ConfigListAction", "scfg"}},
        {"knweb_filters.htm", {"FilterListAction", "dflt"}},
        {"knweb_reports.htm", {"ReportListAction", "rprt"}},
        {"knweb_workbook.htm", {"ToDoListAction", "task"}},
    };
    for (const auto& [name, command] : lists) {
        SCOPED_TRACE(name);
        const std::string text = ReadWholeFile(kForms + name);
        // The row check boxes come inside %TABL%: the form around it names the list's action
        // command and carries the buttons and what the action reads besides the rows.
        const size_t rows = text.find("%TABL%");
        // The position has to be valid before it is used: from npos, rfind would search back from
        // the end of the page and find some other form.
        ASSERT_NE(rows, std::string::npos);
        // The nearest opening before the rows and the first closing after them bound the form;
        // HTML forms do not nest.
        const size_t formStart = text.rfind("<form", rows);
        const size_t formEnd = text.find("</form>", rows);
        ASSERT_NE(formStart, std::string::npos);
        ASSERT_NE(formEnd, std::string::npos);
        const std::string form = text.substr(formStart, formEnd - formStart);
        // The elements are wrapped in std::string because a braced list in a range for needs one
        // element type, and the first is already a std::string.
        for (const std::string& inside :
             {"name=\"command\" value=\"" + command.first + "\"", std::string("%VEWB%"),
              std::string("%ADDB%"), std::string("%EDTB%"), std::string("%DELB%"),
              std::string("%DUPR%"), std::string("name=\"RecordsPerPage\" value=\"%RPPG%\""),
              std::string("name=\"cookie\" value=\"%COOK%\"")}) {
            EXPECT_TRUE(Has(form, inside)) << inside;
        }
        // Looks up the page's own catalogue entry, so a button placeholder added there is also
        // required inside the row form. %LSTS% and %FILT% are exempt and may stand elsewhere on
        // the page.
        for (const TemplatePlaceholders& t : Catalogue()) {
            if (t.name != name) continue;
            for (const std::string& p : t.first) {
                if (p != "%LSTS%" && p != "%FILT%") {
                    EXPECT_TRUE(Has(form, p)) << p;
                }
            }
        }
        EXPECT_TRUE(Has(text, "table=" + command.second + "&amp;from=%NEXT%"));
    }
    const std::string defects = ReadWholeFile(kForms + "knweb_defects.htm");
    for (const char* field : {"name=\"GotoDefectBtn\"", "name=\"defectnumber\"",
                              "name=\"action\" value=\"LoadEditDefect\"", "name=\"UseFilterBtn\"",
                              "name=\"filter\""}) {
        EXPECT_TRUE(Has(defects, field)) << field;
    }

    const std::string columns = ReadWholeFile(kForms + "knweb_setcolumns.htm");
    for (const char* field : {"value=\"SaveColumnHeadings\"", "name=\"table\" value=\"%TABL%\"",
                              "name=\"OKBtn\"", "name=\"CancelBtn\"", "name=\"from\""}) {
        EXPECT_TRUE(Has(columns, field)) << field;
    }
    // Column n has a select CNMn, while the two sort choices share one name over all columns and
    // tell them apart by the value n.
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_TRUE(Has(columns, "<select name=\"CNM" + n + "\"")) << i;
        EXPECT_TRUE(Has(columns, "name=\"FirstSort\" value=\"" + n + "\"")) << i;
        EXPECT_TRUE(Has(columns, "name=\"SecondSort\" value=\"" + n + "\"")) << i;
    }
}

// A GIF's size from its header, and whether its image data decodes to exactly width x height
// pixels (a small LZW decoder: a browser shows a broken image for anything less).
struct Gif {
    // Stays false on every early return of ReadGif, even when width and height have been read by
    // then.
    bool valid = false;
    int width = 0, height = 0;
};

// Walks the file block by block up to its single image, joins the image's data and decodes it only
// far enough to count pixels. Colours are not looked at, and whatever departs from the expected
// layout returns with valid still false.
Gif ReadGif(const std::string& path) {
    const std::string d = ReadWholeFile(path);
    Gif gif;
    // A position past the end reads as 0, so a file that is cut short fails one of the checks
    // below instead of being read out of bounds.
    auto u8 = [&](size_t at) { return at < d.size() ? uint8_t(d[at]) : 0; };
    if (d.compare(0, 6, "GIF89a") != 0 && d.compare(0, 6, "GIF87a") != 0) return gif;
    // Sizes are 16 bits, low byte first: the bytes 46 00 (hex) give 70.
    gif.width = u8(6) | (u8(7) << 8);
    gif.height = u8(8) | (u8(9) << 8);
    // The signature takes 6 bytes and the screen descriptor 7, so the next part starts at 13.
    size_t at = 13;
    // The top bit says that a global colour table follows, and the low three bits n give it 2 << n
    // colours of three bytes. For n = 3 that is 3 * 16 = 48 bytes, and the next block starts at
    // 61.
    if (u8(10) & 0x80) at += 3u * (2u << (u8(10) & 7));
    while (at < d.size() && u8(at) == 0x21) {  // extensions
        // Steps over the introducer and the label, then over sub-blocks, each a length byte and
        // that many bytes, until a length of 0, which the last increment passes.
        at += 2;
        while (at < d.size() && u8(at) != 0) at += 1 + u8(at);
        ++at;
    }
    // An image descriptor must follow at once, and one with a colour table of its own is refused,
    // since the fixed step of 10 bytes below does not allow for it.
    if (u8(at) != 0x2C || (u8(at + 9) & 0x80)) return gif;
    at += 10;
    const int minimum = u8(at++);
    if (minimum < 2 || minimum > 8) return gif;
    std::string data;
    // The sub-blocks are joined before decoding because a code may begin in one block and end in
    // the next.
    while (at < d.size() && u8(at) != 0) {
        data.append(d, at + 1, u8(at));
        at += 1 + u8(at);
    }
    // at is still on the closing zero length, and the file's trailer must come right after it. A
    // second image or an extension behind the first one is therefore refused.
    if (u8(at + 1) != 0x3B) return gif;

    // The two codes after the plain colours are reserved: with a minimum of 2, colours are 0 to 3,
    // clear is 4, end is 5 and the first new entry gets 6.
    const int clear = 1 << minimum, end = clear + 1;
    std::vector<std::string> table;
    auto reset = [&] {
        table.clear();
        // The entries for clear and end are never looked up; they are there so that an entry's
        // index equals its code.
        for (int i = 0; i < clear + 2; ++i) table.push_back(std::string(1, char(i)));
    };
    reset();
    int width = minimum + 1;
    size_t bit = 0, pixels = 0;
    std::string previous;
    // Data that runs out without an end code also ends the loop; the pixel count decides then
    // whether the image is whole.
    while (bit + width <= data.size() * 8) {
        int code = 0;
        for (int b = 0; b < width; ++b, ++bit) {
            // Codes are packed from the lowest bit up. With width 3, the byte 8C (hex) holds 4 in
            // bits 0 to 2 and 1 in bits 3 to 5; its last two bits begin the third code, which the
            // next byte completes.
            code |= ((uint8_t(data[bit / 8]) >> (bit % 8)) & 1) << b;
        }
        // After a clear there is no previous entry, so the next code adds nothing to the table and
        // must itself be a plain colour.
        if (code == clear) {
            reset();
            width = minimum + 1;
            previous.clear();
            continue;
        }
        if (code == end) break;
        std::string entry;
        if (code < int(table.size())) {
            entry = table[code];
        } else if (code == int(table.size()) && !previous.empty()) {
            // The code names the very entry this step is about to add. That happens only when the
            // new entry starts with the previous one, so it is the previous one plus its own first
            // pixel: after AB it is ABA.
            entry = previous + previous[0];
        } else {
            return gif;
        }
        pixels += entry.size();
        if (!previous.empty() && table.size() < 4096) {
            // The table runs one entry behind the encoder's, since a new entry needs the first
            // pixel of the code after it. At 4096 entries it stays as it is until the next clear.
            table.push_back(previous + entry[0]);
            // The width grows as soon as the next free code no longer fits. With a minimum of 2
            // the table starts at 6 entries and 3 bits; when it reaches 8, the next code is read
            // with 4 bits. 12 bits is the format's limit.
            if (table.size() == (1u << width) && width < 12) ++width;
        }
        previous = entry;
    }
    // Too many pixels are as wrong as too few: an image of 70 x 22 must decode to exactly 1540.
    gif.valid = pixels == size_t(gif.width) * gif.height;
    return gif;
}

TEST(WebSiteTest, EveryImageThePagesNameIsThereAtItsSize) {
    struct Sized {
        std::vector<std::string> names;
        int width, height;
    };
    // Each button comes as a pair of files, _e and _d, of the same size.
    auto both = [](std::initializer_list<const char*> bases) {
        std::vector<std::string> names;
        for (const char* b : bases) {
            names.push_back(std::string(b) + "_e.gif");
            names.push_back(std::string(b) + "_d.gif");
        }
        return names;
    };
    // The sizes the gateway's own HTML gives its buttons and marks.
    const std::vector<Sized> sized = {
        {both({"btn_view", "btn_add", "btn_edit", "btn_delete"}), 70, 22},
        {both({"btn_duplicate", "btn_makecustomer", "btn_makeuser", "btn_merge", "btn_find",
               "btn_number", "btn_renumber", "btn_assign", "btn_estimate", "btn_fix",
               "btn_verify", "btn_close", "btn_reopen", "btn_release", "btn_comment"}),
         84, 18},
        {both({"btn_runreport"}), 84, 22},
        {both({"btn_defects", "btn_customers", "btn_users", "btn_usergroups", "btn_testconfigs",
               "btn_filters", "btn_reports", "btn_workbook"}),
         69, 18},
        {{"btn_setcolumns_e.gif"}, 26, 18},
        {{"ind_newbug.gif", "ind_changed.gif", "ind_closed.gif", "ind_yourbug.gif",
          "ind_blank.gif"},
         16, 16},
        {{"runreport.gif"}, 13, 14},
    };
    std::set<std::string> catalogue;
    for (const Sized& s : sized) {
        for (const std::string& name : s.names) {
            SCOPED_TRACE(name);
            catalogue.insert(name);
            const Gif gif = ReadGif(kImages + name);
            EXPECT_TRUE(gif.valid);
            EXPECT_EQ(gif.width, s.width);
            EXPECT_EQ(gif.height, s.height);
        }
    }
    // Those whose HTML gives no size: they only have to be there and be whole.
    std::vector<std::string> unsized = {"btn_ok_e.gif", "newsmallbtn.gif", "removesmallbtn.gif"};
    for (const char* tab : {"detail", "history", "wrkrnd", "notify", "info", "mail", "cpu",
                            "periph", "notes", "stats", "addr", "users", "secur", "defsecur"}) {
        unsized.push_back(std::string("tab_") + tab + "sel.gif");
        unsized.push_back(std::string("tab_") + tab + "not.gif");
    }
    for (const std::string& name : unsized) {
        SCOPED_TRACE(name);
        catalogue.insert(name);
        EXPECT_TRUE(ReadGif(kImages + name).valid);
    }
    // The sized groups give 28 pairs and 7 single files, 63 in all; the others give 3 and 14 tab
    // pairs, 31. A name listed twice would make the set smaller and show here.
    EXPECT_EQ(catalogue.size(), 94u);
    const std::vector<std::string> files = FilesIn(kImages);
    // The comparison works both ways: a file in the folder that no list names fails just as a
    // missing one does, so a new image has to be entered above.
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), catalogue);

    // An image a template names itself (none needs one yet) is there at the size it gives.
    for (const std::string& name : FilesIn(kForms)) {
        const std::string text = ReadWholeFile(kForms + name);
        for (size_t at = text.find("/images/"); at != std::string::npos;
             at = text.find("/images/", at + 1)) {
            const size_t stop = text.find('"', at);
            // "/images/" is 8 characters long, and the name runs from there to the attribute's
            // closing quote.
            const std::string image = text.substr(at + 8, stop - at - 8);
            EXPECT_EQ(catalogue.count(image), 1u) << name << " names " << image;
        }
    }
}

TEST(WebSiteTest, EveryTemplatePassesTidy) {
    std::vector<std::string> pages = FilesIn(kForms);
    for (std::string& p : pages) p = kForms + p;
    pages.push_back(std::string(KORRIN_SOURCE_DIR) + "/web/htdocs/index.html");
    for (const std::string& page : pages) {
        std::string output;
        // With -e tidy reports only errors and warnings and writes no page. Its exit status is 0
        // for neither, 1 for warnings and 2 for errors.
        const int status = RunProgram({"tidy", "-q", "-e", page}, &output);
        EXPECT_GE(status, 0) << page << ": " << output;
        EXPECT_LT(status, 2) << page << ": " << output;  // 1: warnings only
    }
}

TEST(WebSiteTest, KntoolWritesTheGatewaysKeyStore) {
    TempDir dir;
    // The variable is set through env, for the child process alone, so this test's own environment
    // stays as it was.
    const std::string registry = "KORRIN_REGISTRY=" + dir.File("registry");
    auto kntool = [&](std::vector<std::string> words, std::string* output = nullptr) {
        // The words are taken by value, so a case's list is not changed: set ServerPort 0 runs as
        // env, the variable, kntool, gateway, set, ServerPort, 0.
        words.insert(words.begin(), {"env", registry, KORRIN_KNTOOL, "gateway"});
        return RunProgram(words, output);
    };
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    // The cases share one store and run in this order, which the checks after them rely on: 33000
    // replaces 8099, and the refused values that follow must leave it alone. Status 1 is a refused
    // name or value, 2 a command without its value.
    const std::vector<Case> cases = {
        {{"set", "ServerPort", "8099"}, 0},
        {{"set", "serverport", "33000"}, 0},  // names as the store compares them
        {{"set", "ServerPort", "65536"}, 1},
        {{"set", "ServerPort", "0"}, 1},
        {{"set", "ServerAddress", "127.0.0.1"}, 0},
        {{"set", "cgi-bin", "/cgi-bin/kncgi"}, 0},
        {{"set", "FormsPath", std::string(255, 'f')}, 0},
        {{"set", "FormsPath", std::string(256, 'f')}, 1},  // longer than the gateway's field
        {{"set", "Defect", "bug,bugs"}, 1},                 // a port's setting, not the main key's
        {{"set", "--port", "8099", "Defect", "bug,bugs"}, 0},
        {{"set", "--port", "8099", "ServerPort", "1"}, 1},
        {{"set", "Nonsense", "1"}, 1},
        {{"set", "ServerPort"}, 2},
    };
    for (const Case& c : cases) {
        std::string joined;
        // Words are cut to 20 characters so that the long paths do not fill the failure message.
        for (const std::string& w : c.words) joined += w.substr(0, 20) + " ";
        EXPECT_EQ(kntool(c.words), c.status) << joined;
    }

    platform::KeyStore store(dir.File("registry"));
    platform::KeyStore::Key main, port;
    ASSERT_EQ(store.OpenKey("Software\\Velmora Software\\Korrin Web", false, main), 0);
    // The buffer is wider than a port, so a value stored with four bytes would show in the
    // returned size.
    uint8_t bytes[4] = {};
    uint32_t size = sizeof bytes;
    ASSERT_EQ(store.QueryValue(main, "ServerPort", nullptr, bytes, &size), 0);
    ASSERT_EQ(size, 2u);  // the gateway reads exactly two bytes, little-endian
    // 33000 is 80E8 in hex, stored as E8 80: 232 + 128 * 256. It is above 32767, so a signed
    // 16-bit reading would not give it back.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 33000);
    char text[64] = {};
    // The size goes in as the buffer's room and comes back as the value's length, so it has to be
    // set again before each query.
    size = sizeof text;
    // Settings made with --port are kept in a key of that port's own, below the main one.
    ASSERT_EQ(store.OpenKey("Software\\Velmora Software\\Korrin Web\\kncgi\\8099", false, port), 0);
    ASSERT_EQ(store.QueryValue(port, "Defect", nullptr, text, &size), 0);
    EXPECT_STREQ(text, "bug,bugs");

    std::string shown;
    EXPECT_EQ(kntool({"show"}, &shown), 0);
    EXPECT_NE(shown.find("ServerPort = 33000\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("ServerAddress = 127.0.0.1\n"), std::string::npos) << shown;
}

TEST(WebSiteTest, LighttpdServesTheSiteAndRunsTheGateway) {
    TempDir dir;
    WebSiteOptions options;
    options.kncgi = KORRIN_KNCGI;
    // Above 32767 again, so that the port's two stored bytes, BB 9C in hex, both matter in the
    // check at the end.
    options.serverPort = 40123;
    LighttpdServer web;
    ASSERT_TRUE(web.Start(dir.Path(), options)) << web.Failure();
    EXPECT_GT(web.Port(), 32767);

    const HttpResponse index = HttpGet(web.Port(), "/");
    ASSERT_EQ(index.status, 200) << index.failure;
    EXPECT_NE(index.body.find("/knweb/login.htm"), std::string::npos);

    const HttpResponse login = HttpGet(web.Port(), "/knweb/login.htm");
    ASSERT_EQ(login.status, 200) << login.failure;
    EXPECT_NE(login.headers.find("charset=utf-8"), std::string::npos) << login.headers;
    // This page is fetched by its file name and not through the gateway, so its %CGIB% must
    // already have been replaced when the site was made.
    EXPECT_NE(login.body.find("<form method=\"post\" action=\"/cgi-bin/kncgi\">"), std::string::npos);
    EXPECT_EQ(CountNoCase(login.body, "%CGIB%"), 0u);

    const HttpResponse image = HttpGet(web.Port(), "/knweb/images/btn_ok_e.gif");
    EXPECT_EQ(image.status, 200);
    EXPECT_NE(image.headers.find("image/gif"), std::string::npos);
    EXPECT_EQ(image.body, ReadWholeFile(kImages + "btn_ok_e.gif"));

    EXPECT_EQ(HttpGet(web.Port(), "/knweb/nothing.htm").status, 404);
    // lighttpd finds and starts the gateway (whatever the gateway answers).
    const HttpResponse gateway = HttpGet(web.Port(), "/cgi-bin/kncgi?command=Login");
    // Status 0 means that no answer came at all, as after Stop below; 404 would mean that lighttpd
    // did not find the program.
    EXPECT_NE(gateway.status, 0) << gateway.failure;
    EXPECT_NE(gateway.status, 404);

    // The gateway's store names the site's templates and the server it is to reach.
    platform::KeyStore store(dir.File("registry"));
    platform::KeyStore::Key main;
    ASSERT_EQ(store.OpenKey("Software\\Velmora Software\\Korrin Web", false, main), 0);
    char text[300] = {};
    uint32_t size = sizeof text;
    ASSERT_EQ(store.QueryValue(main, "FormsPath", nullptr, text, &size), 0);
    // The stored path ends in a slash, so that a template's name can be put right behind it, as
    // the next check does.
    EXPECT_EQ(std::string(text), dir.Path() + "/forms/");
    EXPECT_FALSE(ReadWholeFile(std::string(text) + "knweb_defects.htm").empty());
    size = sizeof text;
    ASSERT_EQ(store.QueryValue(main, "cgi-bin", nullptr, text, &size), 0);
    EXPECT_STREQ(text, "/cgi-bin/kncgi");
    uint8_t port[2] = {};
    size = sizeof port;
    ASSERT_EQ(store.QueryValue(main, "ServerPort", nullptr, port, &size), 0);
    EXPECT_EQ(port[0] | (port[1] << 8), 40123);

    // The server is stopped before its log is read, because some sanitizer reports, such as those
    // on leaks, are written only when a process exits.
    web.Stop();
    EXPECT_FALSE(web.IsRunning());
    EXPECT_EQ(web.BreakageLog().find("Sanitizer"), std::string::npos) << web.BreakageLog();
    EXPECT_EQ(HttpGet(web.Port(), "/", 2000).status, 0);  // stopped means gone
}

}  // namespace

namespace {

// What mksite writes goes into lighttpd's configuration, sed and HTML: a value that could break
// out of its place is refused, and nothing is written for it.
TEST(WebSiteTest, MksiteRefusesValuesThatWouldBreakItsFiles) {
    // Each row is one option and its value. The ports are no number or out of range; the others
    // hold a quote or a bar, lack the leading slash or the equals sign, name a program that is not
    // there or an option that does not exist.
    const std::vector<std::vector<std::string>> refused = {
        {"--port", "80a"},
        {"--port", "70000"},
        {"--server-port", "0"},
        {"--cgi-url", "/cgi-bin/kncgi\" server.port = 1 #"},
        {"--cgi-url", "cgi-bin/kncgi"},
        {"--cgi-url", "/a|b"},
        {"--server-address", "127.0.0.1\"x"},
        {"--env", "A=\"b\""},
        {"--env", "no-equals"},
        {"--kncgi", "/no/such/kncgi"},
        {"--unknown", "1"},
    };
    for (const std::vector<std::string>& args : refused) {
        // Each case gets a folder of its own, so a file written for one cannot be taken for
        // another's.
        TempDir dir;
        std::vector<std::string> words = {std::string(KORRIN_SOURCE_DIR) + "/web/mksite",
                                          dir.Path() + "/site", "--kncgi", KORRIN_KNCGI,
                                          "--kntool", KORRIN_KNTOOL};
        // The bad option comes after a complete set of good ones, so it alone can be the reason
        // for the refusal. The second --kncgi must count even though a valid one stands before it.
        words.insert(words.end(), args.begin(), args.end());
        std::string output;
        EXPECT_NE(RunProgram(words, &output), 0) << args[0] << " " << args[1];
        // A failing exit status is not enough: the configuration file must be missing or empty as
        // well, so that no server can be started from a refused site.
        EXPECT_TRUE(ReadWholeFile(dir.Path() + "/site/lighttpd.conf").empty()) << args[0];
    }
}

}  // namespace
