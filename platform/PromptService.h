// Message boxes without a window system. Every alert or question the system puts to the desktop
// user goes through the process's current PromptService: the window layer installs one that shows
// real boxes; headless runs and the gateway's commands get answers that never block.
//
// Alert, Ask, ChooseFile and RunModal below are the only entry points the rest of the code calls.
// Inside a NonInteractiveScope (the request server enters one per gateway command, where nobody
// sits at the desktop to answer) they still tell the current service what would have been shown,
// through Observe and ObserveFile, but give the headless answer at once: the safe button, or
// Cancel for a file dialog or a modal dialog (which is not even opened). Code that would rather
// not start something that needs the user asks CanPrompt first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ModalDialog.h"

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

// Directory asks for a folder: suggestedName is the folder it starts in, the answer a folder.
enum class FileDialogKind { Open, Save, Directory };

// One line of a file dialog's type list: "Project Files (*.knr)" with "*.knr".
struct FileFilter {
    std::string name;
    std::string pattern;
};

// A dialog that asks for the path of one file.
struct FileDialog {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;
    // Added to a name typed without one, with its dot (".knr"); empty adds none.
    std::string defaultExtension;
    // In the order offered; the first is selected.
    std::vector<FileFilter> filters;
    // The path (or bare name) the dialog starts with.
    std::string suggestedName;
    // A save dialog asks before a chosen file that exists is replaced.
    bool warnOverwrite = false;
};

class PromptService {
public:
    virtual ~PromptService() = default;
    // Shows the prompt and answers with the button the user chose.
    virtual PromptAnswer Show(const Prompt& prompt) = 0;
    // Told of a prompt that is answered without asking (inside a NonInteractiveScope).
    virtual void Observe(const Prompt& prompt) {}

    // Shows the file dialog and answers the chosen path, or an empty text for Cancel. A service
    // without file dialogs writes "title: suggested name" to standard error and cancels.
    virtual std::string ChooseFile(const FileDialog& dialog);
    // An open dialog in which several existing files may be chosen: the chosen paths, in the
    // dialog's order; none for Cancel. A service without it offers ChooseFile's one path.
    virtual std::vector<std::string> ChooseFiles(const FileDialog& dialog);
    // Told of a file dialog that is cancelled without asking (inside a NonInteractiveScope).
    virtual void ObserveFile(const FileDialog& dialog) {}

    // Runs the modal dialog and answers its result (ModalDialog.h). A service without dialogs
    // cancels it without opening it: kIdCancel.
    virtual int RunModal(ModalDialog& dialog);

    // Whether somebody is there to answer: true for a service that shows its prompts to a user.
    virtual bool IsInteractive() const { return true; }
};

// The safe answer nobody has to give: OK for an OK-only box, No for Yes/No, Cancel otherwise
// (Abort for Abort/Retry/Ignore, which has no Cancel).
PromptAnswer HeadlessAnswer(PromptButtons buttons);

// Answers every prompt with HeadlessAnswer and writes "title: text" to standard error; a file
// dialog is written the same way and cancelled; a modal dialog is cancelled unshown. It never
// reads input, so it is safe with standard input closed.
class HeadlessPromptService : public PromptService {
public:
    PromptAnswer Show(const Prompt& prompt) override;
    void Observe(const Prompt& prompt) override;
    std::string ChooseFile(const FileDialog& dialog) override;
    void ObserveFile(const FileDialog& dialog) override;
    bool IsInteractive() const override { return false; }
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

// Whether a prompt shown now would reach a user: false inside a NonInteractiveScope and when the
// current service is not interactive.
bool CanPrompt();

void Alert(const std::string& text, const std::string& title, PromptIcon icon = PromptIcon::Warning);
// How many alerts and questions this thread has put (shown or answered headless): a caller that
// tells the user why something failed looks whether the code it ran told already.
uint64_t PromptsPutOnThisThread();
PromptAnswer Ask(const std::string& text, const std::string& title, PromptIcon icon,
                 PromptButtons buttons, PromptAnswer defaultAnswer);
// The chosen path, or an empty text when the user cancelled (always so inside a
// NonInteractiveScope).
std::string ChooseFile(const FileDialog& dialog);
// The chosen paths of a dialog that chooses several files; none when the user cancelled (always
// so inside a NonInteractiveScope).
std::vector<std::string> ChooseFiles(const FileDialog& dialog);
// The dialog's result; kIdCancel, the dialog not opened, inside a NonInteractiveScope.
int RunModal(ModalDialog& dialog);

}  // namespace platform
