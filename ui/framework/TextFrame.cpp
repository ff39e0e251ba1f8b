/*
 * Shows a block of text in an editable field and saves it back to a file. CTextFrame creates the
 * pane, docks it and answers the edit commands; CTextPane moves the text between bytes and field.
 * Inside the field lines end in LF: SetText reduces CR LF and CR to it, and SaveAs expands it
 * again. Commands act on the text field that has the focus, which need not be the pane's own.
 * CreateFrame has to run before the pane is used, and where the field isn't found, SetText shows
 * nothing and Text answers an empty string.
 */
#include "ui/framework/TextFrame.h"

#include <filesystem>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QResizeEvent>

#include "platform/PromptService.h"
#include "platform/qt/IconButton.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Resources.h"

namespace {

// The command ids OnCmdMsg answers itself; other ids go on to the base frame.
constexpr uint32_t kEditUndo = 57643;
constexpr uint32_t kEditCut = 57635;
constexpr uint32_t kEditCopy = 57634;
constexpr uint32_t kEditPaste = 57637;
constexpr uint32_t kEditClear = 32785;
constexpr uint32_t kEditSelectAll = 32786;
constexpr uint32_t kFilePrint = 57607;

// The text field that has the focus, as one of the two kinds of edit; both null for none.
struct FocusedEdit {
    // At most one of the two is set, since Focused tries the line edit only when the plain text
    // cast has failed.
    QPlainTextEdit* plain = nullptr;
    QLineEdit* line = nullptr;

    bool Any() const { return plain != nullptr || line != nullptr; }
    // This and the two queries below go through line when plain is null, so they need Any() to be
    // true first; callers test it ahead of them in the same && chain.
    bool ReadOnly() const { return plain != nullptr ? plain->isReadOnly() : line->isReadOnly(); }
    bool HasSelection() const {
        return plain != nullptr ? plain->textCursor().hasSelection() : line->hasSelectedText();
    }
    bool CanUndo() const {
        return plain != nullptr ? plain->document()->isUndoAvailable() : line->isUndoAvailable();
    }
};

FocusedEdit Focused() {
    FocusedEdit edit;
    QWidget* focus = QApplication::focusWidget();
    // focusWidget is null when no widget of the application has the focus; the cast passes null
    // through, so the result then answers false to Any().
    edit.plain = qobject_cast<QPlainTextEdit*>(focus);
    if (edit.plain == nullptr) edit.line = qobject_cast<QLineEdit*>(focus);
    return edit;
}

bool ClipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Empty text counts as none, so that Paste isn't offered when it would insert nothing.
    return data != nullptr && data->hasText() && !data->text().isEmpty();
}

}  // namespace

// ---- CTextPane ------------------------------------------------------------------------------

CTextPane::CTextPane() : CDialogPane(kTemplateId) {
    // Set in the constructor because the factory must be known before Create builds the controls.
    // OnInitialUpdate finds the button by a cast to CIconButton, and without this class it would
    // get neither its icon nor its click handler.
    Builder().SetFactory(kIdSaveAs, [](const platform::DialogControl&, QWidget* parent) {
        return new platform::CIconButton(parent);
    });
}

CTextPane::~CTextPane() = default;

QPlainTextEdit* CTextPane::Edit() const { return GetDlgItem<QPlainTextEdit>(kIdText); }

void CTextPane::OnInitialUpdate() {
    // The starting size from which resizeEvent measures later changes.
    lastSize_ = size();
    if (auto* save = dynamic_cast<platform::CIconButton*>(GetDlgItem(kIdSaveAs))) {
        save->SetIcon(platform::Resources::Icon(platform::Resources::kSaveIcon));
        connect(save, &QAbstractButton::clicked, this, [this] { SaveAs(); });
    }
    if (QPlainTextEdit* edit = Edit()) {
        edit->setReadOnly(false);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
}

void CTextPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QPlainTextEdit* edit = Edit();
    // A default QSize is (-1, -1) and not valid, so an event that comes before any size was
    // recorded only records one. After that the field takes the pane's change: from 400x300 to
    // 450x280 it grows 50 wider and 20 lower in height.
    if (edit != nullptr && lastSize_.isValid()) {
        const QSize change = event->size() - lastSize_;
        edit->resize(edit->size() + change);
    }
    lastSize_ = event->size();
}

void CTextPane::SetText(CMemoryFile& file) {
    source_ = &file;
    // The bytes are moved out of the file and must stay alive through the conversion below, which
    // reads them through a view.
    const std::vector<unsigned char> bytes = file.TakeData();
    QString text = platform::ToQString(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // CR LF has to go first. With the lone CR replaced first, each CR LF would become two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));
    if (QPlainTextEdit* edit = Edit()) edit->setPlainText(text);
}

std::string CTextPane::Text() const {
    QPlainTextEdit* edit = Edit();
    return edit != nullptr ? platform::FromQString(edit->toPlainText()) : std::string();
}

void CTextPane::SaveAs() {
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Save;
    dialog.title = "Save release notes as:";
    dialog.defaultExtension = ".TXT";
    dialog.filters = {{"Text Files (*.txt)", "*.TXT"}};
    dialog.suggestedName = "Untitled";
    // Asked below, through the prompt service, so that every run asks the same way.
    dialog.warnOverwrite = false;
    // An empty path means no file was chosen, and nothing is written.
    const std::string path = platform::ChooseFile(dialog);
    if (path.empty()) return;
    // With an error code, exists answers false on failure instead of throwing, so a path that
    // can't be examined goes on without the question and any trouble shows when the file is
    // opened.
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored) &&
        platform::Ask(path + " already exists.\nDo you want to replace it?", "Save As",
                      platform::PromptIcon::Warning, platform::PromptButtons::YesNo,
                      platform::PromptAnswer::No) != platform::PromptAnswer::Yes) {
        return;
    }
    std::string text = Text();
    std::string out;
    // Room for one line break per 16 bytes; a text with more of them just makes the string grow.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // Works byte by byte, which is sound in UTF-8 because no multi-byte character contains the
        // LF byte. The 3 bytes of "a", LF, "b" become 4.
        if (c == '\n') out += '\r';
        out += c;
    }
    try {
        CDiskFile file(path, CDiskFile::kCreate);
        if (!out.empty()) file.Write(out.data(), out.size());
        // Flushed inside the try, so that a CFileException raised here reaches the user as one
        // from opening or writing does.
        file.Flush();
    } catch (const CFileException& failure) {
        platform::Alert(failure.what(), "Korrin Web", platform::PromptIcon::Warning);
    }
}

// ---- CTextFrame -----------------------------------------------------------------------------

CTextFrame::CTextFrame() : pane_(new CTextPane) {}

CTextFrame::~CTextFrame() = default;

void CTextFrame::CreateFrame() {
    pane_->Create(this);
    setWidget(pane_);
    AttachPane(pane_);
    SetHelpContext(kHelpContext);
    setWindowTitle(QStringLiteral("Release Notes"));
    // Takes the larger of each side, so the frame grows to the pane but never shrinks: 300x400
    // with a pane of 500x200 gives 500x400.
    resize(size().expandedTo(pane_->PaneSize()));
}

// Called in two ways: with update set it only enables or disables the menu item, with null it
// carries the command out. True means the command was dealt with here, even when no text field has
// the focus and nothing happened.
bool CTextFrame::OnCmdMsg(uint32_t id, platform::CCmdUI* update) {
    const FocusedEdit edit = Focused();
    switch (id) {
        case kFilePrint:
            // Claimed without doing anything, so the base frame never gets to answer for Print.
            if (update != nullptr) update->Enable(false);
            return true;
        case kEditUndo:
            if (update != nullptr) {
                update->Enable(edit.Any() && !edit.ReadOnly() && edit.CanUndo());
            } else if (edit.Any()) {
                edit.plain != nullptr ? edit.plain->undo() : edit.line->undo();
            }
            return true;
        case kEditCut:
        case kEditCopy:
        case kEditClear:
            if (update != nullptr) {
                update->Enable(edit.Any() && edit.HasSelection());
            } else if (edit.Any()) {
                if (id == kEditCopy) {
                    edit.plain != nullptr ? edit.plain->copy() : edit.line->copy();
                } else if (id == kEditCut) {
                    edit.plain != nullptr ? edit.plain->cut() : edit.line->cut();
                } else if (edit.plain != nullptr) {
                    // textCursor() returns a copy, but removing through it edits the document
                    // itself; without a selection nothing is removed.
                    edit.plain->textCursor().removeSelectedText();
                } else {
                    edit.line->del();
                }
            }
            return true;
        case kEditPaste:
            if (update != nullptr) {
                update->Enable(edit.Any() && !edit.ReadOnly() && ClipboardHasText());
            } else if (edit.Any()) {
                edit.plain != nullptr ? edit.plain->paste() : edit.line->paste();
            }
            return true;
        case kEditSelectAll:
            if (update != nullptr) {
                update->Enable(edit.Any());
            } else if (edit.plain != nullptr) {
                edit.plain->selectAll();
                // Selecting all leaves the cursor at the end of the text, so a long text scrolls
                // there.
                edit.plain->ensureCursorVisible();
            } else if (edit.line != nullptr) {
                edit.line->selectAll();
            }
            return true;
        default:
            return platform::CAppChildFrame::OnCmdMsg(id, update);
    }
}
