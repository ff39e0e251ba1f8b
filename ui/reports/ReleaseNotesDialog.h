// The Create Release Notes command of the desktop: its dialog (CReleaseNotesDialog, "Create
// Release Notes", template 194), the command itself (CreateReleaseNotes) and the text window
// that previews the notes (ShowReleaseNotesWindow).
//
//   CreateReleaseNotes(document, options);   // options: the program's one block, kept between runs
//
// The command runs the dialog on the options. "Create and Save" asks for a file ("Save release
// notes as:", "Untitled", Text Files) and writes the notes into it (WriteReleaseNotes); Preview
// writes them into memory and shows them in a text window titled "Release Notes"; Cancel does
// nothing. The options keep what the dialog ended with on Create and Save and on Preview, and are
// left alone on Cancel. A headless run cancels the dialog and the file dialog: nothing is written.
// A file that cannot be made is told through the prompt service, and nothing is written.
//
// The dialog. The filter choice (1113) holds "Not Filtered" and then every filter not marked
// deleted except another user's private one; the product choice (1114) holds "All Products" and
// then the project's 'prod' items; each entry carries its record id (0 for the first). "Only
// include defects selected in defect list" (1115) is enabled, and shows the option, only while
// the defect list window is open with a selection; otherwise it is disabled and clear, and reads
// back clear. The three texts keep at most 31 bytes each.
#pragma once

#include <cstdint>

#include "core/containers/FileStream.h"
#include "platform/qt/Dialog.h"
#include "reports/release/ReleaseNotes.h"

class CDBDoc;
class CTextFrame;

class CReleaseNotesDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 194;
    static constexpr int kIdFromVersion = 1109;
    static constexpr int kIdThroughVersion = 1110;
    static constexpr int kIdBlankLine = 1111;
    static constexpr int kIdNotePrefix = 1112;
    static constexpr int kIdFilter = 1113;
    static constexpr int kIdProduct = 1114;
    static constexpr int kIdSelectedOnly = 1115;
    static constexpr int kIdNewestFirst = 1116;
    // Ends the dialog with this result.
    static constexpr int kIdPreview = 3;
    static constexpr int kHelpContext = 187;

    // The dialog shows options and writes them back when it ends with OK or Preview.
    CReleaseNotesDialog(CDBDoc& document, ReleaseNotesOptions& options, QWidget* parent = nullptr);

    // Whether the defect list window had a selection when the dialog opened.
    bool HasSelection() const { return hasSelection_; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override;
    // Help (context 187) shows nothing on this system.
    void OnHelpRequest(QWidget*, int) override {}
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void FillFilters();
    void FillProducts();
    // Reads the controls into the options; false when a field refused.
    bool Save();

    CDBDoc& document_;
    ReleaseNotesOptions& options_;
    // The controls' values between the exchange and the options.
    ReleaseNotesOptions edited_;
    bool hasSelection_ = false;
};

// Runs the whole command on document (see the top of this file).
void CreateReleaseNotes(CDBDoc& document, ReleaseNotesOptions& options);

// Shows notes (which gives up its bytes) in a new text window captioned "Release Notes" in the
// main client area: at least 400 × 200, its width brought between 620 and the client's width and
// its height between 430 and the client's height, at the client's top left corner, shown and
// focused. The window deletes itself when closed.
CTextFrame* ShowReleaseNotesWindow(CDBDoc& document, CMemoryFile& notes);
