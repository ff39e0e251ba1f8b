// The report preview: a child frame (CReportPreviewFrame) whose one pane (CPreviewToolWindow,
// template 239) holds Print, Page Setup and Save As buttons, the previous and next page buttons,
// and the page control (PageViewWidget, 1308) showing the report page view.
//
//   CReportPreviews previews;               // IReportPreview, installed in Services()
//   view->PrintPreview(&document, "Print Preview [Defects]", true);
//
// The frame is one of the application's record windows (it is destroyed when the project
// closes). It takes its size and position from the stored placement "PrintPreview" (620 x 430 and
// the top left corner the first time, at least 400 x 200) and stores it when it closes; it is
// always shown and focused, whatever the stored value says. With ownsView the frame deletes the
// view when it goes.
//
// Save As writes the view's text output (WriteText) into a file the user names, "<title>.txt"
// proposed; a file that cannot be made is told as a file error, nothing is written and the frame
// stays open. Print prints the view through the print dialog; Page Setup shows the printer's
// page setup and lays the view out again for the new page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/services/IReports.h"
#include "platform/qt/DialogPane.h"
#include "ui/framework/RecordWindowFrame.h"

class CReportPageView;
class PageViewWidget;
class CDBDoc;

class CReportPreviewFrame;

class CPreviewToolWindow : public platform::CDialogPane {
public:
    static constexpr int kTemplateId = 239;
    static constexpr int kIdPrint = 1303;
    static constexpr int kIdPageSetup = 1304;
    static constexpr int kIdPrevious = 1305;
    static constexpr int kIdNext = 1306;
    static constexpr int kIdSaveAs = 1307;
    static constexpr int kIdPages = 1308;

    CPreviewToolWindow();

    void SetView(CReportPageView* view) { view_ = view; }
    // The page control 1308, a "KNPageView" (RegisterPageViewClass); null when the class was
    // never registered.
    PageViewWidget* Pages() const;

protected:
    void OnInitialUpdate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CReportPageView* view_ = nullptr;
    QSize lastSize_;
};

class CReportPreviewFrame : public CRecordWindowFrame {
public:
    static constexpr const char* kPlacementName = "PrintPreview";
    static constexpr int kHelpContext = 234;
    // The pane's commands, as they reach the frame.
    static constexpr int kSaveAsText = 6;
    static constexpr int kSetupPrinter = 8;
    static constexpr int kPrint = 9;
    static constexpr int kPreviousPage = 506;
    static constexpr int kNextPage = 507;

    CReportPreviewFrame();
    ~CReportPreviewFrame() override;

    // Keeps the document and the view, makes the pane with the view on its page control and lays
    // the view out for the screen.
    void SetView(CDBDoc* document, CReportPageView* view, bool ownsView);
    CReportPageView* View() const { return view_; }
    CPreviewToolWindow& Pane() { return *pane_; }

    // The framework's Print (57607) and Print Setup (57606) commands: PrintView and SetupPrinter.
    bool OnCmdMsg(uint32_t id, platform::CCmdUI* update) override;

    // A command of the pane (the codes above), which the pane sends as a coded notice.
    void OnBroadcast(int32_t code, void* data) override;
    using CRecordWindowFrame::OnBroadcast;
    void OnPaneCommand(int code);
    void PrintView();
    void SetupPrinter();
    void SaveAsText();

    // Stores the placement, then closes.
    void OnClose() override;

private:
    CReportPageView* view_ = nullptr;
    CDBDoc* document_ = nullptr;
    CPreviewToolWindow* pane_;
    bool ownsView_ = false;
};

// IReportPreview of the desktop: each preview a new frame in the main window's client area.
class CReportPreviews : public IReportPreview {
public:
    void ShowPreview(CReportPageView* view, CDBDoc* document, std::string_view title,
                     bool ownsView) override;
    // The frame the last ShowPreview made (for tests and the caller that wants it).
    CReportPreviewFrame* LastFrame() const { return last_; }

private:
    CReportPreviewFrame* last_ = nullptr;
};
