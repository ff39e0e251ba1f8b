// CProjectMerge: the merge of records from another project file (core/store/MergeData.h) into
// the open project, with what the document must do after each copy: make the stored record known.
//
//   CProjectMerge merge(document);
//   CMergeData::Result result = merge.Data().SetFile("/p/Old.knr");
//   if (result.Ok()) result = merge.AddRecord("dflt", "12");     // filter 12 of Old.knr
//
// A record of a table the document holds ('dfct', 'user', 'ugrp', 'scfg', 'dflt', 'rprt',
// 'task' and the pick lists but 'stat') is read in: a new id is loaded and shown as a record
// another station added; a replaced one is read again, told as changed and posted once as
// changed (1002), so that the other stations read it again too. The project's settings ('misc'),
// mail templates ('etmp') and attachment contents ('atch') are read when the project next opens.
//
// Only the GUI thread uses it.
#pragma once

#include <string_view>

#include "core/store/MergeData.h"

class CDBDoc;

class CProjectMerge {
public:
    // The document must have a project open.
    explicit CProjectMerge(CDBDoc& document);

    // The source file and the copies themselves.
    CMergeData& Data() { return data_; }

    // CMergeData::AddRecord and AddByteRange, then the stored record made known.
    CMergeData::Result AddRecord(std::string_view tableIdText, std::string_view recordIdText);
    CMergeData::Result AddByteRange(std::string_view tableIdText, std::string_view offsetText,
                                    std::string_view lengthText);

private:
    // Whether the document holds a record of the table under that id, before the copy.
    bool Holds(uint32_t code, uint32_t id);

    CDBDoc& document_;
    CMergeData data_;
};
