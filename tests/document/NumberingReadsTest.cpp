// Defect Numbering and the counter takes of a mail import on a shared project whose file fails one
// read, every read of the operation in turn. Whatever fails, the command stores no numbering set
// older than the file (another station's change stays), tells every outcome as it is, leaves no
// counter lock behind, and the station's view matches the file after its next look.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "StationFixture.h"
#include "core/services/IRecordWindows.h"
#include "support/ProjectFileFacts.h"
#include "support/ReadFaults.h"

namespace {

using namespace station_fixture;

constexpr uint32_t kMisc = FourCharCode("misc");
constexpr int32_t kNumbersInUse[] = {1, 2, 40};
constexpr uint32_t kLastDefectNumber = 100;
constexpr uint32_t kImportSequence = 12;

// The stored form of a numbering set: version 1, then the four flags.
std::vector<uint8_t> NumberingBody(std::array<uint8_t, 4> flags) {
    return {0, 1, flags[0], flags[1], flags[2], flags[3]};
}

std::vector<uint8_t> BodyOf(const DefectNumberingSettings& numbering) {
    return NumberingBody({numbering.numberSubmitted, numbering.numberFennickImports,
                          numbering.numberMailImports, numbering.numberTextImports});
}

// What the user enters in the Defect Numbering dialog.
DefectNumberingChoice Entered(std::array<bool, 3> flags, uint32_t next) {
    DefectNumberingChoice choice;
    choice.submittedByUsers = flags[0];
    choice.importedFromFennick = flags[1];
    choice.importedViaMail = flags[2];
    choice.nextNumber = next;
    return choice;
}

// Whether a text tells the user that the next number was not set.
bool SaysNotChanged(const std::string& text) {
    for (const char* words : {"not updated", "not changed", "Nothing was changed"}) {
        if (text.find(words) != std::string::npos) return true;
    }
    return false;
}

class NumberingReadsTest : public StationFixture {
protected:
    NumberingReadsTest() { pristine_ = dir_.File("Pristine.knr"); }

    void TearDown() override {
        station_.reset();
        other_.reset();
        StationFixture::TearDown();
    }

    // The shared project every run starts from, closed: defects numbered up to 40 and the
    // counters above them.
    void MakePristine() {
        MakeProject(1);
        ASSERT_FALSE(HasFatalFailure());
        for (int32_t number : kNumbersInUse) {
            CDefectRecord* defect = AddDefect(Doc(), "Numbered", 0);
            ASSERT_NE(defect, nullptr);
            defect->SetNumber(number);
            ASSERT_EQ(Doc().Defects().UpdateRecord(defect), dbNoError);
        }
        ASSERT_EQ(Doc().WriteCounter(kMisc, kMiscDefectNumberCounter, kLastDefectNumber), dbNoError);
        ASSERT_EQ(Doc().WriteCounter(kMisc, kMiscImportSequenceCounter, kImportSequence), dbNoError);
        Doc().Close();
        document_.reset();
        std::filesystem::copy_file(path_, pristine_);
    }

    // A copy of the pristine project, opened by this station as admin, nothing failing.
    void OpenStation() {
        station_.reset();
        other_.reset();
        file_ = dir_.File("Run.knr");
        std::filesystem::copy_file(pristine_, file_,
                                   std::filesystem::copy_options::overwrite_existing);
        station_ = std::make_unique<CDBDoc>(clock_);
        ASSERT_TRUE(station_->OpenProject(file_, "admin", ""));
    }

    // bob's station on the same file stores the numbering set flags.
    void OtherStationStoresNumbering(std::array<uint8_t, 4> flags) {
        other_ = std::make_unique<CDBDoc>(clock_);
        ASSERT_EQ(other_->AttachFile(file_), dbNoError);
        CUserRecord* bob = other_->Users().FindByLoginName("bob");
        ASSERT_NE(bob, nullptr);
        ASSERT_EQ(other_->GetAccessControl()->RegisterCurrentUser(bob), dbNoError);
        DefectNumberingSettings numbering;
        numbering.numberSubmitted = flags[0];
        numbering.numberFennickImports = flags[1];
        numbering.numberMailImports = flags[2];
        numbering.numberTextImports = flags[3];
        other_->SetNumbering(numbering);
        ASSERT_EQ(other_->SaveDefectNumberingSettings(), dbNoError);
    }

    // The next OK of the Defect Numbering dialog enters choice; a second showing is cancelled.
    void AnswerNumbering(const DefectNumberingChoice& choice) {
        auto& answers = services_.recordWindows.numberingAnswers;
        while (answers.Remaining() > 0) answers.Next(std::nullopt);
        answers.Push(choice);
    }

    std::vector<std::string> TextsSince(size_t first) const {
        std::vector<std::string> texts;
        const std::vector<platform::Prompt> shown = prompts_.Shown();
        for (size_t i = first; i < shown.size(); ++i) texts.push_back(shown[i].text);
        return texts;
    }

    // Defect Numbering, run by the user with choice entered, and what a fresh reader and the
    // station's next look find after it: noted in found for read point k. before is what the
    // file held before the run, theirs the numbering set it held then, chosen the set the user's
    // change makes of it.
    void CheckNumberingRun(SweepFindings& found, size_t k, size_t toldFrom, size_t shownFrom,
                           const ProjectFileFacts& before, const std::vector<uint8_t>& theirs,
                           const std::vector<uint8_t>& chosen, uint32_t entered) {
        const std::vector<std::string> told = TextsSince(toldFrom);
        const ProjectFileFacts after = ReadProjectFileFacts(file_);
        const std::vector<uint8_t> flags = after.misc.count(kMiscDefectNumbering) != 0
                                               ? after.misc.at(kMiscDefectNumbering)
                                               : std::vector<uint8_t>{};
        const int64_t counter = after.Counter(kMiscDefectNumberCounter);
        const bool flagsSet = flags == chosen;
        const bool numberSet = counter == int64_t(entered) - 1;
        found.Expect(flagsSet || flags == theirs, k,
                     "a numbering set older than the file was stored");
        found.Expect(numberSet || counter == kLastDefectNumber, k, "the counter took another value");
        found.Expect(counter >= after.highestDefectNumber, k, "the counter below a number in use");
        found.Expect((flagsSet && numberSet) || !told.empty(), k, "stopped without a word");
        // What the store says of a read that failed beneath a step that then went through is
        // no answer of the command; a text that says the command failed is.
        for (const std::string& text : told) {
            found.Expect(!numberSet || !SaysNotChanged(text), k,
                         "said \"" + text + "\" while the counter moved");
            found.Expect(!flagsSet || text.find("saving the project settings") == std::string::npos,
                         k, "said \"" + text + "\" while the numbering set was stored");
        }
        found.Expect(services_.recordWindows.numberingShown.size() > shownFrom || !told.empty(), k,
                     "the dialog never opened and nothing was said");
        ProjectFileFacts others = after;
        others.misc.erase(kMiscDefectNumbering);
        others.misc.erase(kMiscDefectNumberCounter);
        ProjectFileFacts was = before;
        was.misc.erase(kMiscDefectNumbering);
        was.misc.erase(kMiscDefectNumberCounter);
        found.Expect(others.misc == was.misc, k,
                     "'misc' " + DifferingMisc(was, others) + " written over");
        found.Expect(after.locksEntered == 0, k, "a record lock left");
        // The station's view after its next look is the file's.
        station_->CheckForUpdates();
        found.Expect(BodyOf(station_->GetNumbering()) == flags, k,
                     "the next look left the station's numbering set stale");
    }

    std::string pristine_;
    std::string file_;
    std::unique_ptr<CDBDoc> station_;
};

// Another station changes the numbering set (Fennick and text imports no longer numbered); this
// station looks at the file, then the user runs Defect Numbering, no longer numbering defects
// submitted by users and entering 200 as the next number.
TEST_F(NumberingReadsTest, AnotherStationsNumberingSetOutlivesALookAndDefectNumberingThatFailOneRead) {
    MakePristine();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint8_t> theirs = NumberingBody({1, 0, 1, 0});
    const std::vector<uint8_t> chosen = NumberingBody({0, 0, 1, 0});
    const DefectNumberingChoice entered = Entered({false, false, true}, 200);
    const auto run = [&] {
        station_->CheckForUpdates();
        station_->OnDefectNumbering();
    };

    OpenStation();
    ASSERT_FALSE(HasFatalFailure());
    OtherStationStoresNumbering({1, 0, 1, 0});
    ASSERT_FALSE(HasFatalFailure());
    AnswerNumbering(entered);
    const size_t reads = CountReads(run);
    ASSERT_TRUE(prompts_.Shown().empty());
    const ProjectFileFacts control = ReadProjectFileFacts(file_);
    ASSERT_EQ(control.misc.at(kMiscDefectNumbering), chosen);
    ASSERT_EQ(control.Counter(kMiscDefectNumberCounter), 199);
    ASSERT_GT(reads, 10u);

    RecordProperty("read_points", static_cast<int>(reads));
    SweepFindings found;
    for (size_t k = 0; k < reads; ++k) {
        OpenStation();
        ASSERT_FALSE(HasFatalFailure());
        OtherStationStoresNumbering({1, 0, 1, 0});
        ASSERT_FALSE(HasFatalFailure());
        const ProjectFileFacts before = ReadProjectFileFacts(file_);
        AnswerNumbering(entered);
        const size_t toldFrom = prompts_.Shown().size();
        const size_t shownFrom = services_.recordWindows.numberingShown.size();
        {
            ReadFaults fault = ReadFaults::Once(k);
            run();
        }
        CheckNumberingRun(found, k, toldFrom, shownFrom, before, theirs, chosen, 200);
        station_->Close();
    }
    EXPECT_TRUE(found.Empty()) << found.Summary(reads);
}

// Defect Numbering alone: the user no longer numbers defects submitted by users and enters 200.
TEST_F(NumberingReadsTest, DefectNumberingThatFailsOneReadTellsEveryOutcomeAsItIs) {
    MakePristine();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint8_t> theirs = NumberingBody({1, 1, 1, 1});
    const std::vector<uint8_t> chosen = NumberingBody({0, 1, 1, 1});
    const DefectNumberingChoice entered = Entered({false, true, true}, 200);
    const auto run = [&] { station_->OnDefectNumbering(); };

    OpenStation();
    ASSERT_FALSE(HasFatalFailure());
    AnswerNumbering(entered);
    const size_t reads = CountReads(run);
    ASSERT_TRUE(prompts_.Shown().empty());
    const ProjectFileFacts control = ReadProjectFileFacts(file_);
    ASSERT_EQ(control.misc.at(kMiscDefectNumbering), chosen);
    ASSERT_EQ(control.Counter(kMiscDefectNumberCounter), 199);
    ASSERT_GT(reads, 10u);

    RecordProperty("read_points", static_cast<int>(reads));
    SweepFindings found;
    for (size_t k = 0; k < reads; ++k) {
        OpenStation();
        ASSERT_FALSE(HasFatalFailure());
        const ProjectFileFacts before = ReadProjectFileFacts(file_);
        AnswerNumbering(entered);
        const size_t toldFrom = prompts_.Shown().size();
        const size_t shownFrom = services_.recordWindows.numberingShown.size();
        {
            ReadFaults fault = ReadFaults::Once(k);
            run();
        }
        CheckNumberingRun(found, k, toldFrom, shownFrom, before, theirs, chosen, 200);
        station_->Close();
    }
    EXPECT_TRUE(found.Empty()) << found.Summary(reads);
}

// The counters a mail import takes for a defect it stores, the defect number and the import
// sequence number, given back as the import gives them back when a take fails. Whatever read
// fails, no counter lock is left: Defect Numbering and the next import's take work at once.
TEST_F(NumberingReadsTest, AMailImportsCounterTakesThatFailOneReadLeaveNoCounterLocked) {
    MakePristine();
    ASSERT_FALSE(HasFatalFailure());
    bool taken = false;
    const auto run = [&] {
        std::vector<std::pair<uint32_t, uint32_t>> took;
        const auto take = [&](uint32_t id) {
            uint32_t value = 0;
            uint32_t written = 0;
            const DBStatus status = station_->IncrementCounter(kMisc, id, value, &written);
            if (written != 0) took.emplace_back(id, written);
            return status == dbNoError && value != 0;
        };
        taken = take(kMiscDefectNumberCounter) && take(kMiscImportSequenceCounter);
        if (taken) return;
        for (auto back = took.rbegin(); back != took.rend(); ++back) {
            station_->GiveBackCounter(kMisc, back->first, back->second);
        }
    };

    OpenStation();
    ASSERT_FALSE(HasFatalFailure());
    const size_t reads = CountReads(run);
    ASSERT_TRUE(taken);
    ASSERT_GT(reads, 10u);

    RecordProperty("read_points", static_cast<int>(reads));
    SweepFindings found;
    for (size_t k = 0; k < reads; ++k) {
        OpenStation();
        ASSERT_FALSE(HasFatalFailure());
        {
            ReadFaults fault = ReadFaults::Once(k);
            run();
        }
        const size_t toldFrom = prompts_.Shown().size();
        const ProjectFileFacts after = ReadProjectFileFacts(file_);
        found.Expect(after.locksEntered == 0, k, "a counter lock left");
        const int64_t number = after.Counter(kMiscDefectNumberCounter);
        const int64_t sequence = after.Counter(kMiscImportSequenceCounter);
        found.Expect(number >= kLastDefectNumber && number <= kLastDefectNumber + 1, k,
                     "the defect number counter at " + std::to_string(number));
        found.Expect(sequence >= kImportSequence && sequence <= kImportSequence + 1, k,
                     "the import sequence at " + std::to_string(sequence));
        found.Expect(!taken || (number == kLastDefectNumber + 1 && sequence == kImportSequence + 1),
                     k, "a take that answered success is not in the file");

        // Numbering works at once, and so does the next import's take.
        AnswerNumbering(Entered({true, true, true}, 300));
        station_->OnDefectNumbering();
        const std::vector<std::string> told = TextsSince(toldFrom);
        found.Expect(told.empty(), k, "told: " + (told.empty() ? "" : told.front()));
        found.Expect(ReadProjectFileFacts(file_).Counter(kMiscDefectNumberCounter) == 299, k,
                     "Defect Numbering afterwards did not set the number");
        found.Expect(station_->NextImportSequenceNumber() != 0, k,
                     "the next import's take afterwards was refused");
        station_->Close();
    }
    EXPECT_TRUE(found.Empty()) << found.Summary(reads);
}

}  // namespace
