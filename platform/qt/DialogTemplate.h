// Dialog templates: the layout of each of the program's dialogs as data, by the dialog's resource
// id. A template gives the caption, the size, the font and the controls; each control has the
// system's control id, a kind, style flags, a rectangle and its initial text. Sizes and
// rectangles are in dialog units, which scale with the dialog's font (a quarter of the font's
// average character width across, an eighth of its height down), so a layout keeps its
// proportions whatever font the desktop substitutes.
//
// The templates are written in resources/dialogs/, one file per dialog, and compiled into the
// program by korrin_dlggen, which stops the build on a malformed line, an unknown kind or style,
// a control id given twice in one dialog, a control outside its dialog, or a dialog id given
// twice. TemplateBuilder (TemplateBuilder.h) makes widgets from them.
//
// A file of resources/dialogs/ reads, one item a line, fields separated by tabs, '#' lines and
// blank lines skipped:
//
//   dialog   132
//   name     LOGON                     (optional; the name a pane is made by)
//   caption  Logon
//   size     200  107                  (width, height)
//   font     MS Sans Serif  8          (face, points)
//   style    nocaption                 (optional; dialog style words, comma-separated)
//   control  1008  edit  password,autohscroll  55  62  138  12  [text]
//
//   item     1012  High                (an entry of control 1012, a combo or list box, in order)
//
// A control line holds the id (-1 for a label nobody addresses), the kind, its style words
// ("-" for none), x, y, width, height and optionally the text, written with the C escapes of
// resources/strings.txt. An item line names a combo or list box given before it and one entry
// of the box, written the same way; the box starts with its entries in the order of the lines.
// The name line gives the template a name, one word unique among the templates, by which a pane
// is made (CDialogPane::CreateByName).
//
// Standard library only; the header is shared with the generator.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace platform {

// The id of a control no code addresses; several controls of one dialog may have it.
inline constexpr int kIdStatic = -1;

enum class ControlKind : uint8_t {
    Static,       // a text label
    Edit,         // a text field
    Button,       // a push button
    CheckBox,
    RadioButton,
    GroupBox,     // a titled frame drawn behind the controls it surrounds
    ComboBox,     // a drop-down list, editable with the "dropdown" style
    ListBox,
    Picture,      // an icon or bitmap, drawn by the dialog's code
    Custom,       // a control the dialog's own factory or its registered window class makes
                  // (a blank widget otherwise)
};

// Control style flags.
enum ControlStyle : uint32_t {
    kStyleCenter = 1u << 0,      // text centred (labels, fields)
    kStyleRight = 1u << 1,       // text right-aligned
    kStylePassword = 1u << 2,    // field hides what is typed
    kStyleNumber = 1u << 3,      // field meant for digits
    kStyleMultiline = 1u << 4,   // field of several lines
    kStyleReadOnly = 1u << 5,
    kStyleDefault = 1u << 6,     // the button Enter presses
    kStyleDisabled = 1u << 7,
    kStyleHidden = 1u << 8,
    kStyleDropDown = 1u << 9,    // combo box whose field can be typed into
    kStyleAutoHScroll = 1u << 10,  // field scrolls sideways rather than stopping at its width
    kStyleNoWrap = 1u << 11,     // label kept on one line
    kStyleBorder = 1u << 12,     // sunken border around a label or picture
    kStyleAcceptFiles = 1u << 13,  // takes files dropped on it from a file manager
};

// Dialog style flags.
enum DialogStyle : uint32_t {
    kDialogNoCaption = 1u << 0,  // no title bar or frame: a pop-up panel
};

struct NamedFlag {
    std::string_view name;
    uint32_t flag;
};

// The words of the template files, for the generator and for messages.
inline constexpr std::pair<std::string_view, ControlKind> kControlKindNames[] = {
    {"static", ControlKind::Static},       {"edit", ControlKind::Edit},
    {"button", ControlKind::Button},       {"checkbox", ControlKind::CheckBox},
    {"radio", ControlKind::RadioButton},   {"group", ControlKind::GroupBox},
    {"combo", ControlKind::ComboBox},      {"list", ControlKind::ListBox},
    {"picture", ControlKind::Picture},     {"custom", ControlKind::Custom},
};
inline constexpr NamedFlag kControlStyleNames[] = {
    {"center", kStyleCenter},       {"right", kStyleRight},         {"password", kStylePassword},
    {"number", kStyleNumber},       {"multiline", kStyleMultiline}, {"readonly", kStyleReadOnly},
    {"default", kStyleDefault},     {"disabled", kStyleDisabled},   {"hidden", kStyleHidden},
    {"dropdown", kStyleDropDown},   {"autohscroll", kStyleAutoHScroll},
    {"nowrap", kStyleNoWrap},       {"border", kStyleBorder},       {"acceptfiles", kStyleAcceptFiles},
};
inline constexpr NamedFlag kDialogStyleNames[] = {
    {"nocaption", kDialogNoCaption},
};

// A rectangle in dialog units, from the dialog's top-left corner inside its frame.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct DialogControl {
    int id = kIdStatic;
    ControlKind kind = ControlKind::Static;
    uint32_t style = 0;  // ControlStyle flags
    DialogRect rect;
    std::string_view text;
    // A Custom control's window class ("custom:KNPageView" in a template file); empty for none.
    std::string_view className = {};
    // A combo or list box's first entries, in order (its "item" lines); empty for none.
    std::span<const std::string_view> items = {};
};

struct DialogTemplate {
    int id = 0;
    std::string_view caption;
    uint32_t style = 0;  // DialogStyle flags
    int width = 0;       // dialog units
    int height = 0;
    std::string_view fontFace;
    int fontPoints = 0;
    std::span<const DialogControl> controls;  // in tab order, back to front
    std::string_view name = {};  // the name a pane is made by; empty for a template without one
};

// Every template of the program, sorted by id. Defined by the generated source.
std::span<const DialogTemplate> DialogTemplates();

// The template of a dialog id; null when the program has none.
const DialogTemplate* FindDialogTemplate(int id);
// The template of that name; null for an empty name or when no template has it.
const DialogTemplate* FindDialogTemplate(std::string_view name);

// The first control of a template with that id; null when it has none. kIdStatic finds nothing.
const DialogControl* FindControl(const DialogTemplate& dialog, int id);

}  // namespace platform
