// CPrintOptionsDialog, "Print Options": how a list window's records are printed, as a list (with
// or without grid lines), as a detail report (each record on a page of its own or not) or into a
// report file made from a template, and whether only the selected records are.
//
//   CPrintOptionsDialog options(nullptr);
//   options.gridLines = last.gridLines;
//   options.choice = last.choice;
//   options.hasSelection = list.HasSelection() ? 1 : 0;
//   switch (options.DoModal()) {
//       case platform::kIdOk: ... print (or, for choice 2, save the template report) ...
//       case CPrintOptionsDialog::kIdPreview: ... preview ...
//   }
//
// The members are read into the controls as the dialog opens and back when it ends with Print
// (Save) or Preview; Cancel leaves them as they were. The choice picks what the other controls
// allow: a list its grid lines, a detail report its separate pages, both Print and Preview; the
// template report neither box, and Save in place of Print with no Preview. Only print selected
// items is offered only when the list has a selection, and answers 0 otherwise.
#pragma once

#include <cstdint>

#include "platform/qt/Dialog.h"

class CPrintOptionsDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 238;
    static constexpr int kIdAsList = 1018;
    static constexpr int kIdGridLines = 1019;
    static constexpr int kIdAsDetail = 1020;
    static constexpr int kIdSeparatePages = 1021;
    static constexpr int kIdFromTemplate = 1022;
    static constexpr int kIdSelectedOnly = 1302;
    static constexpr int kIdPreview = 1301;
    static constexpr int kHelpContext = 103;

    explicit CPrintOptionsDialog(QWidget* parent = nullptr)
        : platform::CDialog(kTemplateId, parent) {}

    int32_t gridLines = 0;
    int32_t selectedOnly = 0;
    int32_t separatePages = 0;
    // 0 as list, 1 as detail, 2 a report file from a template; -1 none yet.
    int32_t choice = -1;
    // Set by the caller: whether the list has selected records.
    int32_t hasSelection = 0;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override;
    // Help (context 103) shows nothing on this system.
    void OnHelpRequest(QWidget*, int) override {}
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    // Enables the controls for a choice.
    void EnableFor(int32_t chosen);
    // Takes the controls into the members; false when one refused.
    bool Save();
};
