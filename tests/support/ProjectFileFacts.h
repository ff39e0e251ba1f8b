// ProjectFileFacts: what a fresh reader finds in a project file after an operation, for the tables
// that fail each read of the operation in turn. A station of its own opens the file (so, in a
// single-user file, only once the station under test has let go of it) and reads, with no read
// failing: the 'misc' records, the highest defect number in use and the record locks entered.
//
//   const ProjectFileFacts before = ReadProjectFileFacts(path);
//   ... the operation, its k-th read failing ...
//   const ProjectFileFacts after = ReadProjectFileFacts(path);
//   EXPECT_EQ(after.misc, before.misc);                      // every settings record as it was
//   EXPECT_GE(after.Counter(kMiscDefectNumberCounter), after.highestDefectNumber);
//   EXPECT_EQ(after.locksEntered, 0u);
//
// The reader must run with no read hook installed (the ReadFaults object gone). A sweep notes what
// went wrong at each read point in SweepFindings and tells them all at its end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "platform/Clock.h"
#include "records/defects/DefectRecord.h"

struct ProjectFileFacts {
    // The 'misc' records 1 to 8 the file holds, by id; a missing one is absent.
    std::map<uint32_t, std::vector<uint8_t>> misc;
    // The highest number of a defect not marked deleted; 0 when none has one.
    int64_t highestDefectNumber = 0;
    // Entries of the record-lock table that are not free. After an operation has ended no live
    // operation holds a lock, so every one is left over.
    size_t locksEntered = 0;

    // The value of a counter record (4 bytes, big-endian); -1 when it is missing or of another
    // length.
    int64_t Counter(uint32_t id) const {
        const auto found = misc.find(id);
        if (found == misc.end() || found->second.size() != 4) return -1;
        return GetBigEndian32(found->second.data());
    }
};

inline ProjectFileFacts ReadProjectFileFacts(const std::string& path) {
    ProjectFileFacts facts;
    platform::ManualClock clock;
    CRecordStore store(clock, 0);
    const DBStatus opened = store.Open(path);
    EXPECT_EQ(opened, dbNoError) << "a fresh reader cannot open " << path;
    if (opened != dbNoError) return facts;
    constexpr uint32_t kMisc = FourCharCode("misc");
    for (uint32_t id = 1; id <= 8; ++id) {
        std::vector<uint8_t> body;
        const DBStatus read = store.ReadRecord(kMisc, id, body);
        if (read == dbNoError) {
            facts.misc[id] = body;
        } else {
            EXPECT_EQ(read, dbNoSuchRecord) << "a fresh reader cannot read 'misc' " << id;
        }
    }
    EXPECT_EQ(store.ReadEveryRecord(FourCharCode("dfct"),
                                    [&facts](uint32_t id, const std::vector<uint8_t>& body) {
                                        const CDefectRecord::StoredNumber stored =
                                            CDefectRecord::ReadStoredNumber(body.data(),
                                                                            body.size(), id);
                                        if (!stored.deleted) {
                                            facts.highestDefectNumber = std::max<int64_t>(
                                                facts.highestDefectNumber, stored.number);
                                        }
                                        return true;
                                    }),
              dbNoError);
    if (store.MultiUser() != 0) {
        EXPECT_EQ(store.ReadRecordLockTable(), dbNoError);
        for (const RecordLockEntry& entry : store.RecordLocks().entries) {
            if (!entry.IsFree()) ++facts.locksEntered;
        }
    }
    return facts;
}

// The 'misc' ids whose records differ between two readings ("4 8"); empty when none does.
inline std::string DifferingMisc(const ProjectFileFacts& before, const ProjectFileFacts& after) {
    std::string ids;
    for (uint32_t id = 1; id <= 8; ++id) {
        const auto was = before.misc.find(id);
        const auto is = after.misc.find(id);
        const bool same = (was == before.misc.end()) == (is == after.misc.end()) &&
                          (was == before.misc.end() || was->second == is->second);
        if (!same) ids += (ids.empty() ? "" : " ") + std::to_string(id);
    }
    return ids;
}

// What went wrong at the read points of a sweep, each point with its findings.
class SweepFindings {
public:
    // Notes what unless ok; answers ok.
    bool Expect(bool ok, size_t point, const std::string& what) {
        if (!ok) findings_[point].push_back(what);
        return ok;
    }
    bool Empty() const { return findings_.empty(); }
    // "3 of 104 read points: 12: ...; 13: ...".
    std::string Summary(size_t points) const {
        std::ostringstream text;
        text << findings_.size() << " of " << points << " read points:";
        for (const auto& [point, whats] : findings_) {
            text << "\n  read " << point << ":";
            for (const std::string& what : whats) text << " " << what << ";";
        }
        return text.str();
    }

private:
    std::map<size_t, std::vector<std::string>> findings_;
};
