// The attachments of one "found by" report as the defect window lists them, and the commands on
// them: attach a file, remove one, extract one to a file, open one with the desktop's program for
// it, view a ".bmp" or ".txt" one inside the program.
//
//   class CDefectForm : ..., public IAttachmentHost { ... };      // the window that holds it
//   auto* panel = new CAttachmentPanel(*form, parentWidget);      // template REPORTEDBYTAB4
//   panel->Setup(&document);
//   panel->ShowEntry();                     // after the host's current entry changed
//
// These commands change only the host's working data: an attached file joins the current entry
// with storage 0 (not stored; its contents stay in the file until the defect is saved), a removed
// attachment goes to the front of the host's removed list. Storing new contents and deleting
// removed ones is the defect window's business after it wrote the defect.
//
// Where an attachment's contents are: storage 0 the file it was made from; -1 a file of the
// project's attachments folder, reached only through CAttachment::GetFolderFilePath (a folder
// file name it refuses counts as a missing file); any other value the 'atch' record of that id.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/qt/TemplateBuilder.h"
#include "ui/records/FittedTextTable.h"

class CAttachment;
class CDBDoc;
class CReportedByEntry;
class QPushButton;

// "99999" below 100000 bytes, "97K" (kilobytes, rounded down) below 10000000, else "9MB".
std::string FormatAttachmentSize(uint32_t size);

// The list of a report's attachments: name, last modified (short date), creator, type, size.
class CFileAttachmentTable : public CFittedTextTable {
public:
    static constexpr int kControlId = 1080;

    explicit CFileAttachmentTable(QWidget* parent = nullptr);

    // Keeps the document and makes the five columns. Once.
    void Setup(CDBDoc* document);

    int AddAttachment(CAttachment* attachment);
    // The attachment of a row (0-based); null outside the rows.
    CAttachment* GetAttachment(int row) const;

    std::string CellText(int row, int column) const override;

protected:
    bool HasRowData(int row) const override { return GetAttachment(row) != nullptr; }

private:
    CDBDoc* document_ = nullptr;
};

// What the attachment panel works on: the window that holds it.
class IAttachmentHost {
public:
    virtual ~IAttachmentHost() = default;
    // The report entry whose attachments are listed; null when there is none.
    virtual CReportedByEntry* CurrentAttachmentEntry() = 0;
    // Attachments taken out since the defect was last saved, the latest first.
    virtual std::vector<std::unique_ptr<CAttachment>>& RemovedAttachments() = 0;
    // Whether the window only shows the defect (Remove is never offered then).
    virtual bool IsViewOnly() const = 0;
    // The window's data now differs from the stored defect.
    virtual void SetModified() = 0;
};

class CAttachmentPanel : public QWidget {
public:
    // The template of the reported-by page's fourth folder tab.
    static constexpr int kTemplateId = 30004;
    static constexpr int kIdAttach = 1077;
    static constexpr int kIdRemove = 1078;
    static constexpr int kIdExtract = 1079;
    static constexpr int kIdOpen = 1393;
    // Menu commands that reach the panel.
    static constexpr uint32_t kCmdView = 32789;
    static constexpr uint32_t kCmdExtract = 32790;
    static constexpr uint32_t kCmdRemove = 32791;

    explicit CAttachmentPanel(IAttachmentHost& host, QWidget* parent = nullptr);
    ~CAttachmentPanel() override;

    void Setup(CDBDoc* document);
    // Lists the host's current entry anew, nothing selected.
    void ShowEntry();

    CFileAttachmentTable& List() const { return *list_; }
    QWidget* GetDlgItem(int id) const { return controls_.Find(id); }

    // Attach: asks for a file ("Attach File") and adds it.
    void Attach();
    // Adds the file at path to the current entry (not stored) and lists it; false without an
    // entry.
    bool AddAttachmentFromFile(const std::string& path);
    void RemoveSelectedAttachment();
    // Writes the selected stored attachment's contents to a file the user chooses (title, or
    // "Save extracted file as:"); true when written, with outPath (when given) the file's path.
    bool ExtractAttachment(const char* title, std::string* outPath);
    // Extracts, then hands the file to the desktop.
    bool OpenAttachment();
    // Shows the selected ".bmp" or ".txt" attachment in the program's own window.
    bool ViewAttachment();
    // Whether View may be offered: the selected attachment's name ends in ".bmp" or ".txt".
    bool CanView() const;

    // Runs one of the menu commands above; false for any other id.
    bool OnCommand(uint32_t id);

    // Remove, Extract and Open as the selection and the host's mode allow.
    void UpdateButtons();

private:
    CAttachment* SelectedAttachment() const;
    // Writes the contents of an attachment stored in the project file to target; false, after
    // the message, when they cannot be read or written.
    bool WriteRecordContents(const CAttachment& attachment, const std::string& target);

    IAttachmentHost& host_;
    CDBDoc* document_ = nullptr;
    platform::ControlMap controls_;
    CFileAttachmentTable* list_ = nullptr;
};
