// ScriptedPromptService: a prompt service for tests. It answers each shown prompt with the next
// scripted answer, in order, and records every prompt shown and observed, so a test can check
// both what the user was asked and what the code did with the answer.
//
//   ScriptedPromptService prompts;
//   ScopedPromptService installed(prompts);
//   prompts.Expect(platform::PromptAnswer::Retry).Expect(platform::PromptAnswer::Cancel);
//   ... code under test ...
//   EXPECT_EQ(prompts.Shown().size(), 2u);
//
// File dialogs take their answers from a queue of their own: ExpectFile("/p/x.knr") chooses that
// path, ExpectFile("") cancels.
//
// Modal dialogs take theirs from a third queue: each OnModal script gets the next dialog run,
// opened (its fields loaded, its start-up handler run), and works it as the user would, filling
// fields and pressing buttons by control id. A dialog the script leaves open fails the test and
// is dismissed (Cancel).
//
//   prompts.OnModal([](platform::ModalDialog& dialog) {
//       dialog.SetFieldText(1008, "demo");
//       dialog.PressButton(platform::kIdOk);
//   });
//
// A prompt, file dialog or modal dialog shown with no scripted answer left is recorded as
// unexpected, answered with the headless answer (Cancel for a file dialog or a modal dialog, which
// is then not opened), and fails the test unless
// AllowUnscripted() was called. Scripted answers still unused when the service is destroyed fail
// the test too: the prompt they were meant for never came. The service counts as interactive
// until SetInteractive(false). Safe to use from several threads.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PromptService.h"

class ScriptedPromptService : public platform::PromptService {
public:
    ScriptedPromptService() = default;
    ~ScriptedPromptService() override;

    ScriptedPromptService(const ScriptedPromptService&) = delete;
    ScriptedPromptService& operator=(const ScriptedPromptService&) = delete;

    // Queues the answer for the next prompt shown.
    ScriptedPromptService& Expect(platform::PromptAnswer answer);
    // Queues the path the next file dialog answers; an empty path answers Cancel. A dialog of
    // several files takes the next file answer too, its paths one a line.
    ScriptedPromptService& ExpectFile(std::string path);
    // Queues what the next modal dialog run does.
    using ModalScript = std::function<void(platform::ModalDialog& dialog)>;
    ScriptedPromptService& OnModal(ModalScript script);
    // Lets prompts beyond the script pass with the headless answer without failing the test.
    void AllowUnscripted(bool allow = true);

    platform::PromptAnswer Show(const platform::Prompt& prompt) override;
    void Observe(const platform::Prompt& prompt) override;
    std::string ChooseFile(const platform::FileDialog& dialog) override;
    std::vector<std::string> ChooseFiles(const platform::FileDialog& dialog) override;
    void ObserveFile(const platform::FileDialog& dialog) override;
    int RunModal(platform::ModalDialog& dialog) override;
    bool IsInteractive() const override;
    void SetInteractive(bool interactive);

    // Copies, in the order they arrived.
    std::vector<platform::Prompt> Shown() const;       // every Show, scripted or not
    std::vector<platform::Prompt> Observed() const;    // every Observe
    std::vector<platform::Prompt> Unexpected() const;  // the Shows that found no scripted answer
    size_t PendingAnswers() const;                     // scripted answers not used yet
    std::vector<platform::FileDialog> FileDialogs() const;          // every ChooseFile
    std::vector<platform::FileDialog> ObservedFileDialogs() const;  // every ObserveFile
    std::vector<platform::FileDialog> UnexpectedFileDialogs() const;
    size_t PendingFileAnswers() const;
    std::vector<std::string> ModalTitles() const;            // the title of every RunModal
    std::vector<std::string> UnexpectedModalTitles() const;  // those that found no script
    size_t PendingModalScripts() const;

private:
    mutable std::mutex mutex_;
    std::deque<platform::PromptAnswer> script_;
    std::vector<platform::Prompt> shown_;
    std::vector<platform::Prompt> observed_;
    std::vector<platform::Prompt> unexpected_;
    std::deque<std::string> fileScript_;
    std::vector<platform::FileDialog> fileDialogs_;
    std::vector<platform::FileDialog> observedFiles_;
    std::vector<platform::FileDialog> unexpectedFiles_;
    std::deque<ModalScript> modalScript_;
    std::vector<std::string> modalTitles_;
    std::vector<std::string> unexpectedModals_;
    bool allowUnscripted_ = false;
    bool interactive_ = true;
};

// Makes a service the process's current one for its lifetime, then restores the one before.
class ScopedPromptService {
public:
    explicit ScopedPromptService(platform::PromptService& service);
    ~ScopedPromptService();

    ScopedPromptService(const ScopedPromptService&) = delete;
    ScopedPromptService& operator=(const ScopedPromptService&) = delete;

private:
    platform::PromptService* previous_;
};
