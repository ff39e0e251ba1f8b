/*
 * Reads the server's HTML pages roughly as a browser does and turns a form back into the body of a
 * POST. The Form constructor scans the markup once and sorts what it finds into fields to send,
 * buttons, select options, textarea texts and ticked boxes. Set, Tick and Drop then change only
 * the fields to send, so the other lookups keep showing the page as it came. Submit encodes those
 * fields plus the pressed button. The functions at the end read session cookies and cut list pages
 * into rows by their checkboxes.
 */
#include "support/WebForm.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace webroad {

namespace {

// A tag's attributes, names in lower case, values decoded; a bare attribute has an empty value.
std::map<std::string, std::string> AttributesOf(const std::string& tag) {
    std::map<std::string, std::string> attributes;
    // Groups 2, 3 and 4 hold a double-quoted, single-quoted and unquoted value, of which at most
    // one matches. So VALUE=5 checked gives value "5" and checked "". With emplace the first of
    // two equal names wins.
    static const std::regex kAttribute(
        "([A-Za-z_:][-A-Za-z0-9_:.]*)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+)))?");
    for (auto it = std::sregex_iterator(tag.begin(), tag.end(), kAttribute);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        std::string value = m[2].matched ? m[2].str() : m[3].matched ? m[3].str() : m[4].str();
        attributes.emplace(Lower(m[1].str()), DecodeEntities(value));
    }
    return attributes;
}

// CR LF and a lone CR made LF, as a browser reads a page.
std::string LineFeeds(const std::string& raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            text += '\n';
            // Skips the LF of a CR LF pair, so that "a\r\nb\rc" becomes three lines and not four.
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            text += raw[i];
        }
    }
    return text;
}

// Every line end (CR, LF or CR LF) made CR LF, as a browser sends a textarea.
std::string CrLf(const std::string& text) {
    std::string sent;
    // Going through LineFeeds first keeps a CR LF already in the text from becoming CR CR LF.
    for (char c : LineFeeds(text)) sent += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return sent;
}

// The form of page that holds a field or button named field; the whole page when none does.
// Found by plain search: a regular expression over a long list page runs out of stack.
std::string FormHolding(const std::string& page, const std::string& field) {
    // The search runs on a lower-case copy and the result is cut from page itself. Lower changes
    // bytes one for one, so the offsets fit both.
    const std::string lower = Lower(page);
    const std::string name = Lower(field);
    for (size_t at = lower.find("<form"); at != std::string::npos;
         at = lower.find("<form", at + 1)) {
        const size_t end = lower.find("</form>", at);
        const std::string body = lower.substr(at, end == std::string::npos ? end : end - at);
        // The quote, space or ">" after the name stops a search for SEL1 from matching SEL10.
        if (Contains(body, "name=\"" + name + "\"") || Contains(body, "name=" + name + " ") ||
            Contains(body, "name=" + name + ">")) {
            return page.substr(at, end == std::string::npos ? end : end - at);
        }
    }
    return page;
}

}  // namespace

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // from 0x80 up would be as a signed char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Decodes in one pass and never rereads its own output, so "&amp;lt;" gives "&lt;" and not "<".
std::string DecodeEntities(const std::string& text) {
    static const std::map<std::string, std::string> kNamed = {
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string::npos;
        // A semicolon more than 10 bytes away is not taken as the end of an entity, so a bare "&"
        // in running text stays as it is.
        if (semicolon == std::string::npos || semicolon - i > 10) {
            out += text[i++];
            continue;
        }
        const std::string name = text.substr(i + 1, semicolon - i - 1);
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const unsigned long code =
                std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
            // Only codes 1 to 127 fit in one byte of UTF-8. "&#x41;" is read as hexadecimal 41,
            // which is 65, and gives "A"; "&#233;" stays undecoded.
            if (code > 0 && code < 0x80) {
                out += char(code);
                i = semicolon + 1;
                continue;
            }
        } else if (const auto named = kNamed.find(name); named != kNamed.end()) {
            out += named->second;
            i = semicolon + 1;
            continue;
        }
        // Copies just the "&" of an unknown entity and goes on right behind it, so in "& &lt;" the
        // second one is still decoded.
        out += text[i++];
    }
    return out;
}

std::string UrlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps the table index within 0 to 15: byte 0xC3 splits into 12 and 3 and
    // gives "%C3".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// ---- Form ----------------------------------------------------------------------------------------

Form::Form(const std::string& page, const std::string& field) {
    // An empty field name takes the whole page. Tags are visited in page order, and fields_ keeps
    // that order for Submit.
    const std::string form = field.empty() ? page : FormHolding(page, field);
    static const std::regex kTag("<(input|select|textarea)\\b([^>]*)>", std::regex::icase);
    for (auto it = std::sregex_iterator(form.begin(), form.end(), kTag);
         it != std::sregex_iterator(); ++it) {
        const std::string kind = Lower((*it)[1].str());
        std::map<std::string, std::string> attributes = AttributesOf((*it)[2].str());
        const std::string name = attributes["name"];
        // The offset just past the tag, where the content of a select or textarea begins.
        const size_t end = size_t(it->position() + it->length());
        if (kind == "input") {
            const std::string type = Lower(attributes["type"]);
            if (name.empty()) continue;
            // Buttons stay out of fields_ because a browser sends only the one pressed; Submit
            // adds it.
            if (type == "submit" || type == "image" || type == "button" || type == "reset") {
                buttons_.emplace(name, Button{type, attributes["value"]});
                continue;
            }
            // An unticked box sends nothing. A ticked one is noted in checked_ for Checked and
            // also falls through to become a field.
            if (type == "checkbox" || type == "radio") {
                if (!attributes.count("checked")) continue;
                checked_.push_back({name, attributes["value"]});
            }
            fields_.push_back({name, attributes["value"]});
        } else if (kind == "select") {
            // Counted from end, not from the start of the form. Without a closing tag it is npos,
            // and substr takes the rest.
            const size_t close = Lower(form.substr(end)).find("</select>");
            const std::string body = form.substr(end, close);
            std::vector<FormOption>& options = options_[name];
            static const std::regex kOption("<option\\b([^>]*)>([^<]*)", std::regex::icase);
            for (auto o = std::sregex_iterator(body.begin(), body.end(), kOption);
                 o != std::sregex_iterator(); ++o) {
                std::map<std::string, std::string> a = AttributesOf((*o)[1].str());
                FormOption option;
                option.text = DecodeEntities((*o)[2].str());
                // An option's text runs up to the next "<", so it can include the line break
                // before the next tag. Trimming comes before the value is chosen, since an option
                // without a value attribute sends its text.
                while (!option.text.empty() && std::isspace((unsigned char)option.text.back())) {
                    option.text.pop_back();
                }
                option.value = a.count("value") ? a["value"] : option.text;
                option.selected = a.count("selected") > 0;
                options.push_back(option);
            }
            if (name.empty()) continue;
            const bool multiple = attributes.count("multiple") > 0;
            bool any = false;
            for (const FormOption& option : options) {
                if (option.selected && (multiple || !any)) {
                    fields_.push_back({name, option.value});
                    any = true;
                }
            }
            // A single-choice select with nothing marked sends its first option, the one a browser
            // shows; a multiple one sends nothing.
            if (!any && !multiple && !options.empty()) fields_.push_back({name, options.front().value});
        } else {
            const size_t close = Lower(form.substr(end)).find("</textarea>");
            std::string text = LineFeeds(form.substr(end, close));
            // HTML drops one line break straight after the opening tag. This has to happen before
            // decoding, so that a leading break written as "&#10;" survives.
            if (!text.empty() && text[0] == '\n') text.erase(0, 1);
            text = DecodeEntities(text);
            textareas_[name] = text;
            // textareas_ keeps the text with LF for comparison, while the field holds the CR LF
            // form that is sent.
            if (!name.empty()) fields_.push_back({name, CrLf(text)});
        }
    }
}

// Gives the first field of that name, or null. The pointer leads into fields_, so a later Set,
// Tick or Drop may invalidate it.
const std::string* Form::Find(const std::string& name) const {
    for (const FormField& field : fields_) {
        if (field.name == name) return &field.value;
    }
    return nullptr;
}

// A missing field and an empty one both give ""; Find tells them apart.
std::string Form::Value(const std::string& name) const {
    const std::string* value = Find(name);
    return value != nullptr ? *value : "";
}

std::string Form::Textarea(const std::string& name) const {
    const auto it = textareas_.find(name);
    return it != textareas_.end() ? it->second : "";
}

const std::vector<FormOption>& Form::Options(const std::string& name) const {
    // Static, so that the reference returned for an unknown name stays valid.
    static const std::vector<FormOption> kNone;
    const auto it = options_.find(name);
    return it != options_.end() ? it->second : kNone;
}

// An empty value asks whether any box of that name was ticked. The answer reflects the page as
// read, not later calls to Tick or Drop.
bool Form::Checked(const std::string& name, const std::string& value) const {
    for (const FormField& box : checked_) {
        if (box.name == name && (value.empty() || box.value == value)) return true;
    }
    return false;
}

bool Form::HasButton(const std::string& name) const { return buttons_.count(name) > 0; }

// Changes the first field of that name in place, which keeps its position in the body, or appends
// a new one.
Form& Form::Set(const std::string& name, const std::string& value) {
    for (FormField& field : fields_) {
        if (field.name == name) {
            field.value = value;
            return *this;
        }
    }
    fields_.push_back({name, value});
    return *this;
}

// Appends without looking for the name, because several ticked boxes may share one and each sends
// its own pair.
Form& Form::Tick(const std::string& name, const std::string& value) {
    fields_.push_back({name, value});
    return *this;
}

Form& Form::Drop(const std::string& name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const FormField& f) { return f.name == name; }),
                  fields_.end());
    return *this;
}

std::string Form::Submit(const std::string& button, bool image) const {
    // Works on a copy, so one form can be submitted again with another button.
    std::vector<FormField> fields = fields_;
    if (image) {
        // An image button sends the click position instead of its value: "go" becomes
        // go.x=5&go.y=5.
        fields.push_back({button + ".x", "5"});
        fields.push_back({button + ".y", "5"});
    } else {
        // A button that is not on the page, or has no value, is sent as "OK".
        const auto it = buttons_.find(button);
        fields.push_back({button, it != buttons_.end() && !it->second.value.empty()
                                      ? it->second.value
                                      : std::string("OK")});
    }
    std::string body;
    for (const FormField& field : fields) {
        if (!body.empty()) body += '&';
        body += UrlEncode(field.name) + "=" + UrlEncode(field.value);
    }
    return body;
}

// ---- Cookies and list rows -----------------------------------------------------------------------

std::string CookieOf(const std::string& page) {
    std::smatch match;
    // Looks first for eight lower-case hex digits, the form CookieText writes, and then for a form
    // field named cookie. The result is empty when the page has neither.
    static const std::regex kCookie("cookie=([0-9a-f]{8})");
    if (std::regex_search(page, match, kCookie)) return match[1].str();
    return Form(page).Value("cookie");
}

std::string CookieText(uint32_t session) {
    // Eight digits and the closing zero: session 0x1a2b gives "00001a2b".
    char text[9];
    std::snprintf(text, sizeof text, "%08x", session);
    return text;
}

std::vector<Row> RowsOf(const std::string& list) {
    std::vector<Row> rows;
    // Matches the list's markup exactly, capitals and attribute order included. A table row
    // without such a box gives no Row.
    static const std::regex kBox("<INPUT TYPE=CHECKBOX VALUE=(\\d+) NAME=(SEL\\d+)>");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), kBox);
         it != std::sregex_iterator(); ++it) {
        Row row;
        row.id = uint32_t(std::strtoul((*it)[1].str().c_str(), nullptr, 10));
        row.box = (*it)[2].str();
        const size_t at = size_t(it->position());
        const size_t end = list.find("</TR>", at);
        // The text starts at the checkbox and stays raw HTML, so RowHolding must be given text as
        // the page spells it, entities included.
        row.text = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        rows.push_back(row);
    }
    return rows;
}

std::optional<Row> RowHolding(const std::string& list, const std::string& text) {
    for (const Row& row : RowsOf(list)) {
        if (Contains(row.text, text)) return row;
    }
    return std::nullopt;
}

std::optional<Row> RowOf(const std::string& list, uint32_t id) {
    for (const Row& row : RowsOf(list)) {
        if (row.id == id) return row;
    }
    return std::nullopt;
}

// The order comes from the page, not from ids: rows 3, 2, 1 with ids {1, 3} give "3,1". Ids that
// are not listed are left out.
std::string InRowOrder(const std::string& list, const std::vector<uint32_t>& ids) {
    std::string text;
    for (const Row& row : RowsOf(list)) {
        if (std::find(ids.begin(), ids.end(), row.id) == ids.end()) continue;
        if (!text.empty()) text += ',';
        text += std::to_string(row.id);
    }
    return text;
}

}  // namespace webroad
