// Record windows and dialogs that record what they were opened with; every dialog answers from
// its own script, Cancel when the script has run out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/services/IRecordWindows.h"
#include "fakes/Scripted.h"

namespace fakes {

// Stands in for the record windows, the dialogs and the tick window, so that code which opens them
// runs without a user. A dialog call first stores its arguments, then takes the next answer from
// that dialog's script and hands it back through the return value and the reference parameter.
// Hooks set by the test play what the user would have done meanwhile. The two window fakes work
// the other way round: the code under test calls into them, and they count or keep what arrives.
// Scripts and hooks must be set before the call that uses them.
class FakeRecordWindows : public IRecordWindows {
public:
    struct EventDialog {
        CDBDoc* document;
        int mode;
        int16_t eventType;
        // Points at the caller's event, not a copy: a later look sees the changes made after the
        // dialog, and the event must still exist then.
        CDefectEvent* event;
    };
    struct ReassignDialog {
        CDBDoc* document;
        CRecordTable* pickList;
        // A copy of the caller's span, so the list outlives the call; the records themselves are
        // not copied.
        std::vector<CRecord*> leaveOut;
        std::string explanation;
        std::string label;
    };

    // One fixed answer serves each call, with no script to run out, and a refused request is
    // recorded too.
    bool OpenRecordWindow(const RecordWindowRequest& request) override {
        openedWindows.push_back(request);
        Note(journal, "open record window");
        return openAnswer;
    }

    int RunEventDialog(CDBDoc& document, int mode, int16_t eventType,
                       CDefectEvent& event) override {
        eventDialogs.push_back({&document, mode, eventType, &event});
        Note(journal, "event dialog");
        // Types 2 to 9 have a dialog. For type 1 or 10 the call is still recorded and noted, but
        // the scripted answer stays in place for the next valid type.
        if (eventType < 2 || eventType > 9) {
            return kEventDialogCancel;  // no dialog for that type: nothing shown, nothing used
        }
        int result = eventDialogAnswers.Next(kEventDialogCancel);
        // The hook may edit the event only in mode 1 and after a result other than cancel, so a
        // cancelled or differently moded dialog leaves the event as it was.
        if (onEventDialog && mode == 1 && result != kEventDialogCancel) {
            onEventDialog(event);
        }
        return result;
    }

    int RunReassignNameDialog(CDBDoc& document, CRecordTable& pickList,
                              std::span<CRecord* const> leaveOut, uint32_t& chosenId,
                              std::string_view explanation, std::string_view label) override {
        reassignDialogs.push_back({&document, &pickList,
                                   std::vector<CRecord*>(leaveOut.begin(), leaveOut.end()),
                                   std::string(explanation), std::string(label)});
        // A scripted 7 sets chosenId to 7 and returns 1. A scripted std::nullopt or an empty
        // script returns 2 and leaves chosenId untouched.
        std::optional<uint32_t> answer = reassignAnswers.Next(std::nullopt);
        if (!answer) {
            return 2;
        }
        chosenId = *answer;
        return 1;
    }

    // The number is stored before Answer overwrites it: called with 12 and scripted with 40,
    // goToDefectShown keeps 12 and the caller gets 40. This dialog and the next three write
    // nothing to the journal.
    bool RunGoToDefectDialog(int32_t& number) override {
        goToDefectShown.push_back(number);
        return Answer(goToDefectAnswers, number);
    }
    bool RunFindDefectsDialog(FindDefectsChoice& choice) override {
        findDefectsShown.push_back(choice);
        return Answer(findDefectsAnswers, choice);
    }
    bool RunDefectNumberingDialog(DefectNumberingChoice& choice) override {
        numberingShown.push_back(choice);
        return Answer(numberingAnswers, choice);
    }
    bool RunRenumberDefectsDialog(uint32_t& start) override {
        renumberShown.push_back(start);
        return Answer(renumberAnswers, start);
    }
    bool RunProjectInfoDialog(CDBDoc& document, ProjectInfoChoice& choice) override {
        // Both lists grow together, so the same index in projectInfoDocuments and projectInfoShown
        // belongs to one call.
        projectInfoDocuments.push_back(&document);
        projectInfoShown.push_back(choice);
        Note(journal, "project info dialog");
        return Answer(projectInfoAnswers, choice);
    }

    int RunMergeDataDialog(CDBDoc& document) override {
        mergeDocuments.push_back(&document);
        Note(journal, "merge data dialog");
        // Runs before the answer is taken, so the hook can still push the result for this very
        // run. Its changes to the document stay even when the result is 2.
        if (onMergeDialog) onMergeDialog(document);
        return mergeAnswers.Next(2);
    }
    bool RunAttachmentSettingsDialog(CDBDoc& document, AttachmentSettingsChoice& choice) override {
        attachmentSettingsShown.push_back(choice);
        Note(journal, "attachment settings dialog");
        return Answer(attachmentSettingsAnswers, choice);
    }
    int RunListSetupDialog(CDBDoc& document, const ListSetupRequest& request) override {
        listSetups.push_back(request);
        Note(journal, "list setup dialog");
        // The hook gets the caller's request; the copy in listSetups was made before it ran.
        if (onListSetup) onListSetup(document, request);
        return listSetupAnswers.Next(2);
    }

    // Answers.
    bool openAnswer = true;
    // Merge and Set Up: the dialog's result, after the hook played what the user did in it.
    ScriptedAnswers<int> mergeAnswers;
    std::function<void(CDBDoc&)> onMergeDialog;
    ScriptedAnswers<int> listSetupAnswers;
    std::function<void(CDBDoc&, const ListSetupRequest&)> onListSetup;
    ScriptedAnswers<std::optional<AttachmentSettingsChoice>> attachmentSettingsAnswers;
    std::vector<CDBDoc*> mergeDocuments;
    std::vector<AttachmentSettingsChoice> attachmentSettingsShown;
    std::vector<ListSetupRequest> listSetups;
    // Results of the event dialogs in turn.
    ScriptedAnswers<int> eventDialogAnswers;
    // Called with the event when an editable dialog is confirmed, to play the user's entries.
    std::function<void(CDefectEvent&)> onEventDialog;
    // For each dialog below: the value entered with OK, or std::nullopt for Cancel.
    ScriptedAnswers<std::optional<uint32_t>> reassignAnswers;
    ScriptedAnswers<std::optional<int32_t>> goToDefectAnswers;
    ScriptedAnswers<std::optional<FindDefectsChoice>> findDefectsAnswers;
    ScriptedAnswers<std::optional<DefectNumberingChoice>> numberingAnswers;
    ScriptedAnswers<std::optional<ProjectInfoChoice>> projectInfoAnswers;
    ScriptedAnswers<std::optional<uint32_t>> renumberAnswers;

    // Calls, with what each dialog showed.
    std::vector<RecordWindowRequest> openedWindows;
    std::vector<EventDialog> eventDialogs;
    std::vector<ReassignDialog> reassignDialogs;
    std::vector<int32_t> goToDefectShown;
    std::vector<FindDefectsChoice> findDefectsShown;
    std::vector<DefectNumberingChoice> numberingShown;
    std::vector<CDBDoc*> projectInfoDocuments;
    std::vector<ProjectInfoChoice> projectInfoShown;
    std::vector<uint32_t> renumberShown;
    Journal* journal = nullptr;

    // Dialogs run with no answer left, over all scripts.
    int Unscripted() const {
        return eventDialogAnswers.Unscripted() + reassignAnswers.Unscripted() +
               goToDefectAnswers.Unscripted() + findDefectsAnswers.Unscripted() +
               numberingAnswers.Unscripted() + projectInfoAnswers.Unscripted() +
               renumberAnswers.Unscripted();
    }

private:
    // T is deduced from both arguments, so a script's value type must match the caller's variable
    // exactly, such as uint32_t for both.
    template <typename T>
    static bool Answer(ScriptedAnswers<std::optional<T>>& answers, T& value) {
        std::optional<T> answer = answers.Next(std::nullopt);
        if (!answer) {
            return false;
        }
        // Replaces the whole value, so a scripted choice must fill in each field that matters;
        // nothing of what the dialog was shown with is kept.
        value = std::move(*answer);
        return true;
    }
};

// A registered record window that records the broadcasts, repaints and destruction it gets, and
// shows the one record a test sets.
class FakeRecordWindow : public IRecordWindow {
public:
    struct Broadcast {
        BroadcastCode code;
        CRecord* record;
    };

    void OnBroadcast(BroadcastCode code, CRecord* record) override {
        broadcasts.push_back({code, record});
        // The code goes in as its number: a code of value 3 is noted as "record window: broadcast
        // 3".
        Note(journal, "record window: broadcast " + std::to_string(static_cast<int>(code)));
    }
    void Repaint() override { ++repaints; }
    void Destroy() override {
        // Counted before the hook runs, so onDestroy already sees this call in destroyCalls.
        ++destroyCalls;
        if (onDestroy) {
            onDestroy(this);  // a real window unregisters itself here
        }
    }

    bool ShowsRecord(const CRecord* record) const override {
        // Compares identity, not contents. The null check matters because shownRecord starts as
        // null, and a null record would otherwise count as shown.
        return record != nullptr && record == shownRecord;
    }

    std::function<void(FakeRecordWindow*)> onDestroy;
    const CRecord* shownRecord = nullptr;

    std::vector<Broadcast> broadcasts;
    int repaints = 0;
    int destroyCalls = 0;
    Journal* journal = nullptr;
};

class FakeTickWindow : public ITickWindow {
public:
    void OnTimerTick() override {
        ++ticks;
        Note(journal, "tick");
    }

    int ticks = 0;
    Journal* journal = nullptr;
};

}  // namespace fakes
