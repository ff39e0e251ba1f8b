// A record window of the tests' own over test configurations: one name field on a form with the
// record windows' buttons, its template made here, so that the record frame and form can be
// driven without any kind's window. It counts what the base calls of it.
//
//   auto* frame = new CTestConfigFrame;
//   OpenRecordFrame(frame, request);        // request.document, mode, records, position
//   frame->TestForm().SetName("renamed");
#pragma once

#include <string>
#include <vector>

#include <QLineEdit>

#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/QtText.h"
#include "records/project/SystemRecord.h"
#include "ui/records/RecordForm.h"
#include "ui/records/RecordFrame.h"

// Builds a small record form and its frame on the record windows' base classes, so that tests can
// steer and watch what the bases do. The frame's constructor makes the form and hands it to the
// base with one of two static templates, whose control ids the form uses to find its fields. The
// form's overrides carry the name between a record and edit 1001 and pass change notices on to the
// document. Public flags decide what the validation and write hooks answer, and public counters
// record which hooks ran.
inline const platform::DialogTemplate& TestConfigTemplate() {
    using platform::ControlKind;
    // Static like the dialog built from it, so the reference returned stays valid after the call
    // and later calls get the same template.
    static const platform::DialogControl controls[] = {
        {1001, ControlKind::Edit, platform::kStyleAutoHScroll, {8, 8, 150, 12}, ""},
        {1002, ControlKind::Edit, platform::kStyleMultiline, {8, 24, 150, 30}, ""},
        {1037, ControlKind::Button, 0, {8, 62, 20, 14}, "Previous"},
        {1038, ControlKind::Button, 0, {30, 62, 20, 14}, "Next"},
        {1039, ControlKind::Button, 0, {52, 62, 50, 14}, "Locked By?"},
        {1046, ControlKind::Button, 0, {110, 62, 50, 14}, "Close"},
        {1047, ControlKind::Button, platform::kStyleDefault, {164, 62, 50, 14}, "Add"},
    };
    static const platform::DialogTemplate dialog{
        65001, "", platform::kDialogNoCaption, 220, 82, "MS Sans Serif", 8, controls};
    return dialog;
}

// The same with a tab control (1036) over the lower part.
inline const platform::DialogTemplate& TestConfigTemplateWithTabs() {
    using platform::ControlKind;
    // The tab control ends at y 60 + 150 = 210, so the button row moves from 62 to 216 and the
    // dialog grows to 320 by 236. The ids shared with the plain template are the same, so the form
    // works with either.
    static const platform::DialogControl controls[] = {
        {1001, ControlKind::Edit, platform::kStyleAutoHScroll, {8, 8, 150, 12}, ""},
        {1002, ControlKind::Edit, platform::kStyleMultiline, {8, 24, 150, 30}, ""},
        {1036, ControlKind::Custom, 0, {8, 60, 300, 150}, ""},
        {1037, ControlKind::Button, 0, {8, 216, 20, 14}, "Previous"},
        {1038, ControlKind::Button, 0, {30, 216, 20, 14}, "Next"},
        {1039, ControlKind::Button, 0, {52, 216, 50, 14}, "Locked By?"},
        {1046, ControlKind::Button, 0, {200, 216, 50, 14}, "Close"},
        {1047, ControlKind::Button, platform::kStyleDefault, {254, 216, 50, 14}, "Add"},
    };
    static const platform::DialogTemplate dialog{
        65002, "", platform::kDialogNoCaption, 320, 236, "MS Sans Serif", 8, controls};
    return dialog;
}

class CTestConfigForm : public CRecordForm {
public:
    static constexpr int kIdName = 1001;
    // Placed by both templates, but the form neither loads, stores nor compares it: text typed
    // there does not make IsModified true.
    static constexpr int kIdNotes = 1002;

    void SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records, int32_t position,
                 int32_t value) override {
        // Set before the base's SetMode runs, so that the base already finds this table and its
        // code; without a document the table is null.
        table_ = document != nullptr ? &document->TestConfigs() : nullptr;
        tableCode_ = FourCharCode("scfg");
        CRecordForm::SetMode(document, mode, std::move(records), position, value);
    }
    void GetModeTitle(int16_t mode, std::string& text) override {
        // The base writes its part first; the kind's name is appended, so it ends the title.
        CRecordForm::GetModeTitle(mode, text);
        text += "Test Configuration";
    }

    // Looked up by id on each call, so Name and SetName need the form's controls to exist already.
    QLineEdit* NameEdit() const { return GetDlgItem<QLineEdit>(kIdName); }
    std::string Name() const { return platform::FromQString(NameEdit()->text()); }
    void SetName(const std::string& name) { NameEdit()->setText(platform::ToQString(name)); }

    void LoadFields(CRecord* record) override {
        std::string name;
        record->GetName(name);
        SetName(name);
        ++loads;
    }
    void StoreFields(CRecord* record) override {
        static_cast<CSystemRecord*>(record)->SetName(Name());
    }
    void PrepareNewRecord() override { ClearFields(); }
    void ClearFields() override { NameEdit()->clear(); }
    bool Validate() override { return valid; }
    void OnRecordUpdated(CRecord* record) override {
        ++updatedNotices;
        GetDocument()->NotifyTestConfigChanged(record, true);
    }
    void OnRecordAdded(CRecord* record) override {
        ++addedNotices;
        GetDocument()->NotifyTestConfigAdded(record);
    }
    bool IsModified() override {
        // With no record there is nothing to compare with, so the form counts as modified even
        // while the name is empty. Otherwise only the name decides: "a" edited to "b" is modified,
        // and typed back to "a" it is not.
        if (Record() == nullptr) return true;
        std::string name;
        Record()->GetName(name);
        return name != Name();
    }
    void SetReadOnly(bool readOnly) override { NameEdit()->setReadOnly(readOnly); }
    bool BeforeWrite(CRecord*) override {
        // Counted before the answer, so a refused write is included in writes.
        ++writes;
        return !refuseWrite;
    }
    void AfterWrite(CRecord*, DBStatus status) override { statuses.push_back(status); }

    // What Validate answers; a test clears it to act out bad input.
    bool valid = true;
    bool refuseWrite = false;  // BeforeWrite answers false
    int loads = 0;
    int writes = 0;
    int updatedNotices = 0;
    int addedNotices = 0;
    std::vector<DBStatus> statuses;
};

class CTestConfigFrame : public CRecordFrame {
public:
    explicit CTestConfigFrame(bool withTabs = false) : form_(new CTestConfigForm) {
        // form_ is initialized before this body runs, so SetForm gets a finished form.
        SetForm(form_, withTabs ? &TestConfigTemplateWithTabs() : &TestConfigTemplate());
    }
    CTestConfigForm& TestForm() { return *form_; }

private:
    // Kept with its concrete type so that TestForm needs no cast.
    CTestConfigForm* form_;
};
