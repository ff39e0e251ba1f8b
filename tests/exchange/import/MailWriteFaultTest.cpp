// A received mail is stored whole or leaves nothing behind, whichever of its writes fails and
// however: every write the import makes, failed in turn by an error, by a write cut short, and by
// memory running out, with the attachments kept in the attachments folder and in the project file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "document/DBDoc.h"
#include "exchange/import/MailImport.h"
#include "fakes/FakeServices.h"
#include "platform/File.h"
#include "StoredMail.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedPromptService.h"

namespace {

using namespace stored_mail;

enum class Fault { kError, kShortWrite, kNoMemory };

const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::kError: return "an error";
        case Fault::kShortWrite: return "a short write";
        case Fault::kNoMemory: return "std::bad_alloc";
    }
    return "";
}

// A project of its own for each run, copied from one made once, so that every run makes the
// same writes in the same order.
class MailProject {
public:
    MailProject(const std::string& pristine, const std::string& folder, bool attachmentsInFile) {
        prompts_.AllowUnscripted();
        const std::string path = folder + "/Mail.knr";
        std::filesystem::copy_file(pristine, path);
        EXPECT_EQ(::mkdir((folder + "/Files").c_str(), 0700), 0);
        EXPECT_TRUE(document_.OpenProjectFile(path));
        EXPECT_TRUE(document_.SetAttachmentFolderName("Files"));
        document_.SetAttachmentsInDatabase(attachmentsInFile);
    }
    CDBDoc& Document() { return document_; }

private:
    fakes::FakeServices services_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
    CDBDoc document_;
};

// What one import of the mail came to.
struct Outcome {
    std::optional<int> answer;  // none: it threw
    bool faulted = false;       // the chosen write was reached and failed
};

// Imports the mail with write number failing (counted from 0, a sync counting as a write) by
// fault; with no number, every write goes through and writes counts them.
Outcome ImportWithFault(CDBDoc& document, const std::string& mail, std::optional<size_t> number, Fault fault,
                        size_t* writes = nullptr) {
    size_t seen = 0;
    Outcome outcome;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (number.has_value() && seen == *number) {
            outcome.faulted = true;
            switch (fault) {
                case Fault::kError: decision.action = platform::WriteHookDecision::Fail; break;
                case Fault::kShortWrite:
                    decision.action = platform::WriteHookDecision::FailAfterPart;
                    decision.partBytes = 1;
                    break;
                case Fault::kNoMemory: ++seen; throw std::bad_alloc();
            }
            decision.error = call.isSync ? 5 : 28;  // EIO, ENOSPC
        }
        ++seen;
        return decision;
    });
    try {
        outcome.answer = ProcessReceivedMail(document, mail);
    } catch (...) {
    }
    platform::SetWriteHook(nullptr);
    if (writes != nullptr) *writes = seen;
    return outcome;
}

TEST(MailWriteFaultTest, EveryFailedWriteLeavesTheMailWholeOrNotStoredAtAll) {
    const std::string mail = MailOfEveryPart();
    ScratchFolder scratch;
    const std::string pristine = scratch.NewFolder() + "/Mail.knr";
    {
        ScriptedPromptService prompts;
        prompts.AllowUnscripted();
        ScopedPromptService installed{prompts};
        CDBDoc document;
        ASSERT_TRUE(document.CreateProject(pristine, 0));
    }
    for (const bool inFile : {false, true}) {
        SCOPED_TRACE(inFile ? "attachments in the project file" : "attachments in the folder");
        size_t writes = 0;
        {
            MailProject project(pristine, scratch.NewFolder(), inFile);
            const StoredState before = StoredStateOf(project.Document());
            const Outcome clean = ImportWithFault(project.Document(), mail, std::nullopt, Fault::kError, &writes);
            ASSERT_EQ(clean.answer, 1);
            ExpectWholeMail(project.Document(), before);
        }
        ASSERT_GT(writes, 10u);
        for (size_t number = 0; number < writes; ++number) {
            for (const Fault fault : {Fault::kError, Fault::kShortWrite, Fault::kNoMemory}) {
                SCOPED_TRACE("write " + std::to_string(number) + " of " + std::to_string(writes) + " failed by " +
                             FaultName(fault));
                MailProject project(pristine, scratch.NewFolder(), inFile);
                CDBDoc& document = project.Document();
                const StoredState before = StoredStateOf(document);
                const Outcome outcome = ImportWithFault(document, mail, number, fault);
                ASSERT_TRUE(outcome.faulted);
                if (outcome.answer == 1) {
                    ExpectWholeMail(document, before);
                } else {
                    EXPECT_EQ(document.Defects().Count(), 0u);
                    EXPECT_EQ(DefectsInFile(document), 0u);
                    EXPECT_EQ(StoredStateOf(document), before);
                }
                if (HasFailure()) return;  // one broken case says enough
            }
        }
    }
}

}  // namespace
