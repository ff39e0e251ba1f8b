// Showing an attachment inside the program: a text file in the read-only text window, a Windows
// bitmap in a window of its own.
//
//   CTextFrame* text = ShowTextWindow("NOTES.TXT", path, false);     // null: nothing to show
//   CBitmapFrame* picture = ShowBitmapWindow("shot.bmp", path, false);
//
// Both read the file whole before they return; with deleteAfter the file is removed once read,
// whatever became of the reading. Both put their window into the main client area at a size that
// fits it: 620 x 430 as far as the client allows, never below 400 x 200; a bitmap smaller than
// that gets a frame shrunk to fit it.
//
// Bitmaps are decoded by Qt's BMP reader alone, which checks every size and offset against the
// bytes it was given; a file it refuses (or one over kMaxViewedFileBytes) shows "The file could
// not be shown as a bitmap." and no window. Texts over kMaxViewedFileBytes are not read: "The file
// is too large to be shown.".
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QAbstractScrollArea>
#include <QImage>

#include "core/containers/FileStream.h"
#include "platform/qt/AppChildFrame.h"
#include "platform/qt/DialogPane.h"

class CTextFrame;

inline constexpr uint64_t kMaxViewedFileBytes = 64ull << 20;

// Reads the file at path into file. When its first 512 bytes hold a CR LF pair the bytes are
// taken as they are; otherwise every CR becomes CR LF. A file that cannot be opened leaves file
// empty; a read that fails keeps what was read before it.
void ReadTextFile(const std::string& path, CMemoryFile& file);

// The text window over the file's text, titled "View Text - " and name; null, with no window,
// when the text is empty or cannot be read.
CTextFrame* ShowTextWindow(const std::string& name, const std::string& path, bool deleteAfter);

// The scrolled picture of a bitmap pane (control 1308): the bitmap's top-left part as far as the
// view reaches, scrolled 96 pixels a line and half the view a page; dragging a scroll bar's thumb
// moves the picture only when the thumb is let go.
class CBitmapView : public QAbstractScrollArea {
public:
    static constexpr int kControlId = 1308;
    static constexpr int kLineStep = 96;

    explicit CBitmapView(QWidget* parent = nullptr);

    virtual void SetBitmap(const QImage& bitmap);
    const QImage& Bitmap() const { return bitmap_; }
    // The scroll positions (the bitmap's pixel at the view's top-left corner).
    QPoint ScrollPosition() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateRanges();

    QImage bitmap_;
};

// The bitmap window's pane (template 252): the view, grown with the pane.
class CBitmapPane : public platform::CDialogPane {
public:
    static constexpr int kTemplateId = 252;

    CBitmapPane();

    // Loads the bitmap file at path into the view; false, with the view left empty, when it is
    // no bitmap the reader takes. With deleteAfter the file is removed either way.
    bool LoadBitmapFile(const std::string& path, bool deleteAfter);
    CBitmapView* View() const { return view_; }
    QSize BitmapSize() const { return bitmapSize_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CBitmapView* view_ = nullptr;
    QSize bitmapSize_;
};

class CBitmapFrame : public platform::CAppChildFrame {
public:
    CBitmapFrame();

    // Titles the frame "View Bitmap - " and name and makes its pane, filling the frame, sized
    // to the main client area less 192 by 96 pixels.
    void CreateFrame(const std::string& name);
    CBitmapPane& Pane() { return *pane_; }

private:
    CBitmapPane* pane_ = nullptr;
};

// The bitmap window over the file; null, after the message, when the file is no bitmap.
CBitmapFrame* ShowBitmapWindow(const std::string& name, const std::string& path, bool deleteAfter);
