// CCustomizeFennickDialog (dialog 225, "Customize Fennick"): finds the settings block of a copy
// of the reporter program (FennickSettingsBlock.h), shows its title, prefix, instructions and six
// name lists for editing, can fill the lists from the project's pick lists, and writes the block
// back in place on "Update Fennick && Close".
//
//   CCustomizeFennickDialog dialog(parent);
//   dialog.SetProject(document);
//   dialog.DoModal();
//
// Until a program with a block is chosen only Set File and Cancel work. The dialog edits a copy;
// the program file changes only when Update is confirmed. Settings that do not fit the block
// ("The settings do not fit into the Fennick application. Remove some names or shorten the
// texts.") keep the dialog open with nothing written; a write that fails or does not read back
// says "The settings could not be written to the Fennick application.".
//
// The names list is a CDraggableStringTable: its rows are dragged by their grip into a new
// order, which the list takes as its own. Add and Edit trim the name and refuse an empty one or
// one another row holds (ASCII case ignored). Help context 266 (no help file).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/containers/DynamicArray.h"
#include "exchange/FennickSettingsBlock.h"
#include "platform/qt/Dialog.h"

class CDBDoc;
class CDraggableStringTable;

class CCustomizeFennickDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 225;
    static constexpr int kHint = 1253;
    static constexpr int kSetFile = 1252;
    static constexpr int kTitle = 1395;
    static constexpr int kPrefix = 1396;
    static constexpr int kInstructions = 1398;
    static constexpr int kLists = 1254;
    static constexpr int kNames = 1255;
    static constexpr int kAdd = 1256;
    static constexpr int kEdit = 1257;
    static constexpr int kDelete = 1258;
    static constexpr int kUseProjectNames = 1259;
    static constexpr int kAllowCustom = 1260;

    explicit CCustomizeFennickDialog(QWidget* parent = nullptr);
    ~CCustomizeFennickDialog() override;

    void SetProject(CDBDoc& document);

    // What the dialog holds (the names in their current order).
    std::vector<std::string> Names(int list);
    int ShownList() const { return shown_; }
    const std::optional<FennickBlockLocation>& Block() const { return block_; }
    CDraggableStringTable* NameTable() const;
    // The settings as Update would write them.
    FennickSettings CurrentSettings();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    using NameList = std::vector<std::unique_ptr<std::string>>;

    void LoadProgram(const std::string& path);
    void ShowList(int list);
    // The table moves the shown array's pointers as rows are dragged: the list takes that order.
    void TakeShownOrder();
    void TakeAllowCustom();
    void UpdateRowButtons();
    // Trims name; false (the user told when it is a duplicate) when it cannot stand beside the
    // shown list's other names, skipping row `except`.
    bool AcceptName(std::string& name, int except);
    void AddName();
    void EditName();
    void DeleteName();
    void UseProjectNames();

    CDBDoc* document_ = nullptr;
    std::string path_;
    std::optional<FennickBlockLocation> block_;
    std::array<NameList, kFennickListCount> lists_;
    std::array<uint16_t, kFennickListCount> allowCustom_{0, 0, 1, 1, 0, 1};
    int shown_ = 0;
    CDynamicArray shownNames_;
};
