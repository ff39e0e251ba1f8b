// CListItemDialog: asks for the name of one pick-list item, for adding it or renaming it.
//
//   CListItemDialog dialog;
//   dialog.title = "Add Defect Type";
//   dialog.prompt = "Enter a unique name for this item.";
//   if (dialog.DoModal() == platform::kIdOk) Add(dialog.name);
//
// The dialog only collects the name: trimming it, checking it against the list's other names and
// storing it are the caller's. The name field takes at most kNameLimit bytes of UTF-8 (the stored
// name's size), and the whole name comes up selected so that typing replaces it at once.
//
// Help. F1 stands for help topic kHelpContext, or kHelpContextUntitled when the dialog has no
// title; no help file ships with the program, so it opens nothing.
#pragma once

#include <cstddef>
#include <string>

#include "platform/qt/Dialog.h"

class CListItemDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 229;
    static constexpr int kIdName = 1272;
    static constexpr int kIdPrompt = 1280;
    static constexpr size_t kNameLimit = 32;
    static constexpr int kHelpContext = 7;
    static constexpr int kHelpContextUntitled = 9;

    explicit CListItemDialog(QWidget* parent = nullptr);

    // The name shown at opening and, after OK, the one entered.
    std::string name;
    // The text above the field.
    std::string prompt;
    // The window's caption; the template's when empty.
    std::string title;

    int HelpContext() const { return title.empty() ? kHelpContextUntitled : kHelpContext; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};
