/*
 * Sends prompts to the process's current service, or answers them at once where nobody can be
 * asked. Two pieces of state decide which: an atomic service pointer, with null standing for the
 * headless service, and a per-thread depth that NonInteractiveScope raises and lowers. At a depth
 * above zero, Ask and the file choosers only notify the service and return the headless result; at
 * zero they return what the service answers. Headless prompts leave one line on standard error.
 */
#include "platform/PromptService.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<PromptService*> gCurrentService{nullptr};
// A count rather than a flag, so that leaving an inner scope (2 to 1) keeps the outer one in
// force. Being per thread, it leaves prompts on other threads alone.
thread_local int tNonInteractiveDepth = 0;

HeadlessPromptService& DefaultService() {
    // Built on first use, which the language makes safe when several threads arrive together.
    static HeadlessPromptService service;
    return service;
}

// One write per line, so that prompts from several threads do not interleave mid-line; stdio is
// avoided so that nothing here can wait on a lock another thread holds over standard error.
void WriteLine(const std::string& title, const std::string& text) {
    std::string line;
    // The 3 is for ": " and the newline.
    line.reserve(title.size() + text.size() + 3);
    if (!title.empty()) line += title + ": ";
    line += text;
    line += '\n';
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere to report to; the answer does not depend on it
        // A write may take only part of the line: with 8 of 20 bytes written, the loop goes on
        // with the other 12.
        data += written;
        left -= static_cast<size_t>(written);
    }
}

void WriteLine(const Prompt& prompt) {
    WriteLine(prompt.title, prompt.text);
}

void WriteLine(const FileDialog& dialog) {
    WriteLine(dialog.title, dialog.suggestedName);
}

}  // namespace

std::string PromptService::ChooseFile(const FileDialog& dialog) {
    WriteLine(dialog);
    return {};
}

std::vector<std::string> PromptService::ChooseFiles(const FileDialog& dialog) {
    // A virtual call, so a service that overrides only ChooseFile gets its own dialog here too.
    std::string path = ChooseFile(dialog);
    if (path.empty()) return {};
    return {std::move(path)};
}

int PromptService::RunModal(ModalDialog& dialog) { return kIdCancel; }

PromptAnswer HeadlessAnswer(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok: return PromptAnswer::Ok;
        case PromptButtons::YesNo: return PromptAnswer::No;
        case PromptButtons::AbortRetryIgnore: return PromptAnswer::Abort;
        case PromptButtons::OkCancel:
        case PromptButtons::YesNoCancel:
        case PromptButtons::RetryCancel:
            return PromptAnswer::Cancel;
    }
    // Reached only by a value that is none of the named button sets.
    return PromptAnswer::Cancel;
}

PromptAnswer HeadlessPromptService::Show(const Prompt& prompt) {
    WriteLine(prompt);
    return HeadlessAnswer(prompt.buttons);
}

void HeadlessPromptService::Observe(const Prompt& prompt) {
    WriteLine(prompt);
}

std::string HeadlessPromptService::ChooseFile(const FileDialog& dialog) {
    WriteLine(dialog);
    return {};
}

void HeadlessPromptService::ObserveFile(const FileDialog& dialog) {
    WriteLine(dialog);
}

PromptService& CurrentPromptService() {
    // Pairs with the release store in SetPromptService.
    PromptService* service = gCurrentService.load(std::memory_order_acquire);
    return service != nullptr ? *service : DefaultService();
}

void SetPromptService(PromptService* service) {
    gCurrentService.store(service, std::memory_order_release);
}

NonInteractiveScope::NonInteractiveScope() { ++tNonInteractiveDepth; }
// Lowers the count of the thread it runs on, so a scope must end on the thread that began it.
NonInteractiveScope::~NonInteractiveScope() { --tNonInteractiveDepth; }

bool IsNonInteractive() { return tNonInteractiveDepth > 0; }

bool CanPrompt() {
    return !IsNonInteractive() && CurrentPromptService().IsInteractive();
}

void Alert(const std::string& text, const std::string& title, PromptIcon icon) {
    Ask(text, title, icon, PromptButtons::Ok, PromptAnswer::Ok);
}

namespace {
// Only ever rises, so callers compare its value before and after a step. File and modal dialogs do
// not count.
thread_local uint64_t tPromptsPut = 0;
}  // namespace

uint64_t PromptsPutOnThisThread() { return tPromptsPut; }

PromptAnswer Ask(const std::string& text, const std::string& title, PromptIcon icon,
                 PromptButtons buttons, PromptAnswer defaultAnswer) {
    ++tPromptsPut;
    const Prompt prompt{text, title, icon, buttons, defaultAnswer};
    PromptService& service = CurrentPromptService();
    if (IsNonInteractive()) {
        service.Observe(prompt);
        // Ignores defaultAnswer: a Yes/No prompt that defaults to Yes is still answered No.
        return HeadlessAnswer(buttons);
    }
    return service.Show(prompt);
}

std::string ChooseFile(const FileDialog& dialog) {
    PromptService& service = CurrentPromptService();
    if (IsNonInteractive()) {
        service.ObserveFile(dialog);
        return {};
    }
    return service.ChooseFile(dialog);
}

std::vector<std::string> ChooseFiles(const FileDialog& dialog) {
    PromptService& service = CurrentPromptService();
    if (IsNonInteractive()) {
        service.ObserveFile(dialog);
        return {};
    }
    return service.ChooseFiles(dialog);
}

int RunModal(ModalDialog& dialog) {
    // Unlike the prompts above, a dialog refused here is not reported to the service.
    if (IsNonInteractive()) return kIdCancel;
    return CurrentPromptService().RunModal(dialog);
}

}  // namespace platform
