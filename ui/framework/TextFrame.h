// The text window: a child frame (CTextFrame) showing a block of text in an editable field of its
// pane (CTextPane, template 195), with a Save As button. The release notes and an attachment's
// View Text show their text here.
//
//   auto* frame = new CTextFrame;
//   frame->CreateFrame();                   // caption "Release Notes"
//   frame->Pane().SetText(notes);           // a memory file, emptied; the pane is also
//                                           // frame->FindPane(CTextPane::kTemplateId)
//   mainFrame.AddChildFrame(frame);
//   frame->ShowFrame();
//
// Texts. SetText decodes the bytes as stored texts are (UTF-8, else Windows-1252) and shows CR LF
// and a lone CR as line breaks; Save As writes the field's text, edits included, in UTF-8 with CR
// LF line ends. A file that exists is replaced only after the user agrees; a file that cannot be
// made is told as a file error and nothing is written.
//
// Edit commands. Undo, Cut, Copy, Paste, Delete and Select All work on the text field that has
// the focus; Print is never enabled here.
#pragma once

#include <cstdint>
#include <string>

#include "core/containers/FileStream.h"
#include "platform/qt/AppChildFrame.h"
#include "platform/qt/DialogPane.h"

class QPlainTextEdit;

namespace platform {
class CIconButton;
}

class CTextPane : public platform::CDialogPane {
public:
    static constexpr int kTemplateId = 195;
    static constexpr int kIdText = 1117;
    static constexpr int kIdSaveAs = 1118;

    CTextPane();
    ~CTextPane() override;

    // Shows the whole contents of file, which gives up its data (it is empty afterwards).
    void SetText(CMemoryFile& file);
    // The field's text as shown (lines broken by LF).
    std::string Text() const;
    // The Save As button: asks for a file and writes the text into it.
    void SaveAs();

    QPlainTextEdit* Edit() const;

protected:
    void OnInitialUpdate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CMemoryFile* source_ = nullptr;
    QSize lastSize_;
};

class CTextFrame : public platform::CAppChildFrame {
public:
    static constexpr int kHelpContext = 187;

    CTextFrame();
    ~CTextFrame() override;

    // Makes the pane, sized to the frame, and captions the frame "Release Notes".
    void CreateFrame();
    CTextPane& Pane() { return *pane_; }

    // The Edit menu's commands on the focused text field; Print never.
    bool OnCmdMsg(uint32_t id, platform::CCmdUI* update) override;

private:
    CTextPane* pane_;
};
