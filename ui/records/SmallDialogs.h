// The small modal dialogs of the defect commands and the record windows, each asking one thing:
//
//   CLockedByDialog         who holds a record's lock, and since when (shows only)
//   CFindDefectsDialog      what to look for in which field, and what to do with the finds
//   CGoToDefectDialog       the number of the defect to show
//   CRenumberDefectsDialog  the number the selected defects are renumbered from
//   CDefectNumberingDialog  which defects are numbered at once, and the next number
//   CReassignNameDialog     the list item taking the place of one being deleted
//
// They only collect values: the caller fills the members, runs the dialog and, after OK, reads
// them back; the work (searching, renumbering, storing the settings) is the caller's.
//
//   CGoToDefectDialog dialog;
//   dialog.number = lastNumber;
//   if (dialog.DoModal() == platform::kIdOk) ShowDefect(dialog.number);
//
// Numbers. A defect number is a signed 32-bit value in the project file, so every number these
// dialogs take lies between 1 and kHighestDefectNumber (2147483647): the window layer's data
// exchange refuses anything else with its own messages and keeps the dialog open on the field.
// Go To and Renumber read an unsigned number ("Please enter a positive integer."), Numbering a
// signed one ("Please enter an integer."), so that a pasted "-5" there meets the range message.
//
// Help. Each dialog keeps the help context its F1 stands for (HelpContext); no help file ships
// with the program, so F1 opens nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/qt/Dialog.h"

class CDBDoc;
class CRecord;
class CRecordPopup;
class CRecordTable;

inline constexpr uint32_t kHighestDefectNumber = 2147483647;

class CLockedByDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 154;
    static constexpr int kIdHolder = 1057;
    static constexpr int kIdTime = 1058;
    static constexpr int kIdDate = 1059;

    explicit CLockedByDialog(QWidget* parent = nullptr);

    // Shown as given; all empty after construction.
    std::string holder;
    std::string time;
    std::string date;

protected:
    bool OnInitDialog() override;
};

class CFindDefectsDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 198;
    static constexpr int kIdField = 1124;
    static constexpr int kIdText = 1122;
    static constexpr int kIdSelect = 1125;
    static constexpr int kIdView = 1126;
    static constexpr int kIdEdit = 1123;
    static constexpr int kHelpContext = 168;

    explicit CFindDefectsDialog(QWidget* parent = nullptr);

    std::string text;
    // 0 Summary, 1 Description; -1 (nothing chosen) after construction.
    int32_t field = -1;
    // 0 select in the defect list, 1 open to view, 2 open to edit; -1 after construction.
    int32_t action = -1;

    int HelpContext() const { return kHelpContext; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CGoToDefectDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 196;
    static constexpr int kIdNumber = 1120;
    static constexpr int kHelpContext = 166;

    explicit CGoToDefectDialog(QWidget* parent = nullptr);

    uint32_t number = 0;

    int HelpContext() const { return kHelpContext; }

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CRenumberDefectsDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 266;
    static constexpr int kIdNumber = 1372;
    static constexpr int kHelpContext = 280;

    explicit CRenumberDefectsDialog(QWidget* parent = nullptr);

    uint32_t number = 0;

    int HelpContext() const { return kHelpContext; }

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CDefectNumberingDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 267;
    static constexpr int kIdSubmitted = 1019;
    static constexpr int kIdFennick = 1020;
    static constexpr int kIdMail = 1021;
    static constexpr int kIdNext = 1373;
    static constexpr int kHelpContext = 281;

    explicit CDefectNumberingDialog(QWidget* parent = nullptr);

    // 1 checked; all 1 after construction.
    int32_t submittedByUsers = 1;
    int32_t importedFromFennick = 1;
    int32_t importedViaMail = 1;
    int32_t nextNumber = 1;

    int HelpContext() const { return kHelpContext; }

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Lists the records of a collection except some, the first selected. The dialog holds (never
// owns) the records of its list; they must outlive it.
class CReassignNameDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 231;
    static constexpr int kIdMessage = 1281;
    static constexpr int kIdLabel = 1282;
    static constexpr int kIdList = 1022;

    explicit CReassignNameDialog(QWidget* parent = nullptr);
    ~CReassignNameDialog() override;

    std::string message;
    std::string label;
    CDBDoc* document = nullptr;
    CRecordTable* source = nullptr;
    std::vector<const CRecord*> excluded;
    // The chosen record's id after OK; 0 for none.
    uint32_t chosenId = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    CRecordPopup* list_ = nullptr;
    std::unique_ptr<CRecordTable> shown_;
};

// Runs the Re-Assign Name dialog over source less leaveOut. OK writes the chosen record's id (0
// for none) to chosenId and answers 1; Cancel answers 2 and leaves chosenId alone.
int RunReassignNameDialog(CDBDoc& document, CRecordTable& source,
                          std::span<CRecord* const> leaveOut, uint32_t& chosenId,
                          const std::string& message, const std::string& label);
