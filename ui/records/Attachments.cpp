/*
 * Lists the attachments of the host's current report entry and runs the attach, remove, extract,
 * open and view commands on the selected one. Table rows hold bare CAttachment pointers; the
 * objects belong to the entry and, once removed, to the host's removed list, so ShowEntry must
 * refill the rows when the entry changes. Buttons, double-clicks and menu commands end in the same
 * panel methods, which find their target through the selection. Extracting and viewing pick the
 * source of the contents by the storage value and share WriteRecordContents for those kept in
 * records, which needs the document given to Setup.
 */
#include "ui/records/Attachments.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryFile>

#include "core/FileCopy.h"
#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/PromptService.h"
#include "platform/ShellOpen.h"
#include "platform/qt/QtText.h"
#include "records/defects/Attachment.h"
#include "records/defects/ReportedByEntry.h"
#include "ui/records/AttachmentViewers.h"

namespace {

struct Column {
    const char* heading;
    int width;
};
// The order is tied to the case numbers in CellText: a column moved here without its case there
// shows another column's values.
constexpr Column kColumns[] = {
    {"File Name", 124}, {"Last Modified", 70}, {"Creator", 44}, {"Type", 44}, {"Size", 60},
};

constexpr char kMissingInFolder[] = "Could not find the attachment in the attachments folder.";
constexpr char kDiskError[] = "Could not extract the attachment. A disk-related error occured.";
constexpr char kCannotCreate[] = "Could not create the attachment file. Is disk write protected?";

// Unpacks a code into four characters, highest byte first: the shifts are 24, 16, 8 and 0, so
// 0x54455854 gives "TEXT". The bytes are copied unchecked, so a zero code gives four NUL
// characters, not an empty string.
std::string CodeText(uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

// The name with any folder part, of either kind of separator, left off.
std::string WithoutFolder(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    // A name that ends in a separator gives an empty string, since nothing follows the last one.
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The last four characters of name, lower-cased (ASCII).
std::string Suffix(const std::string& name) {
    // A name shorter than four characters gives an empty suffix, which matches neither type in
    // CanView. "SHOT.BMP" gives ".bmp", while "a.jpeg" gives "jpeg" without its dot.
    std::string suffix = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
    for (char& c : suffix) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return suffix;
}

const std::vector<platform::FileFilter> kAllFiles = {{"All Files (*.*)", "*.*"}};

}  // namespace

// The limits are decimal but the shifts divide by 1024 and 1048576, so the number drops at each
// change of unit: 100000 >> 10 shows as "97K", 9999999 as "9765K" and 10000000 >> 20 as "9MB".
std::string FormatAttachmentSize(uint32_t size) {
    if (size < 100000) return std::to_string(size);
    if (size < 10000000) return std::to_string(size >> 10) + "K";
    return std::to_string(size >> 20) + "MB";
}

// ---- The list ------------------------------------------------------------------------------------

CFileAttachmentTable::CFileAttachmentTable(QWidget* parent) : CFittedTextTable(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void CFileAttachmentTable::Setup(CDBDoc* document) {
    document_ = document;
    for (const Column& column : kColumns) {
        // The current column count is the insert position, so each heading lands after the one
        // before it. A second Setup would append the five columns again.
        InsertColumn(GetColumnCount(), column.heading, column.width);
    }
}

int CFileAttachmentTable::AddAttachment(CAttachment* attachment) {
    // The row keeps the pointer as its item data and takes no ownership. Its own text stays empty
    // because CellText works out what each cell shows.
    return InsertItem(GetItemCount(), "", reinterpret_cast<uintptr_t>(attachment));
}

CAttachment* CFileAttachmentTable::GetAttachment(int row) const {
    // Callers may pass -1 for "no selection"; the range check turns that into null, so they need
    // no test of their own.
    if (row < 0 || row >= GetItemCount()) return nullptr;
    return reinterpret_cast<CAttachment*>(GetItemData(row));
}

std::string CFileAttachmentTable::CellText(int row, int column) const {
    const CAttachment* attachment = GetAttachment(row);
    if (attachment == nullptr) return {};
    std::string text;
    switch (column) {
        case 0: return attachment->GetName();
        case 1:
            // An unset date leaves the cell blank instead of being formatted as if it were a real
            // day.
            if (attachment->GetModifiedDate() != kDateNotSet) {
                FormatDate(attachment->GetModifiedDate(), false, text);
            }
            return text;
        case 2: return CodeText(attachment->GetCreator());
        case 3: return CodeText(attachment->GetFileType());
        case 4: return FormatAttachmentSize(attachment->GetSize());
        default: return text;
    }
}

// ---- The panel -----------------------------------------------------------------------------------

CAttachmentPanel::CAttachmentPanel(IAttachmentHost& host, QWidget* parent)
    : QWidget(parent), host_(host) {
    platform::TemplateBuilder builder(*platform::FindDialogTemplate(kTemplateId));
    // The factory has to be registered before Build, which is what creates the controls. It also
    // sets list_, which the connections and UpdateButtons below dereference.
    builder.SetFactory(CFileAttachmentTable::kControlId,
                       [this](const platform::DialogControl&, QWidget* parent) {
                           list_ = new CFileAttachmentTable(parent);
                           return list_;
                       });
    controls_ = builder.Build(*this);
    auto connectButton = [this](int id, auto action) {
        // A button that the template lacks is skipped, so its command simply has no button.
        if (auto* button = controls_.Find<QPushButton>(id)) {
            QObject::connect(button, &QPushButton::clicked, this, action);
        }
    };
    connectButton(kIdAttach, [this] { Attach(); });
    connectButton(kIdRemove, [this] { RemoveSelectedAttachment(); });
    connectButton(kIdExtract, [this] { ExtractAttachment(nullptr, nullptr); });
    connectButton(kIdOpen, [this] { OpenAttachment(); });
    QObject::connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    QObject::connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OpenAttachment(); });
    // Nothing is selected yet, so this turns Remove, Extract and Open off. With a null selection
    // the host's IsViewOnly is not called, which matters if the host is still being constructed.
    UpdateButtons();
}

CAttachmentPanel::~CAttachmentPanel() = default;

void CAttachmentPanel::Setup(CDBDoc* document) {
    document_ = document;
    list_->Setup(document);
}

void CAttachmentPanel::ShowEntry() {
    list_->DeleteAllItems();
    if (CReportedByEntry* entry = host_.CurrentAttachmentEntry()) {
        // Attachments of an entry are numbered from 1, hence the start at 1 and the inclusive end;
        // rows of the table count from 0.
        for (uint32_t n = 1; n <= entry->GetAttachmentCount(); ++n) {
            list_->AddAttachment(entry->GetAttachment(n));
        }
    }
    UpdateButtons();
}

CAttachment* CAttachmentPanel::SelectedAttachment() const {
    // GetFirstSelected counts from 1, so one is taken off to get a row. Without a selection the
    // row falls below 0 and GetAttachment answers null.
    return list_->GetAttachment(list_->GetFirstSelected() - 1);
}

void CAttachmentPanel::UpdateButtons() {
    const CAttachment* selected = SelectedAttachment();
    // Extract and Open need contents in the project. An attachment just added is not stored yet,
    // so only Remove can be enabled for it.
    const bool stored = selected != nullptr && selected->GetStorage() != CAttachment::kNotStored;
    auto enable = [this](int id, bool on) {
        if (QWidget* control = controls_.Find(id)) control->setEnabled(on);
    };
    enable(kIdRemove, selected != nullptr && !host_.IsViewOnly());
    enable(kIdExtract, stored);
    enable(kIdOpen, stored);
}

void CAttachmentPanel::Attach() {
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Open;
    dialog.title = "Attach File";
    dialog.filters = kAllFiles;
    const std::string path = platform::ChooseFile(dialog);
    // An empty path means that no file was chosen, and then nothing changes.
    if (!path.empty()) AddAttachmentFromFile(path);
}

bool CAttachmentPanel::AddAttachmentFromFile(const std::string& path) {
    CReportedByEntry* entry = host_.CurrentAttachmentEntry();
    if (entry == nullptr) return false;
    auto attachment = std::make_unique<CAttachment>(path);
    attachment->SetStorage(CAttachment::kNotStored);
    // The bare pointer is taken before the move, because attachment is null afterwards. Entry and
    // row then refer to the same object, with the entry as its owner.
    CAttachment* added = attachment.get();
    entry->AddAttachment(std::move(attachment));
    list_->AddAttachment(added);
    list_->viewport()->update();
    host_.SetModified();
    UpdateButtons();
    return true;
}

void CAttachmentPanel::RemoveSelectedAttachment() {
    CReportedByEntry* entry = host_.CurrentAttachmentEntry();
    const int row = list_->GetFirstSelected() - 1;
    if (entry == nullptr || row < 0) return;
    // Ownership comes back from the entry here. The object must stay alive at least until
    // DeleteItem has dropped the row that still points to it.
    std::unique_ptr<CAttachment> removed = entry->RemoveAttachment(list_->GetAttachment(row));
    if (removed != nullptr) {
        auto& list = host_.RemovedAttachments();
        // Inserted at the front to keep the latest removal first, as IAttachmentHost asks.
        list.insert(list.begin(), std::move(removed));
    }
    list_->DeleteItem(row);
    list_->clearSelection();
    // The selection passes to the attachment that moved up into the freed row. With three rows,
    // removing row 1 selects the former row 2; removing row 2 leaves a count of 2, so nothing is
    // selected.
    if (row < list_->GetItemCount()) {
        list_->SelectItem(row);
        list_->setCurrentItem(list_->topLevelItem(row));
        list_->scrollToItem(list_->topLevelItem(row));
    }
    list_->viewport()->update();
    UpdateButtons();
    host_.SetModified();
}

bool CAttachmentPanel::WriteRecordContents(const CAttachment& attachment,
                                           const std::string& target) {
    // Here the storage value is used as a record id, so callers must first have dealt with
    // attachments that are not stored or lie in the folder. The record is read whole into memory
    // before target is written, so a failed read leaves target untouched.
    CRecordStore* store = document_ != nullptr ? document_->GetRecordStore() : nullptr;
    std::vector<uint8_t> contents;
    if (store == nullptr ||
        store->ReadRecord(kAttachmentTable, attachment.GetStorage(), contents) != dbNoError) {
        AlertBox(kDiskError);
        return false;
    }
    if (attachment.WriteContents(target, contents.data(), contents.size()) != 0) {
        AlertBox(kCannotCreate);
        return false;
    }
    return true;
}

bool CAttachmentPanel::ExtractAttachment(const char* title, std::string* outPath) {
    // Cleared before the first early return, so after a failure the caller finds an empty path,
    // not an old one.
    if (outPath != nullptr) outPath->clear();
    const CAttachment* attachment = SelectedAttachment();
    if (attachment == nullptr || attachment->GetStorage() == CAttachment::kNotStored) return false;

    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Save;
    dialog.title = title != nullptr ? title : "Save extracted file as:";
    dialog.filters = kAllFiles;
    // The stored name may carry a folder; only its last part is suggested, so "C:\docs\a.txt"
    // becomes "a.txt".
    dialog.suggestedName = WithoutFolder(attachment->GetName());
    dialog.warnOverwrite = true;
    const std::string path = platform::ChooseFile(dialog);
    if (path.empty()) return false;

    // Held in a variable until the method returns, so the status object lives through the copying
    // and any message shown below.
    const std::unique_ptr<IStatusWindow> status = ShowStatusWindow("Saving file...");
    if (attachment->IsStoredInFolder()) {
        std::string source;
        const std::string folder = document_ != nullptr ? document_->GetAttachmentFolder() : "";
        if (!attachment->GetFolderFilePath(folder, source)) {
            AlertBox(kMissingInFolder);
            return false;
        }
        // Each copy result that has a wording of its own gets it; any other failure counts as a
        // disk error. Only dbNoError goes on to the end.
        switch (CopyFileContents(source, path)) {
            case dbNoError: break;
            case dbCreateFailed: AlertBox(kCannotCreate); return false;
            case dbOutOfMemory: AlertBox("Could not allocate memory to extract attachment."); return false;
            case dbFileNotFound: AlertBox(kMissingInFolder); return false;
            default: AlertBox(kDiskError); return false;
        }
    } else if (!WriteRecordContents(*attachment, path)) {
        return false;
    }
    // Set only after the contents are written, so a filled path always names a finished file.
    if (outPath != nullptr) *outPath = path;
    return true;
}

// The file is extracted where the user chooses and is not removed here, since the program it is
// handed to may go on using it. Cancelling the dialog returns false without opening anything.
bool CAttachmentPanel::OpenAttachment() {
    std::string path;
    if (!ExtractAttachment("Save and open extracted file as:", &path)) return false;
    return platform::OpenWithShell(path);
}

// Decides by the name alone, not by the contents or the storage, so an attachment not yet stored
// can be viewed too.
bool CAttachmentPanel::CanView() const {
    const CAttachment* attachment = SelectedAttachment();
    if (attachment == nullptr) return false;
    const std::string suffix = Suffix(attachment->GetName());
    return suffix == ".bmp" || suffix == ".txt";
}

bool CAttachmentPanel::ViewAttachment() {
    if (!CanView()) return false;
    const CAttachment& attachment = *SelectedAttachment();
    const bool bitmap = Suffix(attachment.GetName()) == ".bmp";
    // The viewers are told not to delete the file: the path may be the user's own file or the copy
    // in the attachments folder. The temporary file below has its own removal.
    auto show = [&](const std::string& path) {
        return bitmap ? ShowBitmapWindow(attachment.GetName(), path, false) != nullptr
                      : ShowTextWindow(attachment.GetName(), path, false) != nullptr;
    };
    // The order of the tests matters: both special storage values must be ruled out before what is
    // left can be read as a record id.
    if (attachment.GetStorage() == CAttachment::kNotStored) return show(attachment.GetPath());
    if (attachment.IsStoredInFolder()) {
        std::string path;
        const std::string folder = document_ != nullptr ? document_->GetAttachmentFolder() : "";
        if (!attachment.GetFolderFilePath(folder, path)) {
            AlertBox(kMissingInFolder);
            return false;
        }
        return show(path);
    }
    // The record's contents go to a private temporary file, removed however the viewing ends.
    QTemporaryFile temporary(QDir::tempPath() + (bitmap ? "/BMPXXXXXX" : "/TXTXXXXXX"));
    if (!temporary.open()) {
        AlertBox(kDiskError);
        return false;
    }
    // The XXXXXX part is replaced when the file is opened, so the name can be asked for only now.
    // Closing lets WriteRecordContents write by path, while the file stays on disk until temporary
    // is destroyed.
    const std::string path = platform::FromQString(temporary.fileName());
    temporary.close();
    if (!WriteRecordContents(attachment, path)) return false;
    // The viewers read the whole file before they return, so it may vanish when this method ends.
    return show(path);
}

// True means that the id belongs to the panel, not that the command succeeded: a cancelled
// extraction still returns true.
bool CAttachmentPanel::OnCommand(uint32_t id) {
    switch (id) {
        case kCmdView: ViewAttachment(); return true;
        case kCmdExtract: ExtractAttachment(nullptr, nullptr); return true;
        case kCmdRemove: RemoveSelectedAttachment(); return true;
        default: return false;
    }
}
