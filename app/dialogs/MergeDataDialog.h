// CMergeDataDialog: the Merge Data From File dialog over the open project. "Set..." chooses the
// source project file; "Add" copies the record named by "Table ID:" and "Record ID:", or, in
// byte-range mode, stores the bytes "Offset:" and "Length:" (hexadecimal) name as a new record.
// The work is CProjectMerge's (document/ProjectMerge.h); the dialog shows its messages in
// plain boxes and selects the field they concern.
//
//   CMergeDataDialog dialog(document);
//   dialog.DoModal();            // "Close" ends it; every Add is stored at once
//
// The fields and Add are enabled once a source file is open. Replace is shown and never enabled:
// Add already replaces a record of the same id.
#pragma once

#include "document/ProjectMerge.h"
#include "platform/qt/Dialog.h"

class CDBDoc;

class CMergeDataDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 251;
    static constexpr int kIdReplace = 1322;
    static constexpr int kIdAdd = 1323;
    static constexpr int kIdFile = 1325;
    static constexpr int kIdSetFile = 1326;
    static constexpr int kIdRecordId = 1327;
    static constexpr int kIdOffset = 1328;
    static constexpr int kIdLength = 1329;
    static constexpr int kIdTable = 1330;
    static constexpr int kIdRecordMode = 1331;
    static constexpr int kIdByteRangeMode = 1332;

    explicit CMergeDataDialog(CDBDoc& document, QWidget* parent = nullptr);

    CProjectMerge& Merge() { return merge_; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void OnSetFile();
    void OnAdd();

    CProjectMerge merge_;
};

// Runs the dialog over document: 1 when closed with Close, 2 otherwise.
int RunMergeDataDialog(CDBDoc& document);
