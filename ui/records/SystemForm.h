// CSystemForm: the pane of the test configuration window (SystemFrame.h): the configuration's
// name above the CPU and Peripherals pages (ConfigPages.h).
//
//   auto* frame = new CSystemFrame;
//   frame->CreateFrame();
//   frame->SystemForm().SetMode(&document, 1, {configuration}, 1, 1);
//   frame->ShowFrame();
//
// A name is needed and must differ, trimmed and without regard to case, from every other live
// configuration's. "Capture Config" fills the CPU page from the running machine, RAM rounded up
// to whole megabytes. A window opened to add starts with the empty controls of its templates.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QSize>

#include "ui/records/ConfigPages.h"
#include "ui/records/RecordForm.h"

class QLineEdit;

class CSystemForm : public CRecordForm {
public:
    static constexpr int kTemplateId = 202;
    static constexpr int kIdName = 1159;
    enum Page { kPageCpu = 0, kPagePeripherals = 1 };

    CSystemForm();
    ~CSystemForm() override;

    void SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records, int32_t position,
                 int32_t value) override;
    // "Add Test Config", "View Test Config".
    void GetModeTitle(int16_t mode, std::string& text) override;
    void LoadFields(CRecord* record) override;
    void StoreFields(CRecord* record) override;
    void PrepareNewRecord() override;
    void ClearFields() override;
    bool Validate() override;
    void OnRecordUpdated(CRecord* record) override;
    void OnRecordAdded(CRecord* record) override;
    bool IsModified() override;
    // Code 1 ("Capture Config") fills the CPU page from the machine; every other is ignored.
    void OnFormEvent(int code, int data);

    QLineEdit* NameEdit() const;
    CConfigPages& Config() { return *config_; }
    QWidget* Page(int page) const;

protected:
    void OnInitialUpdate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<CConfigPages> config_;
    QSize lastSize_;
};
