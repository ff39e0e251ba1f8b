#include "app/shell/MainStatusBar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>

#include "platform/qt/Resources.h"

namespace {

// The keyboard indicators' texts, which size their panes.
constexpr const char* kIndicatorTexts[] = {"CAP", "NUM", "SCRL"};

constexpr int kIconSize = 16;

}  // namespace

class CMainStatusBar::MailPane : public QWidget {
public:
    explicit MailPane(CMainStatusBar& bar) : QWidget(&bar), bar_(bar) {
        setFixedWidth(kMailPaneWidth);
        setMinimumHeight(kIconSize + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect face = rect().adjusted(1, 1, -1, -1);
        if (face.isEmpty()) return;
        painter.fillRect(face, palette().button());
        const int icon = bar_.ChooseMailIcon();
        painter.drawPixmap(face.topLeft(), platform::Resources::IconPixmap(icon, kIconSize));
    }

private:
    CMainStatusBar& bar_;
};

CMainStatusBar::CMainStatusBar(QWidget* parent)
    : QStatusBar(parent), currentIcon_(platform::Resources::kMailIdleIcon) {
    setObjectName(QStringLiteral("mainStatusBar"));
    for (size_t i = 0; i < indicators_.size(); ++i) {
        auto* pane = new QLabel(this);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        // As wide as the text it would show, so the bar keeps its look; the text stays out.
        const QFontMetrics metrics(pane->font());
        pane->setFixedWidth(metrics.horizontalAdvance(QString::fromLatin1(kIndicatorTexts[i])) +
                            2 * pane->frameWidth() + 8);
        addPermanentWidget(pane);
        indicators_[i] = pane;
    }
    mailPane_ = new MailPane(*this);
    addPermanentWidget(mailPane_);
}

CMainStatusBar::~CMainStatusBar() = default;

QWidget* CMainStatusBar::Pane(int index) const {
    if (index >= 1 && index <= 3) return indicators_[size_t(index - 1)];
    if (index == 4) return mailPane_;
    return nullptr;
}

void CMainStatusBar::SetMailIndicator(int32_t state) {
    mailState_.store(state);
    // The pane is drawn by the GUI thread when it gets to the queued call, which goes with the
    // pane when the pane is destroyed first.
    MailPane* pane = mailPane_;
    QMetaObject::invokeMethod(
        pane, [pane] { pane->repaint(); }, Qt::QueuedConnection);
}

int CMainStatusBar::ChooseMailIcon() {
    using platform::Resources;
    int icon = Resources::kMailIdleIcon;
    if (mailState_.load() == 1) {
        icon = currentIcon_.load() == Resources::kMailSendingIcon ? Resources::kMailSendingIconFlash
                                                                   : Resources::kMailSendingIcon;
    }
    currentIcon_.store(icon);
    mailPaints_.fetch_add(1);
    return icon;
}
