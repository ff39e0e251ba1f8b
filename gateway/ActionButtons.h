// The image buttons of the list and defect pages, and the kinds of defect event with their
// pages and snippets.
//
//   std::string html = FormatButton(kDefectEventButtons[2], mask, request.htmlDirectory);
//   const DefectEventKind* kind = FindDefectEventKind(3);   // the fix: its snippet and pages
//
// A button is offered as an image input, which posts "<input name>.x", when its bit is set in the
// page's mask, and shown as a plain (disabled) image otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct ActionButton {
    uint16_t bit;
    const char* enabledImage;
    const char* disabledImage;
    const char* inputName;
    const char* placeholder;
    int width;
    int height;
};

// The button as HTML: "<INPUT TYPE=image ... NAME=...>" when its bit is in mask, else "<IMG ...>".
std::string FormatButton(const ActionButton& button, uint16_t mask, const std::string& htmlDirectory);

// The five buttons of every list page, in the order the list actions look for them; the bits are
// those of the server's list button mask.
inline constexpr std::array<ActionButton, 5> kListButtonTable{{
    {0x01, "btn_view_e.gif", "btn_view_d.gif", "listaction_view", "%VEWB%", 70, 22},
    {0x02, "btn_add_e.gif", "btn_add_d.gif", "listaction_add", "%ADDB%", 70, 22},
    {0x04, "btn_edit_e.gif", "btn_edit_d.gif", "listaction_edit", "%EDTB%", 70, 22},
    {0x08, "btn_delete_e.gif", "btn_delete_d.gif", "listaction_delete", "%DELB%", 70, 22},
    {0x20, "btn_duplicate_e.gif", "btn_duplicate_d.gif", "listaction_duplicate", "%DUPR%", 84, 18},
}};

// The buttons of one list only, on bits of the same mask: users to customers on the user list,
// customers to users on the customer list, running the checked reports on the report list.
inline constexpr ActionButton kMakeCustomerButton{0x40, "btn_makecustomer_e.gif", "btn_makecustomer_d.gif",
                                                  "listaction_makecustomer", "%MAKC%", 84, 18};
inline constexpr ActionButton kMakeUserButton{0x80, "btn_makeuser_e.gif", "btn_makeuser_d.gif",
                                              "listaction_makeuser", "%MAKU%", 84, 18};
inline constexpr ActionButton kRunReportButton{0x10, "btn_runreport_e.gif", "btn_runreport_d.gif",
                                               "listaction_runreport", "%RUNR%", 84, 22};

// The defect list's tools; the bits are those of the server's defect tool mask.
inline constexpr std::array<ActionButton, 4> kDefectToolTable{{
    {0x01, "btn_merge_e.gif", "btn_merge_d.gif", "listaction_merge", "%MRGB%", 84, 18},
    {0x02, "btn_find_e.gif", "btn_find_d.gif", "listaction_find", "%FNDB%", 84, 18},
    {0x04, "btn_number_e.gif", "btn_number_d.gif", "listaction_number", "%NUMB%", 84, 18},
    {0x08, "btn_renumber_e.gif", "btn_renumber_d.gif", "listaction_renumber", "%RNMB%", 84, 18},
}};

// The eight event buttons, at the positions of kDefectEventTable; the bits are those of the
// server's event button mask.
inline constexpr std::array<ActionButton, 8> kDefectEventButtons{{
    {0x01, "btn_assign_e.gif", "btn_assign_d.gif", "listaction_assign", "%ASBT%", 84, 18},
    {0x02, "btn_estimate_e.gif", "btn_estimate_d.gif", "listaction_estimate", "%ESBT%", 84, 18},
    {0x04, "btn_fix_e.gif", "btn_fix_d.gif", "listaction_fix", "%FXBT%", 84, 18},
    {0x08, "btn_verify_e.gif", "btn_verify_d.gif", "listaction_verify", "%VFBT%", 84, 18},
    {0x10, "btn_close_e.gif", "btn_close_d.gif", "listaction_close", "%CLBT%", 84, 18},
    {0x20, "btn_reopen_e.gif", "btn_reopen_d.gif", "listaction_reopen", "%ROBT%", 84, 18},
    {0x40, "btn_release_e.gif", "btn_release_d.gif", "listaction_release", "%REBT%", 84, 18},
    {0x80, "btn_comment_e.gif", "btn_comment_d.gif", "listaction_comment", "%COBT%", 84, 18},
}};

// One kind of defect event: its type code, the snippet that shows it on the history tab, the
// caption of the button that deletes it, and the page that enters or edits it.
struct DefectEventKind {
    const char* name;
    uint16_t code;
    const char* viewSnippet;
    const char* deleteCaption;
    const char* editPage;
};

inline constexpr std::array<DefectEventKind, 8> kDefectEventTable{{
    {"Assign", 2, "defectassignview.snip", "Delete Assignment", "knweb_editdefectassign.htm"},
    {"Estimate", 7, "defectestimateview.snip", "Delete Estimate", "knweb_editdefectestimate.htm"},
    {"Fix", 3, "defectfixview.snip", "Delete Fix", "knweb_editdefectfix.htm"},
    {"Verify", 4, "defectverifyview.snip", "Delete Verify", "knweb_editdefectverify.htm"},
    {"Close", 5, "defectcloseview.snip", "Delete Close", "knweb_editdefectclose.htm"},
    {"Reopen", 6, "defectreopenview.snip", "Delete Re-open", "knweb_editdefectreopen.htm"},
    {"Release", 9, "defectreleaseview.snip", "Delete Notes", "knweb_editdefectrelease.htm"},
    {"Comment", 8, "defectcommentview.snip", "Delete Comment", "knweb_editdefectcomment.htm"},
}};

// The kind of an event type code, or null when no kind has it.
const DefectEventKind* FindDefectEventKind(uint16_t code);

// The kind whose event button's input name is name (ASCII case ignored), or null.
const DefectEventKind* FindDefectEventKindByButton(std::string_view name);
