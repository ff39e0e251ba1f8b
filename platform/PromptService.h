// Message boxes without a window system. Every alert or question the system puts to the desktop
// user goes through the process's current PromptService: the window layer installs one that shows
// real boxes; headless runs and the gateway's commands get answers that never block.
//
// Alert and Ask below are the only entry points the rest of the code calls. Inside a
// NonInteractiveScope (the request server enters one per gateway command, where nobody sits at
// the desktop to answer) they still tell the current service what would have been shown, through
// Observe, but give the headless answer at once.
#pragma once

#include <string>

namespace platform {

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct Prompt {
    std::string text;
    std::string title;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    PromptAnswer defaultAnswer = PromptAnswer::Ok;
};

class PromptService {
public:
    virtual ~PromptService() = default;
    // Shows the prompt and answers with the button the user chose.
    virtual PromptAnswer Show(const Prompt& prompt) = 0;
    // Told of a prompt that is answered without asking (inside a NonInteractiveScope).
    virtual void Observe(const Prompt& prompt) {}
};

// The safe answer nobody has to give: OK for an OK-only box, No for Yes/No, Cancel otherwise
// (Abort for Abort/Retry/Ignore, which has no Cancel).
PromptAnswer HeadlessAnswer(PromptButtons buttons);

// Answers every prompt with HeadlessAnswer and writes "title: text" to standard error. It never
// reads input, so it is safe with standard input closed.
class HeadlessPromptService : public PromptService {
public:
    PromptAnswer Show(const Prompt& prompt) override;
    void Observe(const Prompt& prompt) override;
};

// The process's current service; a HeadlessPromptService until one is set. Setting null restores
// the headless one. The caller keeps ownership and keeps the service alive while it is current.
PromptService& CurrentPromptService();
void SetPromptService(PromptService* service);

// While one lives, prompts on this thread are observed but answered headless.
class NonInteractiveScope {
public:
    NonInteractiveScope();
    ~NonInteractiveScope();
    NonInteractiveScope(const NonInteractiveScope&) = delete;
    NonInteractiveScope& operator=(const NonInteractiveScope&) = delete;
};
bool IsNonInteractive();

void Alert(const std::string& text, const std::string& title, PromptIcon icon = PromptIcon::Warning);
PromptAnswer Ask(const std::string& text, const std::string& title, PromptIcon icon,
                 PromptButtons buttons, PromptAnswer defaultAnswer);

}  // namespace platform
