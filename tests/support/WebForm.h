// A page of the web site read as a browser reads it, for the road tests that post a page's own
// form back: the fields a form sends, a button pressed, the session cookie the page carries and
// the rows of a list page.
//
//   Form form(page);                                   // the fields of the whole page
//   form.Set("SUMM", "Printing stops").Drop("MLAS").Tick("MLED", "1");
//   HttpPost(port, cgiUrl, form.Submit("OKBtn"));        // a submit button pressed
//   HttpPost(port, cgiUrl, form.Submit("contedit_mail", true));  // an image button clicked
//
//   Form confirm(page, "records");                     // only the form that holds "records"
//   std::optional<Row> row = RowHolding(list, "Unnumbered report");
//
// Field names are matched as written, as a browser sends them. The parser reads the markup the
// gateway and the site's templates write (attributes quoted or not, any case of tag names); it
// is no general HTML parser. Needs korrin_webroad.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace webroad {

bool Contains(const std::string& text, const std::string& part);
// ASCII letters made lower case.
std::string Lower(std::string text);

// The text a browser shows for HTML text: character references below 128 and the common named
// ones decoded (&nbsp; as UTF-8); anything else left as written.
std::string DecodeEntities(const std::string& text);

// text as an application/x-www-form-urlencoded value: letters, digits and -_.* as they are, a
// space as '+', every other byte as %XX.
std::string UrlEncode(const std::string& text);

struct FormField {
    std::string name;
    std::string value;
};

// A select's option: its value (the text when it has none), its text and whether it is selected.
struct FormOption {
    std::string value;
    std::string text;
    bool selected = false;
};

// The fields a form sends when a button is pressed: named text, hidden and password inputs,
// checked boxes and radios, the chosen options of each select (the first option of a single
// select when none is marked, nothing of a multiple one) and the textareas, in page order. A
// textarea's text loses one line end right after its start tag and is sent with its line ends as
// CR LF.
class Form {
public:
    // The fields of the whole page when field is empty; else those of the first form that holds
    // a field or button named field (the whole page when none does).
    explicit Form(const std::string& page, const std::string& field = "");

    // The first value sent under name, or null.
    const std::string* Find(const std::string& name) const;
    // The first value sent under name, or "".
    std::string Value(const std::string& name) const;
    // A textarea's text as the browser shows it (LF line ends); "" when there is none.
    std::string Textarea(const std::string& name) const;
    // The options of the select name, in page order.
    const std::vector<FormOption>& Options(const std::string& name) const;
    // Whether the page checked a box or radio of that name (and value, when given).
    bool Checked(const std::string& name, const std::string& value = "") const;
    // Whether the form has a submit, image, reset or plain button of that name.
    bool HasButton(const std::string& name) const;

    // Sets the first field of that name, or adds one.
    Form& Set(const std::string& name, const std::string& value);
    // Adds one more value of name, as a ticked box sends it.
    Form& Tick(const std::string& name, const std::string& value);
    // Drops every value of name, as unticked boxes send nothing.
    Form& Drop(const std::string& name);

    // The encoded body the form sends with a button pressed: an image button as name.x and
    // name.y, any other as its name with the value the page gives it ("OK" when the page has no
    // such button).
    std::string Submit(const std::string& button, bool image = false) const;

private:
    struct Button {
        std::string type;
        std::string value;
    };
    std::vector<FormField> fields_;
    std::vector<FormField> checked_;
    std::map<std::string, std::vector<FormOption>> options_;
    std::map<std::string, std::string> textareas_;
    std::map<std::string, Button> buttons_;
};

// The session cookie the page's links and fields carry: eight hex digits, or "" when it holds none.
std::string CookieOf(const std::string& page);
// A session as the cookie the pages carry: eight lower-case hex digits.
std::string CookieText(uint32_t session);

// A row of a list page: the record id its check box holds, the box's name (SEL01 ...) and the
// row's markup from the box to the row's end.
struct Row {
    uint32_t id = 0;
    std::string box;
    std::string text;
};

// The rows of a list page, in page order.
std::vector<Row> RowsOf(const std::string& list);
// The first row whose markup holds text.
std::optional<Row> RowHolding(const std::string& list, const std::string& text);
// The row of record id.
std::optional<Row> RowOf(const std::string& list, uint32_t id);
// Those of ids the list has rows of, in row order, joined by commas: what the gateway collects
// from the checked boxes.
std::string InRowOrder(const std::string& list, const std::vector<uint32_t>& ids);

}  // namespace webroad
