// RecordSnapshot: a record's stored stream, taken before a change, that puts the record back as
// the file holds it when the change cannot be written.
//
//   RecordSnapshot before(person);
//   person.SetCustomer(true);
//   if (users.UpdateRecord(&person) != dbNoError) before.Restore();
//
// Reading the record from the file again is no help there: a file that refused the write may
// refuse the read that follows (a read takes its turn at the file, which writes), and the record
// would keep the change the file never got.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Record.h"
#include "core/containers/FileStream.h"

class RecordSnapshot {
public:
    explicit RecordSnapshot(CRecord& record) : record_(record) {
        try {
            taken_ = record.SerializeToMemory(stream_);
        } catch (...) {
            taken_ = false;
        }
    }

    // The record as it was when the snapshot was taken; nothing when none could be taken.
    void Restore() {
        if (!taken_) return;
        CMemoryFile file(stream_.data(), stream_.size());
        try {
            record_.ReadStream(file);
        } catch (...) {
        }
        record_.NotifyChanged();
    }

private:
    CRecord& record_;
    std::vector<uint8_t> stream_;
    bool taken_ = false;
};
