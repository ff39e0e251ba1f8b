/*
 * Runs the release notes command: a dialog edits a copy of the options, then the notes are written
 * to a chosen file or into memory for a preview window. The caller's options change only when Save
 * has read the controls without a refusal. The file is asked for after that, so cancelling the
 * file prompt still keeps the new options. The defect list's selection is looked at when the
 * dialog opens and fetched again once it has closed.
 */
#include "ui/reports/ReleaseNotesDialog.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>

#include "core/services/IListWindows.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "platform/PromptService.h"
#include "platform/qt/MainClient.h"
#include "platform/qt/QtText.h"
#include "records/defects/ListItem.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "ui/framework/TextFrame.h"

namespace {

constexpr uint32_t kProductList = FourCharCode("prod");

// The defect list window's selection, in list order; empty when the window is closed.
std::vector<CRecord*> SelectedDefects(CDBDoc& document) {
    IRecordListFrame* list = document.GetListFrame(ListWindowKind::kDefects);
    return list != nullptr ? list->GetSelectedRecords() : std::vector<CRecord*>();
}

// A null record makes the list's first entry, with firstText and id 0. With a record, firstText is
// not used and may be null.
void AddEntry(QComboBox& box, CRecord* record, const char* firstText) {
    if (record == nullptr) {
        box.addItem(QString::fromUtf8(firstText), QVariant::fromValue<uint32_t>(0));
        return;
    }
    std::string name;
    record->GetName(name);
    box.addItem(platform::ToQString(name), QVariant::fromValue<uint32_t>(record->Id()));
}

void SelectId(QComboBox* box, int32_t id) {
    if (box == nullptr) return;
    // The id is cast to the unsigned type the entries carry. findData gives -1 for an id that is
    // not listed, which leaves the box without a choice. If the options name filter 12 and it has
    // since been deleted, the box shows nothing, SelectedId reads 0, and saving stores 0, the id
    // of "Not Filtered".
    const int index = box->findData(QVariant::fromValue<uint32_t>(static_cast<uint32_t>(id)));
    box->setCurrentIndex(index);
}

int32_t SelectedId(const QComboBox* box) {
    if (box == nullptr || box->currentIndex() < 0) return 0;
    return static_cast<int32_t>(box->currentData().value<uint32_t>());
}

}  // namespace

// edited_ starts as a copy while options_ refers to the caller's block, which must outlive the
// dialog.
CReleaseNotesDialog::CReleaseNotesDialog(CDBDoc& document, ReleaseNotesOptions& options,
                                         QWidget* parent)
    : platform::CDialog(kTemplateId, parent), document_(document), options_(options),
      edited_(options) {}

bool CReleaseNotesDialog::OnInitDialog() {
    hasSelection_ = !SelectedDefects(document_).empty();
    // Clears only the working copy; the caller's options stay as they are until Save.
    if (!hasSelection_) edited_.selectedOnly = 0;
    // Both lists are filled ahead of the base call because SelectId can only pick an id that is
    // already in its box.
    FillFilters();
    FillProducts();
    const bool result = platform::CDialog::OnInitDialog();
    if (QWidget* selected = GetDlgItem(kIdSelectedOnly)) selected->setEnabled(hasSelection_);
    return result;
}

void CReleaseNotesDialog::FillFilters() {
    auto* box = GetDlgItem<QComboBox>(kIdFilter);
    if (box == nullptr) return;
    box->clear();
    AddEntry(*box, nullptr, "Not Filtered");
    const uint32_t userId = document_.GetCurrentUserId();
    CFilterTable& filters = document_.Filters();
    // Record positions run from 1, so Count() is itself the last valid one.
    for (uint32_t i = 1; i <= filters.Count(); ++i) {
        auto* filter = dynamic_cast<CFilterRecord*>(filters.RecordAt(i));
        if (filter == nullptr || filter->IsDeleted()) continue;
        // Another user's private filter is theirs alone.
        if (filter->GetSharing() == CSharedRecord::kSharingPrivate &&
            filter->GetOwnerId() != userId) {
            continue;
        }
        AddEntry(*box, filter, nullptr);
    }
}

void CReleaseNotesDialog::FillProducts() {
    auto* box = GetDlgItem<QComboBox>(kIdProduct);
    if (box == nullptr) return;
    box->clear();
    AddEntry(*box, nullptr, "All Products");
    CListItemTable* products = document_.GetPickList(kProductList);
    // A project without this pick list gives a null table; the loop then does not run and "All
    // Products" stays the only entry.
    for (uint32_t i = 1; products != nullptr && i <= products->Count(); ++i) {
        CRecord* product = products->RecordAt(i);
        if (product == nullptr || product->IsDeleted()) continue;
        AddEntry(*box, product, nullptr);
    }
}

void CReleaseNotesDialog::DoDataExchange(platform::DataExchange& dx) {
    // The check boxes are exchanged as 32-bit values while the options hold single bytes, so
    // locals carry them and are copied back only when saving.
    int32_t selectedOnly = edited_.selectedOnly;
    int32_t newestFirst = edited_.newestFirst;
    int32_t blankLine = edited_.blankLine;
    dx.Text(kIdFromVersion, edited_.fromVersion, ReleaseNotesOptions::kTextLimit);
    dx.Text(kIdThroughVersion, edited_.throughVersion, ReleaseNotesOptions::kTextLimit);
    dx.Check(kIdSelectedOnly, selectedOnly);
    dx.Check(kIdNewestFirst, newestFirst);
    dx.Check(kIdBlankLine, blankLine);
    dx.Text(kIdNotePrefix, edited_.notePrefix, ReleaseNotesOptions::kTextLimit);
    // The exchange handles the texts and check boxes; the two choice boxes are read or set by
    // hand, depending on the direction.
    if (dx.IsSaving()) {
        edited_.selectedOnly = static_cast<uint8_t>(selectedOnly);
        edited_.newestFirst = static_cast<uint8_t>(newestFirst);
        edited_.blankLine = static_cast<uint8_t>(blankLine);
        edited_.filterId = SelectedId(GetDlgItem<QComboBox>(kIdFilter));
        edited_.productId = SelectedId(GetDlgItem<QComboBox>(kIdProduct));
    } else {
        SelectId(GetDlgItem<QComboBox>(kIdFilter), edited_.filterId);
        SelectId(GetDlgItem<QComboBox>(kIdProduct), edited_.productId);
    }
}

// When a field refuses its input this returns false before options_ is touched, and the dialog
// stays open because both callers end it only on true.
bool CReleaseNotesDialog::Save() {
    if (!UpdateData(true)) return false;
    // UpdateData has just overwritten the copy from the check box, so the rule applied at opening
    // is applied again.
    if (!hasSelection_) edited_.selectedOnly = 0;
    options_ = edited_;
    return true;
}

void CReleaseNotesDialog::OnCommand(int id) {
    // Ending with its own result lets the command tell Preview from OK after the same save.
    if (id == kIdPreview && Save()) EndDialog(kIdPreview);
}

void CReleaseNotesDialog::OnOK() {
    if (Save()) EndDialog(platform::kIdOk);
}

// ---- The command ----------------------------------------------------------------------------

namespace {

// The file the notes go into, or an empty text when the user cancels.
std::string ChooseNotesFile() {
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Save;
    dialog.title = "Save release notes as:";
    dialog.defaultExtension = ".TXT";
    dialog.filters = {{"Text Files (*.txt)", "*.TXT"}};
    dialog.suggestedName = "Untitled";
    // Asked below, through the prompt service, as the text window's Save As asks.
    dialog.warnOverwrite = false;
    const std::string path = platform::ChooseFile(dialog);
    if (path.empty()) return path;
    std::error_code ignored;
    // The overload with an error code does not throw; if the test itself fails, the file counts as
    // absent and no question is asked. Any answer but Yes returns an empty text, which the caller
    // treats like a cancel.
    if (std::filesystem::exists(path, ignored) &&
        platform::Ask(path + " already exists.\nDo you want to replace it?", "Save As",
                      platform::PromptIcon::Warning, platform::PromptButtons::YesNo,
                      platform::PromptAnswer::No) != platform::PromptAnswer::Yes) {
        return std::string();
    }
    return path;
}

}  // namespace

void CreateReleaseNotes(CDBDoc& document, ReleaseNotesOptions& options) {
    const uint32_t userId = document.GetCurrentUserId();
    CReleaseNotesDialog dialog(document, options);
    const int result = dialog.DoModal();
    if (result != platform::kIdOk && result != CReleaseNotesDialog::kIdPreview) return;

    // The dialog has already written the options through its reference, so they are current here.
    // When the option is off, a null pointer is passed instead of an empty list, which keeps "no
    // selection asked for" distinct from "nothing selected".
    const std::vector<CRecord*> selection =
        options.selectedOnly != 0 ? SelectedDefects(document) : std::vector<CRecord*>();
    const std::vector<CRecord*>* selected = options.selectedOnly != 0 ? &selection : nullptr;
    if (result == platform::kIdOk) {
        const std::string path = ChooseNotesFile();
        if (path.empty()) return;
        try {
            // A CFileException from creating, writing or flushing the file ends in the alert
            // below. The command returns after either outcome and does not go on to the preview.
            CDiskFile file(path, CDiskFile::kCreate);
            WriteReleaseNotes(document, options, file, userId, selected);
            file.Flush();
        } catch (const CFileException& failure) {
            platform::Alert(failure.what(), "Korrin Web", platform::PromptIcon::Warning);
        }
        return;
    }
    CMemoryFile notes;
    WriteReleaseNotes(document, options, notes, userId, selected);
    ShowReleaseNotesWindow(document, notes);
}

CTextFrame* ShowReleaseNotesWindow(CDBDoc&, CMemoryFile& notes) {
    constexpr int kWidth = 620;
    constexpr int kHeight = 430;
    auto* frame = new CTextFrame;
    // Closing deletes the frame, so the returned pointer is good only while the window is open.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* client = platform::MainClient();
    if (auto* area = qobject_cast<QMdiArea*>(client)) area->addSubWindow(frame);
    frame->CreateFrame();
    frame->Pane().SetText(notes);
    frame->SetSizeLimits(QSize(400, 200), QSize(-1, -1));
    const QSize clientSize = client != nullptr ? client->size() : QSize(kWidth, kHeight);
    // Taking the smaller and larger of the two widths keeps the bounds in order, as std::clamp
    // requires, even for a narrow client. With a client 1000 wide the bounds are 620 and 1000: a
    // frame of 300 becomes 620 and one of 1200 becomes 1000. With a client 500 wide they are 500
    // and 620. Without a client both are 620.
    const int width = std::clamp(frame->width(), std::min(kWidth, clientSize.width()),
                                 std::max(kWidth, clientSize.width()));
    // The same rule with 430: a client 400 high gives bounds of 400 and 430.
    const int height = std::clamp(frame->height(), std::min(kHeight, clientSize.height()),
                                  std::max(kHeight, clientSize.height()));
    frame->SetFrameSize(width, height);
    frame->move(0, 0);
    frame->ShowFrame();
    frame->setFocus();
    return frame;
}
