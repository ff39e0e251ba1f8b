#include "platform/qt/MdiFrame.h"

#include <algorithm>
#include <map>

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include "platform/qt/AppChildFrame.h"
#include "platform/qt/MenuTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Resources.h"

namespace platform {

namespace {

// The client area. When the active window closes or hides, the window that was active before it
// comes back, with the focus on the control that had it when the user left: the user returns to
// the window they came from. Qt would take the window created after the closed one, at its first
// control. Everything else that follows the area's order (Cascade, Tile, Ctrl+Tab, next and
// previous) keeps the order the windows were created in.
class ClientArea : public QMdiArea {
public:
    explicit ClientArea(QWidget* parent) : QMdiArea(parent) {
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { RememberFocus(now); });
        connect(this, &QMdiArea::subWindowActivated, this, &ClientArea::RestoreFocus);
    }
    // The windows going with the area move the focus and the activation once this part of it
    // is gone.
    ~ClientArea() override { disconnect(); disconnect(qApp, nullptr, this, nullptr); }

protected:
    bool viewportEvent(QEvent* event) override {
        if (event->type() != QEvent::ChildRemoved) return QMdiArea::viewportEvent(event);
        lastFocus_.remove(static_cast<QChildEvent*>(event)->child());
        // A window deleted while active: Qt picks the one to activate by the area's order.
        setActivationOrder(ActivationHistoryOrder);
        const bool handled = QMdiArea::viewportEvent(event);
        setActivationOrder(CreationOrder);
        return handled;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Hidden itself, not with the main window; before it hands its focus on to whatever
        // control follows it.
        if (event->type() == QEvent::Hide && !event->spontaneous() &&
            watched == activeSubWindow()) {
            if (QMdiSubWindow* previous = ActiveBefore(activeSubWindow())) {
                setActiveSubWindow(previous);
            }
        }
        return QMdiArea::eventFilter(watched, event);
    }

private:
    // The visible window that was active last before window; null when there is none.
    QMdiSubWindow* ActiveBefore(const QMdiSubWindow* window) const {
        const QList<QMdiSubWindow*> history = subWindowList(ActivationHistoryOrder);
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            if (*it != window && !(*it)->isHidden()) return *it;
        }
        return nullptr;
    }

    // The child window of this area that holds widget, or null.
    QMdiSubWindow* WindowOf(QWidget* widget) const {
        for (QWidget* step = widget; step != nullptr; step = step->parentWidget()) {
            auto* window = qobject_cast<QMdiSubWindow*>(step);
            if (window != nullptr && window->mdiArea() == this) return window;
        }
        return nullptr;
    }

    void RememberFocus(QWidget* now) {
        if (QMdiSubWindow* window = WindowOf(now)) lastFocus_[window] = now;
    }

    // A window activated without the focus going into it (its title bar clicked, or the one
    // before it closed) takes the focus back to where it was.
    void RestoreFocus(QMdiSubWindow* window) {
        if (window == nullptr || window->isAncestorOf(QApplication::focusWidget())) return;
        QWidget* last = lastFocus_.value(window);
        if (last != nullptr && window->isAncestorOf(last) && last->isVisible() &&
            last->isEnabled() && last->focusPolicy() != Qt::NoFocus) {
            last->setFocus(Qt::OtherFocusReason);
        }
    }

    QHash<const QObject*, QPointer<QWidget>> lastFocus_;
};

}  // namespace

CMdiFrame::CMdiFrame(QWidget* parent)
    : QMainWindow(parent),
      mdiArea_(new ClientArea(this)),
      messagePane_(new QLabel(this)),
      actions_(std::make_unique<CommandActions>(router_, this)) {
    setCentralWidget(mdiArea_);
    messagePane_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(messagePane_, 1);
    router_.SetChildFrameStep([this]() -> ICommandTarget* { return ActiveChildFrame(); });
    router_.SetTargets({this});
}

CMdiFrame::~CMdiFrame() {
    if (!accelerators_.empty()) qApp->removeEventFilter(this);
    // The children go first, while the frame they may call back is still whole.
    delete mdiArea_;
    mdiArea_ = nullptr;
}

void CMdiFrame::SetApplicationTarget(ICommandTarget* application) {
    application_ = application;
    std::vector<ICommandTarget*> targets{this};
    if (application != nullptr) targets.push_back(application);
    router_.SetTargets(std::move(targets));
}

void CMdiFrame::LoadMenu(const MenuTable& menu) {
    menuBar()->clear();
    menu.BuildMenuBar(*menuBar(), *actions_);
}

void CMdiFrame::LoadAccelerators(std::span<const Accelerator> accelerators) {
    accelerators_.clear();
    std::map<uint32_t, QList<QKeySequence>> shown;
    for (const Accelerator& accelerator : accelerators) {
        const QKeySequence keys(QString::fromLatin1(accelerator.keys));
        if (keys.isEmpty()) continue;
        accelerators_.emplace_back(keys[0], accelerator.id);
        shown[accelerator.id].append(keys);
    }
    for (const auto& [id, keys] : shown) actions_->Action(id)->setShortcuts(keys);
    // Watched at the application, so that a key reaches the table before the focus widget and
    // before the shortcut map, where a menu's mnemonic would make it ambiguous.
    qApp->removeEventFilter(this);
    if (!accelerators_.empty()) qApp->installEventFilter(this);
}

bool CMdiFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's Enter is the accelerator's Enter.
    const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier,
                                  static_cast<Qt::Key>(key->key()));
    for (const auto& [keys, id] : accelerators_) {
        if (keys != pressed) continue;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // taken here as a key press, not as a shortcut
        } else {
            actions_->Run(id);
        }
        return true;
    }
    return false;
}

bool CMdiFrame::LoadToolBar(int id) {
    const std::vector<Resources::ToolBarButton> buttons = Resources::ToolBar(id);
    if (buttons.empty()) return false;
    if (toolBar_ == nullptr) {
        toolBar_ = addToolBar(QString());
        toolBar_->setObjectName(QStringLiteral("toolBar%1").arg(id));
    }
    toolBar_->clear();
    for (const Resources::ToolBarButton& button : buttons) {
        if (button.command == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* action = actions_->Action(button.command);
        action->setIcon(button.icon);
        // Menus keep their plain look; the pictures are the tool bar's.
        action->setIconVisibleInMenu(false);
        toolBar_->addAction(action);
    }
    return true;
}

void CMdiFrame::UpdateCommands() { actions_->UpdateAll(); }

bool CMdiFrame::OnCmdMsg(uint32_t id, CCmdUI* update) {
    switch (id) {
        case menu_command::kAppExit:
            if (update == nullptr) close();
            return true;
        case menu_command::kWindowCascade:
        case menu_command::kWindowTile:
            if (update != nullptr) {
                update->Enable(!mdiArea_->subWindowList().isEmpty());
            } else if (id == menu_command::kWindowCascade) {
                mdiArea_->cascadeSubWindows();
            } else {
                mdiArea_->tileSubWindows();
            }
            return true;
        default:
            return false;
    }
}

void CMdiFrame::SetStatusText(std::string_view text) {
    statusBar()->clearMessage();
    messagePane_->setText(ToQString(text));
    // Painted now: the caller is usually a long operation that keeps the event loop waiting.
    messagePane_->repaint();
}

std::string CMdiFrame::StatusText() const { return FromQString(messagePane_->text()); }

void CMdiFrame::InstallStatusBar(QStatusBar* bar) {
    if (bar == nullptr || bar == statusBar()) return;
    // The pane moves over before the old bar, which owns it, is deleted.
    statusBar()->removeWidget(messagePane_);
    messagePane_->setParent(nullptr);
    setStatusBar(bar);
    bar->insertWidget(0, messagePane_, 1);
    messagePane_->show();
}

void CMdiFrame::AddChildFrame(CAppChildFrame* child) {
    if (child == nullptr) return;
    mdiArea_->addSubWindow(child);
}

CAppChildFrame* CMdiFrame::ActiveChildFrame() const {
    if (mdiArea_ == nullptr) return nullptr;
    return dynamic_cast<CAppChildFrame*>(mdiArea_->currentSubWindow());
}

std::vector<CAppChildFrame*> CMdiFrame::ChildFrames() const {
    std::vector<CAppChildFrame*> children;
    if (mdiArea_ == nullptr) return children;
    // Qt lists the stack bottom up.
    const QList<QMdiSubWindow*> stack = mdiArea_->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (auto* child = dynamic_cast<CAppChildFrame*>(*it)) children.push_back(child);
    }
    return children;
}

FramePlacement CMdiFrame::Placement() const {
    FramePlacement placement;
    placement.maximized = isMaximized();
    const bool away = isMaximized() || isMinimized() || isFullScreen();
    placement.normal = away && normalGeometry().isValid() ? normalGeometry() : geometry();
    return placement;
}

void CMdiFrame::SetPlacement(const FramePlacement& placement) {
    if (placement.normal.isValid()) {
        // Shown normal first, so that the rectangle becomes the one maximising returns to.
        if (isMaximized() || isMinimized()) showNormal();
        setGeometry(OntoScreen(placement.normal));
    }
    if (placement.maximized) {
        showMaximized();
    } else {
        showNormal();
    }
}

QRect CMdiFrame::OntoScreen(const QRect& rect) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        if (screen->availableGeometry().intersects(rect)) return rect;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return rect;
    const QRect area = primary->availableGeometry();
    return QRect(area.topLeft(),
                 QSize(std::min(rect.width(), area.width()), std::min(rect.height(), area.height())));
}

}  // namespace platform
