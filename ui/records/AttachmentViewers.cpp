/*
 * Shows an attachment file in a child window of the main client, either as text or as a BMP
 * picture. Both Show functions check the file size, read the whole file into memory and, when
 * asked, remove the file before the window appears. They return null when there is nothing to
 * show. Window sizes are fitted between the default and the client area, and the bitmap frame then
 * shrinks to a smaller picture. The bitmap view keeps its scroll position in its scroll bars, and
 * painting reads it from there.
 */
#include "ui/records/AttachmentViewers.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QPainter>
#include <QScrollBar>

#include "core/containers/Messages.h"
#include "platform/qt/MainClient.h"
#include "platform/qt/QtText.h"
#include "ui/framework/TextFrame.h"

namespace {

constexpr int kDefaultWidth = 620;
constexpr int kDefaultHeight = 430;
constexpr QSize kMinimumSize(400, 200);

// Removes the file at path on every way out of the scope that read it.
class RemoveWhenDone {
public:
    // With remove false the guard does nothing, so callers can create it unconditionally.
    RemoveWhenDone(const std::string& path, bool remove) : path_(path), remove_(remove) {}
    ~RemoveWhenDone() {
        if (remove_) QFile::remove(platform::ToQString(path_));
    }
    // A copy would remove the same path a second time, perhaps after a new file had taken its
    // place.
    RemoveWhenDone(const RemoveWhenDone&) = delete;
    RemoveWhenDone& operator=(const RemoveWhenDone&) = delete;

private:
    std::string path_;
    bool remove_;
};

// A missing file does not count as too large; opening it fails later instead. A file of exactly
// kMaxViewedFileBytes is still accepted.
bool TooLarge(const std::string& path) {
    const QFileInfo info(platform::ToQString(path));
    return info.exists() && static_cast<uint64_t>(info.size()) > kMaxViewedFileBytes;
}

// The size a viewer takes: its own, kept between the smaller and the larger of the default and
// the client's.
QSize ViewerSize(QSize own, QSize client) {
    // Taking the minimum and maximum keeps the lower bound at or below the upper one, as
    // std::clamp requires. With a client 1000 wide, an own width of 300 becomes 620; with a client
    // 500 wide, the range is 500 to 620 and 300 becomes 500.
    return QSize(std::clamp(own.width(), std::min(kDefaultWidth, client.width()),
                            std::max(kDefaultWidth, client.width())),
                 std::clamp(own.height(), std::min(kDefaultHeight, client.height()),
                            std::max(kDefaultHeight, client.height())));
}

QSize ClientSize() {
    QWidget* client = platform::MainClient();
    return client != nullptr ? client->size() : QSize(kDefaultWidth, kDefaultHeight);
}

void AddToMainClient(platform::CAppChildFrame* frame) {
    // The frame destroys itself when closed, so a pointer returned by the Show functions is valid
    // only until then.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
}

}  // namespace

// ---- Text ----------------------------------------------------------------------------------------

void ReadTextFile(const std::string& path, CMemoryFile& file) {
    QFile source(platform::ToQString(path));
    // The target stays untouched when the file cannot be opened, which ShowTextWindow sees as a
    // length of 0.
    if (!source.open(QIODevice::ReadOnly)) return;
    char piece[512];
    bool first = true;
    bool keepLineEnds = false;
    std::string converted;
    try {
        for (;;) {
            const qint64 count = source.read(piece, sizeof piece);
            if (count <= 0) break;
            const std::string_view bytes(piece, static_cast<size_t>(count));
            if (first) {
                // The first piece, up to 512 bytes, decides for the whole file: with a CR LF pair
                // in it the bytes are copied as they are, otherwise a line feed is added after
                // each carriage return. So "a\rb" becomes "a\r\nb", while "a\nb" stays the same.
                keepLineEnds = bytes.find("\r\n") != std::string_view::npos;
                first = false;
            }
            if (keepLineEnds) {
                file.Write(bytes.data(), bytes.size());
                continue;
            }
            converted.clear();
            for (const char c : bytes) {
                converted.push_back(c);
                if (c == '\r') converted.push_back('\n');
            }
            file.Write(converted.data(), converted.size());
        }
    } catch (...) {
        // What was read so far is kept.
    }
}

CTextFrame* ShowTextWindow(const std::string& name, const std::string& path, bool deleteAfter) {
    CMemoryFile text;
    {
        // The inner scope ends before the window is built, so the file is already removed by then,
        // also on the early return.
        RemoveWhenDone removal(path, deleteAfter);
        if (TooLarge(path)) {
            AlertBox("The file is too large to be shown.");
            return nullptr;
        }
        ReadTextFile(path, text);
    }
    // An empty or unreadable file opens no window and gives no message.
    if (text.GetLength() == 0) return nullptr;

    auto* frame = new CTextFrame;
    AddToMainClient(frame);
    frame->CreateFrame();
    frame->Pane().SetText(text);
    frame->setWindowTitle(platform::ToQString("View Text - " + name));
    frame->SetSizeLimits(kMinimumSize, QSize(-1, -1));
    const QSize size = ViewerSize(frame->size(), ClientSize());
    frame->SetFrameSize(size.width(), size.height());
    frame->move(0, 0);
    frame->ShowFrame();
    frame->setFocus();
    return frame;
}

// ---- Bitmap view ---------------------------------------------------------------------------------

CBitmapView::CBitmapView(QWidget* parent) : QAbstractScrollArea(parent) {
    horizontalScrollBar()->setSingleStep(kLineStep);
    verticalScrollBar()->setSingleStep(kLineStep);
    // While the thumb is dragged nothing moves; the picture follows once it is let go.
    horizontalScrollBar()->setTracking(false);
    verticalScrollBar()->setTracking(false);
    setFrameShape(QFrame::NoFrame);
}

void CBitmapView::SetBitmap(const QImage& bitmap) {
    bitmap_ = bitmap;
    UpdateRanges();
    viewport()->update();
}

QPoint CBitmapView::ScrollPosition() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CBitmapView::UpdateRanges() {
    const QSize view = viewport()->size();
    // The bars clamp their positions to the new ranges themselves.
    horizontalScrollBar()->setRange(0, std::max(0, bitmap_.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, bitmap_.height() - view.height()));
    // A page is half the widget, and at least 1 so that a tiny widget can still scroll.
    horizontalScrollBar()->setPageStep(std::max(1, width() / 2));
    verticalScrollBar()->setPageStep(std::max(1, height() / 2));
}

void CBitmapView::paintEvent(QPaintEvent*) {
    if (bitmap_.isNull()) return;
    QPainter painter(viewport());
    const QPoint at = ScrollPosition();
    const QSize view = viewport()->size();
    // The scroll position is the bitmap pixel drawn at the view's top left corner. The part drawn
    // is no larger than the view or the bitmap.
    const QRect source(at, QSize(std::min(bitmap_.width(), view.width()),
                                 std::min(bitmap_.height(), view.height())));
    painter.drawImage(QPoint(0, 0), bitmap_, source);
}

void CBitmapView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The ranges depend on the viewport size, so they are renewed before the repaint reads the
    // scroll position.
    UpdateRanges();
    viewport()->repaint();
}

// The distances are not needed, since paintEvent takes the position from the bars.
void CBitmapView::scrollContentsBy(int, int) { viewport()->update(); }

// ---- Bitmap pane and frame -----------------------------------------------------------------------

CBitmapPane::CBitmapPane() : CDialogPane(kTemplateId) {
    // The view is made when the template's controls are built, so view_ can still be null before
    // Create; the methods that use it check for that.
    Builder().SetFactory(CBitmapView::kControlId, [this](const platform::DialogControl&,
                                                         QWidget* parent) {
        view_ = new CBitmapView(parent);
        return view_;
    });
}

bool CBitmapPane::LoadBitmapFile(const std::string& path, bool deleteAfter) {
    // Declared before the file object, so it is destroyed after it: the file is closed by the time
    // it is removed.
    RemoveWhenDone removal(path, deleteAfter);
    // Cleared first, so a failed load leaves an invalid size rather than that of an earlier
    // bitmap.
    bitmapSize_ = QSize();
    if (TooLarge(path)) return false;
    QFile file(platform::ToQString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    QImage bitmap;
    if (!bitmap.loadFromData(bytes, "BMP") || bitmap.isNull()) return false;
    bitmapSize_ = bitmap.size();
    if (view_ != nullptr) view_->SetBitmap(bitmap);
    return true;
}

void CBitmapPane::resizeEvent(QResizeEvent* event) {
    CDialogPane::resizeEvent(event);
    if (view_ != nullptr) view_->setGeometry(QRect(QPoint(0, 0), size()));
}

CBitmapFrame::CBitmapFrame() = default;

void CBitmapFrame::CreateFrame(const std::string& name) {
    setWindowTitle(platform::ToQString("View Bitmap - " + name));
    pane_ = new CBitmapPane;
    pane_->Create(this);
    setWidget(pane_);
    AttachPane(pane_);
    const QSize client = ClientSize();
    // A client of 1000 by 700 gives a frame of 808 by 604; the lower bound of 1 keeps a very small
    // client from producing a zero or negative size.
    resize(std::max(1, client.width() - 192), std::max(1, client.height() - 96));
}

CBitmapFrame* ShowBitmapWindow(const std::string& name, const std::string& path,
                               bool deleteAfter) {
    auto* frame = new CBitmapFrame;
    frame->CreateFrame(name);
    // Loading comes before the frame joins the main client, so a failure can delete it directly
    // and no empty window appears.
    if (!frame->Pane().LoadBitmapFile(path, deleteAfter)) {
        delete frame;
        AlertBox("The file could not be shown as a bitmap.");
        return nullptr;
    }
    AddToMainClient(frame);
    frame->SetSizeLimits(kMinimumSize, QSize(-1, -1));
    QSize size = ViewerSize(frame->size(), ClientSize());
    // The size is applied before the title bar and borders are measured from the frame.
    frame->SetFrameSize(size.width(), size.height());
    // A bitmap smaller than the view leaves no empty margin: the frame shrinks by the difference.
    // The view fills the frame inside its title bar and borders.
    const QSize decoration = frame->size() - frame->contentsRect().size();
    const QSize view = size - decoration;
    const QSize bitmap = frame->Pane().BitmapSize();
    // With a frame of 808 by 604 and decoration of 10 by 30, the view is 798 by 574. A bitmap of
    // 500 by 300 takes off 298 and 274, leaving a frame of 510 by 330.
    if (bitmap.width() < view.width()) size.rwidth() -= view.width() - bitmap.width();
    if (bitmap.height() < view.height()) size.rheight() -= view.height() - bitmap.height();
    frame->SetFrameSize(size.width(), size.height());
    // Centring waits for the final size, as shrinking the frame afterwards would leave it off
    // centre.
    platform::CenterInMainClient(*frame);
    frame->ShowFrame();
    frame->setFocus();
    return frame;
}
