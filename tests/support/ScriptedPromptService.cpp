/*
 * Answers prompts, file dialogs and modal dialogs from three separate queues that a test fills
 * beforehand, so no person is needed. Each request is recorded and takes the front entry of its
 * queue; when the queue is empty it is also recorded as unexpected, fails the test unless that is
 * allowed, and gets a default answer. Entries left over at destruction fail the test too. One
 * mutex guards the queues, records and flags, and is released while a dialog's script runs.
 * ScopedPromptService installs such a service and puts the former one back.
 */
#include "support/ScriptedPromptService.h"

#include <gtest/gtest.h>

#include <utility>

using platform::FileDialog;
using platform::Prompt;
using platform::PromptAnswer;

ScriptedPromptService::~ScriptedPromptService() {
    if (!script_.empty()) {
        ADD_FAILURE() << script_.size() << " scripted prompt answer(s) were never used";
    }
    if (!fileScript_.empty()) {
        ADD_FAILURE() << fileScript_.size() << " scripted file answer(s) were never used";
    }
    if (!modalScript_.empty()) {
        ADD_FAILURE() << modalScript_.size() << " scripted modal dialog(s) were never run";
    }
}

// Answers are used in the order added, and the returned reference lets calls be chained: after
// Expect(a).Expect(b) a third prompt is unscripted.
ScriptedPromptService& ScriptedPromptService::Expect(PromptAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(answer);
    return *this;
}

// For ChooseFiles one entry holds the whole selection, with the paths separated by newlines.
ScriptedPromptService& ScriptedPromptService::ExpectFile(std::string path) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileScript_.push_back(std::move(path));
    return *this;
}

ScriptedPromptService& ScriptedPromptService::OnModal(ModalScript script) {
    std::lock_guard<std::mutex> lock(mutex_);
    modalScript_.push_back(std::move(script));
    return *this;
}

void ScriptedPromptService::AllowUnscripted(bool allow) {
    std::lock_guard<std::mutex> lock(mutex_);
    allowUnscripted_ = allow;
}

// The prompt goes into shown_ whether or not an answer was scripted, so Unexpected() is a subset
// of Shown().
PromptAnswer ScriptedPromptService::Show(const Prompt& prompt) {
    std::unique_lock<std::mutex> lock(mutex_);
    shown_.push_back(prompt);
    if (!script_.empty()) {
        const PromptAnswer answer = script_.front();
        script_.pop_front();
        return answer;
    }
    unexpected_.push_back(prompt);
    // Copied while the lock is held, because the failure is reported after it is released.
    const bool allowed = allowUnscripted_;
    lock.unlock();
    if (!allowed) {
        ADD_FAILURE() << "unscripted prompt \"" << prompt.title << ": " << prompt.text << "\"";
    }
    return platform::HeadlessAnswer(prompt.buttons);
}

// Just records the prompt; no scripted answer is used up.
void ScriptedPromptService::Observe(const Prompt& prompt) {
    std::lock_guard<std::mutex> lock(mutex_);
    observed_.push_back(prompt);
}

std::string ScriptedPromptService::ChooseFile(const FileDialog& dialog) {
    std::unique_lock<std::mutex> lock(mutex_);
    fileDialogs_.push_back(dialog);
    if (!fileScript_.empty()) {
        std::string path = std::move(fileScript_.front());
        fileScript_.pop_front();
        return path;
    }
    unexpectedFiles_.push_back(dialog);
    const bool allowed = allowUnscripted_;
    lock.unlock();
    if (!allowed) {
        ADD_FAILURE() << "unscripted file dialog \"" << dialog.title << "\"";
    }
    // An unscripted dialog yields an empty path, which ChooseFiles turns into an empty list.
    return {};
}

// Uses one scripted file answer and splits it at newlines, dropping empty pieces: "a\n\nb" gives
// "a" and "b".
std::vector<std::string> ScriptedPromptService::ChooseFiles(const platform::FileDialog& dialog) {
    const std::string answer = ChooseFile(dialog);
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < answer.size()) {
        size_t end = answer.find('\n', start);
        if (end == std::string::npos) end = answer.size();
        if (end > start) paths.push_back(answer.substr(start, end - start));
        // Steps over the newline; after the last piece start is size + 1, which ends the loop.
        start = end + 1;
    }
    return paths;
}

void ScriptedPromptService::ObserveFile(const FileDialog& dialog) {
    std::lock_guard<std::mutex> lock(mutex_);
    observedFiles_.push_back(dialog);
}

// Plays the next script against the dialog and returns the dialog's own result. Without a script
// the dialog is not even opened and the result is kIdCancel.
int ScriptedPromptService::RunModal(platform::ModalDialog& dialog) {
    const std::string title = dialog.Title();
    std::unique_lock<std::mutex> lock(mutex_);
    modalTitles_.push_back(title);
    if (modalScript_.empty()) {
        unexpectedModals_.push_back(title);
        const bool allowed = allowUnscripted_;
        lock.unlock();
        if (!allowed) ADD_FAILURE() << "unscripted modal dialog \"" << title << "\"";
        return platform::kIdCancel;
    }
    // Taken off the queue before it runs, so a modal dialog opened from within this script gets
    // the next entry.
    ModalScript script = std::move(modalScript_.front());
    modalScript_.pop_front();
    lock.unlock();

    // The script runs without the lock: the dialog's handlers may put up prompts of their own.
    dialog.Open();
    // Opening may already end the dialog; the script is then skipped but still counts as used.
    if (!dialog.IsEnded()) script(dialog);
    if (!dialog.IsEnded()) {
        ADD_FAILURE() << "the scripted modal dialog \"" << title << "\" was left open";
        // Dismissed so that the caller does not go on with an open dialog; the test has failed by
        // now.
        dialog.Dismiss();
    }
    return dialog.Result();
}

bool ScriptedPromptService::IsInteractive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interactive_;
}

void ScriptedPromptService::SetInteractive(bool interactive) {
    std::lock_guard<std::mutex> lock(mutex_);
    interactive_ = interactive;
}

// Returns a copy made under the lock, so the caller can go through it while further prompts come
// in; the other record getters do the same.
std::vector<Prompt> ScriptedPromptService::Shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

std::vector<Prompt> ScriptedPromptService::Observed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return observed_;
}

std::vector<Prompt> ScriptedPromptService::Unexpected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unexpected_;
}

// Answers not yet used. A test can check this midway; if it is above 0 at destruction, the test
// fails.
size_t ScriptedPromptService::PendingAnswers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return script_.size();
}

std::vector<FileDialog> ScriptedPromptService::FileDialogs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileDialogs_;
}

std::vector<FileDialog> ScriptedPromptService::ObservedFileDialogs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return observedFiles_;
}

std::vector<FileDialog> ScriptedPromptService::UnexpectedFileDialogs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unexpectedFiles_;
}

size_t ScriptedPromptService::PendingFileAnswers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileScript_.size();
}

std::vector<std::string> ScriptedPromptService::ModalTitles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return modalTitles_;
}

std::vector<std::string> ScriptedPromptService::UnexpectedModalTitles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unexpectedModals_;
}

size_t ScriptedPromptService::PendingModalScripts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return modalScript_.size();
}

// Remembers the current service before replacing it. Just the address of the new one is passed on,
// so service must outlive this object.
ScopedPromptService::ScopedPromptService(platform::PromptService& service)
    : previous_(&platform::CurrentPromptService()) {
    platform::SetPromptService(&service);
}

// Puts back what was current at construction, so nested scopes must end in the reverse order of
// their making.
ScopedPromptService::~ScopedPromptService() {
    platform::SetPromptService(previous_);
}
