/*
 * Fills the controls of the Options pages from their members and reads them back, with one
 * exchange routine per page serving both directions. A table keyed by template id supplies the
 * radio groups, which are formed at construction, and the enabling rules, which are applied after
 * loading and again at each command. Pages that offer fonts, filters or users fill those lists
 * before the base initialisation, because the exchange can only select an entry that is already
 * there. Folder lines work differently: a chosen folder goes into its member at once, outside the
 * exchange.
 */
#include "app/options/OptionPages.h"

#include <unistd.h>

#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QFontDatabase>

#include "platform/PromptService.h"
#include "platform/qt/QtText.h"
#include "ui/framework/RecordPopup.h"

namespace options {

namespace {

// Longest text of the mail and mail-import boxes, and of a stored folder.
constexpr size_t kShortText = 63;
constexpr size_t kPathText = 255;

// A choice list by index; -1 shows no selection, and a list left without one keeps -1.
void ChoiceIndex(platform::DataExchange& dx, platform::CPropertyPage& page, int id,
                 int32_t& index) {
    // Once an exchange has failed, the remaining choices are left as they are, both the members
    // and the controls.
    if (dx.Failed()) return;
    auto* combo = page.GetDlgItem<QComboBox>(id);
    if (combo == nullptr) return;
    if (!dx.IsSaving()) {
        // With 8 entries the valid indexes are 0 to 7, so 8 or -5 clears the selection instead of
        // picking a neighbour.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    } else {
        index = combo->currentIndex();
    }
}

// A record list (CRecordPopup) by the chosen record's id.
void RecordChoice(platform::DataExchange& dx, platform::CPropertyPage& page, int id, uint32_t& recordId) {
    if (dx.Failed()) return;
    // A control that is missing or of another type fails the cast, and recordId then keeps its
    // value.
    auto* list = dynamic_cast<CRecordPopup*>(page.GetDlgItem(id));
    if (list == nullptr) return;
    if (!dx.IsSaving()) {
        list->SelectKeeping(recordId);
    } else {
        recordId = list->GetSelectedRecordId();
    }
}

// Enables the controls exactly while the check box or radio button boxId is checked.
void EnableWhileChecked(platform::CPropertyPage& page, int boxId, const std::vector<int>& ids) {
    auto* box = page.GetDlgItem<QAbstractButton>(boxId);
    // A missing box counts as unchecked, so the controls that depend on it are disabled.
    const bool on = box != nullptr && box->isChecked();
    for (const int id : ids) page.EnableDlgItem(id, on);
}

// The controls a check box or radio button enables exactly while it is checked.
struct EnableRule {
    int boxId;
    std::vector<int> ids;
};

// What a page does alike with the others: its radio groups and its enabling.
struct PageLayout {
    int templateId;
    // Each inner list is one group of control ids. The exchange routines list the same ids in the
    // same order, so a change to a group belongs in both places.
    std::vector<std::vector<int>> radioGroups;
    std::vector<EnableRule> enables;
};

// The table is built on the first call and then lives until the program ends, so references to its
// rows stay valid.
const std::vector<PageLayout>& PageLayouts() {
    static const std::vector<PageLayout> table = {
        {kGeneralPage, {{1023, 1024}}, {}},
        {kServerPage, {}, {}},
        // The sendmail program stands in for the MAPI transport, so it is enabled with it.
        {kMailPage, {}, {{1019, {1334, 1031, 1336, 1032, 1337, 1038}}, {1020, {1335, 1033}}}},
        {kReportsPage, {}, {}},
        {kImportMailPage, {}, {{1355, {1358, 1361, 1357, 1360, 1359, 1034}}}},
        {kUserPage, {{1018, 1020}, {1353, 1354}}, {}},
        {kProjectPage, {{1018, 1020}, {1353, 1354}}, {}},
        {kAssignPage, {{1403, 1401, 1402}, {1404, 1407, 1405, 1406}}, {{1402, {1022}}, {1406, {1023}}}},
        {kFennickPage, {}, {}},
    };
    return table;
}

const PageLayout& LayoutOf(int templateId) {
    // A template without a row gets this empty layout: no groups are formed and no control is
    // switched. It is static because the function returns a reference.
    static const PageLayout none{0, {}, {}};
    for (const PageLayout& layout : PageLayouts()) {
        if (layout.templateId == templateId) return layout;
    }
    return none;
}

// The program's current directory, as an empty folder line shows it.
std::string CurrentDirectory() {
    char buffer[4096];
    // When the directory cannot be read, for instance because its path overflows the buffer, the
    // folder line stays blank.
    if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
    std::string folder(buffer);
    // Only the text for the line is shortened here; the stored folder member is not touched.
    if (folder.size() > 259) folder.resize(259);
    return folder;
}

}  // namespace

// The folder passed in is also the chooser's suggestion. An empty answer counts as Cancel, and
// folder is written only after that test. A choice of "/data/in//" comes back as "/data/in".
int ChooseDirectory(std::string& folder, QWidget*) {
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Directory;
    dialog.title = "Choose Directory";
    dialog.filters = {{"All Files (*.*)", "*"}};
    dialog.suggestedName = folder;
    std::string chosen = platform::ChooseFile(dialog);
    if (chosen.empty()) return 0;
    // A folder's final separator is dropped, but the root stays "/".
    while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
    folder = chosen;
    return 1;
}

// ---- Every page -------------------------------------------------------------------------------

COptionsPage::COptionsPage(int templateId) : CPropertyPage(templateId) {
    for (const std::vector<int>& group : LayoutOf(templateId).radioGroups) GroupRadioButtons(group);
}

// A derived page fills its lists first and calls this last. The base call has to come before the
// enabling, which reads the boxes as loaded.
void COptionsPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    EnableAsChecked();
}

void COptionsPage::OnCommand(int) { EnableAsChecked(); }

// Rules run in table order, each switching its own controls. On the mail page with 1019 checked
// and 1020 cleared, the first rule enables 1031 and 1038 among others, and the second disables
// 1335 and 1033.
void COptionsPage::EnableAsChecked() {
    for (const EnableRule& rule : LayoutOf(TemplateId()).enables) {
        EnableWhileChecked(*this, rule.boxId, rule.ids);
    }
}

// ---- General ----------------------------------------------------------------------------------

void CGeneralPrefsPage::DoDataExchange(platform::DataExchange& dx) {
    // The member holds the position in this list, not the control id: 1023 gives 0 and 1024 gives
    // 1. Ids have meaning only within their page; 1019 is the full path box here and the MAPI box
    // on the mail page.
    dx.Radio({1023, 1024}, startIndex);
    dx.Check(1025, autoLogin);
    dx.Check(1026, strikeClosed);
    ChoiceIndex(dx, *this, 1027, checkIndex);
    dx.Check(1019, fullPath);
    dx.Check(1020, multipleInstances);
}

// ---- Server -----------------------------------------------------------------------------------

void CKNWebPrefsPage::DoDataExchange(platform::DataExchange& dx) {
    // Both ranges fit the uint16_t that the sheet casts these values to when it applies them.
    dx.Signed(1388, port, 1, 65535);
    dx.Signed(1389, timeout, 1, 1440);
}

// ---- Send Mail --------------------------------------------------------------------------------

void CMailPrefsPage::DoDataExchange(platform::DataExchange& dx) {
    dx.Check(1019, enableMapi);
    dx.Text(1031, profile, kShortText);
    dx.Text(1032, mapiPassword, kShortText);
    dx.Text(1038, sendmailPath, kPathText);
    dx.Check(1020, enableSmtp);
    dx.Text(1033, smtpHost, kShortText);
    dx.Check(1021, background);
    dx.Check(1022, promptToBackup);
}

// ---- Reports ----------------------------------------------------------------------------------

void CReportPrefsPage::OnInitDialog() {
    // The same families go into all three lists, before the base call below loads the faces and
    // looks for them there.
    const QStringList families = QFontDatabase::families();
    for (const int id : {1022, 1023, 1024}) {
        auto* combo = GetDlgItem<QComboBox>(id);
        if (combo == nullptr) continue;
        for (const QString& family : families) {
            if (!family.isEmpty()) combo->addItem(family);
        }
        // Sorting makes an entry's position depend on the installed fonts, which is why faces are
        // exchanged by name and not by index.
        combo->model()->sort(0);
    }
    COptionsPage::OnInitDialog();
}

void CReportPrefsPage::DoDataExchange(platform::DataExchange& dx) {
    const int faceIds[] = {1022, 1023, 1024};
    const int sizeIds[] = {1025, 1026, 1027};
    // Position i means the same report in all four arrays: the face and size controls here and the
    // faces and sizeIndex members.
    for (size_t i = 0; i < 3; ++i) {
        auto* combo = GetDlgItem<QComboBox>(faceIds[i]);
        if (combo != nullptr) {
            if (!dx.IsSaving()) {
                const QString face = platform::ToQString(faces[i]);
                // An empty face is not found, as empty family names were skipped when filling, so
                // the list shows no selection.
                int index = combo->findText(face);
                // A face this machine lacks stays the choice until another is picked.
                if (index < 0 && !face.isEmpty()) {
                    combo->addItem(face);
                    combo->model()->sort(0);
                    // The sort may have moved the added face, so its position has to be looked up
                    // again.
                    index = combo->findText(face);
                }
                combo->setCurrentIndex(index);
            } else {
                // No selection is saved as an empty name, for which the sheet puts in its default
                // face.
                faces[i] = combo->currentIndex() >= 0 ? platform::FromQString(combo->currentText())
                                                      : std::string();
            }
        }
        ChoiceIndex(dx, *this, sizeIds[i], sizeIndex[i]);
    }
}

// ---- Import Mail ------------------------------------------------------------------------------

void CImportMailPrefsPage::DoDataExchange(platform::DataExchange& dx) {
    dx.Check(1355, importOn);
    dx.Text(1361, host, kShortText);
    dx.Text(1360, account, kShortText);
    dx.Text(1034, password, kShortText);
    ChoiceIndex(dx, *this, 1354, intervalIndex);
    dx.Check(1356, ack);
    dx.Check(1362, sequenceNumber);
}

// ---- User -------------------------------------------------------------------------------------

void CUserPrefsPage::OnInitDialog() {
    auto* list = dynamic_cast<CRecordPopup*>(GetDlgItem(1400));
    // The filters have to be listed before the base call, since the exchange then selects
    // mailFilterId among them.
    if (list != nullptr && filters != nullptr) list->Fill(filters, true, "Not Filtered");
    COptionsPage::OnInitDialog();
}

void CUserPrefsPage::DoDataExchange(platform::DataExchange& dx) {
    dx.Check(1019, sound);
    dx.Check(1021, dialog);
    dx.Radio({1018, 1020}, doubleClickIndex);
    dx.Radio({1353, 1354}, nameOrder);
    // The order follows the notification bits, not the ids: the third box, 1035, is notify[2] and
    // so stands for bit 4. Sorting this list would swap the meaning of stored bits.
    const int boxes[] = {1034, 1036, 1035, 1022, 1023};
    for (size_t i = 0; i < notify.size(); ++i) dx.Check(boxes[i], notify[i]);
    RecordChoice(dx, *this, 1400, mailFilterId);
}

// ---- Project ----------------------------------------------------------------------------------

void CProjectPrefsPage::DoDataExchange(platform::DataExchange& dx) {
    dx.Radio({1018, 1020}, doubleClickIndex);
    dx.Radio({1353, 1354}, nameOrder);
}

// ---- Assign -----------------------------------------------------------------------------------

void CAssignPrefsPage::OnInitDialog() {
    // Both user lists come from the same table and must be filled before the base call selects the
    // stored users.
    for (const int id : {1022, 1023}) {
        auto* list = dynamic_cast<CRecordPopup*>(GetDlgItem(id));
        if (list != nullptr && users != nullptr) list->Fill(users, false);
    }
    COptionsPage::OnInitDialog();
}

void CAssignPrefsPage::DoDataExchange(platform::DataExchange& dx) {
    // The position in the list becomes the stored rule number, so the order matters: 1403 is 0,
    // 1401 is 1 and 1402 is 2. In the group below, 1406 is 3. The last button of each group is the
    // one that enables its user list.
    dx.Radio({1403, 1401, 1402}, addChoice);
    dx.Radio({1404, 1407, 1405, 1406}, afterChoice);
    // The users are exchanged whichever rule is chosen; a disabled list still gives its record id.
    RecordChoice(dx, *this, 1022, addUser);
    RecordChoice(dx, *this, 1023, afterUser);
}

// ---- Fennick ----------------------------------------------------------------------------------

void CFennickPrefsPage::DoDataExchange(platform::DataExchange& dx) {
    ChoiceIndex(dx, *this, 1263, checkIndex);
    ChoiceIndex(dx, *this, 1267, afterIndex);
    dx.Check(1387, ack);
    dx.Check(1388, sequenceNumber);
    // The folder lines change only through "Set", which sets the members at once.
    if (!dx.IsSaving()) {
        SetDlgItemText(1261, sourcePath.empty() ? CurrentDirectory() : sourcePath);
        SetDlgItemText(1262, targetPath.empty() ? CurrentDirectory() : targetPath);
    }
}

void CFennickPrefsPage::OnCommand(int id) {
    COptionsPage::OnCommand(id);
    if (id == 1264) OnSetSourceFolder();
    if (id == 1265) OnSetTargetFolder();
}

void CFennickPrefsPage::OnSetSourceFolder() { SetFolder(1261, sourcePath); }

void CFennickPrefsPage::OnSetTargetFolder() { SetFolder(1262, targetPath); }

void CFennickPrefsPage::SetFolder(int lineId, std::string& path) {
    // The chooser starts from the text shown, so with an empty path it opens at the current
    // directory, not at nothing.
    std::string folder = GetDlgItemText(lineId);
    if (ChooseDirectory(folder, this) == 0) return;
    if (folder.size() > kPathText) return;  // a cut folder path would name another folder
    // Member and line change together, since the exchange does not read the line back. The
    // preferences still get the folder only when the sheet is applied, so cancelling the sheet
    // drops it.
    path = folder;
    SetDlgItemText(lineId, folder);
}

}  // namespace options
