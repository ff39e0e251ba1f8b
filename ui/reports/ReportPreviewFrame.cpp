/*
 * Shows a report page view in a child window with buttons, and prints it, sets up the printer,
 * turns pages and saves it as text. A button click travels from the pane to its owner frame as a
 * number through OnBroadcast, while menu commands arrive through OnCmdMsg; printing and printer
 * setup end in the same methods either way. ShowPreview creates the frame, gives it the view,
 * restores the placement and then shows it. The frame deletes the view only if it was told that it
 * owns it.
 */
#include "ui/reports/ReportPreviewFrame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QResizeEvent>

#include "core/containers/FileStream.h"
#include "core/services/Services.h"
#include "platform/PromptService.h"
#include "platform/StringTable.h"
#include "platform/qt/IconButton.h"
#include "platform/qt/MainClient.h"
#include "platform/qt/Resources.h"
#include "reports/view/ReportPageView.h"
#include "ui/reports/PageViewWidget.h"

namespace {

// Status texts: list 24700, items 8 and 10.
constexpr uint32_t kPreparingReport = 24707;
constexpr uint32_t kSavingReport = 24709;

constexpr QSize kDefaultSize(620, 430);
constexpr QSize kMinimumSize(400, 200);
constexpr QSize kNoMaximum(-1, -1);


}  // namespace

// ---- CPreviewToolWindow ---------------------------------------------------------------------

CPreviewToolWindow::CPreviewToolWindow() : CDialogPane(kTemplateId) {
    // The factories have to be in place before the pane builds its controls, since OnInitialUpdate
    // sets icons only on controls that are CIconButton.
    for (int id : {kIdPrevious, kIdNext}) {
        Builder().SetFactory(id, [](const platform::DialogControl&, QWidget* parent) {
            return new platform::CIconButton(parent);
        });
    }
}

PageViewWidget* CPreviewToolWindow::Pages() const {
    // Null when the control is not there or is of another class, so callers test the result.
    return dynamic_cast<PageViewWidget*>(GetDlgItem(kIdPages));
}

void CPreviewToolWindow::OnInitialUpdate() {
    // The starting point for the differences that resizeEvent works with.
    lastSize_ = size();
    if (auto* next = dynamic_cast<platform::CIconButton*>(GetDlgItem(kIdNext))) {
        next->SetIcon(platform::Resources::Icon(platform::Resources::kNextPageIcon));
    }
    if (auto* previous = dynamic_cast<platform::CIconButton*>(GetDlgItem(kIdPrevious))) {
        previous->SetIcon(platform::Resources::Icon(platform::Resources::kPreviousPageIcon));
    }
    const struct {
        int id;
        const char* tip;
        int code;
    } buttons[] = {
        {kIdPrint, "Print", CReportPreviewFrame::kPrint},
        {kIdPageSetup, "Setup Printer", CReportPreviewFrame::kSetupPrinter},
        {kIdSaveAs, "Save", CReportPreviewFrame::kSaveAsText},
        {kIdNext, "Next Page", CReportPreviewFrame::kNextPage},
        {kIdPrevious, "Previous Page", CReportPreviewFrame::kPreviousPage},
    };
    for (const auto& button : buttons) {
        auto* widget = qobject_cast<QAbstractButton*>(GetDlgItem(button.id));
        if (widget == nullptr) continue;
        widget->setToolTip(QString::fromUtf8(button.tip));
        // The lambda needs its own copy of the code, because the table is gone by the time a click
        // comes.
        const int code = button.code;
        connect(widget, &QAbstractButton::clicked, this, [this, code] {
            // The pane's buttons reach the frame through its one entry of coded notices.
            if (platform::CAppChildFrame* owner = OwnerFrame()) owner->OnBroadcast(code, nullptr);
        });
    }
    // The frame hands the pane its view before creating it, so the view can be passed on to the
    // page control here.
    if (PageViewWidget* pages = Pages()) pages->SetView(view_);
}

void CPreviewToolWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Controls are shifted by the change in size, not laid out anew. Going from 620 by 430 to 700
    // by 400 gives a change of 80 and -30: the two page buttons move 80 to the right, and the page
    // control becomes 80 wider and 30 lower.
    const QSize change = event->size() - lastSize_;
    // An invalid last size means there is nothing to measure from yet, so the controls stay where
    // they are.
    if (lastSize_.isValid() && GetDlgItem(kIdNext) != nullptr) {
        for (int id : {kIdPrevious, kIdNext}) {
            if (QWidget* button = GetDlgItem(id)) button->move(button->pos() + QPoint(change.width(), 0));
        }
        if (QWidget* pages = GetDlgItem(kIdPages)) pages->resize(pages->size() + change);
    }
    // Stored even when nothing was moved, so that the next change is counted from this size.
    lastSize_ = event->size();
}

// ---- CReportPreviewFrame --------------------------------------------------------------------

CReportPreviewFrame::CReportPreviewFrame() : pane_(new CPreviewToolWindow) { Register(); }

CReportPreviewFrame::~CReportPreviewFrame() {
    // The page control lets go of the view before the view can go.
    if (PageViewWidget* pages = pane_->Pages()) pages->SetView(nullptr);
    // Comes after the page control has let go, because detaching still calls the view.
    if (ownsView_) delete view_;
}

void CReportPreviewFrame::SetView(CDBDoc* document, CReportPageView* view, bool ownsView) {
    document_ = document;
    view_ = view;
    ownsView_ = ownsView;
    SetHelpContext(kHelpContext);
    pane_->SetView(view);
    pane_->Create(this);
    setWidget(pane_);
    // Attached only if the frame does not already know a pane under this control id.
    if (FindPane(pane_->ControlId()) == nullptr) AttachPane(pane_);
    // Only ever enlarges the frame, each dimension on its own, to at least the pane's size.
    resize(size().expandedTo(pane_->PaneSize()));
}

bool CReportPreviewFrame::OnCmdMsg(uint32_t id, platform::CCmdUI* update) {
    constexpr uint32_t kFilePrint = 57607;
    constexpr uint32_t kFilePrintSetup = 57606;
    if (id != kFilePrint && id != kFilePrintSetup) {
        return CRecordWindowFrame::OnCmdMsg(id, update);
    }
    // A non-null update only asks whether the command is available and runs nothing; null means
    // carry it out. Both count as handled, even without a view.
    if (update != nullptr) {
        update->Enable(view_ != nullptr);
    } else if (id == kFilePrint) {
        PrintView();
    } else {
        SetupPrinter();
    }
    return true;
}

void CReportPreviewFrame::OnBroadcast(int32_t code, void*) { OnPaneCommand(code); }

void CReportPreviewFrame::OnPaneCommand(int code) {
    if (view_ == nullptr) return;
    const platform::DevicePoint at = view_->GetScrollPosition();
    const int32_t pageHeight = view_->GetPageSize().height;
    switch (code) {
        case kSaveAsText: SaveAsText(); break;
        case kSetupPrinter: SetupPrinter(); break;
        case kPrint: PrintView(); break;
        // Stops at the top: from 10000 with pages 15840 high, the target -5840 becomes 0.
        case kPreviousPage: view_->ScrollTo(at.x, std::max(at.y - pageHeight, 0), true); break;
        case kNextPage: {
            // The lowest position that still shows a full page. For an extent of 47520 and pages
            // of 15840 it is 31680, so a step from 20000 stops there instead of at 35840. An
            // extent shorter than a page gives 0.
            const int32_t last = std::max(view_->GetExtent().height - pageHeight, 0);
            view_->ScrollTo(at.x, std::min(at.y + pageHeight, last), true);
            break;
        }
        default: break;
    }
}

void CReportPreviewFrame::PrintView() {
    if (view_ != nullptr) view_->Print();
}

void CReportPreviewFrame::SetupPrinter() {
    // Without a printer service the setup is skipped, but the view is still laid out again and
    // repainted.
    if (IPrinterService* printer = Services().printer) printer->RunPrintSetup();
    if (view_ == nullptr) return;
    if (PageViewWidget* pages = pane_->Pages()) {
        if (std::unique_ptr<platform::CDeviceContext> dc = pages->MakeLayoutContext()) {
            view_->Layout(*dc);
        }
        pages->viewport()->repaint();
    }
}

void CReportPreviewFrame::SaveAsText() {
    if (view_ == nullptr) return;
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Save;
    dialog.title = "Save Report As";
    dialog.defaultExtension = ".txt";
    dialog.filters = {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    dialog.suggestedName = view_->GetTitle() + ".txt";
    // Here the file dialog itself is told to ask about replacing a file, so no question follows
    // below.
    dialog.warnOverwrite = true;
    const std::string path = platform::ChooseFile(dialog);
    if (path.empty()) return;
    try {
        CDiskFile file(path, CDiskFile::kCreate);
        // The status window lives as long as the try block. When writing throws, it is destroyed
        // before the handler runs, so it is gone when the alert appears.
        std::unique_ptr<IStatusWindow> status = ShowStatusWindow(platform::LoadString(kSavingReport).value_or("Saving report ..."));
        view_->WriteText(file);
        file.Flush();
    } catch (const CFileException& failure) {
        platform::Alert(failure.what(), "Korrin Web", platform::PromptIcon::Warning);
    }
}

void CReportPreviewFrame::OnClose() {
    // The placement is saved before the base class closes the window, while the frame still has
    // its place.
    SaveWindowPlacement(kPlacementName);
    CRecordWindowFrame::OnClose();
}

// ---- CReportPreviews ------------------------------------------------------------------------

void CReportPreviews::ShowPreview(CReportPageView* view, CDBDoc* document,
                                  std::string_view title, bool ownsView) {
    std::unique_ptr<IStatusWindow> status = ShowStatusWindow(platform::LoadString(kPreparingReport).value_or("Preparing report ..."));
    auto* frame = new CReportPreviewFrame;
    // Closing deletes the frame, and with it a view it owns. A view passed with ownsView false
    // must stay alive as long as the window, because the frame's destructor still detaches it.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
    frame->SetView(document, view, ownsView);
    frame->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    frame->RestoreWindowPlacement(CReportPreviewFrame::kPlacementName, true, kDefaultSize,
                                  kMinimumSize, kNoMaximum);
    // Takes the status text down before the frame is shown, rather than at the end of the method.
    status.reset();
    // Shown whatever the stored placement says: a preview nobody sees could never be closed.
    frame->ShowFrame();
    frame->setFocus();
    last_ = frame;
}
