// QtPromptService: the prompt service of a program that has a display. Boxes are QMessageBoxes
// with the prompt's icon, buttons and default button; file dialogs are QFileDialogs; modal
// dialogs are shown and waited for (ModalDialog::Exec).
//
//   platform::QtPromptService prompts;
//   platform::SetPromptService(&prompts);       // after the QApplication is built
//   ...
//   platform::SetPromptService(nullptr);        // before prompts goes
//
// Boxes stand over the modal dialog that is open, else over the main window (MainClient.h). Their
// texts are plain text, never rich text, as they often carry file and user names.
//
// A file dialog's types show as "Project Files (*.knr)"; the original desktop's "*.*" matches every
// file, as it did there, and patterns separated by ';' are offered together. A name typed without
// an extension gets the default one; a save dialog asks before replacing a file only when the
// request says so.
//
// Only the GUI thread may show a box. A prompt that comes from another thread is answered with
// the safe answer (HeadlessAnswer) and reported on standard error, as a headless run would; a
// file dialog or modal dialog from another thread is cancelled.
//
// EndOpenPrompts ends every box and dialog this service has open, innermost first, with its safe
// answer: for a program that must close down while the user still has a box in front of them.
#pragma once

#include <string>
#include <vector>

#include <QPointer>

#include "platform/PromptService.h"

class QFileDialog;
class QMessageBox;

namespace platform {

class QtPromptService : public PromptService {
public:
    QtPromptService();
    ~QtPromptService() override;

    QtPromptService(const QtPromptService&) = delete;
    QtPromptService& operator=(const QtPromptService&) = delete;

    PromptAnswer Show(const Prompt& prompt) override;
    std::string ChooseFile(const FileDialog& dialog) override;
    std::vector<std::string> ChooseFiles(const FileDialog& dialog) override;
    int RunModal(ModalDialog& dialog) override;
    bool IsInteractive() const override { return true; }

    // Ends the open boxes with their safe answer and the open dialogs as Cancel, innermost first.
    // Each waiting Show or RunModal then returns as its nested loop unwinds.
    void EndOpenPrompts();

    // How many boxes and dialogs are open through this service.
    size_t OpenPromptCount() const { return open_.size(); }

private:
    // One of box, fileDialog and dialog is set.
    struct OpenPrompt {
        QPointer<QMessageBox> box;
        PromptButtons buttons = PromptButtons::Ok;
        QPointer<QFileDialog> fileDialog;
        ModalDialog* dialog = nullptr;
    };
    void Forget(const void* prompt);
    std::vector<OpenPrompt> open_;
    // The file dialog of a request; several: more than one existing file may be chosen.
    std::vector<std::string> RunFileDialog(const FileDialog& request, bool several);
    HeadlessPromptService offThread_;
};

}  // namespace platform
