/*
 * Shows message boxes, file dialogs and modal dialogs on the GUI thread, each in its own nested
 * event loop, and turns Qt's results into the service's answers. Calls from other threads never
 * touch a widget: they go to the headless service or return Cancel. Every prompt is listed in
 * open_ just before its loop starts and taken out just after it ends. EndOpenPrompts, called from
 * inside such a loop, uses that list to end whatever is waiting.
 */
#include "platform/qt/QtPromptService.h"

#include <algorithm>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QStringList>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "platform/qt/MainClient.h"
#include "platform/qt/QtText.h"

namespace platform {

namespace {

QMessageBox::Icon BoxIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::None: return QMessageBox::NoIcon;
        case PromptIcon::Information: return QMessageBox::Information;
        case PromptIcon::Warning: return QMessageBox::Warning;
        case PromptIcon::Error: return QMessageBox::Critical;
        case PromptIcon::Question: return QMessageBox::Question;
    }
    // Reached only by a value outside the enumeration; the box then has no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok: return QMessageBox::Ok;
        case PromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case PromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case PromptButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case PromptButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
        case PromptButtons::AbortRetryIgnore:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

// The reverse of AnswerOf: finds the button that stands for an answer, both for the default button
// and for the one EndOpenPrompts clicks.
QMessageBox::StandardButton BoxButton(PromptAnswer answer) {
    switch (answer) {
        case PromptAnswer::Ok: return QMessageBox::Ok;
        case PromptAnswer::Cancel: return QMessageBox::Cancel;
        case PromptAnswer::Yes: return QMessageBox::Yes;
        case PromptAnswer::No: return QMessageBox::No;
        case PromptAnswer::Retry: return QMessageBox::Retry;
        case PromptAnswer::Abort: return QMessageBox::Abort;
        case PromptAnswer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

// Gives nothing for NoButton, so that Show can tell a box ended without a click from an answered
// one.
std::optional<PromptAnswer> AnswerOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok: return PromptAnswer::Ok;
        case QMessageBox::Cancel: return PromptAnswer::Cancel;
        case QMessageBox::Yes: return PromptAnswer::Yes;
        case QMessageBox::No: return PromptAnswer::No;
        case QMessageBox::Retry: return PromptAnswer::Retry;
        case QMessageBox::Abort: return PromptAnswer::Abort;
        case QMessageBox::Ignore: return PromptAnswer::Ignore;
        default: return std::nullopt;
    }
}

// False as well when no application object exists yet, which sends early prompts down the headless
// path instead of building widgets.
bool OnGuiThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// What a box stands over: the modal dialog in front, else the main window.
QWidget* BoxParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* client = MainClient()) return client->window();
    return nullptr;
}

// "Project Files (*.knr)" with "*.knr" as Qt writes a name filter: the name without the patterns
// it shows in parentheses, then Qt's patterns, separated by blanks. "*.*" matched every file on
// the original desktop, names without a dot too; Qt's "*" does.
QString NameFilter(const FileFilter& filter) {
    QString name = ToQString(filter.name).trimmed();
    // Cuts from the last opening parenthesis, so "Files (old) (*.knr)" keeps "Files (old)". A name
    // that does not end in a parenthesis stays whole.
    if (name.endsWith(u')')) {
        const qsizetype open = name.lastIndexOf(u'(');
        if (open >= 0) name = name.left(open).trimmed();
    }
    QStringList patterns;
    // "*.knr; *.txt" splits into two trimmed patterns and is joined again below as "*.knr *.txt".
    for (const QString& part : ToQString(filter.pattern).split(u';', Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty()) patterns.append(pattern == "*.*" ? QStringLiteral("*") : pattern);
    }
    // Without a pattern the filter would match nothing useful, so it offers every file.
    if (patterns.isEmpty()) patterns.append(QStringLiteral("*"));
    return name + " (" + patterns.join(u' ') + ")";
}

}  // namespace

QtPromptService::QtPromptService() = default;
QtPromptService::~QtPromptService() = default;

PromptAnswer QtPromptService::Show(const Prompt& prompt) {
    if (!OnGuiThread()) return offThread_.Show(prompt);

    const QString title = prompt.title.empty() ? QGuiApplication::applicationDisplayName()
                                               : ToQString(prompt.title);
    QMessageBox box(BoxIcon(prompt.icon), title, ToQString(prompt.text),
                    BoxButtons(prompt.buttons), BoxParent());
    // Qt would otherwise guess the format, and a text with tags in it could be drawn as markup.
    box.setTextFormat(Qt::PlainText);
    // button gives null when the preferred answer is not among the box's buttons; Qt then picks
    // the default itself.
    if (QAbstractButton* preferred = box.button(BoxButton(prompt.defaultAnswer))) {
        box.setDefaultButton(qobject_cast<QPushButton*>(preferred));
    }

    // The entry must be there before exec, as EndOpenPrompts can only run while this nested loop
    // does. Forget follows while the box, a local, still exists.
    open_.push_back(OpenPrompt{&box, prompt.buttons, nullptr, nullptr});
    box.exec();
    Forget(&box);

    // When the box ended without a clicked button, the headless answer for its set of buttons
    // stands in.
    const std::optional<PromptAnswer> answer =
        AnswerOf(box.standardButton(box.clickedButton()));
    return answer.value_or(HeadlessAnswer(prompt.buttons));
}

// An empty string means the dialog was cancelled, or that the request came from a thread where the
// headless service answered it.
std::string QtPromptService::ChooseFile(const FileDialog& request) {
    if (!OnGuiThread()) return offThread_.ChooseFile(request);
    const std::vector<std::string> chosen = RunFileDialog(request, false);
    return chosen.empty() ? std::string() : chosen.front();
}

std::vector<std::string> QtPromptService::ChooseFiles(const FileDialog& request) {
    if (!OnGuiThread()) return offThread_.ChooseFiles(request);
    return RunFileDialog(request, true);
}

// Builds the dialog from the request, waits for it and gives the chosen paths in UTF-8, or an
// empty list on Cancel. The order matters for folders: their file mode replaces the one set just
// before.
std::vector<std::string> QtPromptService::RunFileDialog(const FileDialog& request, bool several) {
    QFileDialog dialog(BoxParent(), ToQString(request.title));
    const bool save = request.kind == FileDialogKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile
                            : several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.warnOverwrite);
    if (request.kind == FileDialogKind::Directory) {
        // A folder is chosen, starting in the one suggested; files are not offered.
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (!request.suggestedName.empty()) dialog.setDirectory(ToQString(request.suggestedName));
    }
    QStringList filters;
    for (const FileFilter& filter : request.filters) filters.append(NameFilter(filter));
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    QString extension = ToQString(request.defaultExtension);
    // ".knr" and "knr" both give the suffix "knr"; one leading dot is removed.
    if (extension.startsWith(u'.')) extension.remove(0, 1);
    dialog.setDefaultSuffix(extension);
    // For a folder request the suggested name has already served as the starting directory.
    if (!request.suggestedName.empty() && request.kind != FileDialogKind::Directory) {
        dialog.selectFile(ToQString(request.suggestedName));
    }

    // The buttons value only fills the field: EndOpenPrompts rejects a file dialog without looking
    // at it.
    open_.push_back(OpenPrompt{nullptr, PromptButtons::OkCancel, &dialog, nullptr});
    const int result = dialog.exec();
    Forget(&dialog);
    if (result != QDialog::Accepted) return {};
    std::vector<std::string> chosen;
    for (const QString& path : dialog.selectedFiles()) chosen.push_back(FromQString(path));
    return chosen;
}

int QtPromptService::RunModal(ModalDialog& dialog) {
    if (!OnGuiThread()) return kIdCancel;
    // The list holds a plain pointer to the caller's dialog, so the entry must be gone before this
    // returns and the caller may destroy it.
    open_.push_back(OpenPrompt{nullptr, PromptButtons::OkCancel, nullptr, &dialog});
    const int result = dialog.Exec();
    Forget(&dialog);
    return result;
}

// Removes the entry whose object has this address; the other two pointers of an entry are null, so
// prompt must not be. Callers pass an object that is still alive, since a QPointer to a destroyed
// one reads null and would no longer match.
void QtPromptService::Forget(const void* prompt) {
    const auto entry = std::find_if(open_.begin(), open_.end(), [&](const OpenPrompt& p) {
        return p.box.data() == prompt || p.fileDialog.data() == prompt || p.dialog == prompt;
    });
    if (entry != open_.end()) open_.erase(entry);
}

void QtPromptService::EndOpenPrompts() {
    // Each end only asks a nested loop to return; the entries go as their Show returns.
    const std::vector<OpenPrompt> open = open_;
    // Goes from the newest entry back, because an outer exec cannot return before the loops nested
    // inside it have.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (it->dialog != nullptr) {
            it->dialog->Dismiss();
        } else if (!it->fileDialog.isNull()) {
            it->fileDialog->reject();
        } else if (!it->box.isNull()) {
            // A click makes this the box's clicked button, so Show reads the answer as if the user
            // had given it. With no such button, reject ends the box and Show falls back to the
            // same headless answer.
            if (QAbstractButton* safe = it->box->button(BoxButton(HeadlessAnswer(it->buttons)))) {
                safe->click();
            } else {
                it->box->reject();
            }
        }
    }
}

}  // namespace platform
